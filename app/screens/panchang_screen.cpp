#include "screens/panchang_screen.h"

#include "i18n/i18n.h"
#include "i18n/service_words.h"
#include "screens/bands.h"
#include "screens/guidance_screens.h"
#include "theme.h"
#include "ui/common.h"
#include "ui/icons.h"
#include "ui/overlays.h"
#include "ui/person_form.h"
#include "ui/view.h"

#include <QCalendarWidget>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

using namespace reply;

namespace {

const QString kDash = QStringLiteral(" – ");
const QString kNight = QStringLiteral("night");

const HudColors& colors() {
    return currentHudTheme().colors;
}

QToolButton* iconButton(const QString& icon, const QString& tooltip, QWidget* parent = nullptr) {
    auto* button = new QToolButton(parent);
    button->setIcon(hudIcon(icon, colors().primary));
    button->setIconSize(QSize(20, 20));
    button->setToolTip(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QWidget* section(const QString& title, const QString& icon, const QList<QWidget*>& rows) {
    auto* body = column(rows);
    body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return new SectionCard(title, body, icon);
}

bool isNight(const Json& entry) {
    return textAt(entry, "phase") == kNight;
}

QString range(const Json& entry) {
    return textAt(entry, "from") + kDash + textAt(entry, "to");
}

} // namespace

// ---- helpers

QString panchang::spanText(const Json& value) {
    if (value.is_array()) {
        QStringList items;
        for (const Json& item : value)
            items << text(item);
        return items.join(kDash);
    }
    if (value.is_null()) return QStringLiteral("—");
    return text(value);
}

namespace {

// Minutes after midnight of the HH:MM at the start of a time text.
std::optional<int> clockMinutes(const QString& text) {
    static const QRegularExpression clock(QStringLiteral(R"(^\s*(\d{1,2}):(\d{2}))"));
    const QRegularExpressionMatch m = clock.match(text);
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(1).toInt() * 60 + m.captured(2).toInt();
}

// An entry's from–to in minutes on the Vedic day's own clock: times before sunrise
// belong to the night after it.
std::optional<std::pair<int, int>> stretchOf(const Json& entry, int sunrise) {
    const std::optional<int> from = clockMinutes(textAt(entry, "from"));
    std::optional<int> to = clockMinutes(textAt(entry, "to"));
    if (!from || !to) return std::nullopt;
    const int start = *from < sunrise ? *from + 1440 : *from;
    int end = *to < sunrise ? *to + 1440 : *to;
    if (end <= start) end += 1440;
    return std::make_pair(start, end);
}

} // namespace

QList<Json> panchang::choghadiyaCovering(const Json& p, const Json& block) {
    QList<Json> out;
    const Json& day = listAt(p, "choghadiya");
    const int sunrise =
        clockMinutes(textAt(p, "sunrise"))
            .value_or(day.empty() ? 0 : clockMinutes(textAt(day.front(), "from")).value_or(0));
    const std::optional<std::pair<int, int>> span = stretchOf(block, sunrise);
    if (!span) return out;
    for (std::string_view key : {"choghadiya", "choghadiya_night"})
        for (const Json& entry : listAt(p, key))
            if (const auto chog = stretchOf(entry, sunrise);
                chog && chog->first < span->second && span->first < chog->second)
                out << entry;
    return out;
}

QString panchang::factorLabel(const QString& kind) {
    static const QList<QPair<QString, QString>> table{
        {QStringLiteral("chog"), textKey("Choghadiya")},
        {QStringLiteral("hora"), textKey("Hora")},
        {QStringLiteral("nak"), textKey("Nakshatra")},
        {QStringLiteral("kaal"), textKey("Rahu Kaal / Yamaganda")},
        {QStringLiteral("rikta"), textKey("Rikta tithi")},
        {QStringLiteral("abhijit"), textKey("Abhijit Muhurat")},
        {QStringLiteral("dur"), textKey("Dur Muhurtam")},
        {QStringLiteral("varjya"), textKey("Varjyam")},
    };
    for (const auto& [key, label] : table)
        if (key == kind) return t(label);
    return t(kind);
}

QString panchang::factorValue(const Json& factor) {
    // Names from the service's word list; times, tithis and nakshatras are shown as sent.
    const QString kind = textAt(factor, "kind");
    const QString value = textAt(factor, "val");
    const bool word = kind == QLatin1String("chog") || kind == QLatin1String("hora") || kind == QLatin1String("kaal");
    return word ? t(value) : value;
}

QString panchang::shiftDay(const QString& isoDay, int days) {
    // Calendar days, not 24-hour steps: a clock change must not repeat or skip a day.
    const QDate date = QDate::fromString(isoDay.left(10), Qt::ISODate);
    if (!date.isValid()) return isoDay;
    return date.addDays(days).toString(Qt::ISODate);
}

QString panchang::shiftMonth(int year, int month, int delta) {
    month += delta;
    if (month <= 0) {
        month = 12;
        --year;
    } else if (month >= 13) {
        month = 1;
        ++year;
    }
    return calendarDay(year, month, 1);
}

QString panchang::calendarDay(int year, int month, int day) {
    return QStringLiteral("%1-%2-%3").arg(year).arg(twoDigits(month), twoDigits(day));
}

QString panchang::shortWeekday(const QDate& date) {
    return serviceWords::weekdayShort(date.dayOfWeek() % 7);
}

// ---- DatePicker

DatePicker::DatePicker(const QDate& selected, const QString& title, QWidget* parent) : QDialog(parent) {
    cal = new QCalendarWidget;
    // The toolkit's picker, in English whatever the app language.
    cal->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    cal->setFirstDayOfWeek(Qt::Sunday);
    cal->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    cal->setDateRange(firstDate(), lastDate());
    cal->setSelectedDate(selected.isValid() ? selected : QDate::currentDate());
    frameDialog(this, t(title), cal, QStringLiteral("Cancel"), QStringLiteral("OK"));
    connect(cal, &QCalendarWidget::activated, this, &QDialog::accept);
}

QDate DatePicker::picked() const {
    return cal->selectedDate();
}

QCoro::Task<std::optional<QDate>> pickDate(QWidget* parent, QDate selected, QString title) {
    QPointer<DatePicker> dialog = new DatePicker(selected, title, parent);
    const int code = co_await awaitDialog(dialog);
    if (!dialog) co_return std::nullopt;
    std::optional<QDate> result;
    if (code == QDialog::Accepted) result = dialog->picked();
    dialog->deleteLater();
    co_return result;
}

// ---- HoraBlock

HoraBlock::HoraBlock(const Json& slot, QWidget* parent)
    : QWidget(parent), data(slot), tone(panchangBand(textAt(slot, "band"))), current(flagAt(slot, "current")),
      from(textAt(slot, "from")), night(isNight(slot)) {
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(range(slot));
}

QSize HoraBlock::sizeHint() const {
    return {62, 48};
}
QColor HoraBlock::fill() const {
    return withOpacity(tone, 0.22);
}
QColor HoraBlock::border() const {
    return current ? QColor(palette::gold) : withOpacity(tone, 0.6);
}
double HoraBlock::borderWidth() const {
    return current ? 2 : 1;
}

void HoraBlock::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = borderWidth();
    const QRectF box = QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2);
    p.setPen(QPen(border(), w));
    p.setBrush(fill());
    p.drawRoundedRect(box, 8, 8);
    p.setPen(colors().onSurface);
    p.setFont(hudFont(12, 700));
    p.drawText(QRectF(0, 5, width(), 18), Qt::AlignHCenter | Qt::AlignVCenter, from);
    p.setFont(hudFont(14));
    p.setPen(night ? colors().muted : QColor(palette::gold));
    p.drawText(QRectF(0, 24, width(), 18), Qt::AlignHCenter | Qt::AlignVCenter,
               night ? QStringLiteral("☾") : QStringLiteral("☀"));
}

void HoraBlock::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

void HoraBlock::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
        emit clicked();
    else
        QWidget::keyPressEvent(event);
}

// ---- TimedRow

namespace {
constexpr QMargins kRowMargins(8, 5, 8, 5);
constexpr int kRowSpacing = 8;
} // namespace

TimedRow::TimedRow(const QString& label, const QString& range, bool current, std::optional<QColor> color,
                   QWidget* parent)
    : QWidget(parent), now(current), name(label), span(range), nameColor(color.value_or(colors().onSurface)),
      nameFont(hudFont(14, 700)), spanFont(textFont(TextStyle::BodyMedium)),
      nameSize(oneLineSize(nameFont, name)), spanSize(oneLineSize(spanFont, span)) {
    if (current) nowTag = new Tag(t("Now"), QColor(palette::gold), this);
    setAccessibleName(current ? QStringList{label, range, t("Now")}.join(QStringLiteral(", "))
                              : label + QStringLiteral(", ") + range);
}

QSize TimedRow::sizeHint() const {
    return paintedRowHint(nameSize, spanSize, nowTag, kRowMargins, kRowSpacing);
}

QSize TimedRow::minimumSizeHint() const {
    return sizeHint();
}

TimedRow::Geometry TimedRow::geometryFor(QRect box) const {
    // As a row layout would place them: the range and the tag at their natural
    // widths on the right, the label taking the rest; all centred vertically.
    const QRect content = box.marginsRemoved(kRowMargins);
    Geometry g;
    int right = content.right() + 1;
    if (nowTag) {
        g.tag = trailingRect(content, nowTag->sizeHint());
        right = g.tag.x() - kRowSpacing;
    }
    g.span = QRect(right - spanSize.width(), content.y(), spanSize.width(), content.height());
    g.name = QRect(content.x(), content.y(), qMax(0, g.span.x() - kRowSpacing - content.x()), content.height());
    return g;
}

void TimedRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (nowTag) nowTag->setGeometry(geometryFor(rect()).tag);
}

void TimedRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (now) paintRunningFrame(p, rect());
    const Geometry g = geometryFor(rect());
    p.setFont(nameFont);
    p.setPen(nameColor);
    p.drawText(g.name, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextExpandTabs, name);
    p.setFont(spanFont);
    p.setPen(colors().onSurface);
    p.drawText(g.span, Qt::AlignRight | Qt::AlignVCenter | Qt::TextExpandTabs, span);
}

// ---- CalendarCell

CalendarCell::CalendarCell(const Json& day, QWidget* parent)
    : QWidget(parent), number(intAt(day, "day")), sel(flagAt(day, "sel")), isToday(flagAt(day, "today")),
      festival(!listAt(day, "festivals").empty()),
      sub(textAt(day, "moon") + QLatin1Char(' ') + textAt(day, "tnum")) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const QStringList festivals = textsAt(day, "festivals");
    if (!festivals.isEmpty()) setToolTip(festivals.join(QStringLiteral(", ")));
}

QSize CalendarCell::sizeHint() const {
    return {64, 56};
}
QSize CalendarCell::minimumSizeHint() const {
    return {36, 56};
}

void CalendarCell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor gold(palette::gold);
    const double w = isToday ? 1.6 : 0.6;
    p.setPen(QPen(isToday ? gold : withOpacity(colors().outline, 0.4), w));
    p.setBrush(sel ? withOpacity(gold, 0.22) : withOpacity(colors().surface, 0.5));
    p.drawRoundedRect(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2), 8, 8);
    p.setPen(colors().onSurface);
    p.setFont(hudFont(15, 900));
    p.drawText(QRectF(0, 5, width(), 20), Qt::AlignHCenter | Qt::AlignVCenter, QString::number(number));
    QFont small = hudFont(10);
    p.setFont(small);
    p.setPen(colors().muted);
    const QString line = QFontMetrics(small).elidedText(sub, Qt::ElideRight, width() - 4);
    p.drawText(QRectF(2, 25, width() - 4, 14), Qt::AlignHCenter | Qt::AlignVCenter, line);
    if (festival) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(palette::pink));
        p.drawEllipse(QPointF(width() / 2.0, height() - 8), 3, 3);
    }
}

void CalendarCell::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

// ---- EntryCard

EntryCard::EntryCard(const QString& icon, QWidget* parent) : HudPanel(hudPanel(0.4, 16), parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 12, 12);
    row->setSpacing(12);
    auto* badge = new QLabel;
    badge->setPixmap(hudIconPixmap(icon, QColor(palette::gold), 26));
    badge->setFixedSize(26, 26);
    row->addWidget(badge, 0, Qt::AlignVCenter);
    heading = new QLabel;
    heading->setFont(hudFont(15, 700));
    setTextColor(heading, colors().onSurface);
    heading->setWordWrap(true);
    note = styledLabel(QString(), TextStyle::BodySmall);
    setTextColor(note, colors().muted);
    auto* texts = column({heading, note}, 2);
    row->addWidget(texts, 1);
    auto* chevron = new QLabel;
    chevron->setPixmap(hudIconPixmap(QStringLiteral("chevron_right"), colors().muted, 20));
    chevron->setFixedSize(20, 20);
    row->addWidget(chevron, 0, Qt::AlignVCenter);
}

void EntryCard::setTexts(const QString& title, const QString& subtitle) {
    heading->setText(title);
    note->setText(subtitle);
}

QString EntryCard::title() const {
    return heading->text();
}

void EntryCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

void EntryCard::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
        emit clicked();
    else
        HudPanel::keyPressEvent(event);
}

// ---- PanchangScreen

PanchangScreen::PanchangScreen(AppContext& context, QWidget* parent)
    : QWidget(parent), ctx(context), shown(isoDay()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    page = new CardsPage;
    layout->addWidget(page);

    entry = new EntryCard(QStringLiteral("calendar"));
    connect(entry, &EntryCard::clicked, this, &PanchangScreen::openMuhurta);
    page->add(entry);

    auto* bar = new HudPanel(hudPanel(0.3, 14));
    auto* barLayout = new QVBoxLayout(bar);
    barLayout->setContentsMargins(10, 8, 10, 8);
    previous = iconButton(QStringLiteral("chevron_left"), QString());
    connect(previous, &QToolButton::clicked, this, &PanchangScreen::previousDay);
    dateLabel = hudButton(QString(), ButtonKind::Text, QStringLiteral("calendar"));
    connect(dateLabel, &QPushButton::clicked, this, [this] { pickDay(); });
    next = iconButton(QStringLiteral("chevron_right"), QString());
    connect(next, &QToolButton::clicked, this, &PanchangScreen::nextDay);
    today = hudButton(QString(), ButtonKind::Outlined);
    connect(today, &QPushButton::clicked, this, &PanchangScreen::showToday);
    reloadButton = iconButton(QStringLiteral("refresh"), QString());
    connect(reloadButton, &QToolButton::clicked, this, &PanchangScreen::refresh);
    picker = new PlacePicker(
        ctx, ctx.people().panchangPlace(),
        [this](const Place& place) { ctx.people().setPanchangPlace(place); }, QStringLiteral("Place"));
    picker->setFixedWidth(260);
    auto* flow = wrapRow({previous, dateLabel, next, reloadButton, today, picker}, 10, 8);
    if (auto* wrap = qobject_cast<FlowLayout*>(flow->layout())) wrap->setCentred(false);
    barLayout->addWidget(flow);
    page->add(bar);

    // The first fetch starts here, so the tab's reading is on its way at launch.
    const Place place = ctx.people().panchangPlace();
    view = new ReadingView([&svc = ctx.svc(), d = shown, place] { return svc.panchang(d, place); },
                           [this](const Json& data) { return buildBody(data); },
                           shown + QLatin1Char('|') + place.key() + QLatin1Char('|') + engineLang());
    page->add(view);

    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(f5, &QShortcut::activated, this, &PanchangScreen::refresh);

    connect(&ctx.people(), &People::changed, this, &PanchangScreen::render);
    connect(&appLang(), &ObservableBase::changed, this, &PanchangScreen::render);
    render();
}

void PanchangScreen::render() {
    entry->setTexts(t("Find a good day (Muhurta)"),
                    t("Marriage, business, griha pravesh, travel, vehicle … the best days ranked"));

    const QDate date = QDate::fromString(shown, Qt::ISODate);
    dateLabel->setText((date.isValid() ? panchang::shortWeekday(date) + QStringLiteral(", ") : QString()) +
                       fmtDob(shown));
    previous->setToolTip(t("Previous day"));
    next->setToolTip(t("Next day"));
    reloadButton->setToolTip(t("Refresh"));
    today->setText(t("Today"));
    today->setVisible(shown != isoDay());

    const Place place = ctx.people().panchangPlace();
    if (!(picker->place() == place)) picker->setPlace(place);
    view->update([&svc = ctx.svc(), d = shown, place] { return svc.panchang(d, place); },
                 shown + QLatin1Char('|') + place.key() + QLatin1Char('|') + engineLang());
}

void PanchangScreen::setDay(const QString& isoDay) {
    if (isoDay == shown) return;
    shown = isoDay;
    render();
}

void PanchangScreen::previousDay() {
    setDay(panchang::shiftDay(shown, -1));
}
void PanchangScreen::nextDay() {
    setDay(panchang::shiftDay(shown, 1));
}
void PanchangScreen::showToday() {
    setDay(isoDay());
}

void PanchangScreen::showMonth(int delta) {
    const Json& cal = objAt(view->data(), "cal");
    if (cal.empty()) return;
    setDay(panchang::shiftMonth(intAt(cal, "year"), intAt(cal, "month"), delta));
}

void PanchangScreen::refresh() {
    view->reload();
}

void PanchangScreen::openMuhurta() {
    if (ctx.nav) ctx.nav->push(new MuhurtaScreen(ctx));
}

QCoro::Task<> PanchangScreen::pickDay() {
    QPointer<PanchangScreen> self(this);
    const std::optional<QDate> picked =
        co_await pickDate(this, QDate::fromString(shown, Qt::ISODate), QStringLiteral("Choose a day"));
    if (!self || !picked) co_return;
    setDay(picked->toString(Qt::ISODate));
}

void PanchangScreen::openSlot(const Json& slot) {
    showSlot(slot);
}

QCoro::Task<> PanchangScreen::showSlot(Json slot) {
    const QColor tone = panchangBand(textAt(slot, "band"));
    auto* sheet = new QWidget;
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(4, 0, 4, 4);
    layout->setSpacing(8);
    auto* titleRow = new QHBoxLayout;
    auto* title = new WrapLabel(range(slot));
    title->setFont(hudFont(16, 700));
    setTextColor(title, colors().onSurface);
    titleRow->addWidget(title, 1);
    auto* close = iconButton(QStringLiteral("close"), t("Close"));
    titleRow->addWidget(close);
    layout->addLayout(titleRow);
    auto* verdict = new GlowLabel(t(textAt(slot, "verdict")), glowText(tone, 22));
    layout->addWidget(verdict, 0, Qt::AlignLeft);
    auto judged = [](const QString& label, const QString& value, bool good) {
        return new KV(label,
                      value + QStringLiteral("  ") + (good ? QStringLiteral("✓") : QStringLiteral("✗")),
                      QColor(good ? palette::green : palette::red));
    };
    // The block is one hora: one line for it, with the service's judgement when it gives one.
    const QString lord = t(textAt(slot, "lord"));
    const Json* horaFactor = nullptr;
    for (const Json& factor : listAt(slot, "factors"))
        if (textAt(factor, "kind") == QLatin1String("hora") && !horaFactor) horaFactor = &factor;
    layout->addWidget(horaFactor ? judged(t("Hora"), lord, flagAt(*horaFactor, "good"))
                                 : new KV(t("Hora"), lord));
    // Every Choghadiya the block runs through, as the Choghadiya cards show them.
    const QList<Json> covered = panchang::choghadiyaCovering(objAt(view->data(), "p"), slot);
    for (const Json& chog : covered)
        layout->addWidget(judged(t("Choghadiya"), t(textAt(chog, "name")), flagAt(chog, "good")));
    for (const Json& factor : listAt(slot, "factors")) {
        const QString kind = textAt(factor, "kind");
        if (kind == QLatin1String("hora") || (kind == QLatin1String("chog") && !covered.isEmpty())) continue;
        layout->addWidget(judged(panchang::factorLabel(kind), panchang::factorValue(factor), flagAt(factor, "good")));
    }
    connect(close, &QToolButton::clicked, sheet, [sheet] {
        if (auto* holder = BottomSheet::of(sheet)) holder->done();
    });
    co_await showBottomSheet(this, sheet);
}

QWidget* PanchangScreen::rightNow(const Json& p) {
    const Json& now = objAt(p, "muhurta");
    const QColor tone = panchangBand(textAt(now, "band"));
    auto* panel = new HudPanel(hudPanel(0.5, 16, tone));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(6);
    auto* caption = styledLabel(t("Right now").toUpper(), TextStyle::LabelMedium);
    layout->addWidget(caption);
    layout->addWidget(new GlowLabel(t(textAt(now, "verdict")), glowText(tone, 26)), 0, Qt::AlignLeft);
    QList<QWidget*> tags;
    for (const Json& factor : listAt(now, "factors"))
        tags << new Tag(panchang::factorLabel(textAt(factor, "kind")) + QStringLiteral(": ") +
                            panchang::factorValue(factor),
                        QColor(flagAt(factor, "good") ? palette::green : palette::red));
    if (!tags.isEmpty()) layout->addWidget(wrapRow(tags, 6, 6));
    const Json& windows = listAt(p, "muhurta_next");
    if (!windows.empty()) {
        layout->addSpacing(6);
        auto* heading = new WrapLabel(t("Next good windows"));
        heading->setFont(hudFont(14, 700));
        setTextColor(heading, colors().onSurface);
        layout->addWidget(heading);
        for (const Json& window : windows) {
            layout->addWidget(styledLabel(QStringLiteral("• ") + range(window) + QStringLiteral("  ·  ") +
                                              t(textAt(window, "verdict")) + QStringLiteral("  ·  ") +
                                              t("Hora") + QStringLiteral(": ") + t(textAt(window, "lord")),
                                          TextStyle::BodyMedium));
        }
    }
    return panel;
}

QWidget* PanchangScreen::timeline(const Json& p) {
    auto* hint = styledLabel(t("Each block is one hora. Tap a block to see why it is good or bad."),
                             TextStyle::BodySmall);
    setTextColor(hint, colors().muted);
    QList<QWidget*> blocks;
    for (const Json& slot : listAt(p, "muhurta_slots")) {
        auto* block = new HoraBlock(slot);
        connect(block, &HoraBlock::clicked, this, [this, block] { openSlot(block->slot()); });
        blocks << block;
    }
    auto* body = column({hint}, 10);
    body->layout()->addWidget(wrapRow(blocks, 6, 6));
    body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return new SectionCard(t("Through the day"), body, QStringLiteral("timeline"));
}

QWidget* PanchangScreen::monthCalendar(const Json& cal) {
    auto* arrows = new QWidget;
    auto* arrowRow = new QHBoxLayout(arrows);
    arrowRow->setContentsMargins(0, 0, 0, 0);
    arrowRow->setSpacing(2);
    auto* back = iconButton(QStringLiteral("chevron_left"), t("Previous month"));
    auto* forward = iconButton(QStringLiteral("chevron_right"), t("Next month"));
    connect(back, &QToolButton::clicked, this, [this] { showMonth(-1); });
    connect(forward, &QToolButton::clicked, this, [this] { showMonth(1); });
    arrowRow->addWidget(back);
    arrowRow->addWidget(forward);

    auto* body = new QWidget;
    body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    for (int c = 0; c < 7; ++c) {
        auto* name = new WrapLabel(serviceWords::weekdayShort(c));
        name->setFont(hudFont(12, 700));
        setTextColor(name, colors().muted);
        name->setAlignment(Qt::AlignCenter);
        grid->addWidget(name, 0, c);
        grid->setColumnStretch(c, 1);
    }
    const int year = intAt(cal, "year");
    const int month = intAt(cal, "month");
    int index = qBound(0, intAt(cal, "lead"), 6);
    QStringList footer;
    for (const Json& day : listAt(cal, "days")) {
        auto* cell = new CalendarCell(day);
        const QString target = panchang::calendarDay(year, month, cell->day());
        connect(cell, &CalendarCell::clicked, this, [this, target] { setDay(target); });
        grid->addWidget(cell, 1 + index / 7, index % 7);
        ++index;
        for (const QString& festival : textsAt(day, "festivals"))
            footer << textAt(day, "day") + QStringLiteral(": ") + festival;
    }
    layout->addLayout(grid);
    if (!footer.isEmpty()) {
        auto* line = styledLabel(footer.join(QStringLiteral("  ·  ")), TextStyle::BodySmall);
        setTextColor(line, QColor(palette::pink));
        layout->addWidget(line);
    }
    return new SectionCard(t(textAt(cal, "month_name")) + QLatin1Char(' ') + textAt(cal, "year"), body,
                           QStringLiteral("calendar"), arrows);
}

QWidget* PanchangScreen::buildBody(const Json& data) {
    const Json& p = objAt(data, "p");
    const QColor green(palette::green), red(palette::red), amber(palette::amber), gold(palette::gold);
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    if (at(p, "muhurta").is_object()) layout->addWidget(rightNow(p));

    QList<QWidget*> limbs{new KV(t("Vara (weekday)"), t(textAt(p, "vara"))),
                          new KV(t("Tithi"), textAt(p, "tithi")),
                          new KV(t("Nakshatra"), textAt(p, "nakshatra")),
                          new KV(t("Yoga"), textAt(p, "yoga")), new KV(t("Karana"), textAt(p, "karana"))};
    const Json& running = at(p, "nak_now");
    if (running.is_object()) {
        limbs << hudDivider();
        limbs << new KV(t("Running Nakshatra"),
                        textAt(running, "name") + QStringLiteral(" (") + t("pada") + QLatin1Char(' ') +
                            textAt(running, "pada") + QStringLiteral(")\n") + textAt(running, "start") +
                            QStringLiteral(" → ") + textAt(running, "end") + QLatin1Char('\n') + t("Next") +
                            QStringLiteral(": ") + textAt(running, "next"));
    }
    QList<QWidget*> timings{
        new KV(t("Sunrise"), textAt(p, "sunrise")), new KV(t("Sunset"), textAt(p, "sunset")),
        new KV(t("Moon sign"), textAt(p, "moon_sign")), new KV(t("Sun sign"), textAt(p, "sun_sign"))};
    const QStringList festivals = textsAt(p, "festivals");
    if (!festivals.isEmpty()) timings << new KV(t("Festivals"), festivals.join(QStringLiteral(", ")), gold);
    QList<QWidget*> good{new KV(t("Abhijit Muhurat"), panchang::spanText(at(p, "abhijit")), green),
                         new KV(t("Pradosh Kaal"), panchang::spanText(at(p, "pradosh")))};
    QList<QWidget*> bad{new KV(t("Rahu Kaal"), panchang::spanText(at(p, "rahu_kaal")), red),
                        new KV(t("Yamaganda"), panchang::spanText(at(p, "yamaganda")), red),
                        new KV(t("Dur Muhurtam"), panchang::spanText(at(p, "dur_muhurtam")), amber)};
    if (has(p, "varjyam")) bad << new KV(t("Varjyam"), panchang::spanText(at(p, "varjyam")), amber);
    bad << new KV(t("Gulika Kaal"), panchang::spanText(at(p, "gulika")));
    layout->addWidget(new Cols({section(t("Panchang (5 limbs)"), QStringLiteral("sun"), limbs),
                                section(t("Sun · Moon · Timings"), QStringLiteral("moon"), timings),
                                section(t("Auspicious"), QStringLiteral("sparkle"), good),
                                section(t("Inauspicious periods"), QStringLiteral("warning"), bad)},
                               300, 14));

    layout->addWidget(timeline(p));

    auto choghadiya = [&](std::string_view key) {
        QList<QWidget*> rows;
        for (const Json& e : listAt(p, key))
            rows << new TimedRow(t(textAt(e, "name")), range(e), flagAt(e, "current"),
                                 flagAt(e, "good") ? green : red);
        return rows;
    };
    QList<QWidget*> horas;
    for (const Json& e : listAt(p, "horas"))
        horas << new TimedRow((isNight(e) ? QStringLiteral("☾") : QStringLiteral("☀")) +
                                  QStringLiteral("  ") + t(textAt(e, "lord")),
                              range(e), flagAt(e, "current"), std::nullopt);
    QList<QWidget*> lagnas;
    for (const Json& e : listAt(p, "lagna_tl"))
        lagnas << new TimedRow(textAt(e, "sign"), range(e), flagAt(e, "current"), std::nullopt);
    layout->addWidget(
        new Cols({section(t("Day Choghadiya"), QStringLiteral("sun"), choghadiya("choghadiya")),
                  section(t("Night Choghadiya"), QStringLiteral("moon"), choghadiya("choghadiya_night")),
                  section(t("Hora (Planetary Hours)"), QStringLiteral("clock"), horas),
                  section(t("Lagna (rising sign) through the day"), QStringLiteral("stars"), lagnas)},
                 300, 14));

    if (at(data, "cal").is_object()) layout->addWidget(monthCalendar(at(data, "cal")));

    layout->addWidget(
        new Disclaimer(QStringLiteral("Calculated with the Swiss Ephemeris (Lahiri ayanamsa) for the "
                                      "chosen place, in IST unless a time zone is given.")));
    return body;
}
