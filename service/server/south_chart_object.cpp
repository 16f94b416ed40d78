#include "server/south_chart_object.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <array>

namespace astro::server {
namespace {

enum Property {
    SignsProperty = QTextFormat::UserProperty + 1,
    CellsProperty,
    LagnaProperty,
    TitleProperty,
    SubtitleProperty,
    SideProperty,
};

constexpr std::array<ChartCell, 12> cellTable{{
    {0, 1},
    {0, 2},
    {0, 3},
    {1, 3},
    {2, 3},
    {3, 3},
    {3, 2},
    {3, 1},
    {3, 0},
    {2, 0},
    {1, 0},
    {0, 0},
}};

const QColor gold(0xFB, 0xBF, 0x24);
const QColor ink(0x22, 0x22, 0x30);
const QColor muted(0x6B, 0x6B, 0x7B);
const QColor retroColor(0xC2, 0x6A, 0x00);

// Planet texts centred in rows that wrap; a retrograde one in amber.
void drawPlanets(QPainter* painter, const QRectF& box, const QFont& font, const QStringList& items) {
    if (items.isEmpty()) return;
    painter->setFont(font);
    const QFontMetricsF metrics(font, painter->device());
    const qreal gap = metrics.horizontalAdvance(u' ');
    std::vector<QStringList> rows(1);
    qreal width = 0;
    for (const QString& item : items) {
        const qreal w = metrics.horizontalAdvance(item);
        if (!rows.back().isEmpty() && width + gap + w > box.width()) {
            rows.emplace_back();
            width = 0;
        }
        width += (rows.back().isEmpty() ? 0 : gap) + w;
        rows.back() << item;
    }
    const qreal lineHeight = metrics.height();
    qreal y = box.center().y() - lineHeight * static_cast<qreal>(rows.size()) / 2;
    for (const QStringList& row : rows) {
        qreal rowWidth = gap * static_cast<qreal>(row.size() - 1);
        for (const QString& item : row)
            rowWidth += metrics.horizontalAdvance(item);
        qreal x = box.center().x() - rowWidth / 2;
        for (const QString& item : row) {
            painter->setPen(item.contains(QStringLiteral("(R)")) ? retroColor : ink);
            painter->drawText(QPointF(x, y + metrics.ascent()), item);
            x += metrics.horizontalAdvance(item) + gap;
        }
        y += lineHeight;
    }
}

} // namespace

ChartCell chartCellOf(int signIndex) {
    return cellTable.at(static_cast<std::size_t>(signIndex));
}

void SouthChartObject::registerOn(QTextDocument* doc) {
    doc->documentLayout()->registerHandler(objectType, new SouthChartObject(doc));
}

void SouthChartObject::insert(QTextCursor& cursor, const SouthChartData& data, qreal side) {
    QTextCharFormat format;
    format.setObjectType(objectType);
    format.setProperty(SignsProperty, data.signs);
    format.setProperty(CellsProperty, data.cells);
    format.setProperty(LagnaProperty, data.lagna);
    format.setProperty(TitleProperty, data.title);
    format.setProperty(SubtitleProperty, data.subtitle);
    format.setProperty(SideProperty, side);
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
}

QSizeF SouthChartObject::intrinsicSize(QTextDocument* doc, int, const QTextFormat& format) {
    // The side is given at 96 dpi; a printing layout measures in device pixels.
    qreal side = format.doubleProperty(SideProperty);
    if (const QPaintDevice* device = doc->documentLayout()->paintDevice())
        side = side * device->logicalDpiX() / 96.0;
    return {side, side};
}

void SouthChartObject::drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int,
                                  const QTextFormat& format) {
    const QStringList signs = format.property(SignsProperty).toStringList();
    const QStringList cells = format.property(CellsProperty).toStringList();
    const int lagna = format.intProperty(LagnaProperty);
    const qreal c = rect.width() / 4;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(ink, c / 60));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(rect);

    QFont labelFont = doc->defaultFont();
    labelFont.setPixelSize(std::max(1, qRound(c / 8)));
    QFont planetFont = doc->defaultFont();
    planetFont.setPixelSize(std::max(1, qRound(c / 5.2)));
    planetFont.setBold(true);

    for (int i = 0; i < 12; ++i) {
        const ChartCell cell = cellTable[static_cast<std::size_t>(i)];
        const QRectF box(rect.left() + cell.column * c, rect.top() + cell.row * c, c, c);
        if (i == lagna) {
            QColor tint = gold;
            tint.setAlphaF(0.18);
            painter->fillRect(box, tint);
            painter->setPen(QPen(gold, c / 40));
            painter->drawRect(box);
            painter->drawLine(box.topLeft(), box.topLeft() + QPointF(0.28 * c, 0.28 * c));
        } else {
            painter->setPen(QPen(muted, c / 120));
            painter->drawRect(box);
        }
        painter->setFont(labelFont);
        painter->setPen(muted);
        painter->drawText(box.adjusted(c * 0.06, c * 0.03, -c * 0.04, 0), Qt::AlignLeft | Qt::AlignTop,
                          signs.value(i));
        drawPlanets(painter, box.adjusted(c * 0.05, c * 0.2, -c * 0.05, -c * 0.05), planetFont,
                    cells.value(i).split(u' ', Qt::SkipEmptyParts));
    }

    const QRectF centre(rect.left() + c, rect.top() + c, 2 * c, 2 * c);
    QFont titleFont = doc->defaultFont();
    titleFont.setPixelSize(std::max(1, qRound(c / 4.5)));
    titleFont.setBold(true);
    painter->setFont(titleFont);
    painter->setPen(QColor(0xB4, 0x83, 0x08));
    const QRectF titleBox = centre.adjusted(c * 0.1, c * 0.1, -c * 0.1, -c);
    painter->drawText(titleBox, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextWordWrap,
                      format.stringProperty(TitleProperty));
    QFont subtitleFont = doc->defaultFont();
    subtitleFont.setPixelSize(std::max(1, qRound(c / 6.5)));
    painter->setFont(subtitleFont);
    painter->setPen(ink);
    painter->drawText(centre.adjusted(c * 0.1, c * 1.05, -c * 0.1, -c * 0.1),
                      Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                      format.stringProperty(SubtitleProperty));
    painter->restore();
}

} // namespace astro::server
