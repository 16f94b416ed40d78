#include "ui/person_form.h"

#include "core/cities.h"
#include "i18n/i18n.h"
#include "theme.h"
#include "ui/common.h"
#include "ui/icons.h"
#include "ui/overlays.h"

#include <algorithm>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QTimeEdit>
#include <QVBoxLayout>

QString twoDigits(int number) {
    return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

QString fmtDob(const QString& text) {
    // yyyy-MM-dd, alone or before a time after 'T' or a space. Read by hand: this runs
    // while the first window is built, and a pattern would load and compile its engine.
    const QString s = text.trimmed();
    const auto digits = [&s](qsizetype from, qsizetype count) {
        for (qsizetype i = from; i < from + count; ++i)
            if (s[i] < QLatin1Char('0') || s[i] > QLatin1Char('9')) return false;
        return true;
    };
    if (s.size() < 10 || !digits(0, 4) || s[4] != QLatin1Char('-') || !digits(5, 2) || s[7] != QLatin1Char('-') ||
        !digits(8, 2))
        return text;
    if (s.size() > 10 && ((s[10] != QLatin1Char('T') && s[10] != QLatin1Char(' ')) || s.indexOf(QLatin1Char('\n')) >= 0))
        return text;
    const QStringView year = QStringView(s).left(4), month = QStringView(s).mid(5, 2), day = QStringView(s).mid(8, 2);
    if (!QDate(year.toInt(), month.toInt(), day.toInt()).isValid()) return text;
    return QStringLiteral("%1-%2-%3").arg(day, month, year);
}

QTime timeOfDay(const QString& text) {
    const QStringList pieces = text.split(QLatin1Char(':'));
    bool ok = false;
    int hour = pieces.value(0).trimmed().toInt(&ok);
    if (!ok || hour < 0 || hour > 23) hour = 12;
    int minute = pieces.size() > 1 ? pieces[1].trimmed().toInt(&ok) : 0;
    if (!ok || minute < 0 || minute > 59) minute = 0;
    return QTime(hour, minute);
}

namespace {

const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

QString shortest(double value) {
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

std::optional<double> decimal(const QString& text) {
    QString s = text.trimmed();
    s.replace(QChar(0x2212), QLatin1Char('-')); // the typographic minus of the labels
    bool ok = false;
    const double v = QLocale::c().toDouble(s, &ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

QLabel* fieldLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("fieldLabel"));
    label->setFont(textFont(TextStyle::BodySmall));
    setTextColor(label, currentHudTheme().colors.muted);
    return label;
}

// A wide outlined button with its icon and text at the left.
QPushButton* pickerButton(const QString& icon) {
    auto* button = hudButton({}, ButtonKind::Outlined, icon);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setStyleSheet(QStringLiteral("text-align: left; padding: 12px 16px;"));
    return button;
}

// A vertically scrolling column, centred and at most `maxWidth` wide, 16 around.
class NarrowColumn : public QWidget {
public:
    NarrowColumn(QVBoxLayout* list, int maxWidth) : cap(maxWidth) { setLayout(list); }

protected:
    void resizeEvent(QResizeEvent* event) override {
        const int side = qMax(16, (width() - cap) / 2);
        if (layout()->contentsMargins().left() != side) layout()->setContentsMargins(side, 16, side, 16);
        QWidget::resizeEvent(event);
    }

private:
    int cap;
};

// The drop-down mark at the right end of a combo box, which the style sheet leaves out.
class DropArrow : public QLabel {
public:
    explicit DropArrow(QWidget* box) : QLabel(box) {
        setPixmap(hudIconPixmap(QStringLiteral("expand_more"), currentHudTheme().colors.muted, 18));
        setFixedSize(18, 18);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        box->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            move(parentWidget()->width() - width() - 12, (parentWidget()->height() - height()) / 2);
        return false;
    }
};

} // namespace

// ---- CoordsDialog

CoordsDialog::CoordsDialog(const Place& from, QWidget* parent) : QDialog(parent) {
    setWindowTitle(t("Other place"));
    setMinimumWidth(360);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(6);
    column->addWidget(styledLabel(t("Other place"), TextStyle::TitleMedium));
    column->addSpacing(6);

    auto input = [&](const QString& label, const QString& hint, bool numeric) {
        column->addWidget(fieldLabel(label));
        auto* edit = new QLineEdit;
        edit->setPlaceholderText(hint);
        if (numeric) edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        column->addWidget(edit);
        column->addSpacing(4);
        return edit;
    };
    nameInput = input(t("Place name"), {}, false);
    latInput = input(t("Latitude (north +, south −)"), QStringLiteral("28.61"), true);
    lonInput = input(t("Longitude (east +, west −)"), QStringLiteral("77.21"), true);
    tzInput = input(t("Time zone (hours from GMT)"), QStringLiteral("5.5"), true);
    if (from.isCoordinates()) {
        nameInput->setText(from.label);
        latInput->setText(shortest(*from.lat));
        lonInput->setText(shortest(*from.lon));
        tzInput->setText(from.tz ? shortest(*from.tz) : QStringLiteral("5.5"));
    } else {
        tzInput->setText(QStringLiteral("5.5"));
    }

    error = new QLabel;
    error->setWordWrap(true);
    setTextColor(error, QColor(palette::red));
    error->hide();
    column->addWidget(error);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = hudButton(t("Cancel"), ButtonKind::Text);
    auto* use = hudButton(t("Use this place"), ButtonKind::Filled);
    use->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(use);
    column->addSpacing(8);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(use, &QPushButton::clicked, this, &CoordsDialog::tryAccept);
}

std::optional<Place> CoordsDialog::placeFrom(const QString& name, const QString& lat, const QString& lon,
                                             const QString& tz) {
    const auto la = decimal(lat);
    const auto lo = decimal(lon);
    const auto zone = decimal(tz);
    if (!la || !lo || !zone) return std::nullopt;
    if (!(*la >= -90 && *la <= 90) || !(*lo >= -180 && *lo <= 180) || !(*zone >= -12 && *zone <= 14))
        return std::nullopt;
    const QString label = name.trimmed().isEmpty() ? t("Other place") : name.trimmed();
    return Place::coordinates(*la, *lo, *zone, label);
}

void CoordsDialog::tryAccept() {
    chosen = placeFrom(nameInput->text(), latInput->text(), lonInput->text(), tzInput->text());
    if (!chosen) {
        error->setText(t("Enter a valid latitude, longitude and time zone"));
        error->show();
        return;
    }
    error->hide();
    accept();
}

QString CoordsDialog::errorText() const {
    return error->isHidden() ? QString() : error->text();
}

QCoro::Task<std::optional<Place>> askCoords(QWidget* parent, Place from) {
    QPointer<CoordsDialog> dialog = new CoordsDialog(from, parent);
    const int code = co_await awaitDialog(dialog);
    std::optional<Place> place;
    if (dialog) {
        if (code == QDialog::Accepted) place = dialog->place();
        dialog->deleteLater();
    }
    co_return place;
}

// ---- PlacePicker

namespace {
// Lower case without accents, so "sao" finds "São Paulo".
QString folded(const QString& text) {
    QString out;
    for (const QChar c : text.normalized(QString::NormalizationForm_KD))
        if (c.category() != QChar::Mark_NonSpacing) out += c;
    return out.toCaseFolded();
}
} // namespace

PlacePicker::PlacePicker(AppContext& context, Place place, std::function<void(const Place&)> changed,
                         const QString& label, QWidget* parent)
    : QWidget(parent), ctx(context), current(std::move(place)), onChanged(std::move(changed)),
      labelText(label) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* captionRow = new QHBoxLayout;
    captionRow->setSpacing(6);
    auto* icon = new QLabel;
    icon->setPixmap(hudIconPixmap(QStringLiteral("place"), currentHudTheme().colors.muted, 16));
    captionRow->addWidget(icon);
    caption = fieldLabel(t(label));
    captionRow->addWidget(caption, 1);
    search = new QLineEdit;
    search->setPlaceholderText(t("Find a city"));
    search->setMaximumWidth(170);
    // The clear button shows only over typed text; its icon is loaded then, not at start.
    connect(search, &QLineEdit::textChanged, search, [field = search](const QString& text) {
        if (!text.isEmpty() && !field->isClearButtonEnabled()) field->setClearButtonEnabled(true);
    });
    captionRow->addWidget(search);
    column->addLayout(captionRow);
    box = new QComboBox;
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    new DropArrow(box);
    column->addWidget(box);
    connect(box, &QComboBox::activated, this, &PlacePicker::chosen);
    connect(search, &QLineEdit::textChanged, this, &PlacePicker::rebuild);
    connect(search, &QLineEdit::returnPressed, this, &PlacePicker::takeFirstMatch);
    // The list arrives from the service after start; open pickers follow it.
    connect(&ctx.cities, &ObservableBase::changed, this, &PlacePicker::rebuild);
    connect(&appLang(), &ObservableBase::changed, this, [this] {
        caption->setText(t(labelText));
        search->setPlaceholderText(t("Find a city"));
        rebuild();
    });
    rebuild();
}

QString PlacePicker::captionText() const {
    return caption->text();
}

void PlacePicker::setPlace(const Place& place) {
    current = place;
    rebuild();
}

QStringList PlacePicker::values() const {
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemData(i).toString();
    return out;
}

void PlacePicker::rebuild() {
    filling = true;
    box->clear();
    const QStringList& cities = ctx.cities.get().isEmpty() ? builtInCities() : ctx.cities.get();
    // Ordered as the finder matches, ignoring case and accents. A locale collator
    // orders city names the same way but loads a collation library into every start.
    QList<std::pair<QString, QString>> ordered; // folded name, name
    ordered.reserve(cities.size());
    for (const QString& city : cities)
        ordered.emplaceBack(folded(city), city);
    std::sort(ordered.begin(), ordered.end());
    const QString needle = folded(search->text().trimmed());
    for (const auto& [key, city] : ordered)
        // The chosen city stays, so the box never shows a place that is not in it.
        if (needle.isEmpty() || city == current.city || key.contains(needle)) box->addItem(city, city);
    const bool listed = !current.isCoordinates();
    if (listed && !current.city.isEmpty() && !cities.contains(current.city))
        box->addItem(current.city, current.city);
    const QString other = listed ? t("Other place (latitude / longitude)…")
                                 : QStringLiteral("%1 (%2, %3)")
                                       .arg(current.label, QString::number(*current.lat, 'f', 2),
                                            QString::number(*current.lon, 'f', 2));
    box->addItem(other, QString::fromLatin1(kOtherPlace));
    box->setCurrentIndex(box->findData(listed ? current.city : QString::fromLatin1(kOtherPlace)));
    filling = false;
}

void PlacePicker::takeFirstMatch() {
    const QString needle = folded(search->text().trimmed());
    if (needle.isEmpty()) return;
    for (int i = 0; i < box->count(); ++i) {
        const QString value = box->itemData(i).toString();
        if (value == QLatin1String(kOtherPlace) || !folded(value).contains(needle)) continue;
        search->blockSignals(true);
        search->clear();
        search->blockSignals(false);
        current = Place::listed(value);
        rebuild();
        if (onChanged) onChanged(current);
        return;
    }
}

void PlacePicker::chosen(int index) {
    if (filling || index < 0) return;
    const QString value = box->itemData(index).toString();
    if (value == QLatin1String(kOtherPlace)) {
        askOther(current);
        return;
    }
    current = Place::listed(value);
    search->blockSignals(true);
    search->clear();
    search->blockSignals(false);
    rebuild();
    if (onChanged) onChanged(current);
}

QCoro::Task<> PlacePicker::askOther(Place from) {
    QPointer<PlacePicker> self(this);
    const std::optional<Place> place = co_await askCoords(this, from);
    if (!self) co_return;
    if (place) current = *place;
    rebuild();
    if (place && onChanged) onChanged(current);
}

// ---- PersonForm

PersonForm::PersonForm(AppContext& context, std::optional<Person> person, const QString& title,
                       QWidget* parent)
    : PageScaffold(context, t(title), nullptr, parent), ctx(context), editing(std::move(person)) {
    if (editing) {
        const QDate parsed = QDate::fromString(editing->dob, Qt::ISODate);
        if (parsed.isValid()) date = parsed;
    }
    time = timeOfDay(editing ? editing->tob : QStringLiteral("12:00"));
    where = editing ? editing->place : ctx.people().panchangPlace();

    auto* list = new QVBoxLayout;
    list->setSpacing(0);
    auto* column = new NarrowColumn(list, 560);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSeeThroughWidget(scroll, column);

    list->addWidget(fieldLabel(t("Name")));
    list->addSpacing(4);
    nameInput = new QLineEdit(editing ? editing->name : QString());
    nameInput->setPlaceholderText(t("Name"));
    list->addWidget(nameInput);

    list->addSpacing(14);
    dateButton = pickerButton(QStringLiteral("cake"));
    list->addWidget(dateButton);
    list->addSpacing(10);
    timeButton = pickerButton(QStringLiteral("clock"));
    list->addWidget(timeButton);
    auto* note = styledLabel(
        t("Not sure of the time? 12:00 still gives the Moon sign, nakshatra and dasha nearly right."),
        TextStyle::BodySmall);
    setTextColor(note, currentHudTheme().colors.muted);
    note->setContentsMargins(4, 4, 0, 0);
    list->addWidget(note);

    list->addSpacing(14);
    QPointer<PersonForm> self(this);
    picker = new PlacePicker(ctx, where, [self](const Place& place) {
        if (self) self->where = place;
    });
    list->addWidget(picker);

    error = styledLabel({}, TextStyle::BodyMedium);
    setTextColor(error, currentHudTheme().colors.error);
    error->setContentsMargins(0, 10, 0, 0);
    error->hide();
    list->addWidget(error);

    list->addSpacing(20);
    saver = hudButton(t("Save"), ButtonKind::Filled, QStringLiteral("check"));
    saver->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    list->addWidget(saver);
    list->addStretch(1);

    connect(dateButton, &QPushButton::clicked, this, [this] { pickDate(); });
    connect(timeButton, &QPushButton::clicked, this, [this] { pickTime(); });
    connect(saver, &QPushButton::clicked, this, &PersonForm::save);
    setBody(scroll);
    refresh();
}

void PersonForm::refresh() {
    QString dateText = t("Date of birth");
    if (date)
        dateText += QStringLiteral(": ") + twoDigits(date->day()) + QLatin1Char('-') +
                    twoDigits(date->month()) + QLatin1Char('-') + QString::number(date->year());
    dateButton->setText(dateText);
    timeButton->setText(t("Time of birth") + QStringLiteral(": ") + twoDigits(time.hour()) +
                        QLatin1Char(':') + twoDigits(time.minute()));
}

void PersonForm::setDob(const QDate& value) {
    if (!value.isValid()) return;
    date = value;
    error->hide();
    refresh();
}

void PersonForm::setTob(const QTime& value) {
    if (!value.isValid()) return;
    time = QTime(value.hour(), value.minute());
    refresh();
}

void PersonForm::setPlace(const Place& place) {
    where = place;
    picker->setPlace(place);
}

void PersonForm::setName(const QString& name) {
    nameInput->setText(name);
}

QString PersonForm::errorText() const {
    return error->isHidden() ? QString() : error->text();
}

Person PersonForm::result() const {
    Person out;
    out.id = editing ? editing->id : People::newId();
    out.name = nameInput->text().trimmed();
    if (date)
        out.dob = QString::number(date->year()) + QLatin1Char('-') + twoDigits(date->month()) +
                  QLatin1Char('-') + twoDigits(date->day());
    out.tob = twoDigits(time.hour()) + QLatin1Char(':') + twoDigits(time.minute());
    out.place = where;
    return out;
}

void PersonForm::save() {
    if (!date) {
        error->setText(t("Choose the date of birth"));
        error->show();
        return;
    }
    closePage(QVariant::fromValue(result()));
}

QCoro::Task<> PersonForm::pickDate() {
    QPointer<PersonForm> self(this);
    QPointer<QDialog> dialog = new QDialog(this);
    auto* edit = new QDateEdit;
    // The picker stays English whatever the app language.
    edit->setLocale(kEnglish);
    edit->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
    edit->setCalendarPopup(true);
    edit->calendarWidget()->setLocale(kEnglish);
    edit->setDateRange(QDate(1900, 1, 1), QDate::currentDate().addDays(365));
    edit->setDate(date.value_or(QDate(1990, 1, 1)));
    frameDialog(dialog, t("Date of birth"), edit, QStringLiteral("Cancel"), QStringLiteral("OK"));
    edit->setFocus();
    edit->setSelectedSection(QDateTimeEdit::DaySection);
    const int code = co_await awaitDialog(dialog);
    if (!self || !dialog) co_return;
    if (code == QDialog::Accepted) setDob(edit->date());
    dialog->deleteLater();
}

QCoro::Task<> PersonForm::pickTime() {
    QPointer<PersonForm> self(this);
    QPointer<QDialog> dialog = new QDialog(this);
    auto* edit = new QTimeEdit;
    edit->setLocale(kEnglish);
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    edit->setTime(time);
    frameDialog(dialog, t("Time of birth"), edit, QStringLiteral("Cancel"), QStringLiteral("OK"));
    edit->setFocus();
    const int code = co_await awaitDialog(dialog);
    if (!self || !dialog) co_return;
    if (code == QDialog::Accepted) setTob(edit->time());
    dialog->deleteLater();
}

QCoro::Task<std::optional<Person>> editPerson(AppContext& ctx, std::optional<Person> person, QString title) {
    if (!ctx.nav) co_return std::nullopt;
    const QVariant result = co_await ctx.nav->push(new PersonForm(ctx, std::move(person), title));
    if (!result.isValid() || !result.canConvert<Person>()) co_return std::nullopt;
    co_return result.value<Person>();
}
