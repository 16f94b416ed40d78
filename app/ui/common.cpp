/*
 * Builds the widgets and layouts that the app's pages share: labels, cards, bars, buttons,
 * wrapping rows and the helpers that put them together. Text measuring runs through app-wide
 * caches keyed by what the size depends on, and WrapLabel keeps its own answers on top, dropping
 * them when its look or font changes. Custom painting reads theme colours at each paint, but text
 * colours set through setTextColor and icons made at construction stay as they were, so those
 * parts must be rebuilt for a new look. Some painted pieces are larger than their visible shape to
 * leave room for a glow, and the cards take that room off their own margins and gaps.
 */
#include "ui/common.h"

#include "i18n/i18n.h"
#include "ui/icons.h"
#include "ui/remembered.h"

#include <QCache>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QtMath>
#include <cmath>

namespace {

QColor gold() {
    return QColor(palette::gold);
}
const HudColors& colors() {
    return currentHudTheme().colors;
}

// The page column of CardsPage: 16 around, at most 980 wide, centred.
class CentredColumn : public QWidget {
public:
    explicit CentredColumn(QVBoxLayout* list) { setLayout(list); }

protected:
    void resizeEvent(QResizeEvent* event) override {
        // A width of 1200 gives sides of 110 and a column of 980; at 1000 the sum would give 10,
        // so the minimum of 16 applies.
        const int side = qMax(16, (event->size().width() - 980) / 2);
        // Margins are touched just when the side changes, because a change invalidates the layout
        // and asks for another pass.
        if (layout()->contentsMargins().left() != side) layout()->setContentsMargins(side, 16, side, 16);
        QWidget::resizeEvent(event);
    }
};

// The gradient bar of a section heading, with room around it for its glow.
class HeadingBar : public QWidget {
public:
    HeadingBar() { setFixedSize(4 + 2 * kRoom, 18 + 2 * kRoom); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF bar(kRoom, kRoom, 4, 18);
        // The glow is painted first so that it lies under the bar.
        for (const BoxShadow& s : neonGlow(gold(), 0.5))
            paintBoxShadow(p, bar, 2, s);
        QLinearGradient g(bar.topLeft(), bar.bottomLeft());
        g.setColorAt(0, gold());
        g.setColorAt(1, colors().secondary);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(bar, 2, 2);
    }

private:
    // SectionCard takes this 4 off its left and top margins and the gaps around the bar, so a
    // change here must be made there too.
    static constexpr int kRoom = 4;
};

// The icon box of a StatCard: tinted square with a glow.
class IconBox : public QWidget {
public:
    explicit IconBox(QString icon) : name(std::move(icon)) { setFixedSize(28 + 2 * kRoom, 28 + 2 * kRoom); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(kRoom, kRoom, 28, 28);
        for (const BoxShadow& s : neonGlow(gold(), 0.45))
            paintBoxShadow(p, box, 8, s);
        p.setPen(QPen(withOpacity(gold(), 0.45), 1));
        p.setBrush(withOpacity(gold(), 0.14));
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        // A 16 icon in the box of 28 leaves 6 on each side.
        p.drawPixmap(kRoom + 6, kRoom + 6, hudIconPixmap(name, gold(), 16));
    }

private:
    // StatCard subtracts this 3 from its margins and gaps; the two must be changed together.
    static constexpr int kRoom = 3;
    QString name;
};

// The icon of an EmptyState with its blurred gold shadow.
class GlowIcon : public QWidget {
public:
    GlowIcon(QString icon, int size) : name(std::move(icon)), side(size) {
        // Half of the blur's padding is enough room in the layout. The shadow is drawn with the
        // full padding, so it starts at a negative position and its outer part is cut off by the
        // widget's edge.
        const int pad = blurcache::padding(16) / 2;
        setFixedSize(side + 2 * pad, side + 2 * pad);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const int room = (width() - side) / 2;
        const int pad = blurcache::padding(16);
        p.drawPixmap(room - pad, room - pad, blurcache::icon(name, side, withOpacity(gold(), 0.6), 16));
        p.drawPixmap(room, room, hudIconPixmap(name, withOpacity(gold(), 0.7), side));
    }

private:
    QString name;
    int side;
};

// A measured text box, for the whole app: a page built again shows the same texts in
// the same fonts, and laying a text out costs far more than looking it up.
struct TextKey {
    QFont font;
    // The same font measures differently on screens of different density, so the dpi belongs to
    // the key.
    qreal dpi;
    QString text;
    int width;
    int flags;
    bool operator==(const TextKey&) const = default;
};
// Found by QCache through the key's type. The fields hashed must be among those that equality
// compares, or equal keys could land in different buckets.
size_t qHash(const TextKey& k, size_t seed = 0) {
    return qHashMulti(seed, k.font, k.dpi, k.text, k.width, k.flags);
}

// Everything QLabel's measure of a rich text label depends on, with what is asked:
// a hint, a minimum hint or the height at a width.
struct LabelKey {
    QString text;
    QFont font;
    qreal dpi;
    QMargins contents;
    // `query` is kAskHint, kAskMinimum or a width of 0 or more, so the three kinds of answer for
    // one label are kept apart.
    int frame, indent, margin, minWidth, maxWidth, alignment, interaction, query;
    bool wrap, buddy;
    bool operator==(const LabelKey&) const = default;
};
// The contents margins are compared by equality but not hashed. Labels that differ in nothing else
// share a hash value and are still told apart.
size_t qHash(const LabelKey& k, size_t seed = 0) {
    return qHashMulti(seed, k.text, k.font, k.dpi, k.frame, k.indent, k.margin, k.minWidth, k.maxWidth, k.alignment,
                      k.interaction, k.query, k.wrap, k.buddy);
}

// Negative, so that neither code can be mistaken for a width; heightForWidth passes on no negative
// width.
constexpr int kAskHint = -1;
constexpr int kAskMinimum = -2;

// The label has no parent yet; the layout it is added to gives it one.
QLabel* iconLabel(const QString& icon, const QColor& color, int size) {
    auto* label = new QLabel;
    label->setPixmap(hudIconPixmap(icon, color, size));
    label->setFixedSize(size, size);
    return label;
}

} // namespace

// Widgets read their text colour from different roles: labels from WindowText, text fields from
// Text, buttons from ButtonText. Setting all three lets one helper serve them all, and the other
// roles of the palette stay as they are.
void setTextColor(QWidget* widget, const QColor& color) {
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    p.setColor(QPalette::ButtonText, color);
    widget->setPalette(p);
}

// `metrics` must have been made from `font`: the key holds the font, but the measuring is done
// with the metrics, and a mismatch would be remembered for later callers too. The cache is a plain
// static without a lock, so this belongs on the GUI thread.
QSize measuredText(const QFont& font, const QFontMetrics& metrics, const QString& text, int width, int flags) {
    static QCache<TextKey, QSize> known(8192);
    return remembered(known, TextKey{font, metrics.fontDpi(), text, width, flags},
                      [&] { return metrics.boundingRect(0, 0, width, 2000, flags, text).size(); });
}

// Without the word wrap flag the width of 2000 breaks nothing; a longer text simply gives a wider
// size. Line breaks within the text still count.
QSize oneLineSize(const QFont& font, const QString& text) {
    return measuredText(font, QFontMetrics(font), text, 2000, Qt::AlignLeft | Qt::TextExpandTabs);
}

// With parts of 24 x 24 and 100 x 40 and a spacing of 8, the hint is 132 x 40 before margins.
// `trailing` may be null and then adds neither width nor spacing.
QSize paintedRowHint(QSize first, QSize second, const QWidget* trailing, QMargins margins, int spacing) {
    int w = first.width() + spacing + second.width();
    int h = qMax(first.height(), second.height());
    if (trailing) {
        const QSize size = trailing->sizeHint();
        w += spacing + size.width();
        h = qMax(h, size.height());
    }
    return QSize(w, h).grownBy(margins);
}

// QRect::right() is the last pixel inside, hence the + 1: a size 40 wide in content from 0 to 200
// starts at 160 and ends flush with it.
QRect trailingRect(const QRect& content, QSize size) {
    return {content.right() + 1 - size.width(), content.y() + (content.height() - size.height()) / 2, size.width(),
            size.height()};
}

void paintRunningFrame(QPainter& painter, const QRect& row) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(withOpacity(gold(), 0.7), 1));
    painter.setBrush(withOpacity(gold(), 0.14));
    // The half pixel inset puts the 1 wide line on whole pixels and keeps it inside the row.
    painter.drawRoundedRect(QRectF(row).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.restore();
}

// The pointer leads into the memo itself and holds good until the next put or clear, so copy the
// size before storing another.
const QSize* WidthMemo::find(int width) const {
    for (const Slot& slot : remembered)
        if (slot.width == width) return &slot.size;
    return nullptr;
}

// The slots are a ring: when all are used, the oldest is overwritten. It does not look whether the
// width is there already, so callers try find first.
void WidthMemo::put(int width, QSize size) {
    remembered[next] = {width, size};
    next = (next + 1) % int(remembered.size());
}

void WidthMemo::clear() {
    // `next` may stay where it is, since all slots are reset alike and the ring can start at any
    // of them.
    remembered = {};
}

WrapLabel::WrapLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

// QLabel's setters for these properties are not virtual, so WrapLabel cannot catch a change as it
// happens. It takes this snapshot at each question and compares it with the last one.
WrapLabel::Look WrapLabel::look() const {
    return {text(), textFormat(), wordWrap(), alignment(), margin()};
}

// Dropping the snapshot is enough: the next measuresItself finds a difference and clears the
// remembered sizes.
void WrapLabel::forget() const {
    measuredLook.reset();
}

// Besides answering, this brings the label's memory up to date, so each sizing method must call it
// before it reads a remembered size. An unset snapshot differs from every look, which makes the
// first call fill it. Afterwards measuredLook holds a value and may be dereferenced.
bool WrapLabel::measuresItself() const {
    if (Look now = look(); now != measuredLook) {
        const Qt::TextFormat format = now.format;
        // Kept with the look, so that an AutoText label is searched for markup once per change and
        // not at every question.
        plainText = format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(now.text));
        measuredLook = std::move(now);
        oneLine.reset();
        hint.reset();
        minimumHint.reset();
        boxes.clear();
        heights.clear();
    }
    // Plain text without frame, indent, mnemonic or text control, as our labels are;
    // anything else is measured by QLabel. Selection under the pointer keeps the
    // plain measure, so that the pointer never moves the text.
    const Qt::TextInteractionFlags interaction = textInteractionFlags();
    const bool control = interaction & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable);
    const bool plain = !control || (selectable && interaction == Qt::TextSelectableByMouse);
    // A negative indent is QLabel's default, and a buddy would turn on mnemonics. An empty text is
    // left to QLabel as well.
    return plain && plainText && !measuredLook->text.isEmpty() && indent() < 0 && frameWidth() == 0 && !buddy();
}

// The box of the text laid out in `width`, as QFontMetrics gives it to QLabel.
QSize WrapLabel::textBox(int width) const {
    auto measure = [&](int w) {
        // Centring moves a text without changing its size, so it is taken out of the flags, and
        // labels that differ just in that share cache entries.
        const Qt::Alignment align = alignment() & ~(Qt::AlignVCenter | Qt::AlignHCenter);
        const int flags = int(align) | Qt::TextExpandTabs | (wordWrap() ? Qt::TextWordWrap : 0);
        return measuredText(font(), fontMetrics(), text(), w, flags);
    };
    // The size with no wrapping forced by width serves two purposes: it is the answer for labels
    // that do not wrap, and the limit from which a wrapping one needs no new layout. If it is 180
    // wide, a width of 181 or more gets it at once.
    if (!oneLine) oneLine = measure(QWIDGETSIZE_MAX);
    // Wider than its longest line, a text wraps nowhere.
    if (!wordWrap() || width > oneLine->width()) return *oneLine;
    if (const QSize* known = boxes.find(width)) return *known;
    const QSize box = measure(width);
    boxes.put(width, box);
    return box;
}

// QLabel's own sizing of plain text, with the text's box remembered.
QSize WrapLabel::sizeFor(int width) const {
    // This also replaces the -1 that stands for "no width given": a label with a fixed width of
    // 130 is measured at 130 and not at the guess below.
    if (minimumWidth() > 0) width = qMax(width, minimumWidth());
    const QMargins cm = contentsMargins();
    const QSize margins(cm.left() + cm.right(), cm.top() + cm.bottom());
    const int extra = 2 * margin();
    const bool tryWidth = width < 0 && wordWrap();
    // A wrapping label without a given width starts from 80 average characters, and one that does
    // not wrap from 2000.
    if (tryWidth)
        width = qMin(fontMetrics().averageCharWidth() * 80, maximumSize().width());
    else if (width < 0)
        width = 2000;
    // From here on `width` is the room for the text alone; margins are added again at the end.
    width -= extra + margins.width();
    QSize box = textBox(width);
    if (tryWidth) {
        const int line = fontMetrics().lineSpacing();
        if (box.height() < 4 * line && box.width() > width / 2) box = textBox(width / 2);
        if (box.height() < 2 * line && box.width() > width / 4) box = textBox(width / 4);
    }
    return (box + QSize(extra, extra) + margins).expandedTo(minimumSize());
}

// QLabel's own answer. Rich text lays out a whole document for each, and a page
// built again asks the same of labels with the same text: those answers are kept
// for the whole app.
QSize WrapLabel::fromQLabel(int query) const {
    // The two negative codes ask for hints, any other number for the height at that width. A
    // height travels in a QSize with width 0.
    auto ask = [&] {
        if (query == kAskHint) return QLabel::sizeHint();
        if (query == kAskMinimum) return QLabel::minimumSizeHint();
        return QSize(0, QLabel::heightForWidth(query));
    };
    // Plain and empty texts skip the app-wide cache, as just rich text costs a whole document.
    // measuredLook is dereferenced here, so measuresItself must have run first.
    if (plainText || measuredLook->text.isEmpty()) return ask();
    static QCache<LabelKey, QSize> known(2048);
    return remembered(known,
                      LabelKey{measuredLook->text, font(), fontMetrics().fontDpi(), contentsMargins(), frameWidth(),
                               indent(), margin(), minimumWidth(), maximumWidth(), int(alignment()),
                               int(textInteractionFlags()), query, wordWrap(), buddy() != nullptr},
                      ask);
}

QSize WrapLabel::sizeHint() const {
    ensurePolished(); // as QLabel does: the style may set the font
    if (!measuresItself()) return fromQLabel(kAskHint);
    // Worked out once and kept until measuresItself sees another look.
    if (!hint) hint = sizeFor(-1);
    return *hint;
}

QSize WrapLabel::minimumSizeHint() const {
    ensurePolished();
    if (!measuresItself()) return fromQLabel(kAskMinimum);
    if (!minimumHint) {
        // One line high, as wide as the longest word.
        const QSize full = sizeHint();
        // At width 0 a wrapping text breaks after every word, which leaves the width of the
        // longest one; at the largest width it gives the height without forced breaks. A label
        // that does not wrap gets its full line as minimum width.
        minimumHint = QSize(sizeFor(0).width(), qMin(full.height(), sizeFor(QWIDGETSIZE_MAX).height()));
    }
    return *minimumHint;
}

// Plain labels work it out from the remembered boxes. Others try this label's own memo, then the
// app-wide cache, and last QLabel's layout.
int WrapLabel::heightForWidth(int width) const {
    if (measuresItself()) return sizeFor(width).height();
    if (const QSize* known = heights.find(width)) return known->height();
    // A negative width goes straight to QLabel, because fromQLabel would take -1 or -2 as a
    // question for a hint.
    const int height = width >= 0 ? fromQLabel(width).height() : QLabel::heightForWidth(width);
    heights.put(width, QSize(0, height));
    return height;
}

void WrapLabel::setSelectable(bool on) {
    selectable = on;
    // Text interaction gives a QLabel a text control, which costs more and is measured
    // differently. It is therefore on just while the pointer is over the label; underMouse covers
    // a pointer that is already there.
    setTextInteractionFlags(on && underMouse() ? Qt::TextSelectableByMouse : Qt::NoTextInteraction);
}

void WrapLabel::enterEvent(QEnterEvent* event) {
    if (selectable) setTextInteractionFlags(Qt::TextSelectableByMouse);
    QLabel::enterEvent(event);
}

void WrapLabel::leaveEvent(QEvent* event) {
    // A selection stays for copying; otherwise the label is plain again, so that
    // it is measured as a plain label when its text or font changes.
    if (selectable && !hasSelectedText()) setTextInteractionFlags(Qt::NoTextInteraction);
    QLabel::leaveEvent(event);
}

// The remembered sizes are dropped before QLabel handles the event, so that any size asked for
// meanwhile is measured afresh.
void WrapLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange ||
        event->type() == QEvent::ContentsRectChange)
        forget();
    QLabel::changeEvent(event);
}

// Wrapping is on by default; callers that need a single line turn it off afterwards. The colour is
// taken from the look in use now and does not follow a later change.
WrapLabel* styledLabel(const QString& text, TextStyle style, QWidget* parent) {
    auto* label = new WrapLabel(text, parent);
    label->setFont(textFont(style));
    setTextColor(label, textColor(style));
    label->setWordWrap(true);
    return label;
}

// Puts an invisible break point into long unbroken runs so that the layout can wrap them. With a
// run of 4, "abcdefghij" may break after "abcd" and "efgh". Spaces and break points already there
// restart the count, so a second pass with the same run adds nothing. The result has extra
// characters and is meant for display, not for comparing.
QString breakAnywhere(const QString& text, int run) {
    static const QChar zeroWidthSpace(0x200B);
    QString out;
    // Room for the text and one break point per full run; qMax keeps a run of 0 from dividing by
    // zero.
    out.reserve(text.size() + text.size() / qMax(1, run));
    int unbroken = 0;
    for (const QChar c : text) {
        if (c.isSpace() || c == zeroWidthSpace) {
            unbroken = 0;
        } else {
            // Never split a surrogate pair or a letter from its combining mark.
            if (unbroken >= run && !c.isLowSurrogate() && !c.isMark()) {
                out += zeroWidthSpace;
                unbroken = 0;
            }
            ++unbroken;
        }
        out += c;
    }
    return out;
}

QFrame* hudDivider() {
    auto* line = new QFrame;
    // Styled by name: the style sheet matches names far faster than properties.
    line->setObjectName(QStringLiteral("hudDivider"));
    return line;
}

// The scroll area takes ownership of the content. Both the viewport and the content must leave
// their background unpainted for the page behind to show.
void setSeeThroughWidget(QScrollArea* scroll, QWidget* content) {
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    content->setAutoFillBackground(false); // setWidget turns it on
}

QLabel* smallTitle(const QString& text, QWidget* parent) {
    auto* label = styledLabel(text.toUpper(), TextStyle::LabelMedium, parent);
    label->setWordWrap(false);
    return label;
}

// ---- CardsPage

CardsPage::CardsPage(const QList<QWidget*>& children, QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    // The inner widget follows the viewport's width, and CentredColumn turns that width into side
    // margins.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list = new QVBoxLayout;
    list->setSpacing(0);
    list->setContentsMargins(16, 16, 16, 16);
    // The stretch takes up the spare height and keeps the cards at the top. It must stay the last
    // item, since add counts back from the end.
    list->addStretch(1);
    inner = new CentredColumn(list);
    setSeeThroughWidget(this, inner);
    for (QWidget* child : children)
        add(child);
}

void CardsPage::add(QWidget* child) {
    // A null child is skipped, so a caller can pass a card that may not exist.
    if (!child) return;
    // With the stretch alone, count is 1: the first card goes to 0 and its gap to 1, which moves
    // the stretch to 2. The next card then goes in at 2.
    const int at = list->count() - 1; // before the closing stretch
    list->insertWidget(at, child);
    list->insertSpacing(at + 1, 14);
}

// ---- SectionCard

SectionCard::SectionCard(const QString& title, QWidget* child, const QString& icon, QWidget* trailing,
                         QWidget* parent)
    : HudPanel(hudPanel(0.35), parent), content(child) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16 - 4, 14 - 4, 16, 16); // the heading bar brings 4 of room
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setSpacing(0);
    header->addWidget(new HeadingBar);
    header->addSpacing(10 - 4);
    header->addWidget(iconLabel(icon, gold(), 18));
    header->addSpacing(8);
    auto* heading = new WrapLabel(title.toUpper());
    heading->setFont(hudFont(14, 800, 1.1));
    setTextColor(heading, colors().onSurface);
    heading->setWordWrap(true);
    heading->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    header->addWidget(heading, 1);
    if (trailing) header->addWidget(trailing);
    column->addLayout(header);
    column->addSpacing(12 - 4);
    if (child) {
        auto* body = new QHBoxLayout;
        // The 4 taken off the card's left margin for the heading bar is given back, so the body
        // starts at 16.
        body->setContentsMargins(4, 0, 0, 0);
        const auto policy = child->sizePolicy().horizontalPolicy();
        // A child that expands or has the Preferred policy fills the card's width. Others, such as
        // Fixed or Maximum, keep their own width at the left, with a stretch after them.
        const bool grows = policy & QSizePolicy::ExpandFlag || policy == QSizePolicy::Preferred;
        body->addWidget(child, grows ? 1 : 0);
        if (!grows) body->addStretch(1);
        column->addLayout(body);
    }
}

// ---- KV

KV::KV(const QString& label, const QString& value, std::optional<QColor> color, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 3, 0, 3);
    row->setSpacing(0);
    auto* name = styledLabel(label, TextStyle::BodySmall);
    setTextColor(name, colors().muted);
    // One fixed width for the names lines up the values of rows placed under each other.
    name->setFixedWidth(130);
    row->addWidget(name, 0, Qt::AlignTop);
    // A long id or address in a reply wraps instead of widening the card past the window.
    valueText = styledLabel(breakAnywhere(value), TextStyle::BodyMedium);
    // Works on a copy of the label's font, so the size from the text style stays and just the
    // weight changes.
    QFont f = valueText->font();
    f.setWeight(QFont::DemiBold);
    valueText->setFont(f);
    if (color) setTextColor(valueText, *color);
    valueText->setSelectable(true);
    valueText->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(valueText, 1, Qt::AlignTop);
}

QLabel* KV::valueLabel() const {
    return valueText;
}

// ---- Paras

Paras::Paras(const QStringList& items, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const QString& item : items) {
        auto* para = styledLabel({}, TextStyle::BodyMedium);
        para->setTextFormat(Qt::RichText);
        // Break points go in before escaping; the other way round, one could split an entity such
        // as &amp; and spoil it. Escaping makes markup in the item show as plain characters.
        para->setText(QStringLiteral("<div style=\"line-height:145%\">%1</div>").arg(breakAnywhere(item).toHtmlEscaped()));
        para->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(para);
        column->addSpacing(8);
    }
}

// The texts are collected by a lambda called on the spot, because the delegated constructor needs
// the finished list as its argument.
Paras::Paras(const Json& items, QWidget* parent)
    : Paras(
          [&] {
              QStringList texts;
              for (const Json& item : reply::list(items))
                  texts << reply::text(item);
              return texts;
          }(),
          parent) {}

// ---- Tag

Tag::Tag(const QString& text, const QColor& color, QWidget* parent) : WrapLabel(text, parent), tone(color) {
    setFont(hudFont(12, 700));
    setTextColor(this, color);
    // The padding of the pill is set as contents margins, so QLabel keeps the text clear of the
    // border and the measured size includes it.
    setContentsMargins(8, 3, 8, 3);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Tag::paintEvent(QPaintEvent* event) {
    {
        // The inner block ends this painter before QLabel::paintEvent opens its own: a widget can
        // have one active painter at a time.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(withOpacity(tone, 0.5), 1));
        p.setBrush(withOpacity(tone, 0.14));
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // Half the height rounds the ends fully; above a height of 40 the radius stays at 20.
        const double radius = qMin(20.0, r.height() / 2);
        p.drawRoundedRect(r, radius, radius);
    }
    QLabel::paintEvent(event);
}

// ---- ProgressRow

ProgressRow::ProgressRow(double value, const QColor& color, QWidget* parent)
    : QWidget(parent), fraction(std::isnan(value) ? 0.0 : qBound(0.0, value, 1.0)), tone(color) {
    // By now the initializer has turned NaN into 0 and cut the value to 0..1, so paintEvent can
    // multiply the width by `fraction` directly.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(12);
}

// A value that gives no number shows as an empty track.
ProgressRow* ProgressRow::fromJson(const Json& value, const QColor& color) {
    return new ProgressRow(reply::number(value).value_or(0.0), color);
}

QSize ProgressRow::sizeHint() const {
    return {160, 12};
}

void ProgressRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The track is 8 high in a row of 12, which leaves 2 above and below for the glow.
    const QRectF track(0, 2, width(), 8);
    p.setPen(Qt::NoPen);
    p.setBrush(colors().surfaceHighest);
    p.drawRoundedRect(track, 4, 4);
    // Without this an empty bar would still paint its glow at the left end.
    if (fraction <= 0) return;
    const QRectF bar(0, 2, width() * fraction, 8);
    for (const BoxShadow& s : neonGlow(tone, 0.5))
        paintBoxShadow(p, bar, 4, s);
    QLinearGradient g(bar.topLeft(), bar.topRight());
    g.setColorAt(0, withOpacity(tone, 0.65));
    g.setColorAt(1, withOpacity(tone, 1));
    p.setBrush(g);
    // The horizontal radius shrinks with a narrow bar: at 5 wide it is 2.5 instead of 4, so the
    // two round ends do not overlap.
    p.drawRoundedRect(bar, qMin(4.0, bar.width() / 2), 4);
}

// ---- ScoreBar

QColor ScoreBar::bandColor(double score) {
    // The bands are fractions of 100: 66 is green, 65 and 40 are gold, 39 is amber. NaN counts as
    // 0 and gives amber.
    const double f = std::isnan(score) ? 0.0 : qBound(0.0, score / 100.0, 1.0);
    if (f >= 0.66) return QColor(palette::green);
    if (f >= 0.40) return QColor(palette::gold);
    return QColor(palette::amber);
}

QString ScoreBar::scoreText(double score) {
    // Whole scores lose their decimals: 72 gives "72", while 72.5 gives "72.5". The limit of 1e15
    // keeps the cast well inside the range of qint64; larger and non-finite values take the other
    // path.
    if (std::isfinite(score) && score == std::floor(score) && qAbs(score) < 1e15)
        return QString::number(static_cast<qint64>(score));
    return QString::number(score, 'f', 1);
}

ScoreBar::ScoreBar(double score, int outOf, const QString& label, QWidget* parent)
    : QWidget(parent), tone(bandColor(score)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    scoreLabel = new GlowLabel(scoreText(score), glowText(tone, 30));
    row->addWidget(scoreLabel, 0, Qt::AlignBottom);
    // `outOf` is just shown. Both the colour band and the bar measure the score against 100.
    auto* of = styledLabel(QStringLiteral(" / %1").arg(outOf), TextStyle::BodySmall);
    of->setWordWrap(false);
    row->addWidget(of, 0, Qt::AlignBottom);
    row->addSpacing(12);
    auto* name = new QLabel(label);
    name->setFont(hudFont(14, 700));
    setTextColor(name, tone);
    name->setWordWrap(true);
    row->addWidget(name, 1, Qt::AlignBottom);
    column->addLayout(row);
    column->addSpacing(8);
    // A score of 72 fills 0.72 of the track; ProgressRow cuts values outside 0..100 to its ends.
    bar = new ProgressRow(std::isnan(score) ? 0.0 : score / 100.0, tone);
    column->addWidget(bar);
}

double ScoreBar::fill() const {
    return bar->fill();
}
QString ScoreBar::shownScore() const {
    return scoreLabel->text();
}

// ---- StatCard

StatCard::StatCard(const QString& label, const QString& value, const QString& icon, QWidget* parent)
    : HudPanel(hudPanel(0.5, 16, gold()), parent) {
    auto* column = new QVBoxLayout(this);
    // 13 here and the 3 of room in the icon box make the same 16 as on the right and below.
    column->setContentsMargins(16 - 3, 16 - 3, 16, 16);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addWidget(new IconBox(icon));
    row->addSpacing(8 - 3);
    // An elided label, so that a long caption is shortened instead of widening the card.
    auto* name = new ElidedLabel(label.toUpper());
    name->setFont(hudFont(11, 700, 1.1));
    setTextColor(name, colors().muted);
    row->addWidget(name, 1);
    column->addLayout(row);
    column->addSpacing(10 - 3);
    auto* shown = new GlowLabel(value, glowText(colors().onSurface, 22));
    auto* valueRow = new QHBoxLayout;
    // Moves the value in by 3 so that it lines up with the visible edge of the icon box above.
    valueRow->setContentsMargins(3, 0, 0, 0);
    valueRow->addWidget(shown);
    valueRow->addStretch(1);
    column->addLayout(valueRow);
}

// ---- EmptyState

EmptyState::EmptyState(const QString& icon, const QString& text, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 28, 0, 28);
    column->setSpacing(0);
    auto* glyph = new GlowIcon(icon, 40);
    column->addWidget(glyph, 0, Qt::AlignHCenter);
    // The glyph is larger than its icon of 40; the part below the icon is taken off the gap of 10.
    column->addSpacing(10 - (glyph->height() - 40) / 2);
    auto* words = styledLabel(breakAnywhere(text), TextStyle::BodyMedium);
    setTextColor(words, colors().muted);
    words->setAlignment(Qt::AlignHCenter);
    column->addWidget(words);
}

// ---- Cols

ColsLayout::ColsLayout(int minWidth, int gap, QWidget* parent)
    : QLayout(parent), minWidth(qMax(1, minWidth)), gap(gap) {
    setContentsMargins(0, 0, 0, 0);
}

// A layout owns its items and must delete them. The widgets in them belong to the parent widget
// and are not deleted here.
ColsLayout::~ColsLayout() {
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

// One to three columns: with a minimum of 300, a width of 250 gives 1 and 700 gives 2; with 200, a
// width of 1000 would give 5 and is cut to 3.
int ColsLayout::columnsFor(int width, int minWidth) {
    return qBound(1, width / qMax(1, minWidth), 3);
}

int ColsLayout::rows() const {
    // Rounds up: 5 items in 2 columns make 3 rows. The number of columns is that of the latest
    // arrange, even if it was just measuring.
    return items.isEmpty() ? 0 : (count() + lastColumns - 1) / lastColumns;
}

void ColsLayout::addItem(QLayoutItem* item) {
    items.append(item);
    invalidate();
}

// An index out of range gives null, which is how Qt's loops over a layout find the end.
QLayoutItem* ColsLayout::itemAt(int index) const {
    return items.value(index);
}

// The caller becomes the owner of the item. Since one item less changes the height, the cached
// height is dropped as well.
QLayoutItem* ColsLayout::takeAt(int index) {
    if (index < 0 || index >= items.size()) return nullptr;
    invalidate();
    return items.takeAt(index);
}

void ColsLayout::invalidate() {
    // No real width is -1, so the next heightForWidth measures again.
    cachedWidth = -1;
    QLayout::invalidate();
}

QSize ColsLayout::sizeHint() const {
    int width = 0;
    for (QLayoutItem* item : items)
        width = qMax(width, item->sizeHint().width());
    width = qMax(width, minWidth);
    return {width, heightForWidth(width)};
}

QSize ColsLayout::minimumSize() const {
    int width = 0;
    for (QLayoutItem* item : items)
        width = qMax(width, item->minimumSize().width());
    const QMargins m = contentsMargins();
    // The least height is given as 0 because the true one depends on the width and comes from
    // heightForWidth.
    return {width + m.left() + m.right(), 0};
}

int ColsLayout::heightForWidth(int width) const {
    // One width is remembered, as Qt tends to ask for the same one several times within a layout
    // pass.
    if (width == cachedWidth) return cachedHeight;
    cachedHeight = arrange(QRect(0, 0, width, 0), false);
    cachedWidth = width;
    return cachedHeight;
}

void ColsLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// Does both the measuring and the placing, so that the height promised by heightForWidth is the
// one setGeometry uses. With `apply` off no item is moved; `lastColumns` is updated either way.
int ColsLayout::arrange(const QRect& rect, bool apply) const {
    const QMargins m = contentsMargins();
    const QRect area = rect.marginsRemoved(m);
    const int columns = columnsFor(area.width(), minWidth);
    lastColumns = columns;
    auto heightAt = [](QLayoutItem* item, int w) {
        const int h = item->hasHeightForWidth() ? item->heightForWidth(w) : item->sizeHint().height();
        // The height an item asks for is kept within its own minimum and maximum.
        return qBound(item->minimumSize().height(), h, item->maximumSize().height());
    };
    int y = area.y();
    // The gaps come off before dividing: 620 with a gap of 10 and 3 columns gives cells of 200.
    // columnsFor does not count the gaps, so a cell can be narrower than minWidth: 600 with a
    // minimum of 300 and a gap of 12 gives two of 294.
    const int cell = columns == 1 ? area.width() : (area.width() - gap * (columns - 1)) / columns;
    for (int first = 0; first < items.size(); first += columns) {
        if (first > 0) y += gap;
        int rowHeight = 0;
        for (int i = first; i < qMin<int>(first + columns, static_cast<int>(items.size())); ++i) {
            QLayoutItem* item = items[i];
            const int h = heightAt(item, cell);
            rowHeight = qMax(rowHeight, h);
            if (apply) {
                const int col = i - first;
                // Each item keeps its own height and sits at the top of its row; the tallest one
                // decides where the next row starts.
                item->setGeometry(QRect(area.x() + col * (cell + gap), y, cell, h));
            }
        }
        y += rowHeight;
    }
    // Subtracting the start makes the result a plain height, independent of where the rect lies.
    return y - area.y() + m.top() + m.bottom();
}

Cols::Cols(const QList<QWidget*>& children, int minWidth, int gap, QWidget* parent) : QWidget(parent) {
    grid = new ColsLayout(minWidth, gap, this);
    for (QWidget* child : children)
        grid->addWidget(child);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The height depends on the width here, since a narrow page has fewer columns and so more
    // rows.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// ---- Disclaimer

Disclaimer::Disclaimer(const QString& text, QWidget* parent) : WrapLabel(t(text), parent) {
    setFont(textFont(TextStyle::BodySmall));
    setTextColor(this, colors().onSurface);
    setAlignment(Qt::AlignHCenter);
    setWordWrap(true);
    // WrapLabel adds the contents margins to its measure, so these 12 above and below are part of
    // the label's height.
    setContentsMargins(0, 12, 0, 12);
}

// ---- ElidedLabel

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent), full(text) {
    // Ignored lets the row hand over whatever width is left; a long text then cannot push the row
    // wider.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    elide();
}

void ElidedLabel::setFullText(const QString& text) {
    full = text;
    elide();
    updateGeometry();
}

QSize ElidedLabel::minimumSizeHint() const {
    return {0, QLabel::minimumSizeHint().height()};
}

// Measured from the full text and not from the cut one that QLabel holds, so the hint does not
// shrink once the text has been shortened.
QSize ElidedLabel::sizeHint() const {
    QFontMetrics fm(font());
    return {fm.horizontalAdvance(full) + 2, fm.height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) elide();
}

void ElidedLabel::elide() {
    const QString shown = fontMetrics().elidedText(full, Qt::ElideRight, qMax(0, contentsRect().width()));
    // QLabel holds the shown text and `full` the whole one, which is what each new cut starts
    // from. Without a width yet, the full text is set.
    QLabel::setText(width() > 0 ? shown : full);
    // The tooltip appears just when something was cut off.
    setToolTip(shown == full ? QString() : full);
}

// ---- HudSwitch

HudSwitch::HudSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void HudSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const HudColors& c = colors();
    const QRectF track(2, 4, width() - 4, height() - 8);
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? withOpacity(c.primary, 0.35) : c.outline);
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // The knob is 8 higher than the space left by the track's margins of 4 less 4, so it stands
    // out 2 above and below the track. At 44 x 24 it is 20 across and starts at 22 when on, at 2
    // when off.
    const double d = height() - 4;
    const double x = isChecked() ? width() - d - 2 : 2;
    p.setBrush(isChecked() ? c.primary : c.muted);
    p.drawEllipse(QRectF(x, 2, d, d));
}

// ---- buttons, spinner, flow

QPushButton* hudButton(const QString& text, ButtonKind kind, const QString& icon, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    const HudColors& c = colors();
    // `face` colours the icon alone: the accent, or on a filled button the colour meant for text
    // on the accent.
    QColor face = c.primary;
    switch (kind) {
    case ButtonKind::Filled:
        face = c.onPrimary;
        break;
    case ButtonKind::Outlined:
        // The property is something a style sheet can select by. Such selectors are matched when
        // the widget is polished, so it is set before the button is first shown. A filled button
        // carries none.
        button->setProperty("kind", QStringLiteral("outlined"));
        break;
    case ButtonKind::Text:
        button->setProperty("kind", QStringLiteral("text"));
        break;
    }
    if (!icon.isEmpty()) {
        button->setIcon(hudIcon(icon, face));
        button->setIconSize(QSize(18, 18));
    }
    button->setCursor(Qt::PointingHandCursor);
    button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return button;
}

Spinner::Spinner(QWidget* parent) : QWidget(parent), timer(new QTimer(this)) {
    setFixedSize(36, 36);
    timer->setInterval(16);
    connect(timer, &QTimer::timeout, this, [this] {
        // Steps of 8 degrees every 16 ms bring the angle round in 45 ticks, about 0.72 seconds.
        angle = (angle + 8) % 360;
        update();
    });
}

void Spinner::showEvent(QShowEvent* event) {
    // The timer runs just while the spinner is visible, so a hidden one causes no wake-ups.
    timer->start();
    QWidget::showEvent(event);
}

void Spinner::hideEvent(QHideEvent* event) {
    timer->stop();
    QWidget::hideEvent(event);
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(4, 4, -4, -4);
    p.setPen(QPen(withOpacity(colors().primary, 0.15), 3.5));
    p.drawEllipse(r);
    p.setPen(QPen(colors().primary, 3.5, Qt::SolidLine, Qt::RoundCap));
    // The arc's length swings between 20 and 180 degrees as the angle goes round.
    const int span = 100 + static_cast<int>(80 * std::sin(angle * M_PI / 180.0));
    // drawArc counts in sixteenths of a degree, and a falling start angle turns clockwise. The
    // start moves at twice the angle, so it has made two whole turns when the angle wraps to 0 and
    // does not jump.
    p.drawArc(r, -angle * 2 * 16, span * 16);
}

FlowLayout::FlowLayout(int spacing, int lineSpacing, QWidget* parent)
    : QLayout(parent), hSpace(spacing), vSpace(lineSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
    items.append(item);
}
QLayoutItem* FlowLayout::itemAt(int index) const {
    return items.value(index);
}

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= items.size()) return nullptr;
    return items.takeAt(index);
}

// The wish is to have everything on one line: widths of 50 and 30 with a spacing of 8 give 88, as
// high as the tallest item.
QSize FlowLayout::sizeHint() const {
    int width = 0;
    int height = 0;
    for (QLayoutItem* item : items) {
        width += item->sizeHint().width() + (width > 0 ? hSpace : 0);
        height = qMax(height, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

// Room for the largest single item is enough, since the others can move to further lines.
QSize FlowLayout::minimumSize() const {
    QSize size;
    for (QLayoutItem* item : items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

int FlowLayout::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// Shared by measuring and placing in the same way as in ColsLayout, so both break the lines at the
// same items.
int FlowLayout::arrange(const QRect& rect, bool apply) const {
    const QMargins m = contentsMargins();
    const QRect area = rect.marginsRemoved(m);
    int y = area.y();
    int i = 0;
    while (i < items.size()) {
        // One line: as many items as fit.
        int lineWidth = 0;
        int lineHeight = 0;
        int end = i;
        while (end < items.size()) {
            const QSize hint = items[end]->sizeHint();
            const int next = lineWidth + (end > i ? hSpace : 0) + hint.width();
            // The first item of a line is taken even if it is too wide; otherwise `end` would not
            // move and the outer loop would not finish. In a width of 100, items of 40 with a
            // spacing of 8 reach 40, then 88, and the third at 136 opens a new line.
            if (end > i && next > area.width()) break;
            lineWidth = next;
            lineHeight = qMax(lineHeight, hint.height());
            ++end;
        }
        if (apply) {
            int x = area.x() + (centre ? qMax(0, (area.width() - lineWidth) / 2) : 0);
            for (int k = i; k < end; ++k) {
                const QSize hint = items[k]->sizeHint();
                // Items are centred on the height of their line, and one wider than the layout is
                // cut to its width.
                items[k]->setGeometry(QRect(QPoint(x, y + (lineHeight - hint.height()) / 2),
                                            QSize(qMin(hint.width(), area.width()), hint.height())));
                x += hint.width() + hSpace;
            }
        }
        y += lineHeight;
        i = end;
        if (i < items.size()) y += vSpace;
    }
    return y - area.y() + m.top() + m.bottom();
}

// `current` is a reference to the caller's pointer and is moved on to the new page. The old page
// is deleted later, because the swap may have been started by a signal from one of its own
// widgets; hiding it keeps it out of sight until then. `next` must be a valid page other than the
// current one.
void swapPage(QVBoxLayout* host, QWidget*& current, QWidget* next) {
    if (current) {
        host->removeWidget(current);
        current->hide();
        current->deleteLater();
    }
    current = next;
    host->addWidget(next);
    next->show();
}

QWidget* spinnerPage() {
    auto* wait = new QWidget;
    auto* layout = new QVBoxLayout(wait);
    layout->addWidget(new Spinner, 0, Qt::AlignCenter);
    return wait;
}

QWidget* retryRow(const QString& message, std::function<void()> retry) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* text = styledLabel(breakAnywhere(message), TextStyle::BodyMedium);
    text->setWordWrap(true);
    // The same value as palette::amber, written out; a change to the palette does not reach it.
    setTextColor(text, QColor(0xFF, 0xB2, 0x3F));
    layout->addWidget(text, 1);
    auto* again = hudButton(t("Try again"), ButtonKind::Text);
    // The row is the context of the connection, so the callback is dropped when the row is
    // destroyed.
    QObject::connect(again, &QPushButton::clicked, row, std::move(retry));
    layout->addWidget(again);
    return row;
}

QWidget* column(const QList<QWidget*>& children, int spacing) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* child : children)
        layout->addWidget(child);
    return box;
}

QWidget* wrapRow(const QList<QWidget*>& children, int spacing, int lineSpacing, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* flow = new FlowLayout(spacing, lineSpacing, row);
    for (QWidget* child : children)
        flow->addWidget(child);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Wrapping makes the height depend on the width, and the policy tells that to the layout
    // around the row.
    policy.setHeightForWidth(true);
    row->setSizePolicy(policy);
    return row;
}
