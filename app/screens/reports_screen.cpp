#include "screens/reports_screen.h"

#include "core/format.h"
#include "i18n/i18n.h"
#include "theme.h"
#include "ui/chart.h"
#include "ui/common.h"
#include "ui/hud.h"
#include "ui/icons.h"
#include "ui/person_form.h"
#include "ui/view.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

QColor gold() {
    return QColor(palette::gold);
}
QColor green() {
    return QColor(palette::green);
}
QColor amber() {
    return QColor(palette::amber);
}

QString tr8(const Json& value) {
    return t(reply::text(value));
}

QLabel* label(const QString& text, TextStyle style = TextStyle::BodyMedium) {
    auto* l = styledLabel(text, style);
    l->setWordWrap(true);
    return l;
}

QLabel* weighted(const QString& text, int weight, TextStyle style = TextStyle::BodyMedium) {
    auto* l = label(text, style);
    QFont f = l->font();
    f.setWeight(QFont::Weight(weight));
    l->setFont(f);
    return l;
}

QLabel* bold(const QString& text) {
    return weighted(text, QFont::Bold);
}

QLabel* coloured(QLabel* l, const QColor& color) {
    setTextColor(l, color);
    return l;
}

// A column built step by step: widgets and gaps.
class Stack {
public:
    Stack() : root(new QWidget), box(new QVBoxLayout(root)) {
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
    }
    Stack& add(QWidget* w, Qt::Alignment align = {}) {
        box->addWidget(w, 0, align);
        return *this;
    }
    Stack& gap(int h) {
        box->addSpacing(h);
        return *this;
    }
    QWidget* done() { return root; }
    QWidget* doneTop() {
        box->addStretch(1);
        return root;
    }

private:
    QWidget* root;
    QVBoxLayout* box;
};

// A row: `left` taking the free width, `right` at its end.
QWidget* splitRow(QWidget* left, QWidget* right, int rightStretch = 0, Qt::Alignment align = Qt::AlignVCenter) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    h->addWidget(left, 1, align);
    if (right) h->addWidget(right, rightStretch, align);
    return row;
}

QWidget* bar(double fraction, const QColor& color) {
    auto* p = new ProgressRow(fraction, color);
    p->setFixedHeight(8);
    return p;
}

// A score card's body: the score out of 100 with its band.
QWidget* scoreBar(const Json& r) {
    return new ScoreBar(reply::numAt(r, "score", 0), 100, reply::textAt(r, "band"));
}

QString lordPart(const Json& item) {
    return t("Lord") + QStringLiteral(": ") + tr8(reply::at(item, "lord")) + QStringLiteral(" (") + t("house") +
           QStringLiteral(" ") + reply::textAt(item, "lord_house") + QStringLiteral(")");
}

// ---------------------------------------------------------------- kinds

QList<QWidget*> vargaSections(const Json& r, const Json& k) {
    QList<QWidget*> out;
    out << reports::reading(reply::at(r, "reading"), "How to read this");
    QList<QWidget*> cards;
    const QStringList signs = reply::textsAt(k, "rashi_short");
    for (const Json& v : reply::listAt(r, "vargas")) {
        const Json& chart = reply::objAt(v, "chart");
        const QString code = reply::textAt(v, "code");
        std::optional<int> lagna;
        if (const auto i = reply::optNumAt(chart, "lagna_i")) lagna = int(std::trunc(*i));
        auto* south = new SouthChart(SouthChart::fromRows(reply::listAt(chart, "rows")), signs, lagna, {}, code,
                                     t("Lagna") + QStringLiteral(": ") + reply::textAt(chart, "lagna"));
        south->setAccessibleName(code);
        QList<QWidget*> tags;
        for (const Json& row : reply::listAt(chart, "rows"))
            if (reply::flagAt(row, "vargottama")) {
                const QString planet = reply::has(row, "planet") ? reply::textAt(row, "planet") : reply::textAt(row, "name");
                tags << new Tag(t(planet) + QStringLiteral(" · ") + t("Vargottama"), green());
            }
        Stack s;
        s.add(label(reply::textAt(v, "about"), TextStyle::BodySmall)).gap(8).add(south).gap(6).add(wrapRow(tags, 4));
        cards << new SectionCard(code, s.doneTop(), QStringLiteral("grid"));
    }
    out << new Cols(cards, 300, 14);
    QList<QWidget*> blocks;
    for (const Json& b : reply::listAt(r, "bala")) {
        const double score = reply::numAt(b, "score", 0);
        auto* value = label(fmtNum(reply::at(b, "score")) + QStringLiteral(" · ") + reply::textAt(b, "band"));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        Stack s;
        s.add(splitRow(bold(tr8(reply::at(b, "name"))), value, 3)).gap(3).add(
            bar(score / 20.0, reply::flagAt(b, "strong") ? green() : amber()));
        blocks << s.done();
    }
    out << new SectionCard(t("Varga-bala (planetary strength, /20)"), column(blocks, 8), QStringLiteral("timeline"));
    return out;
}

QList<QWidget*> gocharSections(const Json& r) {
    QList<QWidget*> out;
    QList<QWidget*> blocks;
    for (const Json& tr : reply::listAt(r, "transits")) {
        const bool good = reply::flagAt(tr, "good");
        const QColor tone = good ? green() : amber();
        QString head = tr8(reply::at(tr, "planet"));
        if (reply::flagAt(tr, "retro")) head += QStringLiteral(" (R)");
        head += QStringLiteral(" → ") + reply::textAt(tr, "sign");
        QString houses = t("House from Lagna") + QStringLiteral(": ") + reply::textAt(tr, "house_lagna") +
                         QStringLiteral(" · ") + t("from Moon") + QStringLiteral(": ") + reply::textAt(tr, "house_moon");
        if (reply::has(tr, "since"))
            houses += QStringLiteral(" · ") + reply::textAt(tr, "since") + QStringLiteral(" → ") + reply::textAt(tr, "until");
        Stack s;
        s.add(splitRow(weighted(head, 800), new Tag(t(good ? "Favourable" : "Go steady"), tone)))
            .gap(4)
            .add(label(houses, TextStyle::BodySmall))
            .gap(4)
            .add(label(reply::textAt(tr, "line")));
        blocks << new BoxFrame(tone, s.done(), 10);
    }
    out << new SectionCard(t("Transits on") + QStringLiteral(" ") + reply::textAt(r, "date"), column(blocks, 10),
                           QStringLiteral("globe"));
    const Json& sade = reply::at(r, "sade_sati");
    const Json& dhaiya = reply::at(r, "dhaiya");
    if (reply::has(r, "sade_sati") || reply::has(r, "dhaiya")) {
        QList<QWidget*> rows;
        for (const Json* phase : {&sade, &dhaiya})
            if (phase->is_object())
                rows << new KV(reply::textAt(*phase, "phase"),
                               reply::textAt(*phase, "since") + QStringLiteral(" → ") + reply::textAt(*phase, "until"), amber());
        out << new SectionCard(t("Sade Sati / Shani"), column(rows), QStringLiteral("warning"));
    }
    out << reports::reading(reply::at(r, "reading"));
    return out;
}

QList<QWidget*> medicalSections(const Json& r) {
    QList<QWidget*> out;
    out << reports::reading(reply::at(r, "reading"));
    const Json& c = reply::objAt(r, "constitution");
    Stack con;
    con.add(reports::glowLikeLabel(t("Dominant") + QStringLiteral(": ") + tr8(reply::at(c, "dominant"))))
        .gap(4)
        .add(label(reply::textAt(c, "note"), TextStyle::BodySmall))
        .gap(10);
    const Json& scores = reply::objAt(c, "scores");
    double sum = 0;
    for (const auto& [name, value] : scores.items())
        sum += reply::number(value).value_or(0);
    for (const auto& [name, value] : scores.items()) {
        const double share = sum == 0 ? 0 : reply::number(value).value_or(0) / sum;
        const long percent = std::lround(share * 100);
        con.add(splitRow(label(t(QString::fromStdString(name))), label(QString::number(percent) + QStringLiteral("%"))))
            .gap(3)
            .add(bar(share, gold()))
            .gap(8);
    }
    QList<QWidget*> zones;
    for (const Json& z : reply::listAt(r, "zones"))
        zones << new Tag(reply::text(z), amber());
    out << new Cols({new SectionCard(t("Ayurvedic constitution"), con.doneTop(), QStringLiteral("leaf")),
                     new SectionCard(t("Body zones under stress"), wrapRow(zones, 6), QStringLiteral("person"))},
                    320, 14);
    QList<QWidget*> houses;
    for (const Json& h : reply::listAt(r, "disease_houses")) {
        auto* head = bold(t("House") + QStringLiteral(" ") + reply::textAt(h, "house") + QStringLiteral(" — ") +
                          reply::textAt(h, "meaning"));
        QWidget* tag = reply::flagAt(h, "stressed") ? new Tag(t("Stressed"), QColor(palette::red)) : nullptr;
        Stack s;
        s.add(splitRow(head, tag))
            .add(label(t("Body part") + QStringLiteral(": ") + reply::textAt(h, "sign") + QStringLiteral(" · ") + lordPart(h) +
                           QStringLiteral(" · ") + t("Occupants") + QStringLiteral(": ") +
                           reports::_list(reply::at(h, "occupants")),
                       TextStyle::BodySmall));
        houses << s.done();
    }
    out << new SectionCard(t("Disease houses (6 · 8 · 12)"), column(houses, 10), QStringLiteral("shield"));
    QList<QWidget*> organs;
    for (const Json& a : reply::listAt(r, "afflicted"))
        organs << new KV(tr8(reply::at(a, "planet")), reply::textAt(a, "organ") + QStringLiteral("\n") + reply::textAt(a, "why"));
    out << new SectionCard(t("Planets & organs to watch"), column(organs), QStringLiteral("heart"));
    out << reports::periods("Health-caution dasha periods", reply::at(r, "dasha_caution"));
    if (QWidget* tc = reports::transits(r)) out << tc;
    return out;
}

QList<QWidget*> wealthSections(const Json& r) {
    QList<QWidget*> out;
    out << new SectionCard(t("Wealth potential"), scoreBar(r), QStringLiteral("wallet"));
    out << reports::reading(reply::at(r, "reading"));
    QList<QWidget*> rows;
    for (const Json& h : reply::listAt(r, "houses")) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto* number = coloured(weighted(reply::textAt(h, "house"), 800), gold());
        number->setFixedWidth(36);
        line->addWidget(number, 0, Qt::AlignTop);
        line->addWidget(label(reply::textAt(h, "meaning") + QStringLiteral("\n") + lordPart(h) + QStringLiteral(" · ") +
                              t("Occupants") + QStringLiteral(": ") + reports::_list(reply::at(h, "occupants"))),
                        1);
        if (reply::flagAt(h, "strong"))
            line->addWidget(new Tag(t("Strong"), green()), 0, Qt::AlignTop);
        else if (reply::flagAt(h, "in_dusthana"))
            line->addWidget(new Tag(t("Weak"), amber()), 0, Qt::AlignTop);
        rows << row;
    }
    out << new SectionCard(t("Wealth houses"), column(rows, 8), QStringLiteral("wallet"));
    QWidget* yogaBody;
    const Json& yogas = reply::listAt(r, "yogas");
    if (yogas.empty()) {
        yogaBody = label(t("No distinct Dhana-yoga detected."));
    } else {
        QList<QWidget*> paras;
        for (const Json& y : yogas)
            paras << label(QStringLiteral("• ") + reply::textAt(y, "pair") + QStringLiteral(" — ") + reply::textAt(y, "rel") +
                           QStringLiteral("\n") + reply::textAt(y, "note"));
        yogaBody = column(paras, 8);
    }
    QList<QWidget*> karakas;
    for (const Json& kk : reply::listAt(r, "karakas")) {
        const QString value = reply::textAt(kk, "role") + QStringLiteral("\n") + t("house") + QStringLiteral(" ") +
                              reply::textAt(kk, "house") + QStringLiteral(" · ") + reply::textAt(kk, "sign") +
                              QStringLiteral(" ") + reply::textAt(kk, "dignity");
        karakas << new KV(tr8(reply::at(kk, "planet")), value,
                          reply::flagAt(kk, "good") ? std::optional<QColor>(green()) : std::nullopt);
    }
    out << new Cols({new SectionCard(t("Dhana-yogas (wealth combinations)"), yogaBody, QStringLiteral("sparkle")),
                     new SectionCard(t("Wealth karakas"), column(karakas), QStringLiteral("sun"))},
                    320, 14);
    if (!reply::listAt(r, "cautions").empty())
        out << new SectionCard(t("Financial cautions"), new Paras(reply::at(r, "cautions")), QStringLiteral("warning"));
    out << reports::periods("Wealth-favourable dasha periods", reply::at(r, "dasha_good"));
    if (QWidget* tc = reports::transits(r)) out << tc;
    return out;
}

QColor toneColour(const Json& domain) {
    const QString tone = reply::textAt(domain, "tone");
    return tone == QLatin1String("good") ? green() : tone == QLatin1String("mid") ? gold() : amber();
}

QWidget* domainBlock(const Json& d) {
    const QColor tone = toneColour(d);
    auto* icon = styledLabel(reply::textAt(d, "icon") + QStringLiteral(" "), TextStyle::BodyMedium);
    QFont f = icon->font();
    f.setPixelSize(20);
    icon->setFont(f);
    auto* head = new QWidget;
    auto* h = new QHBoxLayout(head);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    h->addWidget(icon);
    h->addWidget(weighted(reply::textAt(d, "name"), 800), 1);
    QList<QWidget*> tags{new Tag(reply::textAt(d, "state"), tone)};
    if (reply::flagAt(d, "active")) tags << new Tag(t("Active now"), QColor(palette::pink));
    Stack s;
    s.add(head)
        .gap(4)
        .add(wrapRow(tags, 6, 4))
        .gap(6)
        .add(label(reply::textAt(d, "note"), TextStyle::BodySmall))
        .gap(6)
        .add(label(t("How to relate") + QStringLiteral(": ") + reply::textAt(d, "dharma")))
        .gap(4)
        .add(coloured(label(t("Scope to improve") + QStringLiteral(": ") + reply::textAt(d, "improve")), gold()));
    return new BoxFrame(tone, s.done(), 12);
}

QList<QWidget*> relationshipSections(const Json& r) {
    QList<QWidget*> out;
    out << new SectionCard(t("Relationship dharma"), scoreBar(r), QStringLiteral("heart"));
    const Json& focus = reply::listAt(r, "focus");
    if (!focus.empty()) {
        QString title = t("Focus now (real-time)");
        if (reply::has(r, "current")) {
            const Json& cur = reply::at(r, "current");
            title += QStringLiteral(" · ") + tr8(reply::at(cur, "lord")) + QStringLiteral(" ") + reply::textAt(cur, "start") +
                     QStringLiteral(" → ") + reply::textAt(cur, "end");
        }
        QList<QWidget*> blocks;
        for (const Json& d : focus)
            blocks << domainBlock(d);
        out << new SectionCard(title, column(blocks, 8), QStringLiteral("star"));
    }
    out << reports::reading(reply::at(r, "reading"));
    QList<QWidget*> blocks;
    for (const Json& d : reply::listAt(r, "domains"))
        blocks << domainBlock(d);
    out << new Cols(blocks, 300, 10);
    if (QWidget* tc = reports::transits(r)) out << tc;
    return out;
}

QList<QWidget*> spiritualitySections(const Json& r) {
    QList<QWidget*> out;
    out << new SectionCard(t("Spiritual inclination"), scoreBar(r), QStringLiteral("stars"));
    if (reply::has(r, "path")) {
        const Json& path = reply::at(r, "path");
        Stack s;
        s.add(reports::glowLikeLabel(reply::textAt(path, "name")))
            .gap(6)
            .add(new KV(t("Practice"), reply::textAt(path, "practice")))
            .add(new KV(t("Focus"), reply::textAt(path, "deity")))
            .add(new KV(t("Atmakaraka (soul's karaka)"),
                        tr8(reply::at(r, "atmakaraka")) + QStringLiteral(" · ") + reply::textAt(r, "ak_sign")));
        if (reply::has(r, "current")) {
            const Json& cur = reply::at(r, "current");
            QString v = tr8(reply::at(cur, "lord")) + QStringLiteral(" ") + reply::textAt(cur, "start") + QStringLiteral(" → ") +
                        reply::textAt(cur, "end");
            if (reply::flagAt(cur, "spiritual")) v += QStringLiteral(" ✦");
            s.add(new KV(t("Current period"), v));
        }
        out << new SectionCard(t("Your sadhana-path"), s.done(), QStringLiteral("timeline"));
    }
    out << reports::reading(reply::at(r, "reading"));
    QList<QWidget*> houses, karakas;
    for (const Json& h : reply::listAt(r, "houses")) {
        QString v = reply::textAt(h, "meaning") + QStringLiteral("\n") + lordPart(h);
        if (reply::flagAt(h, "supported")) v += QStringLiteral(" ✓");
        houses << new KV(t("House") + QStringLiteral(" ") + reply::textAt(h, "house"), v);
    }
    for (const Json& kk : reply::listAt(r, "karakas"))
        karakas << new KV(tr8(reply::at(kk, "planet")),
                          reply::textAt(kk, "role") + QStringLiteral("\n") + t("house") + QStringLiteral(" ") +
                              reply::textAt(kk, "house") + QStringLiteral(" · ") + reply::textAt(kk, "sign"),
                          reply::flagAt(kk, "involved") ? std::optional<QColor>(green()) : std::nullopt);
    out << new Cols({new SectionCard(t("Moksha & dharma houses"), column(houses), QStringLiteral("shield")),
                     new SectionCard(t("Spiritual karakas"), column(karakas), QStringLiteral("sun"))},
                    320, 14);
    if (!reply::listAt(r, "yogas").empty())
        out << new SectionCard(t("Spiritual yogas"), new Paras(reply::at(r, "yogas")), QStringLiteral("sparkle"));
    QStringList practices;
    for (const Json& p : reply::listAt(r, "practices"))
        practices << QStringLiteral("• ") + reply::text(p);
    out << new SectionCard(t("Suggested practices"), new Paras(practices), QStringLiteral("leaf"));
    out << reports::periods("Spiritual dasha periods", reply::at(r, "dashas"));
    if (QWidget* tc = reports::transits(r)) out << tc;
    return out;
}

} // namespace

// ---------------------------------------------------------------- shared routines

namespace reports {

SectionCard* reading(const Json& list, const char* title) {
    return new SectionCard(t(title), new Paras(list), QStringLiteral("info"));
}

SectionCard* periods(const char* title, const Json& list) {
    QList<QWidget*> rows;
    for (const Json& p : reply::list(list)) {
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        auto* lord = bold(tr8(reply::at(p, "lord")));
        lord->setFixedWidth(92);
        h->addWidget(lord, 0, Qt::AlignTop);
        QString dates = _d(reply::at(p, "start")) + QStringLiteral(" → ") + _d(reply::at(p, "end"));
        if (reply::has(p, "why")) dates += QStringLiteral("\n") + reply::textAt(p, "why");
        h->addWidget(label(dates), 1, Qt::AlignTop);
        if (reply::flagAt(p, "current")) h->addWidget(new Tag(t("Now"), gold()), 0, Qt::AlignTop);
        rows << row;
    }
    return new SectionCard(t(title), column(rows, 8), QStringLiteral("clock"));
}

SectionCard* transits(const Json& r) {
    const Json& list = reply::listAt(r, "transits");
    const bool note = reply::has(r, "varga_note");
    if (list.empty() && !note) return nullptr;
    QList<QWidget*> rows;
    for (const Json& tr : list) {
        const bool good = reply::flagAt(tr, "good");
        auto* arrow = styledLabel(good ? QStringLiteral("↗") : QStringLiteral("→"), TextStyle::BodyMedium);
        QFont f = arrow->font();
        f.setPixelSize(18);
        arrow->setFont(f);
        arrow->setFixedWidth(18);
        setTextColor(arrow, good ? green() : amber());
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(6);
        h->addWidget(arrow, 0, Qt::AlignTop);
        h->addWidget(label(reply::textAt(tr, "line")), 1);
        rows << row;
    }
    if (note) rows << label(reply::textAt(reply::at(r, "varga_note"), "line"), TextStyle::BodySmall);
    return new SectionCard(t("Now — transits & varga check"), column(rows, 6), QStringLiteral("globe"));
}

QString _d(const Json& value) {
    const QString s = reply::text(value);
    if (s.size() >= 10 && s.at(4) == QLatin1Char('-')) return fmtDob(s.left(10));
    return s;
}

QString _list(const Json& value) {
    if (value.is_array()) {
        if (value.empty()) return QStringLiteral("—");
        QStringList items;
        for (const Json& item : value)
            items << tr8(item);
        return items.join(QStringLiteral(", "));
    }
    if (value.is_null()) return QStringLiteral("—");
    return reply::text(value);
}

TextLook glowLike() {
    QFont f = textFont(TextStyle::TitleMedium);
    f.setWeight(QFont::ExtraBold);
    return {f, gold()};
}

QLabel* glowLikeLabel(const QString& text) {
    const TextLook look = glowLike();
    auto* l = new WrapLabel(text);
    l->setWordWrap(true);
    l->setFont(look.font);
    setTextColor(l, look.color);
    return l;
}

BoxLook hudBox(const QColor& color) {
    return {withOpacity(color, 0.07), withOpacity(color, 0.45), 1, 12};
}

} // namespace reports

// ---------------------------------------------------------------- BoxFrame

BoxFrame::BoxFrame(const QColor& color, QWidget* content, int padding, QWidget* parent)
    : QWidget(parent), tone(color) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(padding, padding, padding, padding);
    box->addWidget(content);
}

void BoxFrame::paintEvent(QPaintEvent*) {
    const reports::BoxLook look = reports::hudBox(tone);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(look.border, look.borderWidth));
    p.setBrush(look.fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), look.radius, look.radius);
}

// ---------------------------------------------------------------- ReportScreen

ReportScreen::ReportScreen(AppContext& context, QString kind, Person who, QWidget* parent)
    : PageScaffold(context, pageTitle(kind, who), nullptr, parent), ctx(context), reportKind(std::move(kind)),
      person(std::move(who)) {
    // Before the frame exists, so a language change reaches the key before the frame rebuilds.
    connect(&appLang(), &ObservableBase::changed, this, &ReportScreen::render);
    view = new ReadingView([svc = &ctx.svc(), k = reportKind, p = person] { return svc->report(k, p); },
                           [c = &ctx, k = reportKind, p = person](const Json& data) { return build(*c, k, p, data); },
                           frameKey(reportKind, person));
    setBody(new CardsPage({view}));
}

QString ReportScreen::kindTitle(const QString& kind) {
    static const QHash<QString, const char*> titles{
        {QStringLiteral("varga"), textKey("Divisional charts (Varga)")},
        {QStringLiteral("gochar"), textKey("Gochar (transits)")},
        {QStringLiteral("medical"), textKey("Health astrology")},
        {QStringLiteral("wealth"), textKey("Wealth astrology")},
        {QStringLiteral("relationship"), textKey("Relationships with all")},
        {QStringLiteral("spirituality"), textKey("Spirituality & Moksha")},
    };
    const auto it = titles.find(kind);
    return it == titles.end() ? kind : t(it.value());
}

QString ReportScreen::pageTitle(const QString& kind, const Person& person) {
    return kindTitle(kind) + (person.name.isEmpty() ? QString() : QStringLiteral(" · ") + person.name);
}

QString ReportScreen::disclaimerText(const QString& kind) {
    if (kind == QLatin1String("medical"))
        return textKey(
            "For guidance and reflection only — not a medical diagnosis. Always consult a qualified doctor.");
    if (kind == QLatin1String("wealth"))
        return textKey("For guidance and reflection only — not financial or investment advice. Consult a "
                       "qualified advisor.");
    if (kind == QLatin1String("relationship"))
        return textKey(
            "For guidance and reflection only — relationships grow through understanding, seva and effort.");
    if (kind == QLatin1String("spirituality"))
        return textKey("For reflection only — the inner path is deeply personal; a true guru guides best.");
    return textKey(
        "For guidance and reflection only — consult a qualified astrologer for important decisions.");
}

bool ReportScreen::offersPdf(const QString& kind) {
    return kind == QLatin1String("medical") || kind == QLatin1String("wealth") || kind == QLatin1String("relationship") ||
           kind == QLatin1String("spirituality");
}

QString ReportScreen::frameKey(const QString& kind, const Person& person) {
    return kind + person.key() + engineLang();
}

QWidget* ReportScreen::build(AppContext& ctx, const QString& kind, const Person& person, const Json& data) {
    const Json& r = reply::at(data, "r");
    const Json& k = reply::at(data, "k");
    if (!r.is_object() || !k.is_object()) return new EmptyState(QStringLiteral("cloud_off"), t("Something went wrong."));
    QList<QWidget*> sections;
    if (kind == QLatin1String("varga")) sections = vargaSections(r, k);
    else if (kind == QLatin1String("gochar")) sections = gocharSections(r);
    else if (kind == QLatin1String("medical")) sections = medicalSections(r);
    else if (kind == QLatin1String("wealth")) sections = wealthSections(r);
    else if (kind == QLatin1String("relationship")) sections = relationshipSections(r);
    else if (kind == QLatin1String("spirituality")) sections = spiritualitySections(r);
    Stack s;
    for (QWidget* section : sections)
        s.add(section).gap(14);
    if (offersPdf(kind))
        s.add(new PdfButton(ctx, ctx.svc().pdfUrl(kind, person), kind + QStringLiteral("-") + person.dob + QStringLiteral(".pdf"),
                            QStringLiteral("Download PDF")),
              Qt::AlignLeft);
    s.add(new Disclaimer(disclaimerText(kind)));
    return s.done();
}

void ReportScreen::render() {
    setTitle(pageTitle(reportKind, person));
    const QString key = frameKey(reportKind, person);
    if (key != view->reloadKey())
        view->update([svc = &ctx.svc(), k = reportKind, p = person] { return svc->report(k, p); }, key);
}

// ---------------------------------------------------------------- VarshaphalScreen

VarshaphalScreen::VarshaphalScreen(AppContext& context, Person who, int year, QWidget* parent)
    : PageScaffold(context, pageTitle(who), nullptr, parent), ctx(context), person(std::move(who)),
      shownYear(year > 0 ? year : QDate::currentDate().year()) {
    connect(&appLang(), &ObservableBase::changed, this, &VarshaphalScreen::render);

    previous = new QToolButton;
    previous->setIcon(hudIcon(QStringLiteral("chevron_left"), gold()));
    previous->setAutoRaise(true);
    previous->setObjectName(QStringLiteral("previousYear"));
    connect(previous, &QToolButton::clicked, this, [this] { step(-1); });
    next = new QToolButton;
    next->setIcon(hudIcon(QStringLiteral("chevron_right"), gold()));
    next->setAutoRaise(true);
    next->setObjectName(QStringLiteral("nextYear"));
    connect(next, &QToolButton::clicked, this, [this] { step(1); });
    yearLabel = new GlowLabel(QString::number(shownYear), glowText(gold(), 26));

    auto* yearBar = new QWidget;
    auto* row = new QHBoxLayout(yearBar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addStretch(1);
    row->addWidget(previous, 0, Qt::AlignVCenter);
    row->addWidget(yearLabel, 0, Qt::AlignVCenter);
    row->addWidget(next, 0, Qt::AlignVCenter);
    row->addStretch(1);

    view = new ReadingView([svc = &ctx.svc(), p = person, y = shownYear] { return svc->varshaphal(p, y); },
                           [c = &ctx, p = person, y = shownYear](const Json& data) { return build(*c, p, y, data); },
                           frameKey(person, shownYear));
    Stack s;
    s.add(yearBar).gap(10).add(view);
    setBody(new CardsPage({s.done()}));
    render();
}

int VarshaphalScreen::birthYear(const Person& person) {
    bool ok = false;
    const int y = person.dob.left(4).toInt(&ok);
    return ok && person.dob.size() >= 4 ? y : 1900;
}

QString VarshaphalScreen::pageTitle(const Person& person) {
    return t("Varshaphal") + (person.name.isEmpty() ? QString() : QStringLiteral(" · ") + person.name);
}

QString VarshaphalScreen::frameKey(const Person& person, int year) {
    return QStringLiteral("vp") + QString::number(year) + person.key() + engineLang();
}

QString VarshaphalScreen::yearText() const {
    return yearLabel->text();
}

void VarshaphalScreen::step(int delta) {
    if (delta < 0 && birthYear(person) >= shownYear) return;
    shownYear += delta;
    render();
}

void VarshaphalScreen::render() {
    setTitle(pageTitle(person));
    previous->setToolTip(t("Previous year"));
    next->setToolTip(t("Next year"));
    previous->setEnabled(birthYear(person) < shownYear);
    yearLabel->setText(QString::number(shownYear));
    const QString key = frameKey(person, shownYear);
    if (key != view->reloadKey()) {
        view->update([svc = &ctx.svc(), p = person, y = shownYear] { return svc->varshaphal(p, y); }, key);
        view->setBuilder([c = &ctx, p = person, y = shownYear](const Json& data) { return build(*c, p, y, data); });
    }
}

QWidget* VarshaphalScreen::build(AppContext& ctx, const Person& person, int year, const Json& data) {
    const Json& v = reply::at(data, "v");
    if (!v.is_object()) return new EmptyState(QStringLiteral("cloud_off"), t("Something went wrong."));
    std::optional<int> lagna;
    if (const auto i = reply::optNumAt(v, "varsha_lagna_i")) lagna = int(std::trunc(*i));
    QSet<int> highlight;
    if (const auto i = reply::optNumAt(v, "muntha_i")) highlight.insert(int(std::trunc(*i)));
    auto* chart = new SouthChart(SouthChart::parse(reply::at(v, "by_sign")), reply::textsAt(v, "rashi_short"), lagna, highlight,
                                 t("Varsha") + QStringLiteral(" ") + QString::number(year),
                                 t("Muntha") + QStringLiteral(": ") + reply::textAt(v, "muntha_sign"));
    chart->setMaximumWidth(460);

    QString sr = reports::_d(reply::at(v, "sr_dt"));
    const QString raw = reply::textAt(v, "sr_dt");
    if (raw.size() > 11) sr += QStringLiteral(" ") + raw.mid(11);
    const Json& lord = reply::objAt(v, "varshesha");
    const Json& lordBala = reply::objAt(lord, "bala");
    Stack glance;
    glance.add(new KV(t("Solar return"), sr))
        .add(new KV(t("Varsha Lagna"), reply::textAt(v, "varsha_lagna")))
        .add(new KV(t("Muntha"), reply::textAt(v, "muntha_sign") + QStringLiteral(" · ") + t("house") + QStringLiteral(" ") +
                                     reply::textAt(v, "muntha_house")))
        .add(new KV(t("Age running"), reply::textAt(v, "age")))
        .add(new KV(t("Year lord (Varshesha)"),
                    tr8(reply::at(lord, "planet")) + QStringLiteral(" — ") + reply::textAt(lord, "role") + QStringLiteral(" · ") +
                        t("strength") + QStringLiteral(" ") + fmtNum(reply::at(lordBala, "total")) + QStringLiteral("/75"),
                    gold()))
        .gap(8)
        .add(label(reply::textAt(v, "yearly_text")))
        .gap(12)
        .add(new PdfButton(ctx, ctx.svc().pdfUrl(QStringLiteral("varshaphal"), person, year),
                           QStringLiteral("varshaphal-") + QString::number(year) + QStringLiteral(".pdf"),
                           QStringLiteral("Download PDF")),
             Qt::AlignLeft);

    QList<QWidget*> officers;
    for (const Json& o : reply::listAt(v, "officers")) {
        const Json& bala = reply::objAt(o, "bala");
        auto* total = label(fmtNum(reply::at(bala, "total")) + QStringLiteral("/75"));
        total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        Stack s;
        s.add(splitRow(bold(tr8(reply::at(o, "planet")) + QStringLiteral(" — ") + reply::textAt(o, "role")), total))
            .gap(3)
            .add(bar(reply::numAt(bala, "total", 0) / 75.0, gold()));
        officers << s.done();
    }
    QList<QWidget*> sahams;
    for (const Json& s : reply::listAt(v, "sahams"))
        sahams << new KV(reply::textAt(s, "name"), reply::textAt(s, "sign") + QStringLiteral(" ") + fmtNum(reply::at(s, "deg")) +
                                                       QStringLiteral("°\n") + reply::textAt(s, "meaning"));
    QList<QWidget*> yogas;
    for (const Json& y : reply::listAt(v, "yogas"))
        yogas << new KV(reply::textAt(y, "pair"),
                        reply::textAt(y, "aspect") + QStringLiteral(" · ") + t("orb") + QStringLiteral(" ") +
                            fmtNum(reply::at(y, "orb")) + QStringLiteral("°\n") + reply::textAt(y, "yoga"),
                        reply::flagAt(y, "applying") ? std::optional<QColor>(green()) : std::nullopt);

    Stack s;
    s.add(new Cols({new SectionCard(t("Annual chart"), chart, QStringLiteral("grid")),
                    new SectionCard(t("The year at a glance"), glance.doneTop(), QStringLiteral("calendar"))},
                   340, 14))
        .gap(14)
        .add(new SectionCard(t("Officers of the year (Panchadhikari)"), column(officers, 8), QStringLiteral("person")))
        .gap(14)
        .add(new Cols({reports::periods("Mudda dasha (periods of the year)", reply::at(v, "mudda_dasha")),
                       new SectionCard(t("Sahams (sensitive points)"), column(sahams), QStringLiteral("star"))},
                      320, 14))
        .gap(14)
        .add(new SectionCard(t("Tajika yogas"), column(yogas), QStringLiteral("refresh")))
        .add(new Disclaimer(QStringLiteral("Tajika strengths are indicative — for guidance and reflection only.")));
    return s.done();
}
