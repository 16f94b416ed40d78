#include "ui/showcase.h"

#include "core/app_context.h"
#include "i18n/i18n.h"
#include "theme.h"
#include "ui/chart.h"
#include "ui/common.h"
#include "ui/hud.h"
#include "ui/view.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

QWidget* buildShowcase(AppContext& ctx) {
    const Json rows = Json::parse(R"([
        {"planet": "Sun", "sign_i": 0}, {"planet": "Mercury", "sign_i": 0},
        {"planet": "Moon", "sign_i": 3}, {"planet": "Mars", "sign_i": 7, "retro": true},
        {"planet": "Jupiter", "sign_i": 8}, {"planet": "Venus", "sign_i": 11},
        {"planet": "Saturn", "sign_i": 10, "retro": true}, {"planet": "Rahu", "sign_i": 4, "retro": true},
        {"planet": "Ketu", "sign_i": 10, "retro": true}, {"name": "Uranus", "sign_i": 1}
    ])");
    const QStringList signs{"Ari", "Tau", "Gem", "Can", "Leo", "Vir",
                            "Lib", "Sco", "Sag", "Cap", "Aqu", "Pis"};
    auto* chart = new SouthChart(SouthChart::fromRows(rows), signs, 3, {9}, QStringLiteral("Lagna"),
                                 QStringLiteral("Cancer\n17-05-1990 · 06:30"));
    chart->setMaximumWidth(420);

    auto* facts = new QWidget;
    auto* factList = new QVBoxLayout(facts);
    factList->setContentsMargins(0, 0, 0, 0);
    factList->setSpacing(0);
    factList->addWidget(new KV(QStringLiteral("Lagna"), QStringLiteral("Cancer 12.4°")));
    factList->addWidget(new KV(QStringLiteral("Moon sign"), QStringLiteral("Cancer")));
    factList->addWidget(new KV(QStringLiteral("Nakshatra"), QStringLiteral("Pushya, pada 2")));
    factList->addWidget(new KV(QStringLiteral("Manglik"), QStringLiteral("No"), QColor(palette::green)));
    factList->addWidget(new KV(QStringLiteral("Sade Sati"),
                               QStringLiteral("Running (second phase) — a long value that "
                                              "wraps onto the next line when narrow"),
                               QColor(palette::amber)));
    factList->addSpacing(10);
    factList->addWidget(wrapRow({new Tag(QStringLiteral("Favourable"), QColor(palette::green)),
                                 new Tag(QStringLiteral("Caution"), QColor(palette::amber)),
                                 new Tag(QStringLiteral("Avoid"), QColor(palette::red)),
                                 new Tag(QStringLiteral("Festival"), QColor(palette::pink)),
                                 new Tag(QStringLiteral("Now"), QColor(palette::gold))}));

    auto* chartRow = new Cols({chart, facts}, 360, 16);

    auto* stats = new Cols(
        {new StatCard(QStringLiteral("Tithi"), QStringLiteral("Shukla Panchami"), QStringLiteral("moon")),
         new StatCard(QStringLiteral("Nakshatra"), QStringLiteral("Rohini"), QStringLiteral("stars")),
         new StatCard(QStringLiteral("Sunrise"), QStringLiteral("06:12"), QStringLiteral("sun"))},
        220, 12);

    auto* scores = new QWidget;
    auto* scoreList = new QVBoxLayout(scores);
    scoreList->setContentsMargins(0, 0, 0, 0);
    scoreList->setSpacing(14);
    scoreList->addWidget(new ScoreBar(78, 100, QStringLiteral("Career")));
    scoreList->addWidget(new ScoreBar(52.5, 100, QStringLiteral("Wealth")));
    scoreList->addWidget(new ScoreBar(31, 100, QStringLiteral("Health")));
    scoreList->addWidget(new ProgressRow(0.42, QColor(palette::pink)));

    auto* paras = new Paras(QStringList{
        QStringLiteral(
            "The Moon in Cancer gives a caring, intuitive nature and a strong bond with home and family."),
        QStringLiteral("Jupiter in the sixth house helps overcome obstacles through patience and service.")});

    auto* pdf = new PdfButton(ctx, QString(), QStringLiteral("showcase.pdf"), QStringLiteral("Download PDF"));

    auto* page = new CardsPage({
        new OfflineNote,
        new SectionCard(QStringLiteral("Birth chart"), chartRow, QStringLiteral("grid")),
        stats,
        new SectionCard(QStringLiteral("Scores"), scores, QStringLiteral("star"),
                        new Tag(QStringLiteral("2026"), QColor(palette::violet))),
        new SectionCard(QStringLiteral("Reading"), paras, QStringLiteral("sparkle"), pdf),
        new SectionCard(QStringLiteral("Remedies"),
                        new EmptyState(QStringLiteral("leaf"), QStringLiteral("Nothing to show yet.")),
                        QStringLiteral("leaf")),
        new Disclaimer(QStringLiteral("Astrology offers guidance, not certainty.")),
    });
    return new HudBackground(page);
}
