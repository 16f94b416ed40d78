#pragma once
// Draws a South-Indian chart inside a QTextDocument, so the chart stays vector
// art in the PDF and flows with the text around it.

#include <QObject>
#include <QTextObjectInterface>

class QTextDocument;
class QTextCursor;

namespace astro::server {

struct SouthChartData {
    QStringList signs; // twelve short labels by sign index
    QStringList cells; // twelve cell texts by sign index (planets joined by blanks)
    int lagna = -1;    // sign index of the rising sign, -1 for none
    QString title;
    QString subtitle;
};

class SouthChartObject : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    static constexpr int objectType = QTextFormat::UserObject + 1;

    explicit SouthChartObject(QObject* parent = nullptr) : QObject(parent) {}

    // Registers the handler on the document (it becomes the handler's parent).
    static void registerOn(QTextDocument* doc);
    static void insert(QTextCursor& cursor, const SouthChartData& data, qreal side);

    QSizeF intrinsicSize(QTextDocument* doc, int posInDocument, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int posInDocument,
                    const QTextFormat& format) override;
};

// Row and column of each sign index in the 4 x 4 grid, signs running clockwise
// from the second cell of the top row.
struct ChartCell {
    int row;
    int column;
};
ChartCell chartCellOf(int signIndex);

} // namespace astro::server
