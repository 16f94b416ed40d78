#pragma once
// The common cards: the shared visual vocabulary of every reading screen. Each is a
// plain widget built from its inputs and the current look.

#include "core/json.h"
#include "theme.h"
#include "ui/hud.h"

#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QLayout>
#include <QList>
#include <QScrollArea>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <limits>
#include <optional>

class QVBoxLayout;
class QTimer;

// A vertically scrolling page: 16 around, content centred and at most 980 wide,
// each child followed by 14 of space.
class CardsPage : public QScrollArea {
    Q_OBJECT
public:
    explicit CardsPage(const QList<QWidget*>& children = {}, QWidget* parent = nullptr);
    void add(QWidget* child);
    QWidget* column() const { return inner; }

private:
    QWidget* inner = nullptr;
    QVBoxLayout* list = nullptr;
};

// A titled panel: gradient bar, icon, the title in upper case, an optional trailing
// widget, then the child. `title` is already translated by the caller.
class SectionCard : public HudPanel {
    Q_OBJECT
public:
    SectionCard(const QString& title, QWidget* child, const QString& icon = QStringLiteral("sparkle"),
                QWidget* trailing = nullptr, QWidget* parent = nullptr);
    QWidget* child() const { return content; }

private:
    QWidget* content;
};

// A label (130 wide, muted) and a wrapping value, optionally coloured.
class KV : public QWidget {
    Q_OBJECT
public:
    KV(const QString& label, const QString& value, std::optional<QColor> color = std::nullopt,
       QWidget* parent = nullptr);
    QLabel* valueLabel() const;

private:
    class WrapLabel* valueText;
};

// Paragraphs; each item shown by its text form.
class Paras : public QWidget {
    Q_OBJECT
public:
    explicit Paras(const QStringList& items, QWidget* parent = nullptr);
    explicit Paras(const Json& items, QWidget* parent = nullptr); // a JSON array (anything else: none)
};

// A track with a glowing bar filled to `value` (clamped to 0..1; NaN counts as 0).
class ProgressRow : public QWidget {
    Q_OBJECT
public:
    explicit ProgressRow(double value, const QColor& color = QColor(palette::gold),
                         QWidget* parent = nullptr);
    // A value from a reply: a number (or numeric text); anything else counts as 0.
    static ProgressRow* fromJson(const Json& value, const QColor& color = QColor(palette::gold));
    double fill() const { return fraction; }
    QColor color() const { return tone; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double fraction;
    QColor tone;
};

// A score out of `outOf` with its band colour and a progress row.
class ScoreBar : public QWidget {
    Q_OBJECT
public:
    ScoreBar(double score, int outOf, const QString& label, QWidget* parent = nullptr);

    // Green from 0.66, gold from 0.40, amber below (fraction of 100).
    static QColor bandColor(double score);
    // Whole numbers unchanged, anything else with one decimal.
    static QString scoreText(double score);
    QColor band() const { return tone; }
    double fill() const;
    QString shownScore() const;

private:
    QColor tone;
    ProgressRow* bar;
    class GlowLabel* scoreLabel;
};

// A panel with an icon box, the label in upper case and the value in glowing text.
class StatCard : public HudPanel {
    Q_OBJECT
public:
    StatCard(const QString& label, const QString& value, const QString& icon = QStringLiteral("star"),
             QWidget* parent = nullptr);
};

// An icon and a muted centred text; `text` is already translated by the caller.
class EmptyState : public QWidget {
    Q_OBJECT
public:
    EmptyState(const QString& icon, const QString& text, QWidget* parent = nullptr);
};

// Lays out items in columns: width / minWidth columns (1..3); rows aligned at the top
// with equal shares, a short last row padded with empty cells; `gap` between items.
class ColsLayout : public QLayout {
    Q_OBJECT
public:
    ColsLayout(int minWidth, int gap, QWidget* parent = nullptr);
    ~ColsLayout() override;

    static int columnsFor(int width, int minWidth);
    int columns() const { return lastColumns; }
    int rows() const;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }

private:
    void invalidate() override;
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items;
    int minWidth;
    int gap;
    mutable int lastColumns = 1;
    mutable int cachedWidth = -1;
    mutable int cachedHeight = 0;
};

class Cols : public QWidget {
    Q_OBJECT
public:
    Cols(const QList<QWidget*>& children, int minWidth, int gap = 12, QWidget* parent = nullptr);
    ColsLayout* colsLayout() const { return grid; }

private:
    ColsLayout* grid;
};

// The last few sizes worked out for given widths. One layout pass asks a widget in
// nested rows and columns for up to eight widths in turn; fewer slots than that
// would miss on every question.
class WidthMemo {
public:
    const QSize* find(int width) const;
    void put(int width, QSize size);
    void clear();

private:
    struct Slot {
        int width = std::numeric_limits<int>::min(); // none: a width asked may be negative
        QSize size;
    };
    std::array<Slot, 12> remembered;
    int next = 0;
};

// A wrapping label that measures its plain text once per width. Qt asks a label for
// its hints and heights at several widths in one layout pass and shapes the whole
// text again for each; this one remembers the text's box per width, and knows that
// any width wider than the text's one line holds that line.
class WrapLabel : public QLabel {
    Q_OBJECT
public:
    explicit WrapLabel(const QString& text = {}, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;
    // Text the mouse can select. A selectable label lays its text out as a document,
    // which costs more than the rest of the label, so selection is on only while the
    // pointer is over the label or part of its text is selected.
    void setSelectable(bool on);
    bool isSelectable() const { return selectable; }

protected:
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // What our code changes after building a label that alters its text's box (fonts
    // and styles arrive as change events).
    struct Look {
        QString text;
        Qt::TextFormat format = Qt::AutoText;
        bool wrap = false;
        Qt::Alignment alignment;
        int margin = 0;
        bool operator==(const Look&) const = default;
    };
    Look look() const;
    void forget() const;
    bool measuresItself() const;
    QSize sizeFor(int width) const;
    QSize textBox(int width) const;
    QSize fromQLabel(int query) const;

    mutable std::optional<Look> measuredLook;
    mutable bool plainText = false;
    mutable std::optional<QSize> oneLine, hint, minimumHint;
    mutable WidthMemo boxes; // the text's box per width
    // Heights of what QLabel measures itself (rich text lays out a whole document).
    mutable WidthMemo heights;
    bool selectable = false;
};

// A small pill: text in `color` on a faint fill of it.
class Tag : public WrapLabel {
    Q_OBJECT
public:
    Tag(const QString& text, const QColor& color, QWidget* parent = nullptr);
    QColor color() const { return tone; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor tone;
};

// `text` (English) translated, small, centred.
class Disclaimer : public WrapLabel {
    Q_OBJECT
public:
    explicit Disclaimer(const QString& text, QWidget* parent = nullptr);
};

// One line of text cut with an ellipsis when too long (the full text in the tooltip).
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);
    void setFullText(const QString& text);
    QString fullText() const { return full; }
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();
    QString full;
};

// An on/off switch: thumb primary when on, muted when off; track primary at 0.35 or the outline.
class HudSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit HudSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {40, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Gives a widget's text (labels, buttons) a colour through its palette.
void setTextColor(QWidget* widget, const QColor& color);

// The box of `text` laid out in `font` within `width` with `flags`, as
// QFontMetrics::boundingRect gives it, remembered across the app.
QSize measuredText(const QFont& font, const QFontMetrics& metrics, const QString& text, int width, int flags);
// The size a label asks for to show `text` on one line in `font`; for widgets that
// paint their texts in place of child labels.
QSize oneLineSize(const QFont& font, const QString& text);
// For rows that paint their texts: the size a row layout with `margins` and
// `spacing` asks for two texts and an optional trailing widget (a tag) after them.
QSize paintedRowHint(QSize first, QSize second, const QWidget* trailing, QMargins margins, int spacing);
// Where a row layout puts a widget of `size` at the right end of `content`, centred.
QRect trailingRect(const QRect& content, QSize size);
// The gold frame around the running row of a list (the current hora, the running dasha).
void paintRunningFrame(QPainter& painter, const QRect& row);

// A one-pixel line in the outline colour across a column.
QFrame* hudDivider();
// Puts `content` in `scroll` with no fill of its own, so the page shows through.
void setSeeThroughWidget(QScrollArea* scroll, QWidget* content);
// A section heading in the label style (upper case, muted).
QLabel* smallTitle(const QString& text, QWidget* parent = nullptr);
// A label in a text style of the look.
WrapLabel* styledLabel(const QString& text, TextStyle style, QWidget* parent = nullptr);
// The text with break opportunities inside runs longer than `run` characters, so a
// wrapping label breaks a long address or id instead of growing past its window.
QString breakAnywhere(const QString& text, int run = 24);
// A row of widgets with `spacing` between them, wrapping onto new lines when narrow.
// The children stacked top to bottom, without margins.
QWidget* column(const QList<QWidget*>& children, int spacing = 0);
QWidget* wrapRow(const QList<QWidget*>& children, int spacing = 6, int lineSpacing = 6,
                 QWidget* parent = nullptr);

// Button kinds of the look (the style sheet gives each its face).
enum class ButtonKind { Filled, Outlined, Text };
class QPushButton* hudButton(const QString& text, ButtonKind kind, const QString& icon = {},
                             QWidget* parent = nullptr);

// An indeterminate circular progress indicator in the primary colour.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {36, 36}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer* timer;
    int angle = 0;
};

// Shows `next` in `host` in place of `current`, which is hidden at once (until it is
// deleted it would show through the new page) and deleted later. `current` becomes `next`.
void swapPage(QVBoxLayout* host, QWidget*& current, QWidget* next);
// A page holding only a centred spinner, for a first load.
QWidget* spinnerPage();
// A load's failure in amber with "Try again", which calls `retry`.
QWidget* retryRow(const QString& message, std::function<void()> retry);

// A flow layout: items left to right, wrapping to new lines.
class FlowLayout : public QLayout {
    Q_OBJECT
public:
    FlowLayout(int spacing, int lineSpacing, QWidget* parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    void setCentred(bool centred) { centre = centred; }

private:
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items;
    int hSpace;
    int vSpace;
    bool centre = false;
};
