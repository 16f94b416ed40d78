#include "screens/deep_report_screen.h"

#include "api/astro_service.h"
#include "i18n/i18n.h"
#include "screens/bands.h"
#include "theme.h"
#include "ui/common.h"
#include "ui/view.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

using namespace reply;

namespace {

const char* const kAreas[4] = {textKey("Health"), textKey("Wealth"), textKey("Relationship"),
                               textKey("Spirituality")};
const QString kJoin = QStringLiteral(" · ");
const QString kDisclaimer =
    textKey("For guidance and reflection only — consult a qualified astrologer for important decisions.");

QString valueOrDash(const Json& object, const char* key) {
    return has(object, key) ? textAt(object, key) : QStringLiteral("—");
}

QVBoxLayout* columnLayout(QWidget* host) {
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

SectionCard* section(const QString& title, const QString& icon, QWidget* body) {
    body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return new SectionCard(title, body, icon);
}

} // namespace

// ---- helpers

QColor deep::scoreColor(double total) {
    if (total >= 28) return QColor(palette::green);
    if (total >= 20) return QColor(palette::gold);
    return QColor(palette::amber);
}

QString deep::discLine(const Json& disc) {
    QStringList parts;
    for (const auto& [key, value] : obj(disc).items()) {
        QStringList values;
        for (const char* area : kAreas)
            values << valueOrDash(value, area);
        parts << t(fromStd(key)) + QStringLiteral(": ") + values.join(QStringLiteral("·"));
    }
    return parts.join(QStringLiteral("   "));
}

QString deep::pageTitle(const char* title, const QString& name) {
    return t(title) + (name.isEmpty() ? QString() : kJoin + name);
}

// ---- LoShuGrid

LoShuGrid::LoShuGrid(const Json& grid, QWidget* parent) : QWidget(parent) {
    setFixedWidth(168);
    auto* rows = new QGridLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const Json& counts = objAt(grid, "counts");
    const QColor gold(palette::gold);
    int r = 0;
    for (const Json& row : listAt(grid, "layout")) {
        int c = 0;
        for (const Json& digit : list(row)) {
            const QString key = text(digit);
            const int count = std::max(0, intAt(counts, toStd(key), 0));
            auto* cell = new QLabel(count > 0 ? key.repeated(count) : QStringLiteral("·"));
            cell->setAlignment(Qt::AlignCenter);
            cell->setFixedSize(56, 44);
            cell->setFont(hudFont(16, 800));
            const QColor ink = count > 0 ? gold : currentHudTheme().colors.muted;
            const QColor border = withOpacity(gold, 0.4);
            cell->setStyleSheet(QStringLiteral("QLabel { color: %1; border: 1px solid %2; background: %3; }")
                                    .arg(ink.name(QColor::HexArgb), border.name(QColor::HexArgb),
                                         count > 0 ? withOpacity(gold, 0.12).name(QColor::HexArgb)
                                                   : QStringLiteral("transparent")));
            rows->addWidget(cell, r, c++);
            labels << cell;
        }
        ++r;
    }
}

// ---- TimelineRow

TimelineRow::TimelineRow(const Json& item, QWidget* parent)
    : QWidget(parent), tone(band(textAt(item, "color"))), current(flagAt(item, "current")) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(8);
    auto* lord = new WrapLabel(t(textAt(item, "lord")));
    lord->setFont(hudFont(14, 700));
    setTextColor(lord, currentHudTheme().colors.onSurface);
    lord->setFixedWidth(84);
    row->addWidget(lord);
    auto* dates = styledLabel(textAt(item, "from") + QStringLiteral(" → ") + textAt(item, "to"), TextStyle::BodySmall);
    row->addWidget(dates, 1);
    row->addWidget(new Tag(t(textAt(item, "rating")), tone), 0, Qt::AlignVCenter);
}

void TimelineRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (current)
        p.setPen(QPen(QColor(palette::gold), 1.6));
    else
        p.setPen(QPen(withOpacity(tone, 0.4), 1));
    p.setBrush(withOpacity(tone, 0.10));
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
}

// ---- DeepReportScreen

DeepReportScreen::DeepReportScreen(AppContext& context, Person who, QWidget* parent)
    : PageScaffold(context, deep::pageTitle("Deep Personal Report", who.name), nullptr, parent), ctx(context),
      person(std::move(who)) {
    view = new ReadingView([&svc = ctx.svc(), p = person] { return svc.deepReport(p); },
                           [this](const Json& data) { return buildBody(data); }, person.key() + person.name);
    setBody(new CardsPage({view, new Disclaimer(kDisclaimer)}));
    connect(&appLang(), &ObservableBase::changed, this, &DeepReportScreen::render);
}

void DeepReportScreen::render() {
    setTitle(deep::pageTitle("Deep Personal Report", person.name));
    view->rebuild();
}

QWidget* DeepReportScreen::scorecardPanel(const Json& mem) {
    const double total = numAt(mem, "total", 0);
    const QColor tone = deep::scoreColor(total);
    card = new HudPanel(hudPanel(0.7, 16, tone));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(0);
    layout->addWidget(styledLabel(t("Destiny scorecard").toUpper(), TextStyle::LabelMedium));
    layout->addSpacing(4);

    auto* top = new QHBoxLayout;
    top->setSpacing(0);
    top->addWidget(new GlowLabel(has(mem, "total") ? textAt(mem, "total") : QStringLiteral("0"), glowText(tone, 34)),
                   0, Qt::AlignBottom);
    top->addWidget(styledLabel(QStringLiteral(" / 40"), TextStyle::BodySmall), 0, Qt::AlignBottom);
    top->addSpacing(12);
    auto* bandText = new WrapLabel(t(textAt(mem, "band")));
    bandText->setFont(hudFont(18, 800));
    setTextColor(bandText, tone);
    bandText->setWordWrap(true);
    top->addWidget(bandText, 1, Qt::AlignBottom);
    layout->addLayout(top);
    auto* note = styledLabel(t(textAt(mem, "note")), TextStyle::BodyMedium);
    note->setWordWrap(true);
    layout->addWidget(note);
    layout->addSpacing(10);

    const Json& overall = objAt(mem, "overall");
    for (const char* area : kAreas) {
        auto* row = new QHBoxLayout;
        row->addWidget(styledLabel(t(area), TextStyle::BodyMedium));
        row->addStretch(1);
        row->addWidget(styledLabel(valueOrDash(overall, area) + QStringLiteral(" / 10"), TextStyle::BodyMedium));
        layout->addLayout(row);
        layout->addSpacing(3);
        auto* bar = new ProgressRow(std::clamp(numAt(overall, area, 0) / 10.0, 0.0, 1.0));
        bar->setFixedHeight(8);
        layout->addWidget(bar);
        layout->addSpacing(8);
    }
    const Json& disc = objAt(mem, "disc");
    if (!disc.empty()) {
        auto* line = styledLabel(deep::discLine(disc), TextStyle::BodySmall);
        line->setWordWrap(true);
        layout->addWidget(line);
    }
    return card;
}

QWidget* DeepReportScreen::buildBody(const Json& data) {
    const Json& r = objAt(data, "r");
    const Json& mem = objAt(r, "mem");
    const Json& num = objAt(r, "num");
    auto* body = new QWidget;
    auto* layout = columnLayout(body);

    layout->addWidget(scorecardPanel(mem));
    layout->addSpacing(14);
    layout->addWidget(section(t("Reading"), QStringLiteral("sparkle"), new Paras(listAt(r, "reading"))));

    // Chart snapshot and numerology side by side when there is room.
    QList<QWidget*> pair;
    const Json& chart = at(mem, "chart");
    if (chart.is_object()) {
        auto* box = new QWidget;
        auto* col = columnLayout(box);
        col->addWidget(new KV(t("Lagna (ascendant)"), textAt(chart, "lagna")));
        col->addWidget(new KV(t("Moon sign"), textAt(chart, "moon_sign")));
        col->addWidget(new KV(t("Nakshatra"), textAt(chart, "nakshatra")));
        col->addWidget(new KV(t("Nadi"), textAt(chart, "nadi") + kJoin + t(textAt(chart, "dosha"))));
        col->addWidget(new KV(t("Mahadasha"), t(textAt(chart, "mahadasha"))));
        col->addWidget(new KV(t("Atmakaraka (soul's karaka)"), t(textAt(chart, "atmakaraka"))));
        const QStringList yogas = textsAt(chart, "yogas");
        if (!yogas.isEmpty())
            col->addWidget(new KV(t("Yogas"), yogas.join(QStringLiteral(", ")), QColor(palette::green)));
        col->addSpacing(6);
        QList<QWidget*> tags;
        const QList<QPair<const char*, const char*>> flags{{"manglik", textKey("Manglik")},
                                                           {"sade_sati", textKey("Sade Sati running")},
                                                           {"kaal_sarp", textKey("Kaal Sarp dosha")}};
        for (const auto& [key, label] : flags)
            if (flagAt(chart, key)) tags << new Tag(t(label), QColor(palette::amber));
        if (!tags.isEmpty()) col->addWidget(wrapRow(tags, 6, 6));
        pair << section(t("Birth chart snapshot"), QStringLiteral("grid"), box);
    }
    {
        auto* box = new QWidget;
        auto* col = columnLayout(box);
        const QColor gold(palette::gold);
        col->addWidget(new KV(t("Mulank (driver)"),
                              textAt(num, "driver") + kJoin + t(textAt(objAt(num, "m_dr"), "title")), gold));
        col->addWidget(new KV(t("Bhagyank (conductor)"),
                              textAt(num, "conductor") + kJoin + t(textAt(objAt(num, "m_cn"), "title")), gold));
        const QList<QPair<const char*, const char*>> more{{"expression", textKey("Expression")},
                                                          {"soul", textKey("Soul urge")},
                                                          {"personality", textKey("Personality")}};
        for (const auto& [key, label] : more)
            if (has(num, key)) col->addWidget(new KV(t(label), textAt(num, key)));
        col->addSpacing(8);
        col->addWidget(styledLabel(t("Lo Shu grid"), TextStyle::TitleSmall));
        col->addSpacing(6);
        col->addWidget(new LoShuGrid(objAt(num, "grid")));
        col->addSpacing(8);
        const Json& lucky = at(num, "lucky");
        if (lucky.is_object())
            col->addWidget(styledLabel(t("Lucky") + QStringLiteral(": ") + textAt(lucky, "color") + kJoin +
                                           t(textAt(lucky, "day")) + kJoin + textAt(lucky, "gem"),
                                       TextStyle::BodySmall));
        pair << section(t("Numerology"), QStringLiteral("stars"), box);
    }
    layout->addSpacing(14);
    layout->addWidget(new Cols(pair, 320, 14));

    const Json& dasha = at(r, "dasha");
    if (dasha.is_array()) {
        auto* box = new QWidget;
        auto* col = columnLayout(box);
        col->setSpacing(4);
        for (const Json& item : dasha)
            col->addWidget(new TimelineRow(item));
        layout->addSpacing(14);
        layout->addWidget(section(t("Dasha timeline"), QStringLiteral("timeline"), box));
    }

    const Json& rem = at(r, "rem");
    if (rem.is_object()) {
        auto* box = new QWidget;
        auto* col = columnLayout(box);
        col->setSpacing(8);
        const Json& cards = listAt(rem, "cards");
        for (std::size_t i = 0; i < std::min<std::size_t>(3, cards.size()); ++i) {
            const Json& c = cards[i];
            auto* line = styledLabel(QStringLiteral("• ") + t(textAt(c, "planet")) + QStringLiteral(": ") +
                                         textAt(c, "mantra") + kJoin + t("Donation") + QStringLiteral(": ") +
                                         textAt(c, "donation"),
                                     TextStyle::BodyMedium);
            line->setWordWrap(true);
            col->addWidget(line);
        }
        auto* all = hudButton(t("All remedies"), ButtonKind::Text);
        connect(all, &QPushButton::clicked, this, [this] { openRemedies(&ctx, person); });
        col->addWidget(all, 0, Qt::AlignLeft);
        layout->addSpacing(14);
        layout->addWidget(section(t("Key remedies"), QStringLiteral("leaf"), box));
    }

    layout->addSpacing(10);
    layout->addWidget(new PdfButton(ctx, ctx.svc().pdfUrl(QStringLiteral("deep"), person),
                                    QStringLiteral("deep-report-") + person.dob + QStringLiteral(".pdf"),
                                    QStringLiteral("Download PDF")),
                      0, Qt::AlignLeft);
    return body;
}

QCoro::Task<> DeepReportScreen::openRemedies(AppContext* ctx, Person person) {
    if (!ctx->nav) co_return;
    co_await ctx->nav->push(new RemediesScreen(*ctx, person));
}

// ---- RemediesScreen

RemediesScreen::RemediesScreen(AppContext& context, Person who, QWidget* parent)
    : PageScaffold(context, deep::pageTitle("Remedies (Upaya)", who.name), nullptr, parent), ctx(context),
      person(std::move(who)) {
    view = new ReadingView([&svc = ctx.svc(), p = person] { return svc.remedies(p); },
                           [this](const Json& data) { return buildBody(data); }, person.key());
    setBody(new CardsPage({view, new Disclaimer(kDisclaimer)}));
    connect(&appLang(), &ObservableBase::changed, this, &RemediesScreen::render);
}

void RemediesScreen::render() {
    setTitle(deep::pageTitle("Remedies (Upaya)", person.name));
    view->rebuild();
}

QWidget* RemediesScreen::remedyCard(AppContext&, const Json& card) {
    auto* panel = new HudPanel(hudPanel(0.35, 12));
    auto* col = columnLayout(panel);
    col->setContentsMargins(14, 14, 14, 14);
    col->addWidget(new GlowLabel(t(textAt(card, "planet")), glowText(QColor(palette::gold), 20)));
    auto* reason = styledLabel(textAt(card, "reason"), TextStyle::BodySmall);
    reason->setWordWrap(true);
    col->addWidget(reason);
    col->addSpacing(6);
    col->addWidget(hudDivider());
    col->addSpacing(6);
    col->addWidget(new KV(t("Mantra"), textAt(card, "mantra"), QColor(palette::gold)));
    col->addWidget(new KV(t("Gemstone"), textAt(card, "gem")));
    col->addWidget(new KV(t("Metal"), textAt(card, "metal")));
    col->addWidget(new KV(t("Rudraksha"), textAt(card, "rudraksha")));
    col->addWidget(new KV(t("Colour"), textAt(card, "colour")));
    col->addWidget(new KV(t("Deity"), textAt(card, "deity")));
    col->addWidget(new KV(t("Day"), t(textAt(card, "day"))));
    col->addWidget(new KV(t("Donation"), textAt(card, "donation")));
    col->addStretch(1);
    return panel;
}

QWidget* RemediesScreen::buildBody(const Json& data) {
    const Json& r = objAt(data, "r");
    auto* body = new QWidget;
    auto* layout = columnLayout(body);

    const Json& chart = at(r, "chart");
    const QString source =
        flagAt(r, "from_chart") && chart.is_object()
            ? t("From your birth chart") + QStringLiteral(": ") + t("Lagna") + QLatin1Char(' ') +
                  textAt(chart, "lagna") + kJoin + t("Moon sign") + QLatin1Char(' ') + textAt(chart, "moon_sign")
            : t("From your date of birth (add the time and a listed city for chart-exact remedies).");
    auto* head = new HudPanel(hudPanel(0.3, 12));
    auto* headLayout = columnLayout(head);
    headLayout->setContentsMargins(12, 12, 12, 12);
    auto* headText = styledLabel(source, TextStyle::BodyMedium);
    headText->setWordWrap(true);
    headLayout->addWidget(headText);
    layout->addWidget(head);

    QList<QWidget*> cards;
    for (const Json& card : listAt(r, "cards"))
        cards << remedyCard(ctx, card);
    layout->addSpacing(14);
    layout->addWidget(new Cols(cards, 320, 12));

    QStringList universal;
    for (const QString& item : textsAt(r, "universal"))
        universal << QStringLiteral("• ") + item;
    layout->addSpacing(14);
    layout->addWidget(section(t("Safe remedies for everyone"), QStringLiteral("heart"), new Paras(universal)));

    auto* caution = new HudPanel(hudPanel(0.2, 12, QColor(palette::amber)));
    auto* cautionLayout = columnLayout(caution);
    cautionLayout->setContentsMargins(12, 12, 12, 12);
    auto* cautionText = styledLabel(t("Gemstones: wear one only after a qualified astrologer confirms it for your "
                                      "chart. Mantras, donations, colours and fasting are always safe."),
                                    TextStyle::BodyMedium);
    cautionText->setWordWrap(true);
    cautionLayout->addWidget(cautionText);
    layout->addSpacing(14);
    layout->addWidget(caution);
    return body;
}
