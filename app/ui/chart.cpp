/*
 * Draws a square chart of twelve border cells around a titled centre, and turns JSON replies into
 * the texts for each sign. The two readers skip entries without a usable sign; painting looks up
 * signs 0 to 11, and a sign without an entry is just an empty cell. A paint works in layers: first
 * the frame of lines and fills, copied from a remembered pixmap or drawn directly, then the cell
 * texts, then the centre block. Theme colours are read at each paint, and the ones the frame uses
 * are part of the pixmap's key, so a new look gets a new frame.
 */
#include "ui/chart.h"

#include "i18n/i18n.h"
#include "i18n/service_words.h"
#include "theme.h"
#include "ui/hud.h"
#include "ui/remembered.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QtMath>

namespace {

const QColor kGold(palette::gold);
const QColor kAmber(palette::amber);

} // namespace

SouthChart::SouthChart(ChartPositions positions, QStringList signs, std::optional<int> lagna,
                       QSet<int> highlight, QString title, QString subtitle, QWidget* parent)
    : QWidget(parent), planets(std::move(positions)), signNames(std::move(signs)),
      marked(std::move(highlight)), heading(std::move(title)), subheading(std::move(subtitle)) {
    // A lagna outside the twelve signs marks no cell.
    if (lagna && *lagna >= 0 && *lagna <= 11) rising = lagna;
    // The policy carries the height-for-width flag beside the overridden hasHeightForWidth, so
    // whichever of the two is asked gives the same answer: the chart wants to be as tall as it is
    // wide, up to its maximum width.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Anything but an object gives an empty chart rather than an error.
ChartPositions SouthChart::parse(const Json& object) {
    ChartPositions out;
    if (!object.is_object()) return out;
    for (const auto& [key, value] : object.items()) {
        bool ok = false;
        const int sign = QString::fromStdString(key).trimmed().toInt(&ok, 10);
        if (!ok || sign < 0 || sign > 11 || !value.is_array()) continue;
        QStringList texts;
        for (const Json& item : value)
            texts << reply::text(item);
        // Assigned, not appended: if two keys name the same sign, such as "3" and "03", the one
        // visited last replaces the other.
        out[sign] = texts;
    }
    return out;
}

// Names are matched exactly, including case. A name outside the table is cut to its first two
// characters, and one of two characters or fewer is returned as it is.
QString SouthChart::abbreviation(const QString& name) {
    static const QHash<QString, QString> table{
        {QStringLiteral("Sun"), QStringLiteral("Su")},     {QStringLiteral("Moon"), QStringLiteral("Mo")},
        {QStringLiteral("Mars"), QStringLiteral("Ma")},    {QStringLiteral("Mercury"), QStringLiteral("Me")},
        {QStringLiteral("Jupiter"), QStringLiteral("Ju")}, {QStringLiteral("Venus"), QStringLiteral("Ve")},
        {QStringLiteral("Saturn"), QStringLiteral("Sa")},  {QStringLiteral("Rahu"), QStringLiteral("Ra")},
        {QStringLiteral("Ketu"), QStringLiteral("Ke")},
    };
    if (auto it = table.constFind(name); it != table.constEnd()) return *it;
    return name.size() <= 2 ? name : name.left(2);
}

// Unlike parse, several rows may share a sign: their texts gather in one cell in row order.
ChartPositions SouthChart::fromRows(const Json& rows) {
    ChartPositions out;
    for (const Json& row : reply::list(rows)) {
        const QString name =
            reply::has(row, "planet") ? reply::textAt(row, "planet") : reply::textAt(row, "name");
        // The sign is read as a number that may have a fraction and is cut to a whole one below.
        // That is why the upper limit is 12 and not 11: 11.9 still belongs to cell 11.
        const std::optional<double> sign = reply::optNumAt(row, "sign_i");
        // A row without a sign has no cell to stand in.
        if (!sign || *sign < 0 || *sign >= 12) continue;
        QString text = abbreviation(name);
        // paintHouse looks for this same "(R)" to choose the amber colour, so the marker must stay
        // the same in both places.
        if (reply::flagAt(row, "retro")) text += QStringLiteral("(R)");
        out[static_cast<int>(*sign)] << text;
    }
    return out;
}

// The table holds row before column, while the QPoint returned has the column as x. Sign 4 is
// stored as {2, 3} and comes back as (3, 2): fourth column, third row. A sign outside 0..11 gives
// (-1, -1), which is no cell.
QPoint SouthChart::cellOf(int sign) {
    // {row, column} of each sign, clockwise from the second cell of the top row.
    static constexpr int cells[12][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 3},
                                         {3, 2}, {3, 1}, {3, 0}, {2, 0}, {1, 0}, {0, 0}};
    if (sign < 0 || sign > 11) return {-1, -1};
    return {cells[sign][1], cells[sign][0]}; // x = column, y = row
}

// Takes the width of the whole chart, not of a cell. At 360 a cell is 90 and the label 10; the
// limits take hold below a width of 252 (7) and above 396 (11).
double SouthChart::signLabelSize(double width) {
    return qBound(7.0, cellSize(width) / 9.0, 11.0);
}

// Also takes the chart's width: 360 gives 90 / 6.2, about 14.5. The limits 9 and 15 are reached
// near the widths 223 and 372.
double SouthChart::planetTextSize(double width) {
    return qBound(9.0, cellSize(width) / 6.2, 15.0);
}

// The lagna is tested first, so a sign that is both lagna and highlighted gets the gold tint.
// Transparent has alpha 0, which paintFrame reads as "no brush".
QColor SouthChart::cellFill(int sign) const {
    if (rising && *rising == sign) return withOpacity(kGold, 0.1);
    if (marked.contains(sign)) return withOpacity(currentHudTheme().colors.secondary, 0.14);
    return Qt::transparent;
}

// The lines and fills of the chart: the same for every chart of a size with the
// same lagna and highlights, so they are painted once and copied.
void SouthChart::paintFrame(QPainter& p, const QRectF& square) const {
    const HudColors& c = currentHudTheme().colors;
    const double cell = cellSize(square.width());
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(withOpacity(c.primary, 0.55), 1.4));
    p.setBrush(withOpacity(c.surface, 0.6));
    // Inset by half the pen width of 1.4, so that the whole stroke stays inside the square.
    p.drawRoundedRect(square.adjusted(0.7, 0.7, -0.7, -0.7), 6, 6);
    for (int sign = 0; sign < 12; ++sign) {
        const QPoint at = cellOf(sign);
        const QRectF box(square.x() + at.x() * cell, square.y() + at.y() * cell, cell, cell);
        const bool isLagna = rising && *rising == sign;
        const QColor fill = cellFill(sign);
        const double borderWidth = isLagna ? 1.6 : 0.6;
        p.setPen(QPen(isLagna ? kGold : withOpacity(c.primary, 0.35), borderWidth));
        p.setBrush(fill.alpha() ? QBrush(fill) : Qt::NoBrush);
        // Each border lies wholly inside its own cell: the lagna's 1.6 line is moved in by 0.8,
        // the others by 0.3. Neighbours painted later therefore do not cover the lagna's gold
        // edge.
        const double half = borderWidth / 2;
        p.drawRect(box.adjusted(half, half, -half, -half));
        if (isLagna) {
            p.setPen(QPen(withOpacity(kGold, 0.55), 1.4, Qt::SolidLine, Qt::RoundCap));
            // The lagna's corner stroke runs diagonally from the top left corner, 25.2 each way in
            // a cell of 90.
            p.drawLine(box.topLeft(), box.topLeft() + QPointF(0.28 * cell, 0.28 * cell));
        }
    }
}

void SouthChart::paintEvent(QPaintEvent*) {
    const HudColors& c = currentHudTheme().colors;
    const double side = qMin(width(), height());
    // The square is centred across but kept at the top: a widget of 500 x 360 gets a square of 360
    // starting at x = 70.
    const QRectF square((width() - side) / 2, 0, side, side);
    const double cell = cellSize(side);
    QPainter p(this);
    const qreal dpr = devicePixelRatioF();
    if (blurcache::worthCopying(size(), dpr)) {
        // A QSet has no fixed order, so the highlights are sorted before they enter the key;
        // otherwise equal sets could give different keys. The order as text ("10" before "2") does
        // not matter as long as it is stable.
        QStringList marks;
        for (int sign : marked)
            marks << QString::number(sign);
        marks.sort();
        // The key names everything paintFrame depends on: size, pixel ratio, lagna (-1 for none),
        // highlights and three theme colours. Anything new that paintFrame reads must be added
        // here, or a chart may show a frame painted for another state.
        const QString key = QStringLiteral("chartframe:%1x%2@%3:%4:%5:%6:%7:%8")
                                .arg(width())
                                .arg(height())
                                .arg(dpr)
                                .arg(rising.value_or(-1))
                                .arg(marks.join(QLatin1Char(',')))
                                .arg(c.primary.rgba(), 8, 16)
                                .arg(c.surface.rgba(), 8, 16)
                                .arg(c.secondary.rgba(), 8, 16);
        p.drawPixmap(0, 0, rememberedPixmap(key, [&] {
                         return blurcache::paintedCopy(size(), dpr, [&](QPainter& fp) { paintFrame(fp, square); });
                     }));
    } else {
        paintFrame(p, square);
    }
    // Set here as well, because the pixmap path paints the frame with another painter and leaves
    // this one at its defaults.
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // The texts are painted straight on the widget, since neither planets nor sign names are part
    // of the frame's key.
    for (int sign = 0; sign < 12; ++sign) {
        const QPoint at = cellOf(sign);
        paintHouse(p, sign, QRectF(square.x() + at.x() * cell, square.y() + at.y() * cell, cell, cell));
    }

    // The centre: title and subtitle, centred as one block.
    const QRectF centre =
        QRectF(square.x() + cell, square.y() + cell, 2 * cell, 2 * cell).adjusted(8, 8, -8, -8);
    QFont titleFont = textFont(TextStyle::TitleSmall);
    titleFont.setWeight(QFont::ExtraBold);
    const QFont subFont = textFont(TextStyle::BodySmall);
    const QFontMetricsF tm(titleFont);
    const QFontMetricsF sm(subFont);
    const int flags = Qt::AlignHCenter | Qt::TextWordWrap;
    // Measured with the same font, width and flags as drawn below, so the height reserved for the
    // title fits its wrapped lines. An empty text has height 0 and takes no part in the centring.
    const QRectF titleBox = heading.isEmpty() ? QRectF() : tm.boundingRect(centre, flags, heading);
    const QRectF subBox = subheading.isEmpty() ? QRectF() : sm.boundingRect(centre, flags, subheading);
    const double total = titleBox.height() + subBox.height();
    // With a centre 164 high and a block of 40, the text starts 62 below the top. A block taller
    // than the centre starts at its top, and the clip cuts off the end.
    double y = centre.y() + qMax(0.0, (centre.height() - total) / 2);
    p.save();
    p.setClipRect(centre);
    if (!heading.isEmpty()) {
        p.setFont(titleFont);
        p.setPen(kGold);
        p.drawText(QRectF(centre.x(), y, centre.width(), titleBox.height()), flags, heading);
        y += titleBox.height();
    }
    if (!subheading.isEmpty()) {
        p.setFont(subFont);
        p.setPen(c.onSurface);
        p.drawText(QRectF(centre.x(), y, centre.width(), subBox.height()), flags, subheading);
    }
    p.restore();
}

// The texts of one cell: the sign's name and the planets in it.
void SouthChart::paintHouse(QPainter& p, int sign, const QRectF& cell) const {
    const HudColors& c = currentHudTheme().colors;
    const double size = cell.width();

    // A list with fewer than twelve names gives an empty text for the rest, and those cells go
    // without a label.
    const QString label = signNames.value(sign);
    if (!label.isEmpty()) {
        QFont f = textFont(TextStyle::LabelSmall);
        // The size functions expect the chart's width, hence size * 4. The factor 0.75 turns
        // pixels into points at 96 dpi: 10 pixels are 7.5 points.
        f.setPointSizeF(signLabelSize(size * 4) * 0.75);
        p.setFont(f);
        p.setPen(c.muted);
        const QFontMetricsF fm(f);
        // drawText at a point places the baseline, so the ascent is added to put the top of the
        // text 2 below the cell's edge.
        p.drawText(QPointF(cell.x() + 3, cell.y() + 2 + fm.ascent()),
                   fm.elidedText(label, Qt::ElideRight, size - 6));
    }

    const QStringList texts = planets.value(sign);
    if (texts.isEmpty()) return;
    const QFont f = hudFont(planetTextSize(size * 4), 700);
    const QFontMetricsF fm(f);
    p.setFont(f);
    // A centred wrapping row: 3 between items, 1 between lines.
    const double room = size - 4;
    // The two lists run in parallel, one width for each line, and start with one empty line so
    // that last() is valid from the first text on.
    QList<QList<QPair<QString, bool>>> lines{{}};
    QList<double> widths{0};
    for (const QString& raw : texts) {
        const QString shown = serviceWords::planetShort(raw);
        const double w = fm.horizontalAdvance(shown);
        // In a cell of 90 the room is 86: texts of 30 add up to 30, then 63, and the third would
        // make 96, so it opens a new line. A text wider than the room still goes on an empty line,
        // since an empty line is never broken.
        if (!lines.last().isEmpty() && widths.last() + 3 + w > room) {
            lines.append(QList<QPair<QString, bool>>());
            widths.append(0);
        }
        widths.last() += (lines.last().isEmpty() ? 0 : 3) + w;
        // The marker is looked for in the raw text, because the shown form comes from planetShort
        // and may be written differently.
        lines.last().append(qMakePair(shown, raw.contains(QStringLiteral("(R)"))));
    }
    double y = cell.y() + 0.14 * size;
    p.save();
    // Lines too wide or too many for the cell are cut at its edges instead of running into the
    // neighbours.
    p.setClipRect(cell);
    for (int i = 0; i < lines.size(); ++i) {
        double x = cell.x() + (size - widths[i]) / 2;
        for (const auto& [shown, retro] : lines[i]) {
            p.setPen(retro ? kAmber : c.onSurface);
            p.drawText(QPointF(x, y + fm.ascent()), shown);
            x += fm.horizontalAdvance(shown) + 3;
        }
        y += fm.height() + 1;
    }
    p.restore();
}
