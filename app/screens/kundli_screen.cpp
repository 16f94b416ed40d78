/*
 * Shows saved birth charts as a list, opens one person's page from it and lays out the chart reply
 * fetched for that person. The people store in the app context is the shared state: its change
 * signal, like the language's, makes both the list and the page render again, so code that edits,
 * adds or removes a person only writes to the store. The page wraps its reply in a reading frame,
 * which gets a load function, a builder and a key, and fetches again when the key changes. The
 * builder turns the JSON into cards, whose tables and rows measure their text up front and paint
 * it themselves. Click handlers run as coroutines that carry their own copies of ids and persons,
 * because the widget that started them may be gone when they resume.
 */
#include "screens/kundli_screen.h"

#include "core/app_context.h"
#include "i18n/i18n.h"
#include "screens/guidance_screens.h"
#include "screens/reports_screen.h"
#include "theme.h"
#include "ui/chart.h"
#include "ui/common.h"
#include "ui/hud.h"
#include "ui/icons.h"
#include "ui/overlays.h"
#include "ui/page.h"
#include "ui/person_form.h"
#include "ui/view.h"

#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QStyle>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

QColor gold() {
    return QColor(palette::gold);
}
// Asked for at each call rather than kept, so a paint handler works with the theme that is current
// when it paints.
const HudColors& colors() {
    return currentHudTheme().colors;
}

QLabel* iconLabel(const QString& icon, const QColor& color, int size) {
    auto* label = new QLabel;
    label->setPixmap(hudIconPixmap(icon, color, size));
    label->setFixedSize(size, size);
    return label;
}

QLabel* boldLabel(const QString& text, TextStyle style = TextStyle::BodyMedium) {
    auto* label = styledLabel(text, style);
    QFont f = label->font();
    f.setWeight(QFont::Bold);
    label->setFont(f);
    return label;
}

// A paragraph with a taller line, as rich text so the line height applies.
QLabel* paragraph(const QString& text, double lineHeight) {
    auto* label = styledLabel({}, TextStyle::BodyMedium);
    label->setTextFormat(Qt::RichText);
    // The factor becomes a whole percentage, so 1.4 gives "line-height:140%". The text is escaped
    // because it is plain text placed inside markup, and it is filled in last so that a "%1"
    // within it is not taken for a placeholder.
    label->setText(QStringLiteral("<div style=\"line-height:%1%\">%2</div>")
                       .arg(qRound(lineHeight * 100))
                       .arg(text.toHtmlEscaped()));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Removes and deletes every item of `layout`; widgets go later, as one of them may
// be delivering the event that caused the rebuild.
void clearLayout(QLayout* layout) {
    // takeAt() hands the item over to the caller and returns null once the layout is empty, which
    // ends the loop. Taking index 0 each time works because the remaining items move up.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // The widget stays a child of its parent until the event loop deletes it, so it is
            // hidden now or it would still be seen among the new content.
            w->hide();
            w->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            // A nested layout is itself the layout item, so it is only emptied here and then
            // deleted as `item` below. Spacers have neither widget nor layout and go straight to
            // the delete.
            clearLayout(inner);
        }
        delete item;
    }
}

} // namespace

// ---- avatar letter

QString avatarLetter(const QString& name) {
    if (name.isEmpty()) return QStringLiteral("✦");
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = finder.toNextBoundary();
    // toNextBoundary() gives -1 when it finds no boundary; the whole name is used then, rather
    // than an empty string.
    const QString first = end > 0 ? name.left(end) : name;
    // Upper-casing can lengthen the text: "ß" becomes "SS", so the result may hold more than one
    // character.
    return first.toUpper();
}

// ---- ListTile

ListTile::ListTile(QWidget* leading, const QString& titleText, const QString& subtitleText, bool chevron,
                   QWidget* parent)
    : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 10, 10);
    row->setSpacing(0);
    // The leading widget is optional; without it the texts start right at the left margin, with no
    // gap kept for it.
    if (leading) {
        row->addWidget(leading, 0, Qt::AlignVCenter);
        row->addSpacing(14);
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title = boldLabel(titleText);
    texts->addWidget(title);
    subtitle = styledLabel(subtitleText, TextStyle::BodySmall);
    setTextColor(subtitle, colors().muted);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    if (chevron) {
        row->addSpacing(8);
        row->addWidget(iconLabel(QStringLiteral("chevron_right"), colors().muted, 20), 0, Qt::AlignVCenter);
    }
    // Clicks belong to the tile, not to the labels.
    for (QLabel* label : {title, subtitle})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString ListTile::titleText() const {
    return title->text();
}
QString ListTile::subtitleText() const {
    return subtitle->text();
}

void ListTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const HudColors& c = colors();
    // `hovered` can still be true when the tile is disabled under the pointer, so the enabled
    // state is checked as well, or a dead tile would light up.
    const bool lit = hovered && isEnabled();
    p.setPen(QPen(lit ? withOpacity(gold(), 0.6) : withOpacity(c.outline, 0.8), 1));
    p.setBrush(lit ? blendUnder(c.surface, gold(), 0.06) : withOpacity(c.surface, 0.75));
    // Inset by half the pen width so the one-pixel stroke stays inside the widget. On a tile 100
    // wide the outline runs from 0.5 to 99.5 and covers exactly 0 to 100; without the inset its
    // outer half would be cut off.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

void ListTile::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        // A tile that leads nowhere yet is shown faded.
        if (isEnabled()) {
            // The widget owns its graphics effect, so passing null also deletes the fade that was
            // installed while the tile was disabled.
            setGraphicsEffect(nullptr);
            setCursor(Qt::PointingHandCursor);
        } else {
            auto* fade = new QGraphicsOpacityEffect(this);
            fade->setOpacity(0.45);
            setGraphicsEffect(fade);
            setCursor(Qt::ArrowCursor);
        }
    }
    QAbstractButton::changeEvent(event);
}

void ListTile::enterEvent(QEnterEvent* event) {
    hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ListTile::leaveEvent(QEvent* event) {
    hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// ---- Avatar

Avatar::Avatar(const QString& name, QWidget* parent) : QWidget(parent), shown(avatarLetter(name)) {
    setFixedSize(40, 40);
}

void Avatar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(gold(), 0.18));
    p.drawEllipse(QRectF(rect()));
    p.setPen(gold());
    p.setFont(hudFont(18, 800));
    p.drawText(rect(), Qt::AlignCenter, shown);
}

// ---- KundliScreen

KundliScreen::KundliScreen(AppContext& context, QWidget* parent) : QWidget(parent), ctx(context) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The holder lives as long as the screen. render() replaces only what is inside it, so the
    // background and the page around it are built once.
    holder = new QWidget;
    holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    holderLayout->setSpacing(14);
    layout->addWidget(new HudBackground(new CardsPage({holder})));
    render();
    connect(&ctx.people(), &People::changed, this, &KundliScreen::render);
    connect(&appLang(), &ObservableBase::changed, this, &KundliScreen::render);
}

// Rebuilds everything from the store instead of patching it. It may run because of a click on a
// widget it is about to discard, which is why clearLayout() defers those deletions.
void KundliScreen::render() {
    clearLayout(holderLayout);
    // The old tiles are now waiting to be deleted, so their pointers must leave the list before
    // anyone asks for tiles().
    personTiles.clear();

    QWidget* content = nullptr;
    const QList<Person>& people = ctx.people().list();
    if (people.isEmpty()) {
        content = new EmptyState(
            QStringLiteral("sparkle"),
            t("Add your birth details to see your Kundli — your chart, planets, dasha and remedies."));
    } else {
        QList<QWidget*> rows;
        for (const Person& person : people) {
            auto* tile =
                new ListTile(new Avatar(person.name), person.name.isEmpty() ? t("Unnamed") : person.name,
                             fmtDob(person.dob) + QStringLiteral(" · ") + person.tob + QStringLiteral(" · ") +
                                 person.place.label,
                             true);
            // The handler keeps the id and not the person, so the page looks up the record as it
            // stands when it opens. It captures the context pointer instead of the screen, because
            // the coroutine can outlast this tile and the list.
            connect(tile, &QAbstractButton::clicked, this, [c = &ctx, id = person.id] { openPerson(c, id); });
            personTiles << tile;
            rows << tile;
        }
        content = column(rows, 10);
    }
    auto* add = hudButton(t("Add"), ButtonKind::Filled, QStringLiteral("add"));
    connect(add, &QPushButton::clicked, this, [c = &ctx] { addPerson(c); });
    // Each render makes a new button, so a pointer taken from addButton() earlier must not be kept
    // across a change of the store or the language.
    adder = add;
    holderLayout->addWidget(new SectionCard(t("My charts"), content, QStringLiteral("person"), add));
    holderLayout->addWidget(new Disclaimer(QStringLiteral(
        "Your birth details stay on this device; they are sent only to calculate the chart.")));
}

// Static, so that nothing of the screen is touched after the form returns. Passing no person asks
// for a new one; if none comes back, nothing is stored.
QCoro::Task<> KundliScreen::addPerson(AppContext* ctx) {
    std::optional<Person> person = co_await editPerson(*ctx, std::nullopt, QStringLiteral("New chart"));
    // The list follows through the store's notification.
    if (person) co_await ctx->people().put(*person);
}

// The id is taken by value: the coroutine's frame then holds its own copy, which stays valid when
// the tile that supplied it is rebuilt. Without a navigator the click does nothing.
QCoro::Task<> KundliScreen::openPerson(AppContext* ctx, QString personId) {
    if (!ctx->nav) co_return;
    co_await ctx->nav->push(new PersonScreen(*ctx, personId));
}

// ---- PersonScreen

PersonScreen::PersonScreen(AppContext& context, QString personId, QWidget* parent)
    : QWidget(parent), ctx(context), id(std::move(personId)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The title starts empty because render() sets it, along with the body and the visibility of
    // the two buttons. The scaffold must exist before the buttons are added and before the first
    // render.
    page = new PageScaffold(ctx, QString());
    layout->addWidget(page);
    editor = page->addIconAction(QStringLiteral("edit"), QStringLiteral("Edit"), [this] { edit(); });
    deleter =
        page->addIconAction(QStringLiteral("delete"), QStringLiteral("Delete"), [this] { confirmDelete(); });
    // Before the frame exists, so a language change reaches the key before the frame rebuilds.
    connect(&ctx.people(), &People::changed, this, &PersonScreen::render);
    connect(&appLang(), &ObservableBase::changed, this, &PersonScreen::render);
    render();
}

QString PersonScreen::frameKey(const Person& person) {
    return person.key() + engineLang();
}

QString PersonScreen::titleText() const {
    return page->title();
}

// Brings the page in line with the store and can be called at any time. It has four outcomes: no
// such person, a first frame, a changed key that needs a new fetch, and changed details under the
// same key that only need a new layout. If nothing about this person changed, the frame is left
// alone.
void PersonScreen::render() {
    const std::optional<Person> person = ctx.people().byId(id);
    editor->setToolTip(t("Edit"));
    deleter->setToolTip(t("Delete"));
    if (!person) {
        // Gone (deleted elsewhere, or an id nobody has): nothing to show but the way back.
        page->setTitle(QString());
        editor->hide();
        deleter->hide();
        page->setBody(new QWidget);
        // The frame went out with the old body, so the pointer is dropped. Should the person
        // appear in the store again, the next render builds a fresh frame instead of updating this
        // one.
        reading = nullptr;
        shown.reset();
        return;
    }
    page->setTitle(person->name.isEmpty() ? t("Kundli") : person->name);
    editor->show();
    deleter->show();

    const QString key = frameKey(*person);
    // Both functions copy the person because they can run long after this call, when the local
    // record no longer exists. For the same reason the context is captured as a pointer and not
    // through the page.
    ReadingLoad load = [svc = &ctx.svc(), p = *person] { return svc->kundli(p); };
    ReadingBuilder builder = [c = &ctx, p = *person](const Json& data) -> QWidget* {
        return new KundliView(*c, p, data);
    };
    if (!reading) {
        reading = new ReadingView(std::move(load), std::move(builder), key);
        page->setBody(new CardsPage({reading}));
    } else if (key != reading->reloadKey()) {
        reading->update(std::move(load), key);
        reading->setBuilder(std::move(builder));
    } else if (person != shown) {
        // Same birth details (a new name): lay out the held reply again, no fetch.
        reading->setBuilder(std::move(builder));
    }
    // Remembered so the next render can tell a new name from a notification about somebody else:
    // the first differs from `shown` and rebuilds the view, the second matches and changes
    // nothing.
    shown = person;
}

QCoro::Task<> PersonScreen::edit() {
    // The context pointer is copied into the coroutine before the form opens, so the steps after
    // the wait do not read it from a page that may have been closed. edit() uses no other member
    // after that point.
    AppContext* c = &ctx;
    // Read afresh from the store, so the form starts from the saved details. If the person has
    // been removed there is nothing to edit and the click ends here.
    const std::optional<Person> person = c->people().byId(id);
    if (!person) co_return;
    const std::optional<Person> edited = co_await editPerson(*c, *person);
    if (edited) co_await c->people().put(*edited);
}

QCoro::Task<> PersonScreen::confirmDelete() {
    // The page can be destroyed while the dialog is open. This pointer turns null in that case,
    // while `this` would dangle.
    QPointer<PersonScreen> self(this);
    AppContext* c = &ctx;
    // Copied because the page is closed before the removal, and its `id` may be gone by then.
    const QString personId = id;
    const bool confirmed =
        co_await confirmDialog(this, QStringLiteral("Delete this chart?"),
                               QStringLiteral("Only the saved birth details are removed from this device."),
                               QStringLiteral("Delete"));
    // The checks must stay in this order: `self` has to be tested before it is used for
    // isVisible(). A page that is gone or hidden means the answer came too late, and nothing is
    // deleted.
    if (!confirmed || !self || !self->isVisible()) co_return;
    // The page closes before the person is removed. The other way round, the store's notification
    // would reach render() first and blank the page while it is still on show.
    if (c->nav) c->nav->close(self);
    co_await c->people().remove(personId);
}

// ---- PlanetsTable

// The cells of the table, painted: a chart has some fifty of them. Columns keep
// their natural width and the spare room goes to the right; a faint line runs
// under the header and every row.
class PlanetsGrid : public QWidget {
public:
    struct Cell {
        QString text;
        QFont font;
        QColor color;
        QSize size = {}; // measured once, when the row is added
    };

    // The row is appended before measuring because measure() works on the last row. Cells are not
    // changed afterwards, so the stored sizes stay right.
    void addRow(QList<Cell> row) {
        rows << std::move(row);
        measure();
    }
    // Null for a position outside the table, also when the row exists but is shorter. The pointer
    // leads into the row list, so it should not be kept across another addRow().
    const Cell* cell(int row, int column) const {
        if (row < 0 || row >= rows.size() || column < 0 || column >= rows[row].size()) return nullptr;
        return &rows[row][column];
    }
    int rowCount() const { return int(rows.size()); }
    QSize sizeHint() const override { return natural; }
    // The minimum equals the natural size, so the surrounding scroll area cannot squeeze the
    // columns and scrolls sideways instead.
    QSize minimumSizeHint() const override { return natural; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // One-pixel rectangles: the pixels of aliased lines, without the line drawer's
        // pixel-by-pixel spans.
        const QColor line = withOpacity(colors().outline, 0.7);
        int y = 0;
        // Stops one row early, so the last row has no line below it. With rows 20 high, the first
        // line sits at 20 + 8 = 28 and the second row starts at 20 + 16 = 36, which centres the
        // line in the gap.
        for (int r = 0; r + 1 < rows.size(); ++r) {
            y += heights[r];
            p.fillRect(QRect(0, y + kRowGap / 2, width(), 1), line);
            y += kRowGap;
        }
        y = 0;
        for (int r = 0; r < rows.size(); ++r) {
            int x = 0;
            for (int c = 0; c < rows[r].size(); ++c) {
                const Cell& cell = rows[r][c];
                const QRect box(x, y, widths[c], heights[r]);
                // Alignment comes from placing the measured text box inside the cell, so the text
                // itself is drawn from the left. A 40-pixel number in a 60-pixel right-aligned
                // column starts 20 pixels in. `kAlign` is indexed by column, so a row may hold no
                // more cells than it has entries.
                const QRect at = QStyle::alignedRect(Qt::LeftToRight, kAlign[c] | Qt::AlignVCenter, cell.size, box);
                p.setFont(cell.font);
                p.setPen(cell.color);
                p.drawText(at, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextExpandTabs, cell.text);
                x += widths[c] + kColumnGap;
            }
            y += heights[r] + kRowGap;
        }
    }

private:
    static constexpr int kColumnGap = 32;
    static constexpr int kRowGap = 16;
    // Numeric columns sit at the end of their cell.
    static constexpr Qt::Alignment kAlign[] = {Qt::AlignLeft, Qt::AlignLeft, Qt::AlignRight, Qt::AlignRight,
                                               Qt::AlignLeft};

    // Updates the totals for the row just added. Column widths only grow, so a wide cell also
    // widens its column for the rows above; row heights are kept one by one.
    void measure() {
        QList<Cell>& row = rows.last();
        int height = 0;
        for (int c = 0; c < row.size(); ++c) {
            const QSize size = row[c].size = oneLineSize(row[c].font, row[c].text);
            // A column met for the first time starts at width 0 and takes its real width on the
            // next line.
            if (widths.size() <= c) widths << 0;
            widths[c] = qMax(widths[c], size.width());
            height = qMax(height, size.height());
        }
        heights << height;
        int w = 0;
        for (int width : widths)
            w += width + kColumnGap;
        int h = 0;
        for (int height : heights)
            h += height + kRowGap;
        // The sums add a gap after every column and row, so one is taken off again: widths 50 and
        // 40 give 50 + 32 + 40 + 32 - 32 = 122. The floor of 0 keeps an empty table from getting a
        // negative size.
        natural = QSize(qMax(0, w - kColumnGap), qMax(0, h - kRowGap));
    }

    QList<QList<Cell>> rows;
    QList<int> widths;
    QList<int> heights;
    QSize natural;
};

// Adds the header as row 0, so the first planet is row 1 for cellText() and cellColor(). The cells
// of a planet must follow the order of the header keys, because alignment and width go by column
// number.
PlanetsTable::PlanetsTable(const Json& planets, QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    // The height always follows the grid's, so there is nothing to scroll vertically; a vertical
    // bar would only take away width.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    grid = new PlanetsGrid;
    const QFont headerFont = textFont(TextStyle::LabelMedium);
    const QColor headerColor = textColor(TextStyle::LabelMedium);
    QList<PlanetsGrid::Cell> header;
    for (const char* key : {textKey("Planet"), textKey("Sign"), textKey("Degree"), textKey("House"),
                            textKey("Nakshatra")})
        header << PlanetsGrid::Cell{t(key), headerFont, headerColor};
    grid->addRow(header);
    const QFont body = textFont(TextStyle::BodyMedium);
    const QColor bodyColor = textColor(TextStyle::BodyMedium);
    QFont bold = body;
    bold.setWeight(QFont::Bold);
    for (const Json& planet : reply::list(planets)) {
        // A retrograde planet is marked twice, by "(R)" after its name and by the amber colour, so
        // the mark does not rest on colour alone.
        const bool retro = reply::flagAt(planet, "retro");
        QString name = t(reply::textAt(planet, "name"));
        if (retro) name += QStringLiteral(" (R)");
        grid->addRow({{name, bold, retro ? QColor(palette::amber) : bodyColor},
                      {reply::textAt(planet, "sign"), body, bodyColor},
                      {fmtNum(reply::at(planet, "deg"), 2) + QStringLiteral("°"), body, bodyColor},
                      {reply::textAt(planet, "house"), body, bodyColor},
                      {reply::textAt(planet, "nakshatra"), body, bodyColor}});
    }
    setSeeThroughWidget(this, grid);
    // Comes last because the height is read from the grid's size hint, which is complete only once
    // all rows are in.
    fitHeight();
}

QString PlanetsTable::cellText(int row, int column) const {
    const PlanetsGrid::Cell* cell = grid->cell(row, column);
    return cell ? cell->text : QString();
}

QColor PlanetsTable::cellColor(int row, int column) const {
    const PlanetsGrid::Cell* cell = grid->cell(row, column);
    return cell ? cell->color : QColor();
}

int PlanetsTable::rowCount() const {
    return grid->rowCount();
}

QSize PlanetsTable::sizeHint() const {
    return {grid->sizeHint().width(), height()};
}

QSize PlanetsTable::minimumSizeHint() const {
    // A small fixed width lets the card become narrower than the grid; the horizontal scroll bar
    // then makes up the difference.
    return {80, height()};
}

void PlanetsTable::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    fitHeight();
}

// Sets the height from the grid and the current width. A grid 600 wide and 300 high in a table 400
// wide, with a scroll bar 12 high, gives 300 + 12 + 4 = 316; from a width of 600 on it is 300.
void PlanetsTable::fitHeight() {
    // Room for the sideways scroll bar only when the table is wider than the card.
    const bool scrolls = grid->minimumSizeHint().width() > width();
    const int h = grid->sizeHint().height() + (scrolls ? horizontalScrollBar()->sizeHint().height() + 4 : 0);
    // setFixedHeight() can lead back here through resizeEvent(). The result depends on the width
    // and not on the height, so the second pass finds them equal and stops.
    if (h != height()) setFixedHeight(h);
}

// ---- DashaRow

namespace {
constexpr QMargins kDashaMargins(10, 6, 10, 6);
constexpr int kDashaSpacing = 8;
// Measuring and painting both start from these flags, so the dates wrap at the same places in
// both. If they differed, the text could need more lines than the row has room for.
constexpr int kDatesFlags = Qt::AlignRight | Qt::AlignVCenter | Qt::TextWordWrap | Qt::TextExpandTabs;
} // namespace

// Only the first ten characters of each date are formatted, so a text such as
// "2031-04-09T00:00:00" loses its time. Fonts and texts are final after construction, which lets
// the sizes be measured here once.
DashaRow::DashaRow(const Json& period, QWidget* parent)
    : QWidget(parent), framed(reply::flagAt(period, "current")), lord(t(reply::textAt(period, "lord"))),
      dates(fmtDob(reply::textAt(period, "start").left(10)) + QStringLiteral(" → ") +
            fmtDob(reply::textAt(period, "end").left(10))),
      lordFont(textFont(TextStyle::BodyMedium)), datesFont(textFont(TextStyle::BodySmall)) {
    lordFont.setWeight(QFont::Bold);
    lordSize = oneLineSize(lordFont, lord);
    datesLine = oneLineSize(datesFont, dates);
    // Wrapping at width 0 puts every word on its own line, so the width of the result is that of
    // the longest word.
    datesNarrowest = datesSize(0);
    // The tag exists only for the running period. Elsewhere a null `nowTag` means there is no tag
    // to place or leave room for.
    if (framed) nowTag = new Tag(t("Now"), gold(), this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The texts are painted, so without this name a screen reader would find nothing to read in
    // the row.
    setAccessibleName(framed ? QStringList{lord, dates, t("Now")}.join(QStringLiteral(", "))
                             : lord + QStringLiteral(", ") + dates);
}

// Remembers the result for each width, as layouts ask for the same ones repeatedly. datesRoom()
// can be negative in a very narrow row, so the width is first raised to 0, which also makes all
// such rows share one entry.
QSize DashaRow::datesSize(int width) const {
    width = qMax(0, width);
    if (const QSize* known = wrapped.find(width)) return *known;
    // Measured as a label measures: without vertical centring, which would round the
    // box a pixel taller.
    constexpr int flags = kDatesFlags & ~Qt::AlignVCenter;
    const QSize size = QFontMetrics(datesFont).boundingRect(QRect(0, 0, width, 2000), flags, dates).size();
    wrapped.put(width, size);
    return size;
}

// Must take off the same parts as geometryFor(), or the height would be worked out for another
// wrapping than the one painted. For a row 300 wide, a lord of 60 and a tag of 40: 300 - 20 - 60 -
// 8 = 212, then 212 - 48 = 164 for the dates.
int DashaRow::datesRoom(int width) const {
    int room = width - kDashaMargins.left() - kDashaMargins.right() - lordSize.width() - kDashaSpacing;
    if (nowTag) room -= kDashaSpacing + nowTag->sizeHint().width();
    return room;
}

QSize DashaRow::sizeHint() const {
    return paintedRowHint(lordSize, datesLine, nowTag, kDashaMargins, kDashaSpacing);
}

QSize DashaRow::minimumSizeHint() const {
    // The dates may wrap down to their longest word.
    const QSize hint = sizeHint();
    // Swaps the one-line width of the dates for their narrowest: a hint 300 wide with dates of 180
    // and a longest word of 60 gives 180. The height stays that of one line; heightForWidth()
    // reports the extra lines.
    return {hint.width() - datesLine.width() + datesNarrowest.width(), hint.height()};
}

// The tallest part decides. With dates wrapped to 32, a lord of 18 and a tag of 20, the row needs
// 32 plus the margins of 6 + 6, so 44.
int DashaRow::heightForWidth(int width) const {
    int h = qMax(lordSize.height(), datesSize(datesRoom(width)).height());
    if (nowTag) h = qMax(h, nowTag->sizeHint().height());
    return h + kDashaMargins.top() + kDashaMargins.bottom();
}

DashaRow::Geometry DashaRow::geometryFor(QRect box) const {
    // As a row layout places them: the lord on the left, the tag on the right, the
    // dates against the tag; each centred vertically at its own height.
    const QRect content = box.marginsRemoved(kDashaMargins);
    auto centred = [&](int x, int width, int height) {
        return QRect(x, content.y() + (content.height() - height) / 2, width, height);
    };
    Geometry g;
    // QRect::right() is the last pixel inside, one less than x + width, hence the + 1 here and
    // after the lord below.
    int right = content.right() + 1;
    if (nowTag) {
        g.tag = trailingRect(content, nowTag->sizeHint());
        right = g.tag.x() - kDashaSpacing;
    }
    g.lord = centred(content.x(), lordSize.width(), lordSize.height());
    const int left = g.lord.right() + 1 + kDashaSpacing;
    const int room = qMax(0, right - left);
    // Wraps at the room that is really left, and never makes the box taller than the content, so
    // the centring cannot push it above the top margin.
    g.dates = centred(left, room, qMin(content.height(), datesSize(room).height()));
    return g;
}

void DashaRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The tag is a real child widget and has to be moved when the row changes size. The texts need
    // no such step, as paintEvent() works out the same geometry each time.
    if (nowTag) nowTag->setGeometry(geometryFor(rect()).tag);
}

void DashaRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (framed) paintRunningFrame(p, rect());
    const Geometry g = geometryFor(rect());
    p.setFont(lordFont);
    p.setPen(textColor(TextStyle::BodyMedium));
    p.drawText(g.lord, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextExpandTabs, lord);
    p.setFont(datesFont);
    p.setPen(textColor(TextStyle::BodySmall));
    p.drawText(g.dates, kDatesFlags, dates);
}

// ---- KundliView

const QList<KundliView::Entry>& KundliView::deeperReadings() {
    // The list is built once and holds translation keys, not translated text; the tiles translate
    // them when a view is built, so it stays valid when the language changes. The order here is
    // the order of the tiles. A new entry also needs its key in deeperReadingPage() and
    // hasDeeperReadingPage(), or its tile stays faded.
    static const QList<Entry> entries{
        {"varga", "grid", textKey("Divisional charts (Varga)"),
         textKey("D9 marriage, D10 career and more — the depth layer")},
        {"gochar", "globe", textKey("Gochar (transits)"),
         textKey("Where the planets are now over your chart")},
        {"varshaphal", "calendar", textKey("Varshaphal (this year)"),
         textKey("Your annual chart from your birthday")},
        {"medical", "heart", textKey("Health"),
         textKey("Ayurvedic constitution and the body zones to watch")},
        {"wealth", "wallet", textKey("Wealth"), textKey("Dhana-yogas, wealth houses and good periods")},
        {"relationship", "person", textKey("Relationships"),
         textKey("Every bond of life — spouse, children, parents and more")},
        {"spirituality", "stars", textKey("Spirituality"),
         textKey("Your sadhana path and spiritual periods")},
        {"remedies", "leaf", textKey("Remedies (Upaya)"),
         textKey("Gemstone, mantra, donation for the planets to strengthen")},
        {"deep", "info", textKey("Deep Personal Report"),
         textKey("Destiny scores, numerology, dasha timeline — one report")},
    };
    return entries;
}

namespace {
// These keys share one screen, which is given the key to tell them apart. The remaining entries of
// deeperReadings() each have a screen of their own.
bool isTopicReport(const QString& key) {
    static const QStringList kinds{QStringLiteral("varga"),  QStringLiteral("gochar"),
                                   QStringLiteral("medical"), QStringLiteral("wealth"),
                                   QStringLiteral("relationship"), QStringLiteral("spirituality")};
    return kinds.contains(key);
}
} // namespace

// Builds a new page without a parent on each call, so the caller must hand it on, as openEntry()
// does to the navigator.
QWidget* KundliView::deeperReadingPage(AppContext& ctx, const QString& key, const Person& person) {
    if (key == QLatin1String("deep")) return new DeepReportScreen(ctx, person);
    if (key == QLatin1String("remedies")) return new RemediesScreen(ctx, person);
    if (key == QLatin1String("varshaphal")) return new VarshaphalScreen(ctx, person);
    if (isTopicReport(key)) return new ReportScreen(ctx, key, person);
    return nullptr;
}

// Answers without building a page, so the tiles can ask cheaply. It has to accept the same keys as
// deeperReadingPage(): a key missing here fades a working tile, and one missing there leaves a
// tile that does nothing.
bool KundliView::hasDeeperReadingPage(const QString& key) {
    return key == QLatin1String("deep") || key == QLatin1String("remedies") ||
           key == QLatin1String("varshaphal") || isTopicReport(key);
}

QCoro::Task<> KundliView::openEntry(AppContext* ctx, QString key, Person person) {
    // Checked before the page is built, since a page that nobody can push would be left without an
    // owner.
    if (!ctx->nav) co_return;
    if (QWidget* page = deeperReadingPage(*ctx, key, person)) co_await ctx->nav->push(page);
}

KundliView::KundliView(AppContext& ctx, Person person, const Json& data, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    const Json& k = reply::at(data, "k");
    // Every card below reads from this object, so a reply without it shows one message and the
    // constructor ends; such a view has no tiles and no PDF buttons.
    if (!k.is_object()) {
        // Nothing to lay out without the chart object.
        layout->addWidget(new EmptyState(QStringLiteral("cloud_off"), t("Something went wrong.")));
        return;
    }
    const Json& doshas = reply::objAt(k, "doshas");

    // Chart and key facts.
    std::optional<int> lagna;
    // The index arrives as a JSON number, so 4.0 becomes 4. When it is missing, `lagna` stays
    // unset and the chart is drawn without one, which is different from passing 0.
    if (const std::optional<double> i = reply::optNumAt(k, "lagna_i"))
        lagna = static_cast<int>(std::trunc(*i));
    const QString chartTitle = person.name.isEmpty() ? t("Lagna") : person.name;
    auto* chart = new SouthChart(
        SouthChart::parse(reply::at(k, "by_sign")), reply::textsAt(k, "rashi_short"), lagna, {}, chartTitle,
        fmtDob(person.dob) + QStringLiteral("\n") + person.tob + QStringLiteral(" · ") + person.place.label);
    // The chart is painted: name it for screen readers.
    chart->setAccessibleName(chartTitle);
    auto* chartBox = new QWidget;
    auto* chartRow = new QHBoxLayout(chartBox);
    chartRow->setContentsMargins(0, 0, 0, 0);
    chartRow->addWidget(chart, 1);
    auto* chartCard = new SectionCard(t("Birth chart (Rashi · D1)"), chartBox, QStringLiteral("grid"));

    struct DoshaTag {
        const char* key;
        const char* present;
        const char* absent;
    };
    // Each flag has a wording for both cases, so a tag always appears: amber when the flag is set,
    // green when it is not. The texts are keys, translated when the tags are made.
    static const DoshaTag doshaTags[] = {
        {"manglik", textKey("Manglik"), textKey("Not Manglik")},
        {"kaal_sarp", textKey("Kaal Sarp dosha"), textKey("No Kaal Sarp")},
        {"sade_sati", textKey("Sade Sati running"), textKey("No Sade Sati")},
    };
    QList<QWidget*> tags;
    for (const DoshaTag& d : doshaTags) {
        const bool set = reply::flagAt(doshas, d.key);
        tags << new Tag(t(set ? d.present : d.absent), QColor(set ? palette::amber : palette::green));
    }
    auto* glance = new QWidget;
    auto* facts = new QVBoxLayout(glance);
    facts->setContentsMargins(0, 0, 0, 0);
    facts->setSpacing(0);
    facts->addWidget(new KV(t("Lagna (ascendant)"), reply::textAt(k, "lagna") + QStringLiteral(" ") +
                                                        fmtNum(reply::at(k, "lagna_deg")) +
                                                        QStringLiteral("°")));
    facts->addWidget(new KV(t("Moon sign (Rashi)"), reply::textAt(k, "moon_sign")));
    facts->addWidget(new KV(t("Sun sign"), reply::textAt(k, "sun_sign")));
    facts->addWidget(new KV(t("Nakshatra"), reply::textAt(k, "nakshatra")));
    facts->addSpacing(10);
    facts->addWidget(wrapRow(tags, 6));
    facts->addSpacing(14);
    // The file name is made from the birth date and not from the person's name: a date of
    // "1990-05-01" gives "kundali-1990-05-01.pdf".
    facts->addWidget(new PdfButton(ctx, ctx.svc().pdfUrl(QStringLiteral("kundli"), person),
                                   QStringLiteral("kundali-") + person.dob + QStringLiteral(".pdf"),
                                   QStringLiteral("Kundli PDF")),
                     0, Qt::AlignLeft);
    // Takes up the spare height when the chart card beside it is taller, so the facts stay
    // together at the top.
    facts->addStretch(1);
    auto* glanceCard = new SectionCard(t("At a glance"), glance, QStringLiteral("star"));
    layout->addWidget(new Cols({chartCard, glanceCard}, 340, 14));

    // Planets.
    layout->addSpacing(14);
    layout->addWidget(
        new SectionCard(t("Planets"), new PlanetsTable(reply::listAt(k, "planets")), QStringLiteral("sun")));

    // Dasha and remedies.
    QList<QWidget*> periods;
    for (const Json& period : reply::listAt(k, "dasha"))
        periods << new DashaRow(period);
    auto* dashaCard =
        new SectionCard(t("Vimshottari Mahadasha"), column(periods, 4), QStringLiteral("clock"));

    auto* remedies = new QWidget;
    auto* remedyList = new QVBoxLayout(remedies);
    remedyList->setContentsMargins(0, 0, 0, 0);
    remedyList->setSpacing(0);
    // Title and detail come from the reply. paragraph() escapes the detail before setting it as
    // rich text, so markup in it is shown as written. With no remedies the card appears with only
    // its heading.
    for (const Json& remedy : reply::listAt(k, "remedies")) {
        auto* title = styledLabel(reply::textAt(remedy, "title"), TextStyle::TitleSmall);
        setTextColor(title, gold());
        remedyList->addWidget(title);
        remedyList->addSpacing(2);
        remedyList->addWidget(paragraph(reply::textAt(remedy, "detail"), 1.4));
        remedyList->addSpacing(10);
    }
    auto* remedyCard = new SectionCard(t("Remedies"), remedies, QStringLiteral("leaf"));
    layout->addSpacing(14);
    layout->addWidget(new Cols({dashaCard, remedyCard}, 340, 14));

    // Deeper readings and the life report.
    QList<QWidget*> entries;
    for (const Entry& entry : deeperReadings()) {
        const QString key = QString::fromLatin1(entry.key);
        auto* tile = new ListTile(iconLabel(QString::fromLatin1(entry.icon), gold(), 22), t(entry.title),
                                  t(entry.subtitle), false);
        // Gives each tile a stable name that does not depend on the language, such as
        // "entry_varga", by which it can be found.
        tile->setObjectName(QStringLiteral("entry_") + key);
        // Disabling the tile triggers ListTile::changeEvent(), which fades it and resets the
        // cursor, and a disabled button sends no clicks.
        tile->setEnabled(hasDeeperReadingPage(key));
        // The key and the person are copied into the handler because a click comes long after the
        // constructor's arguments are gone.
        connect(tile, &QAbstractButton::clicked, this,
                [c = &ctx, key, person] { openEntry(c, key, person); });
        entries << tile;
    }
    auto* deeper = new QWidget;
    auto* deeperList = new QVBoxLayout(deeper);
    deeperList->setContentsMargins(0, 0, 0, 0);
    deeperList->setSpacing(0);
    deeperList->addWidget(new Cols(entries, 260, 8));
    deeperList->addSpacing(12);
    deeperList->addWidget(new PdfButton(ctx, ctx.svc().pdfUrl(QStringLiteral("life"), person),
                                        QStringLiteral("life-report-") + person.dob + QStringLiteral(".pdf"),
                                        QStringLiteral("Complete Life Report (PDF)")),
                          0, Qt::AlignLeft);
    layout->addSpacing(14);
    layout->addWidget(new SectionCard(t("Deeper readings"), deeper, QStringLiteral("sparkle")));

    layout->addWidget(new Disclaimer(QStringLiteral(
        "For guidance and reflection only — consult a qualified astrologer for important decisions.")));
}
