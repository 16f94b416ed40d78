#pragma once
// The South-Indian chart: a square of 4 x 4 cells; the twelve border cells hold the
// signs clockwise from the second cell of the top row, the 2 x 2 centre a title.

#include "core/json.h"

#include <QColor>
#include <QMap>
#include <QPoint>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

// Texts per sign index (0..11), in order.
using ChartPositions = QMap<int, QStringList>;

class SouthChart : public QWidget {
    Q_OBJECT
public:
    SouthChart(ChartPositions positions, QStringList signs, std::optional<int> lagna = std::nullopt,
               QSet<int> highlight = {}, QString title = {}, QString subtitle = {},
               QWidget* parent = nullptr);

    // From an object keyed by sign index in decimal with arrays of texts ("by_sign").
    // Keys that are not integers 0..11 and values that are not arrays are skipped.
    static ChartPositions parse(const Json& object);
    // From planet rows: "planet" (or "name"), "sign_i", "retro".
    static ChartPositions fromRows(const Json& rows);
    // Two-letter abbreviation of a planet name.
    static QString abbreviation(const QString& name);

    // Row and column (0..3) of a sign's cell.
    static QPoint cellOf(int sign);
    // Sizes at a chart width: cell, sign label text, planet text.
    static double cellSize(double width) { return width / 4.0; }
    static double signLabelSize(double width);
    static double planetTextSize(double width);

    const ChartPositions& positions() const { return planets; }
    std::optional<int> lagna() const { return rising; }
    // Fill of a sign's cell: gold tint for the lagna, secondary tint for a highlight, else none.
    QColor cellFill(int sign) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return qMin(width, maximumWidth()); }
    QSize sizeHint() const override { return {360, 360}; }
    QSize minimumSizeHint() const override { return {120, 120}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintFrame(class QPainter& painter, const QRectF& square) const;
    void paintHouse(class QPainter& painter, int sign, const QRectF& cell) const;

    ChartPositions planets;
    QStringList signNames;
    std::optional<int> rising;
    QSet<int> marked;
    QString heading;
    QString subheading;
};
