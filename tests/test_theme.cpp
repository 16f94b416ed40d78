// The look: colour roles, the panel and glow recipes, the page painter and its caches.

#include "theme.h"
#include "ui/common.h"
#include "ui/hud.h"

#include <algorithm>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTest>

namespace {
// The largest difference in any colour channel between two images of one size.
int worstChannelDifference(const QImage& one, const QImage& other) {
    int worst = 0;
    for (int y = 0; y < one.height(); ++y)
        for (int x = 0; x < one.width(); ++x) {
            const QRgb a = one.pixel(x, y), b = other.pixel(x, y);
            worst = std::max({worst, qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b))});
        }
    return worst;
}
} // namespace

class ThemeTest : public QObject {
    Q_OBJECT
private slots:
    void roles_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QRgb>("primary");
        QTest::addColumn<QRgb>("surface");
        QTest::addColumn<QRgb>("background");
        QTest::addColumn<QRgb>("messageBg");
        QTest::newRow("dark") << true << QRgb(0xFFFBBF24) << QRgb(0xFF0E1424) << QRgb(0xFF070A12)
                              << QRgb(0xFF111A2E);
        // Gold 45 % of the way to black.
        QTest::newRow("light") << false << QRgb(0xFF8A6914) << QRgb(0xFFFFFFFF) << QRgb(0xFFF3F5FB)
                               << QRgb(0xFF1A2236);
    }
    void roles() {
        QFETCH(bool, dark);
        QFETCH(QRgb, primary);
        QFETCH(QRgb, surface);
        QFETCH(QRgb, background);
        QFETCH(QRgb, messageBg);
        const HudTheme theme = buildHudTheme(dark ? Brightness::Dark : Brightness::Light);
        QCOMPARE(theme.dark(), dark);
        QCOMPARE(theme.colors.primary.rgba(), primary);
        QCOMPARE(theme.colors.surface.rgba(), surface);
        QCOMPARE(theme.colors.background.rgba(), background);
        QCOMPARE(theme.colors.messageBg.rgba(), messageBg);
        QCOMPARE(theme.palette.color(QPalette::Window).rgba(), background);
        QCOMPARE(theme.palette.color(QPalette::Highlight).rgba(), primary);
    }

    void opacityReplacesAlpha() {
        const QColor half = withOpacity(QColor(0x80FBBF24), 0.3);
        QCOMPARE(half.alpha(), qRound(0.3 * 255));
        QCOMPARE(half.rgb(), QColor(palette::gold).rgb());
        // Gold at 0.5 over opaque black gives half-bright gold, opaque.
        const QColor mixed = blendUnder(Qt::black, QColor(palette::gold), 0.5);
        QCOMPARE(mixed.alpha(), 255);
        QVERIFY(qAbs(mixed.red() - 0xFB / 2) <= 1);
        QVERIFY(qAbs(mixed.green() - 0xBF / 2) <= 1);
    }

    void panelDefaultsOnDark() {
        const PanelStyle panel = hudPanel(buildHudTheme(Brightness::Dark));
        QCOMPARE(panel.radius, 16.0);
        QCOMPARE(panel.border.rgb(), QColor(palette::gold).rgb());
        QVERIFY(qAbs(panel.border.alphaF() - 0.38) < 0.005);
        QCOMPARE(panel.shadows.size(), 2);
        QVERIFY(qFuzzyCompare(panel.shadows[0].blur, 10.8));
        QVERIFY(qFuzzyCompare(panel.shadows[1].blur, 21.6));
        // Light: one faint shadow, blur 14.
        const PanelStyle light = hudPanel(buildHudTheme(Brightness::Light));
        QCOMPARE(light.shadows.size(), 1);
        QCOMPARE(light.shadows[0].blur, 14.0);
        QVERIFY(qAbs(light.border.alphaF() - 0.30) < 0.005);
    }

    void neonGlowHalfStrength() {
        const QList<BoxShadow> glow = neonGlow(QColor(palette::gold), 0.5);
        QCOMPARE(glow.size(), 2);
        QVERIFY(qAbs(glow[0].color.alphaF() - 0.14) < 0.005);
        QVERIFY(qAbs(glow[1].color.alphaF() - 0.06) < 0.005);
        QCOMPARE(glow[0].blur, 9.0);
        QCOMPARE(glow[1].blur, 18.0);
        QCOMPARE(glow[0].spread, -2.0);
        QCOMPARE(glow[1].spread, -4.0);
    }

    void glowTextStyle() {
        const GlowTextStyle style = glowText(QColor(palette::green), 30);
        QVERIFY(qAbs(fontPixelSize(style.font) - 30) < 0.01);
        QCOMPARE(style.font.weight(), QFont::ExtraBold);
        QVERIFY(qAbs(style.shadow.color.alphaF() - 0.55) < 0.005);
        QCOMPARE(style.shadow.blur, 12.0);
    }

    void gridOfAPage() {
        const HudGrid grid = hudGrid(QSize(1000, 700));
        QCOMPARE(grid.xs.size(), 28);
        QCOMPARE(grid.xs.first(), 0);
        QCOMPARE(grid.xs.last(), 972);
        QCOMPARE(grid.ys.size(), 20);
        QCOMPARE(grid.ys.last(), 684);
        QCOMPARE(grid.glowRadius, 550.0);
    }

    void backgroundPaintsGlowsAndGrid() {
        const HudColors c = buildHudTheme(Brightness::Dark).colors;
        QImage image(720, 360, QImage::Format_ARGB32);
        QPainter p(&image);
        paintHudBackground(p, image.size(), {c.primary, c.secondary, c.background, true});
        p.end();
        // The top-left glow is gold-warm; far from it the page is near its background.
        const QColor nearGlow = image.pixelColor(60, 10);
        const QColor far = image.pixelColor(400, 200);
        QVERIFY(nearGlow.red() > far.red() + 10);
        // A grid line is a touch lighter than its neighbour, from the top row to the last.
        for (int y : {0, 63, 64, 200, 359})
            QVERIFY2(image.pixelColor(360, y).lightness() > image.pixelColor(361, y).lightness(),
                     qPrintable(QString::number(y)));
    }

    void backgroundRepaintsOnlyOnChange() {
        HudBackground bg;
        bg.resize(400, 300);
        bg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bg));
        bg.repaint();
        bg.repaint();
        QCOMPARE(bg.renderCount(), 1);
        bg.resize(420, 300);
        bg.repaint();
        QCOMPARE(bg.renderCount(), 2);
        const HudColors c = buildHudTheme(Brightness::Light).colors;
        bg.setInputs({c.primary, c.secondary, c.background, false});
        bg.repaint();
        QCOMPARE(bg.renderCount(), 3);
        bg.repaint();
        QCOMPARE(bg.renderCount(), 3);
    }

    void backgroundCopiesItselfOnlyForRepeatedLargeRepaints() {
        const HudColors c = buildHudTheme(Brightness::Dark).colors;
        const HudBackgroundInputs in{c.primary, c.secondary, c.background, true};
        QImage expected(400, 300, QImage::Format_RGB32);
        QPainter p(&expected);
        paintHudBackground(p, expected.size(), in);
        p.end();
        auto sameAsExpected = [&](const QImage& image, QRect area) {
            const QImage shown = image.convertToFormat(QImage::Format_RGB32);
            return shown.copy(area) == expected.copy(area);
        };

        HudBackground bg;
        bg.setInputs(in);
        bg.resize(400, 300);
        // A small repaint and the first large one are painted straight.
        QImage part(400, 300, QImage::Format_RGB32);
        part.fill(Qt::black);
        const QRect corner(30, 40, 90, 60);
        bg.render(&part, corner.topLeft(), QRegion(corner));
        QVERIFY(sameAsExpected(part, corner));
        QVERIFY(!bg.hasFullCopy());
        QVERIFY(sameAsExpected(bg.grab().toImage(), expected.rect()));
        QVERIFY(!bg.hasFullCopy());
        // The next large repaint makes the copy, and what it shows does not change.
        QVERIFY(sameAsExpected(bg.grab().toImage(), expected.rect()));
        QVERIFY(bg.hasFullCopy());
        QVERIFY(sameAsExpected(bg.grab().toImage(), expected.rect()));
        QCOMPARE(bg.renderCount(), 1);

        // Hidden under another page, it gives the copy up.
        bg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bg));
        QVERIFY(bg.hasFullCopy());
        bg.hide();
        QVERIFY(!bg.hasFullCopy());
        QCOMPARE(bg.renderCount(), 1);
    }

    void shadowsComeFromTheCache() {
        blurcache::clear();
        QImage image(600, 400, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter p(&image);
        const PanelStyle panel = hudPanel(buildHudTheme(Brightness::Dark));
        paintPanel(p, QRectF(40, 40, 300, 200), panel);
        const int afterFirst = blurcache::blurCount();
        QVERIFY(afterFirst >= 1);
        // Same look at another size and place: the stretched patches are reused.
        paintPanel(p, QRectF(20, 20, 500, 320), panel);
        paintPanel(p, QRectF(40, 40, 300, 200), panel);
        QCOMPARE(blurcache::blurCount(), afterFirst);
        p.end();
        // The glow shows outside the box, fading with distance.
        const QColor close = image.pixelColor(36, 140);
        const QColor distant = image.pixelColor(8, 140);
        QVERIFY(close.red() > distant.red());
        QVERIFY(close.red() > 0);
    }

    // A blurred box is as symmetric as the box, and blurring across or down is the
    // same: a window that slips by a pixel in either pass shows up as a lopsided glow.
    void blurIsSymmetricAndTheSameBothWays() {
        const QColor gold(255, 200, 60);
        const QImage wide = blurcache::box(QSize(40, 24), 0, gold, 10).toImage();
        const QImage tall = blurcache::box(QSize(24, 40), 0, gold, 10).toImage();
        const int pad = blurcache::padding(10);
        QCOMPARE(wide.size(), QSize(40 + 2 * pad, 24 + 2 * pad));
        QCOMPARE(tall.size(), wide.size().transposed());
        const int w = wide.width(), h = wide.height();
        auto alpha = [](const QImage& image, int x, int y) { return qAlpha(image.pixel(x, y)); };
        int worst = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int a = alpha(wide, x, y);
                worst = qMax(worst, qAbs(a - alpha(wide, w - 1 - x, y)));
                worst = qMax(worst, qAbs(a - alpha(wide, x, h - 1 - y)));
                worst = qMax(worst, qAbs(a - alpha(tall, y, x)));
            }
        QVERIFY2(worst <= 1, qPrintable(QString::number(worst)));
        // Dense in the middle, half at the box's edge, fading out to nothing.
        const int middle = alpha(wide, w / 2, h / 2), edge = alpha(wide, pad, h / 2), corner = alpha(wide, 0, 0);
        QVERIFY(middle > 200);
        QVERIFY2(qAbs(edge - middle / 2) <= 20, qPrintable(QStringLiteral("%1 %2").arg(edge).arg(middle)));
        QVERIFY(corner <= 2);
        QVERIFY(qAbs(QColor::fromRgba(wide.pixel(w / 2, h / 2)).hue() - gold.hue()) <= 2);
    }

    // A shadow stretched from a small blurred patch matches the same box blurred
    // whole, edges and corners alike.
    void stretchedShadowMatchesAWholeBlur() {
        const BoxShadow shadow{QColor(255, 200, 60, 90), 18, -2, {}};
        const QRectF box(60, 50, 420, 260);
        QImage stretched(600, 400, QImage::Format_ARGB32_Premultiplied);
        stretched.fill(Qt::black);
        QImage whole = stretched;
        {
            QPainter p(&stretched);
            paintBoxShadow(p, box, 16, shadow);
        }
        {
            QPainter p(&whole);
            const QRectF shape = box.adjusted(2, 2, -2, -2);
            const int pad = blurcache::padding(shadow.blur);
            p.drawPixmap(QPointF(shape.x() - pad, shape.y() - pad),
                         blurcache::box(shape.size().toSize(), 14, shadow.color, shadow.blur));
        }
        const int worst = worstChannelDifference(stretched, whole);
        QVERIFY2(worst <= 1, qPrintable(QString::number(worst)));
        QVERIFY(qRed(stretched.pixel(50, 180)) > 0); // the glow is there at all
    }

    // A panel is painted once per size and look and then copied: the copy shows the
    // same pixels as a panel painted in place (within blending's rounding).
    void panelCopiesMatchPaintedPanels() {
        const PanelStyle panel = hudPanel(buildHudTheme(Brightness::Dark));
        const QSize size(420, 260);
        const int margin = 6;
        QImage painted(size, QImage::Format_ARGB32_Premultiplied);
        painted.fill(QColor(0x0B, 0x10, 0x20));
        const QImage background = painted;
        QImage copied = painted;
        {
            QPainter p(&painted);
            paintPanel(p, QRectF(QPointF(0, 0), QSizeF(size)).adjusted(margin, margin, -margin, -margin), panel);
        }
        const QPixmap first = blurcache::panel(size, margin, panel);
        {
            QPainter p(&copied);
            p.drawPixmap(0, 0, first);
        }
        const int worst = worstChannelDifference(painted, copied);
        QVERIFY2(worst <= 3, qPrintable(QString::number(worst)));
        QVERIFY(painted != background); // the panel is there at all
        QCOMPARE(blurcache::panel(size, margin, panel).cacheKey(), first.cacheKey());
        // Another size, margin or look is painted anew.
        PanelStyle tinted = hudPanel(buildHudTheme(Brightness::Dark), 0.6, 16, QColor(Qt::cyan));
        QVERIFY(blurcache::panel(size + QSize(1, 0), margin, panel).cacheKey() != first.cacheKey());
        QVERIFY(blurcache::panel(size, margin - 1, panel).cacheKey() != first.cacheKey());
        const QImage other = blurcache::panel(size, margin, tinted).toImage();
        QVERIFY(other != first.toImage());
    }

    // A panel whose look changes shows the new look, not the copy of the old one.
    void panelShowsItsNewLook() {
        HudPanel panel(hudPanel(buildHudTheme(Brightness::Dark)));
        panel.resize(300, 180);
        const QImage before = panel.grab().toImage();
        const PanelStyle tinted = hudPanel(buildHudTheme(Brightness::Dark), 0.6, 16, QColor(Qt::cyan));
        panel.setPanelStyle(tinted);
        const QImage after = panel.grab().toImage();
        QVERIFY(after != before);
        HudPanel fresh(tinted);
        fresh.resize(300, 180);
        QCOMPARE(fresh.grab().toImage(), after);
    }

    // Under the app's style sheet a page has no fill of its own, so the painted page
    // background shows through it, and a divider is one line in the outline colour.
    void pagesShowTheBackgroundAndDividersAreLines() {
        const HudTheme theme = buildHudTheme(Brightness::Dark);
        applyHudTheme(*qApp, theme);
        struct Backdrop : QWidget {
            void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::red); }
        } host;
        host.resize(300, 200);
        auto* line = hudDivider();
        auto* page = new CardsPage({line}, &host);
        page->setGeometry(host.rect());
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        const QImage shot = host.grab().toImage();
        QCOMPARE(shot.pixelColor(150, 150), QColor(Qt::red));
        QCOMPARE(line->height(), 1);
        const QPoint at = line->mapTo(&host, QPoint(line->width() / 2, 0));
        QCOMPARE(shot.pixelColor(at).rgb(), theme.colors.outline.rgb());
    }

    void styleSheetGivesButtonsTheirFaces() {
        const HudTheme theme = buildHudTheme(Brightness::Dark);
        applyHudTheme(*qApp, theme);
        QWidget host;
        host.resize(300, 100);
        auto* filled = new QPushButton(QStringLiteral("Filled"), &host);
        auto* outlined = new QPushButton(QStringLiteral("Outlined"), &host);
        outlined->setProperty("kind", QStringLiteral("outlined"));
        filled->setGeometry(0, 0, 140, 40);
        outlined->setGeometry(150, 0, 140, 40);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        const QImage shot = host.grab().toImage();
        // The filled button is gold in its middle; the outlined one is not.
        const QColor inFilled = shot.pixelColor(10, 20);
        const QColor inOutlined = shot.pixelColor(160, 20);
        QVERIFY(qAbs(inFilled.red() - 0xFB) < 12 && qAbs(inFilled.green() - 0xBF) < 12);
        QVERIFY(inOutlined.green() < 0x80);
        QCOMPARE(currentHudTheme().colors.primary, theme.colors.primary);
    }
};

QTEST_MAIN(ThemeTest)
#include "test_theme.moc"
