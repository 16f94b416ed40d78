// The South-Indian chart: positions from replies, cell arrangement, sizes, marks.

#include "theme.h"
#include "ui/chart.h"

#include <QApplication>
#include <QImage>
#include <QPixmapCache>
#include <QTest>

// Checks the South-Indian chart: how replies become planet positions, where signs stand, how sizes
// follow the width, and what is painted. Qt Test runs the private slots as tests, and a slot
// ending in _data supplies the rows for the slot of the same name without that ending. The early
// tests call static functions of SouthChart; the later ones build a chart and, for painting, grab
// it into an image. Painting relies on the process-wide pixmap cache and the application theme, so
// a test that changes the theme must put it back.
class ChartTest : public QObject {
    Q_OBJECT
private slots:
    void sizesByWidth_data() {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("cell");
        QTest::addColumn<double>("label");
        QTest::addColumn<double>("planet");
        // Streamed values must match the column types exactly, hence 120.0 and not 120. A cell is
        // a quarter of the width: 120 gives 30, and 30 / 9 = 3.3 and 30 / 6.2 = 4.8 are raised to
        // 7 and 9.
        QTest::newRow("120: least sizes") << 120.0 << 30.0 << 7.0 << 9.0;
        QTest::newRow("320") << 320.0 << 80.0 << 80 / 9.0 << 80 / 6.2;
        // The cell keeps growing, while 200 / 9 = 22.2 and 200 / 6.2 = 32.3 are cut to 11 and 15.
        QTest::newRow("800: capped") << 800.0 << 200.0 << 11.0 << 15.0;
    }
    void sizesByWidth() {
        QFETCH(double, width);
        QFETCH(double, cell);
        QFETCH(double, label);
        QFETCH(double, planet);
        QCOMPARE(SouthChart::cellSize(width), cell);
        QVERIFY(qFuzzyCompare(SouthChart::signLabelSize(width), label));
        QVERIFY(qFuzzyCompare(SouthChart::planetTextSize(width), planet));
    }

    void signsRunClockwise() {
        // Points are (column, row) in a 4 by 4 grid. The ring starts second in the top row and
        // ends in the top-left corner; the four middle cells belong to no sign.
        const QList<QPoint> expected{{1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}, {3, 3},
                                     {2, 3}, {1, 3}, {0, 3}, {0, 2}, {0, 1}, {0, 0}};
        for (int sign = 0; sign < 12; ++sign)
            QCOMPARE(SouthChart::cellOf(sign), expected[sign]);
        QCOMPARE(SouthChart::cellOf(12), QPoint(-1, -1));
    }

    void fromRows() {
        // The planet may stand under "planet" or "name". A sign written 10.0 counts as 10, while a
        // missing sign or 12 drops the row.
        const Json rows = Json::parse(R"([
            {"planet": "Rahu", "sign_i": 4, "retro": true},
            {"name": "Uranus", "sign_i": 4},
            {"planet": "Saturn", "sign_i": 10, "retro": true},
            {"planet": "Sun", "sign_i": 10.0, "retro": "true"},
            {"planet": "Pl", "sign_i": 2},
            {"planet": "Moon"},
            {"planet": "Mars", "sign_i": 12}
        ])");
        const ChartPositions p = SouthChart::fromRows(rows);
        QCOMPARE(p.value(4), (QStringList{"Ra(R)", "Ur"}));
        // Only the JSON value true marks a retrograde.
        QCOMPARE(p.value(10), (QStringList{"Sa(R)", "Su"}));
        QCOMPARE(p.value(2), QStringList{"Pl"});
        // Rows without a usable sign stand nowhere.
        QCOMPARE(p.size(), 3);
        QVERIFY(SouthChart::fromRows(Json::object()).isEmpty());
    }

    void parse() {
        // Two entries survive: "x" is no number, 13 lies outside 0..11, and the value for "5" is a
        // string, not a list.
        const Json bySign =
            Json::parse(R"({"0": ["Su", "Me"], "11": ["Ve"], "x": ["Ma"], "13": ["Ju"], "5": "Sa"})");
        const ChartPositions p = SouthChart::parse(bySign);
        QCOMPARE(p.value(0), (QStringList{"Su", "Me"}));
        QCOMPARE(p.value(11), QStringList{"Ve"});
        QCOMPARE(p.size(), 2);
        // An absent "by_sign" gives an empty chart.
        const Json reply = Json::parse(R"({"lagna": 3})");
        QVERIFY(SouthChart::parse(reply::at(reply, "by_sign")).isEmpty());
    }

    void lagnaTintWinsOverHighlight() {
        SouthChart chart({}, {}, 3, {3, 9}, {}, {});
        // Sign 3 is both lagna and highlighted. rgb() leaves the alpha out, so colour and strength
        // are checked apart.
        QCOMPARE(chart.cellFill(3).rgb(), QColor(palette::gold).rgb());
        // The tolerance allows for an alpha rounded to 8 bits: 26 / 255 is 0.102, not 0.1.
        QVERIFY(qAbs(chart.cellFill(3).alphaF() - 0.1) < 0.005);
        QCOMPARE(chart.cellFill(9).rgb(), currentHudTheme().colors.secondary.rgb());
        QCOMPARE(chart.cellFill(5).alpha(), 0);
        // A lagna outside 0..11 marks nothing.
        SouthChart off({}, {}, 12, {}, {}, {});
        QVERIFY(!off.lagna().has_value());
    }

    void drawsTheLagnaCellInGold() {
        // Lagna 11 is the top-left corner; sign 3 the second cell of the right column.
        SouthChart chart(SouthChart::parse(Json::parse(R"j({"3": ["Sa(R)"]})j")), {}, 11, {}, {}, {});
        // At this size a cell is 80 pixels wide, which the pixel positions below rely on.
        chart.resize(320, 320);
        const QImage shot = chart.grab().toImage();
        auto goldish = [](QColor c) { return c.red() > 150 && c.green() > 110 && c.blue() < 120; };
        // Its border runs along the cell's right edge at x = 80.
        QVERIFY(goldish(shot.pixelColor(79, 40)));
        // The non-lagna cell borders are faint, not gold.
        QVERIFY(!goldish(shot.pixelColor(160, 40)));
        // Some amber pixels stand in sign 3's cell (row 1, column 3) for the retrograde.
        bool amber = false;
        for (int y = 80; y < 160 && !amber; ++y)
            for (int x = 240; x < 320 && !amber; ++x) {
                const QColor c = shot.pixelColor(x, y);
                amber = c.red() > 200 && c.green() > 120 && c.green() < 200 && c.blue() < 110;
            }
        QVERIFY(amber);
    }

    // Charts of one size share their painted lines and fills: a chart painted after
    // another must still look as it does when painted alone.
    void paintsItsOwnMarksAfterAnotherChart_data() {
        QTest::addColumn<int>("firstLagna");
        QTest::addColumn<int>("lagna");
        QTest::addColumn<QList<int>>("highlight");
        QTest::addColumn<bool>("light");
        QTest::newRow("same marks") << 11 << 11 << QList<int>{} << false;
        QTest::newRow("another lagna") << 11 << 0 << QList<int>{} << false;
        QTest::newRow("highlights") << 11 << 11 << QList<int>{4, 7} << false;
        // The column holds an int, so -1 stands for no lagna and becomes nullopt in the test.
        QTest::newRow("no lagna") << 11 << -1 << QList<int>{} << false;
        QTest::newRow("light look") << 11 << 11 << QList<int>{} << true;
    }
    // Paints a first chart to fill the cache, then the tested chart twice: once with that cache
    // and once after clearing it.
    void paintsItsOwnMarksAfterAnotherChart() {
        QFETCH(int, firstLagna);
        QFETCH(int, lagna);
        QFETCH(QList<int>, highlight);
        QFETCH(bool, light);
        const ChartPositions planets = SouthChart::parse(Json::parse(R"j({"3": ["Sa(R)"], "0": ["Su", "Me"]})j"));
        auto shoot = [&](std::optional<int> rising, QSet<int> marks) {
            SouthChart chart(planets, {QStringLiteral("Mesha")}, rising, marks, QStringLiteral("D1"), {});
            chart.resize(330, 320); // wider than tall: the square sits half a pixel in
            return chart.grab().toImage();
        };
        shoot(firstLagna, {});
        const std::optional<int> rising = lagna < 0 ? std::nullopt : std::optional<int>(lagna);
        const QSet<int> marks(highlight.begin(), highlight.end());
        applyHudTheme(*qApp, buildHudTheme(light ? Brightness::Light : Brightness::Dark));
        const QImage after = shoot(rising, marks);
        QPixmapCache::clear();
        const QImage alone = shoot(rising, marks);
        // The dark look returns before the first check, because a failing QCOMPARE leaves the
        // function at once and would leave the light look behind.
        applyHudTheme(*qApp, buildHudTheme(Brightness::Dark));
        QCOMPARE(after, alone);
        // Shows that the marks really change the picture: another lagna or look must give another
        // image. The rows "same marks" and "highlights" skip this.
        if (firstLagna != lagna || light) QVERIFY(after != shoot(firstLagna, {}));
    }

    void staysSquare() {
        SouthChart chart({}, {}, std::nullopt, {}, QStringLiteral("Lagna"), QStringLiteral("a\nb"));
        QVERIFY(chart.hasHeightForWidth());
        QCOMPARE(chart.heightForWidth(333), 333);
    }
};

// QTEST_MAIN supplies a main() with the application object that widgets need. The .moc include
// follows because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(ChartTest)
#include "test_ui_chart.moc"
