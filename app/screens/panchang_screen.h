#pragma once
// The Panchang tab: the almanac of one day for one place, with the "Right now"
// judgement, the hora timeline, Choghadiya, horas, lagna and a month calendar.

#include "core/app_context.h"
#include "core/json.h"
#include "ui/hud.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDialog>
#include <QFrame>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class QCalendarWidget;
class QLabel;
class QPushButton;
class QToolButton;
class PlacePicker;
class ReadingView;
class CardsPage;

namespace panchang {

// A period: a list as its items joined by " – ", absent or null as "—", else its text.
QString spanText(const Json& value);
// The day and night Choghadiya entries of `p` that the hora block `block` runs through.
QList<Json> choghadiyaCovering(const Json& p, const Json& block);
// The translated label of a factor kind; an unknown kind by its own text.
QString factorLabel(const QString& kind);
// A factor's value as shown: the service's words translated, anything else as sent.
QString factorValue(const Json& factor);
// The ISO day `days` calendar days after `isoDay` (before when negative); the text
// unchanged when it is not a date.
QString shiftDay(const QString& isoDay, int days);
// The first day of the month `delta` months from year/month, as YYYY-MM-01.
QString shiftMonth(int year, int month, int delta);
// year-MM-DD.
QString calendarDay(int year, int month, int day);
// "Sun" … "Sat", translated.
QString shortWeekday(const QDate& date);

} // namespace panchang

// The date picker of the readings: one calendar from 1900-01-01 to 2100-01-01.
class DatePicker : public QDialog {
    Q_OBJECT
public:
    static QDate firstDate() { return {1900, 1, 1}; }
    static QDate lastDate() { return {2100, 1, 1}; }

    // `title` is English and translated here.
    DatePicker(const QDate& selected, const QString& title, QWidget* parent = nullptr);
    QCalendarWidget* calendar() const { return cal; }
    QDate picked() const;

private:
    QCalendarWidget* cal;
};

// Opens the picker over `parent`; resolves with the picked date, or none when cancelled.
QCoro::Task<std::optional<QDate>> pickDate(QWidget* parent, QDate selected, QString title);

// One hora block of the day timeline; a click opens its sheet.
class HoraBlock : public QWidget {
    Q_OBJECT
public:
    explicit HoraBlock(const Json& slot, QWidget* parent = nullptr);
    QColor fill() const;
    QColor border() const;
    double borderWidth() const;
    const Json& slot() const { return data; }
    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Json data;
    QColor tone;
    bool current;
    QString from;
    bool night;
};

// A Choghadiya, hora or lagna row: label, range, "Now" and a gold frame when current.
// Painted rather than built from labels: a day shows some fifty of these rows.
class TimedRow : public QWidget {
    Q_OBJECT
public:
    TimedRow(const QString& label, const QString& range, bool current, std::optional<QColor> color,
             QWidget* parent = nullptr);
    bool isCurrent() const { return now; }
    QString label() const { return name; }
    QString range() const { return span; }
    QColor labelColor() const { return nameColor; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Geometry {
        QRect name;
        QRect span;
        QRect tag;
    };
    Geometry geometryFor(QRect box) const;

    bool now;
    QString name;
    QString span;
    QColor nameColor;
    QFont nameFont;
    QFont spanFont;
    QSize nameSize; // measured once: layouts ask for the size hint many times
    QSize spanSize;
    class Tag* nowTag = nullptr;
};

// One day of the month calendar.
class CalendarCell : public QWidget {
    Q_OBJECT
public:
    explicit CalendarCell(const Json& day, QWidget* parent = nullptr);
    int day() const { return number; }
    bool selected() const { return sel; }
    bool today() const { return isToday; }
    bool hasFestival() const { return festival; }
    QString subline() const { return sub; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int number;
    bool sel;
    bool isToday;
    bool festival;
    QString sub;
};

// A HUD panel that acts as one big button.
class EntryCard : public HudPanel {
    Q_OBJECT
public:
    explicit EntryCard(const QString& icon, QWidget* parent = nullptr);
    void setTexts(const QString& title, const QString& subtitle);
    QString title() const;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* heading;
    QLabel* note;
};

class PanchangScreen : public QWidget {
    Q_OBJECT
public:
    explicit PanchangScreen(AppContext& ctx, QWidget* parent = nullptr);

    const QString& day() const { return shown; }
    // Shows `isoDay` (YYYY-MM-DD) and fetches it.
    void setDay(const QString& isoDay);
    void previousDay();
    void nextDay();
    void showToday();
    // Previous (-1) or next (+1) month of the shown calendar: its first day.
    void showMonth(int delta);
    // Fetches the same day and place again (F5, the refresh control).
    void refresh();
    void openMuhurta();
    // Opens the sheet of one hora block.
    void openSlot(const Json& slot);

    ReadingView* frame() const { return view; }
    QPushButton* dateButton() const { return dateLabel; }
    QPushButton* todayButton() const { return today; }
    PlacePicker* placePicker() const { return picker; }
    EntryCard* muhurtaCard() const { return entry; }

private:
    void render();
    QWidget* buildBody(const Json& data);
    QWidget* rightNow(const Json& p);
    QWidget* timeline(const Json& p);
    QWidget* monthCalendar(const Json& cal);
    QCoro::Task<> pickDay();
    QCoro::Task<> showSlot(Json slot);

    AppContext& ctx;
    QString shown;
    CardsPage* page = nullptr;
    EntryCard* entry = nullptr;
    QToolButton* previous = nullptr;
    QPushButton* dateLabel = nullptr;
    QToolButton* next = nullptr;
    QPushButton* today = nullptr;
    QToolButton* reloadButton = nullptr;
    PlacePicker* picker = nullptr;
    ReadingView* view = nullptr;
};
