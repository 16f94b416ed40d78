#pragma once
// The Kundli family: the list of saved charts (the Kundli tab), the page of one
// person, and the view that lays out the service's Kundli reply.

#include "core/format.h"
#include "core/json.h"
#include "store/person.h"
#include "ui/common.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QWidget>
#include <optional>

class AppContext;
class PageScaffold;
class QLabel;
class QToolButton;
class QVBoxLayout;
class ReadingView;

// The avatar's letter: the first user-perceived character of the name in upper
// case (a whole grapheme cluster, so a Devanagari vowel sign stays with its
// consonant), or "✦" for an empty name.
QString avatarLetter(const QString& name);

// A card-like row: a leading widget, a bold title over a muted subtitle and an
// optional chevron. Clickable when enabled.
class ListTile : public QAbstractButton {
    Q_OBJECT
public:
    ListTile(QWidget* leading, const QString& title, const QString& subtitle, bool chevron,
             QWidget* parent = nullptr);
    QString titleText() const;
    QString subtitleText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QLabel* title;
    QLabel* subtitle;
    bool hovered = false;
};

// The round avatar with the person's letter.
class Avatar : public QWidget {
    Q_OBJECT
public:
    explicit Avatar(const QString& name, QWidget* parent = nullptr);
    QString letter() const { return shown; }
    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString shown;
};

// The body of the Kundli tab: "My charts" with "Add", one tile per saved person.
class KundliScreen : public QWidget {
    Q_OBJECT
public:
    explicit KundliScreen(AppContext& ctx, QWidget* parent = nullptr);

    void render();
    QList<ListTile*> tiles() const { return personTiles; }
    QAbstractButton* addButton() const { return adder; }

private:
    static QCoro::Task<> addPerson(AppContext* ctx);
    static QCoro::Task<> openPerson(AppContext* ctx, QString personId);

    AppContext& ctx;
    QWidget* holder = nullptr;
    QVBoxLayout* holderLayout = nullptr;
    QList<ListTile*> personTiles;
    QAbstractButton* adder = nullptr;
};

// The page of one saved person: Edit, Delete and the Kundli in a reading frame
// that fetches again when the birth details or the service language change.
class PersonScreen : public QWidget {
    Q_OBJECT
public:
    PersonScreen(AppContext& ctx, QString personId, QWidget* parent = nullptr);

    void render();
    QString personId() const { return id; }
    // Null while the person does not exist.
    ReadingView* frame() const { return reading; }
    PageScaffold* scaffold() const { return page; }
    QString titleText() const;
    QToolButton* editButton() const { return editor; }
    QToolButton* deleteButton() const { return deleter; }
    // The frame's identity: the birth-detail key followed directly by the service language.
    static QString frameKey(const Person& person);

private:
    QCoro::Task<> edit();
    QCoro::Task<> confirmDelete();
    void close();

    AppContext& ctx;
    QString id;
    PageScaffold* page;
    QToolButton* editor = nullptr;
    QToolButton* deleter = nullptr;
    ReadingView* reading = nullptr;
    std::optional<Person> shown;
};

// The planets table; scrolls sideways when wider than its card.
class PlanetsTable : public QScrollArea {
    Q_OBJECT
public:
    explicit PlanetsTable(const Json& planets, QWidget* parent = nullptr);
    // The text and colour of the cell at a row (0 = header) and column; empty when none.
    QString cellText(int row, int column) const;
    QColor cellColor(int row, int column) const;
    int rowCount() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHeight();

    class PlanetsGrid* grid;
};

// One Mahadasha row; the running period is framed in gold. Painted rather than
// built from labels, like the other rows of a reading.
class DashaRow : public QWidget {
    Q_OBJECT
public:
    DashaRow(const Json& period, QWidget* parent = nullptr);
    bool isFramed() const { return framed; }
    QString lordText() const { return lord; }
    QString datesText() const { return dates; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Geometry {
        QRect lord;
        QRect dates;
        QRect tag;
    };
    Geometry geometryFor(QRect box) const;
    QSize datesSize(int width) const; // the dates wrapped at `width`
    int datesRoom(int width) const;   // the width left for the dates in a row `width` wide

    bool framed;
    QString lord;
    QString dates;
    QFont lordFont;
    QFont datesFont;
    // Measured once, or once per width: layouts ask for sizes many times over.
    QSize lordSize;
    QSize datesLine;
    QSize datesNarrowest;
    mutable WidthMemo wrapped;
    class Tag* nowTag = nullptr;
};

// The Kundli reply laid out: chart, key facts and doshas, planets, dasha,
// remedies, the deeper readings and the two PDFs.
class KundliView : public QWidget {
    Q_OBJECT
public:
    KundliView(AppContext& ctx, Person person, const Json& data, QWidget* parent = nullptr);

    // One entry of the "Deeper readings" table.
    struct Entry {
        const char* key;
        const char* icon;
        const char* title;
        const char* subtitle;
    };
    static const QList<Entry>& deeperReadings();
    // The page an entry opens, or null while no screen exists for it.
    static QWidget* deeperReadingPage(AppContext& ctx, const QString& key, const Person& person);
    static bool hasDeeperReadingPage(const QString& key);

private:
    static QCoro::Task<> openEntry(AppContext* ctx, QString key, Person person);
};
