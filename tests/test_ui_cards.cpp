// The common cards: column layout, score bands, progress fill, and what each shows.

#include "nav_icons.h"
#include "support/widgets.h"
#include "theme.h"
#include "ui/common.h"
#include "ui/icons.h"

#include <QTest>
#include <QVBoxLayout>
#include <limits>
#include <memory>

// Checks the shared cards, labels and icons by building the real widgets and reading back their
// geometry, texts, palettes, hints or painted pixels. Slots ending in _data fill a table, and Qt
// Test runs the slot of the same base name once per row, with QFETCH picking columns by name, so
// column names and types must agree in both. Tests that depend on real layout show a host window
// and wait with the QTRY macros, since layout runs from the event loop; the others ask the widget
// directly. Remembered sizes and drawings are checked by asking twice and by changing one
// ingredient at a time, against QLabel or QFontMetrics where these can serve as the reference.
class CardsTest : public QObject {
    Q_OBJECT
private slots:
    void colsByWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        // Expected columns are width / 320 rounded down, then held between 1 and 3; the gap of 10
        // does not count. So 640 gives 2 although two cells of 320 and a gap would need 650, 2000
        // gives 6 cut to 3, and 100 gives 0 raised to 1. Rows are 7 / columns rounded up.
        QTest::newRow("639: one column") << 639 << 1 << 7;
        QTest::newRow("640: two columns") << 640 << 2 << 4;
        QTest::newRow("959: still two") << 959 << 2 << 4;
        QTest::newRow("960: three columns") << 960 << 3 << 3;
        QTest::newRow("2000: at most three") << 2000 << 3 << 3;
        QTest::newRow("100: at least one") << 100 << 1 << 7;
    }
    void colsByWidth() {
        QFETCH(int, width);
        QFETCH(int, columns);
        QFETCH(int, rows);
        QList<QWidget*> children;
        for (int i = 0; i < 7; ++i) {
            auto* child = new QWidget;
            // Equal minimum and maximum heights pin each child to 40 to 46 pixels, so the layout
            // cannot stretch it and the row positions below can be worked out exactly.
            child->setMinimumHeight(40 + i); // uneven heights: rows align at the top
            child->setMaximumHeight(40 + i);
            children << child;
        }
        Cols cols(children, 320, 10);
        cols.resize(width, cols.heightForWidth(width));
        // The widget is never shown, so nothing would run its layout by itself; setting the
        // geometry by hand places the children at once.
        cols.colsLayout()->setGeometry(QRect(0, 0, width, cols.heightForWidth(width)));
        QCOMPARE(cols.colsLayout()->columns(), columns);
        QCOMPARE(cols.colsLayout()->rows(), rows);

        // What is left after the gaps is shared in whole pixels: 640 gives (640 - 10) / 2 = 315,
        // and 960 gives (960 - 20) / 3 = 313. A cell may thus be narrower than the 320 that chose
        // the column count.
        const int cell = columns == 1 ? width : (width - 10 * (columns - 1)) / columns;
        for (int i = 0; i < 7; ++i) {
            const QRect g = children[i]->geometry();
            // Equal shares, also for the short last row (its empty cells keep the share).
            QCOMPARE(g.width(), cell);
            // Children fill row by row: at 960, child 4 is in column 4 % 3 = 1 and starts at 313 +
            // 10 = 323.
            QCOMPARE(g.x(), (i % columns) * (cell + 10));
            QCOMPARE(g.height(), 40 + i);
        }
        // Rows start one gap below the tallest child of the row above.
        if (columns == 3) {
            // The first row holds heights 40, 41 and 42, so the second starts at 52. Its tallest
            // is 45, so the third starts at 107, and child 6 with its 46 pixels ends the whole at
            // 153, with no gap after the last row.
            QCOMPARE(children[3]->geometry().y(), 42 + 10);
            QCOMPARE(children[6]->geometry().y(), 42 + 10 + 45 + 10);
            QCOMPARE(cols.heightForWidth(width), 42 + 10 + 45 + 10 + 46);
        }
        // With one column each child is a row of its own, so child 1 starts below child 0's 40
        // pixels and one gap, at 50.
        if (columns == 1) QCOMPARE(children[1]->geometry().y(), 40 + 10);
    }

    void colsRecomputesOnResize() {
        QWidget host;
        auto* column = new QVBoxLayout(&host);
        column->setContentsMargins(0, 0, 0, 0);
        QList<QWidget*> children;
        for (int i = 0; i < 4; ++i)
            children << new QLabel(QStringLiteral("item %1").arg(i));
        // With a minimum of 300 the host's 950 gives three columns and 500 gives one, both well
        // away from a switching point.
        auto* cols = new Cols(children, 300, 8);
        column->addWidget(cols);
        host.resize(950, 400);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QTRY_COMPARE(cols->colsLayout()->columns(), 3);
        host.resize(500, 400);
        QTRY_COMPARE(cols->colsLayout()->columns(), 1);
        // The new column count may be known before the children have been moved, so the position
        // is waited for too; after that the x positions can be compared without waiting.
        QTRY_VERIFY(children[1]->geometry().y() > children[0]->geometry().y());
        QCOMPARE(children[1]->geometry().x(), children[0]->geometry().x());
    }

    void scoreBands_data() {
        QTest::addColumn<double>("score");
        QTest::addColumn<QRgb>("band");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("fill");
        // The green band starts at 66 and the gold one at 40. The raw score picks the band: 65.5
        // stays gold instead of being rounded up into green.
        QTest::newRow("66 green") << 66.0 << QRgb(palette::green) << "66" << 0.66;
        QTest::newRow("65.5 gold") << 65.5 << QRgb(palette::gold) << "65.5" << 0.655;
        QTest::newRow("40 gold") << 40.0 << QRgb(palette::gold) << "40" << 0.40;
        QTest::newRow("39 amber") << 39.0 << QRgb(palette::amber) << "39" << 0.39;
        // Only the fill is clamped to 0..1; the number is shown as given, so 130 reads "130"
        // beside a full bar and -5 reads "-5" beside an empty one.
        QTest::newRow("above 100 full") << 130.0 << QRgb(palette::green) << "130" << 1.0;
        QTest::newRow("negative empty") << -5.0 << QRgb(palette::amber) << "-5" << 0.0;
        // Rounding to one decimal is for the text alone; the fill keeps the full 72.26 / 100 =
        // 0.7226.
        QTest::newRow("one decimal") << 72.26 << QRgb(palette::green) << "72.3" << 0.7226;
    }
    void scoreBands() {
        QFETCH(double, score);
        QFETCH(QRgb, band);
        QFETCH(QString, text);
        QFETCH(double, fill);
        ScoreBar bar(score, 100, QStringLiteral("Career"));
        QCOMPARE(bar.band().rgba(), band);
        QCOMPARE(bar.shownScore(), text);
        QVERIFY(qAbs(bar.fill() - fill) < 1e-9);
        QVERIFY(widgets::hasText(&bar, QStringLiteral(" / 100")));
        QVERIFY(widgets::hasText(&bar, QStringLiteral("Career")));
    }

    void progressFill_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("fill");
        QTest::newRow("1.7 full") << 1.7 << 1.0;
        QTest::newRow("-0.2 empty") << -0.2 << 0.0;
        QTest::newRow("0.25") << 0.25 << 0.25;
        // NaN compares false with both limits, so an ordinary range check does not catch it; it
        // has to end as an empty bar, not as a width that cannot be painted.
        QTest::newRow("NaN empty") << std::numeric_limits<double>::quiet_NaN() << 0.0;
    }
    void progressFill() {
        QFETCH(double, value);
        QFETCH(double, fill);
        ProgressRow row(value);
        // QCOMPARE on doubles allows a relative difference, which shrinks to nothing at zero, so
        // the empty rows demand an exact 0.0.
        QCOMPARE(row.fill(), fill);
        QCOMPARE(row.color().rgba(), QRgb(palette::gold));
    }

    void progressFromReplyValues() {
        // fromJson hands back a parentless row, which the unique_ptr deletes. A value that is not
        // a number, such as text or null, must give an empty bar instead of failing.
        std::unique_ptr<ProgressRow> text(ProgressRow::fromJson(Json("high")));
        QCOMPARE(text->fill(), 0.0);
        std::unique_ptr<ProgressRow> null(ProgressRow::fromJson(Json()));
        QCOMPARE(null->fill(), 0.0);
        std::unique_ptr<ProgressRow> number(ProgressRow::fromJson(Json(0.5)));
        QCOMPARE(number->fill(), 0.5);
    }

    void progressPaintsItsShare() {
        ProgressRow row(0.5, QColor(palette::green));
        // Half of 200 puts the bar's end at x = 100. The samples at 90 and 180 lie on either side
        // of it, at mid-height, clear of rounded corners and the smoothed end.
        row.resize(200, 12);
        const QImage shot = row.grab().toImage();
        // Inside the bar (near its bright end) it is green; past the half it is the track.
        const QColor inBar = shot.pixelColor(90, 6);
        const QColor track = shot.pixelColor(180, 6);
        QVERIFY(inBar.green() > 150);
        QVERIFY(track.green() < 100);
    }

    void kvAndTagShowTheirTexts() {
        KV kv(QStringLiteral("Moon sign"), QStringLiteral("Cancer"), QColor(palette::green));
        QVERIFY(widgets::hasText(&kv, QStringLiteral("Moon sign")));
        QCOMPARE(kv.valueLabel()->text(), QStringLiteral("Cancer"));
        // rgb() drops the alpha, so this compares the hue and brightness asked for but not the
        // opacity.
        QCOMPARE(kv.valueLabel()->palette().color(QPalette::WindowText).rgb(), QColor(palette::green).rgb());
        Tag tag(QStringLiteral("Avoid"), QColor(palette::red));
        QCOMPARE(tag.text(), QStringLiteral("Avoid"));
        QCOMPARE(tag.palette().color(QPalette::WindowText).rgb(), QColor(palette::red).rgb());
    }

    // Heights are remembered per width, so every change to what is measured must count.
    void wrappedHeightFollowsTextFontAndFormat() {
        QLabel* label = styledLabel(QStringLiteral("one two three four five six seven eight nine ten"),
                                    TextStyle::BodyMedium);
        // The label has no parent to delete it, so the unique_ptr does.
        std::unique_ptr<QLabel> owner(label);
        const int narrow = label->heightForWidth(80);
        QCOMPARE(label->heightForWidth(80), narrow);
        QVERIFY(label->heightForWidth(2000) < narrow);
        label->setText(QStringLiteral("one"));
        const int oneWord = label->heightForWidth(80);
        QVERIFY(oneWord < narrow);
        QFont big = label->font();
        // pixelSize() is -1 for a font set in points; tripling that would be an invalid size,
        // hence the fixed 40.
        big.setPixelSize(big.pixelSize() > 0 ? big.pixelSize() * 3 : 40);
        label->setFont(big);
        QVERIFY(label->heightForWidth(80) > oneWord);
        // The tags make the text count as rich, giving four lines even at 2000. As plain text the
        // same string shows its tags as letters and fits on one line, so a height remembered under
        // the old format would be too tall.
        label->setText(QStringLiteral("a<br>b<br>c<br>d"));
        const int rich = label->heightForWidth(2000);
        label->setTextFormat(Qt::PlainText);
        QVERIFY(label->heightForWidth(2000) < rich); // four lines become one
        label->setContentsMargins(0, 0, 0, 50);
        QVERIFY(label->heightForWidth(2000) >= 50);
    }

    // Text boxes are remembered across the app: asking again in another font, width or
    // wrap mode must give that box, not one remembered for another.
    void textBoxesAreRememberedPerFontWidthAndFlags() {
        const QString text = QStringLiteral("Shukla Paksha Chaturdashi until 14:32, then Purnima");
        QFont bold = textFont(TextStyle::BodyMedium);
        bold.setWeight(QFont::Bold);
        // The first two fonts differ in weight alone, so a memory that went by family and size
        // would give one the other's box.
        const QList<QFont> fonts{textFont(TextStyle::BodyMedium), bold, textFont(TextStyle::TitleLarge)};
        const QList<int> flags{Qt::AlignLeft | Qt::TextWordWrap, Qt::AlignLeft};
        for (int round = 0; round < 2; ++round) // the second round answers from memory
            for (const QFont& font : fonts)
                for (int f : flags)
                    for (int width : {60, 140, 2000}) {
                        const QFontMetrics metrics(font);
                        // QFontMetrics measures afresh each time and is the reference. Both rounds
                        // go through the same 18 mixes of font, flags and width, so an answer
                        // stored under too short a key shows up as a mismatch, in the first round
                        // or the second.
                        QCOMPARE(measuredText(font, metrics, text, width, f),
                                 metrics.boundingRect(0, 0, width, 2000, f, text).size());
                    }
        QVERIFY(oneLineSize(fonts[0], text) != oneLineSize(fonts[1], text));
    }

    // The label's own sizing must agree with QLabel's to the pixel, or pages would
    // lay out differently from the texts they paint.
    void measuresAsQLabelDoes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("wrap");
        QTest::addColumn<int>("margin");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<int>("minimumWidth");
        const QString paragraph = QStringLiteral(
            "Jupiter in the ninth house gives a generous, learned nature and the grace of teachers through life");
        // Devanagari joins its signs into clusters when shaped, so widths cannot be had by adding
        // up single characters.
        const QString hindi = QStringLiteral("नवम भाव में गुरु उदार स्वभाव, विद्या और जीवन भर गुरुओं की कृपा देता है");
        QTest::newRow("short") << QStringLiteral("Taurus 12°") << true << 0 << int(Qt::AlignLeft) << 0;
        QTest::newRow("medium") << QStringLiteral("Moon in Rohini, the fourth nakshatra") << true << 0
                                << int(Qt::AlignLeft) << 0;
        QTest::newRow("paragraph") << paragraph << true << 0 << int(Qt::AlignLeft) << 0;
        QTest::newRow("hindi") << hindi << true << 0 << int(Qt::AlignLeft) << 0;
        QTest::newRow("lines and tab") << QStringLiteral("Rahu\tKaal\nfrom sunrise to noon") << true << 0
                                       << int(Qt::AlignLeft) << 0;
        QTest::newRow("one long word") << QStringLiteral("Mahamrityunjaya-Mantra-Japa") << true << 0
                                       << int(Qt::AlignLeft) << 0;
        QTest::newRow("margin, centred") << paragraph << true << 3 << int(Qt::AlignCenter) << 0;
        // The minimum of 150 lies inside the range of widths asked for, so heights are compared
        // both below and above it.
        QTest::newRow("right, minimum width") << hindi << true << 0 << int(Qt::AlignRight | Qt::AlignTop) << 150;
        QTest::newRow("one line") << paragraph << false << 2 << int(Qt::AlignLeft) << 0;
    }

    void measuresAsQLabelDoes() {
        QFETCH(QString, text);
        QFETCH(bool, wrap);
        QFETCH(int, margin);
        QFETCH(int, alignment);
        QFETCH(int, minimumWidth);
        WrapLabel ours(text);
        QLabel theirs(text);
        // Both labels get the same settings in the same order, so a difference can come only from
        // the measuring. The cast is needed because a braced list must have elements of one type.
        for (QLabel* label : {static_cast<QLabel*>(&ours), &theirs}) {
            label->setFont(textFont(TextStyle::BodyMedium));
            label->setWordWrap(wrap);
            label->setMargin(margin);
            label->setAlignment(Qt::Alignment(alignment));
            label->setContentsMargins(4, 1, 2, 5);
            if (minimumWidth > 0) label->setMinimumWidth(minimumWidth);
        }
        QCOMPARE(ours.sizeHint(), theirs.sizeHint());
        QCOMPARE(ours.minimumSizeHint(), theirs.minimumSizeHint());
        // Every width up to past the one line, where wrapping starts and stops.
        for (int width = 0; width <= 1000; ++width)
            QCOMPARE(ours.heightForWidth(width), theirs.heightForWidth(width));
        // Asked again, from what it remembers.
        QCOMPARE(ours.heightForWidth(140), theirs.heightForWidth(140));
        // The many widths asked for in between must leave the size hint as it was.
        QCOMPARE(ours.sizeHint(), theirs.sizeHint());
    }

    // Rich text is measured by QLabel and its answers are kept for the whole app. The
    // rows share one text, so an answer kept for one row must not be given to the next.
    void richTextAnswersAsQLabelDoes_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("wrap");
        QTest::addColumn<int>("margin");
        QTest::addColumn<int>("inset");
        QTest::addColumn<int>("indent");
        QTest::addColumn<int>("minimumWidth");
        QTest::addColumn<bool>("selectable");
        // Each later row changes a single column of this one. If that property were left out of
        // what an answer is kept under, the row would get an answer kept for another and differ
        // from QLabel. A row run alone starts with nothing kept from the others and cannot show
        // this.
        QTest::newRow("plain") << 14 << true << 0 << 0 << -1 << 0 << false;
        QTest::newRow("larger font") << 18 << true << 0 << 0 << -1 << 0 << false;
        QTest::newRow("one line") << 14 << false << 0 << 0 << -1 << 0 << false;
        QTest::newRow("margin") << 14 << true << 6 << 0 << -1 << 0 << false;
        QTest::newRow("contents margins") << 14 << true << 0 << 9 << -1 << 0 << false;
        QTest::newRow("indent") << 14 << true << 0 << 0 << 20 << 0 << false;
        // 420 is wider than four of the six widths asked for, so the minimum matters there and not
        // at 640 and 2000.
        QTest::newRow("minimum width") << 14 << true << 0 << 0 << -1 << 420 << false;
        QTest::newRow("selectable") << 14 << true << 0 << 0 << -1 << 0 << true;
    }
    void richTextAnswersAsQLabelDoes() {
        QFETCH(int, size);
        QFETCH(bool, wrap);
        QFETCH(int, margin);
        QFETCH(int, inset);
        QFETCH(int, indent);
        QFETCH(int, minimumWidth);
        QFETCH(bool, selectable);
        const QString text = QStringLiteral(
            "<div style=\"line-height:145%\">The Moon in <b>Rohini</b> gives a calm mind and a love of beauty, "
            "and the running Mahadasha of Venus brings comfort, art and good company.</div>");
        WrapLabel ours;
        QLabel theirs;
        for (QLabel* label : {static_cast<QLabel*>(&ours), &theirs}) {
            label->setTextFormat(Qt::RichText);
            label->setText(text);
            label->setFont(hudFont(size));
            label->setWordWrap(wrap);
            label->setMargin(margin);
            label->setContentsMargins(inset, inset, inset, inset);
            label->setIndent(indent);
            if (minimumWidth > 0) label->setMinimumWidth(minimumWidth);
            if (selectable) label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        }
        QCOMPARE(ours.sizeHint(), theirs.sizeHint());
        QCOMPARE(ours.minimumSizeHint(), theirs.minimumSizeHint());
        for (int width : {0, 90, 200, 333, 640, 2000})
            QCOMPARE(ours.heightForWidth(width), theirs.heightForWidth(width));
    }

    // The hue of an icon's first solid pixel; -2 when it has none.
    static int ink(const QPixmap& pix) {
        const QImage image = pix.toImage();
        // Scans from the top row down and skips smoothed edge pixels, with alpha of 200 or less,
        // whose rounded colour could shift the hue. QColor gives -1 for greys, so -2 stays
        // distinct and is too far from the hues tested here to pass.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 200) return QColor(image.pixel(x, y)).hue();
        return -2;
    }

    void iconsAreDrawnOncePerColourAndSize() {
        // QColor ignores the alpha bits of a plain number, so 0xFFD700 is opaque gold.
        const QPixmap gold = hudIconPixmap(QStringLiteral("leaf"), QColor(0xFFD700), 18);
        QCOMPARE(gold.size(), QSize(18, 18));
        QVERIFY(qAbs(ink(gold) - QColor(0xFFD700).hue()) <= 2);
        // Equal cache keys mean the two pixmaps share one drawing; equal pixels alone would also
        // be true of a second drawing.
        QCOMPARE(hudIconPixmap(QStringLiteral("leaf"), QColor(0xFFD700), 18).cacheKey(), gold.cacheKey());
        // Another colour, size or shape is another drawing.
        QVERIFY(qAbs(ink(hudIconPixmap(QStringLiteral("leaf"), QColor(0x40C0FF), 18)) - QColor(0x40C0FF).hue()) <= 2);
        QCOMPARE(hudIconPixmap(QStringLiteral("leaf"), QColor(0xFFD700), 24).size(), QSize(24, 24));
        QVERIFY(hudIconPixmap(QStringLiteral("link"), QColor(0xFFD700), 18).toImage() != gold.toImage());
        // An unknown name gives a null pixmap, not a blank one of the size asked for.
        QVERIFY(hudIconPixmap(QStringLiteral("no such icon"), QColor(0xFFD700), 18).isNull());
    }

    void navIconsAreDrawnOncePerColourSizeAndScale() {
        const QColor gold(0xFFD700), blue(0x40C0FF);
        const QPixmap sun = navIconPixmap(NavIcon::Sun, gold, 24, 2.0);
        // The size asked for is in logical pixels: 24 at scale 2.0 is 48 device pixels, and the
        // pixmap carries the ratio so that it still takes up 24 when painted.
        QCOMPARE(sun.size(), QSize(48, 48));
        QCOMPARE(sun.devicePixelRatio(), 2.0);
        QVERIFY(qAbs(ink(sun) - gold.hue()) <= 2);
        QCOMPARE(navIconPixmap(NavIcon::Sun, gold, 24, 2.0).cacheKey(), sun.cacheKey());
        // Another colour, size, scale or shape is another drawing.
        QVERIFY(qAbs(ink(navIconPixmap(NavIcon::Sun, blue, 24, 2.0)) - blue.hue()) <= 2);
        QCOMPARE(navIconPixmap(NavIcon::Sun, gold, 20, 2.0).size(), QSize(40, 40));
        const QPixmap plain = navIconPixmap(NavIcon::Sun, gold, 24, 1.0);
        QCOMPARE(plain.size(), QSize(24, 24));
        QCOMPARE(plain.devicePixelRatio(), 1.0);
        QVERIFY(navIconPixmap(NavIcon::Moon, gold, 24, 2.0).toImage() != sun.toImage());
        // A button's icon is the same drawing.
        QCOMPARE(navIcon(NavIcon::Sun, gold).pixmap(QSize(24, 24), 2.0).toImage(), sun.toImage());
    }

    void valueIsSelectableUnderThePointer() {
        KV kv(QStringLiteral("Remedy"),
              QStringLiteral("A very long text that goes on and on about remedies and the chanting of mantras"));
        kv.resize(300, 200);
        auto* value = qobject_cast<WrapLabel*>(kv.valueLabel());
        // isSelectable() tells that selecting is allowed, while the text interaction flag is set
        // only once the pointer enters. The null check ends the test here if the value label is of
        // another class.
        QVERIFY(value && value->isSelectable());
        auto selectable = [&] { return bool(value->textInteractionFlags() & Qt::TextSelectableByMouse); };
        QVERIFY(!selectable());
        // Measured before the pointer enters, because switching on text interaction could change
        // how the label sizes itself.
        const QSize hint = value->sizeHint();
        const int height = value->heightForWidth(140);

        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QEvent leave(QEvent::Leave);
        // sendEvent delivers the event before it returns, so the flag can be read on the next
        // line, without a shown window or a real pointer.
        QCoreApplication::sendEvent(value, &enter);
        QVERIFY(selectable());
        QCOMPARE(value->sizeHint(), hint); // the pointer does not move the text
        QCOMPARE(value->heightForWidth(140), height);
        QCoreApplication::sendEvent(value, &leave);
        QVERIFY(!selectable());

        // A selection outlives the pointer, for copying.
        QCoreApplication::sendEvent(value, &enter);
        value->setSelection(0, 6);
        QCoreApplication::sendEvent(value, &leave);
        QVERIFY(selectable());
        QCOMPARE(value->selectedText(), QStringLiteral("A very"));

        // The label is still selectable here because of the kept selection, so turning the feature
        // off must withdraw the flag as well as stop the next enter from setting it.
        value->setSelectable(false);
        QCoreApplication::sendEvent(value, &enter);
        QVERIFY(!selectable());
    }

    void parasShowTextFormsOfAnyItem() {
        // Items need not be strings: whole numbers show without a decimal point and booleans as
        // words. A value that is not a list gives no paragraphs at all.
        Paras paras(Json::parse(R"(["First.", 7, 7.5, true])"));
        QCOMPARE(widgets::texts(&paras), (QStringList{"First.", "7", "7.5", "true"}));
        Paras none(Json("not a list"));
        QVERIFY(widgets::texts(&none).isEmpty());
    }

    void sectionCardTitleInUpperCase() {
        auto* trailing = new QLabel(QStringLiteral("extra"));
        SectionCard card(QStringLiteral("Key facts"), new QLabel(QStringLiteral("body")),
                         QStringLiteral("star"), trailing);
        QVERIFY(widgets::hasText(&card, QStringLiteral("KEY FACTS")));
        QVERIFY(widgets::hasText(&card, QStringLiteral("body")));
        QVERIFY(widgets::hasText(&card, QStringLiteral("extra")));
    }

    void statCardAndEmptyState() {
        StatCard stat(QStringLiteral("Tithi"), QStringLiteral("Panchami"));
        // The caption is put in upper case, the value keeps its own.
        QVERIFY(widgets::hasText(&stat, QStringLiteral("TITHI")));
        QVERIFY(widgets::hasText(&stat, QStringLiteral("Panchami")));
        EmptyState empty(QStringLiteral("cloud_off"), QStringLiteral("Nothing here."));
        QVERIFY(widgets::hasText(&empty, QStringLiteral("Nothing here.")));
    }

    void longWordsWrapAnywhere_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("broken");
        QTest::newRow("short words stay") << QStringLiteral("Could not reach the service.") << false;
        QTest::newRow("address") << QStringLiteral("https://example.org/") + QString(140, QLatin1Char('a')) << true;
        // U+2600 is one UTF-16 unit, while each of the two emoji at the end is a surrogate pair,
        // so the run also has places where no break may go.
        QTest::newRow("emoji run") << QString(60, QChar(0x2600)) + QStringLiteral("\U0001F600\U0001F600") << true;
    }
    void longWordsWrapAnywhere() {
        QFETCH(QString, text);
        QFETCH(bool, broken);
        const QString shown = breakAnywhere(text);
        // Taking the zero-width spaces out again must give back the input, which proves that
        // nothing else was added, lost or moved. This works because no row contains such a space
        // itself.
        QCOMPARE(QString(shown).remove(QChar(0x200B)), text);
        QCOMPARE(shown != text, broken);
        // Starts at 1 because each step looks at the unit before; a break right after a high
        // surrogate would cut an emoji in two.
        for (qsizetype i = 1; i < shown.size(); ++i)
            QVERIFY2(!(shown[i] == QChar(0x200B) && shown[i - 1].isHighSurrogate()), "split a surrogate pair");

        // The error form of a reading must not grow wider than a narrow window.
        EmptyState empty(QStringLiteral("cloud_off"), text);
        // EmptyState is given the raw text, so it must make long words breakable by itself.
        QVERIFY(empty.minimumSizeHint().width() < 360);
    }

    void cardsPageCentresAtMost980() {
        QWidget host;
        auto* column = new QVBoxLayout(&host);
        column->setContentsMargins(0, 0, 0, 0);
        auto* card = new QLabel(QStringLiteral("card"));
        auto* page = new CardsPage({card});
        column->addWidget(page);
        host.resize(1400, 600);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QTRY_COMPARE(card->width(), 980);
        const QPoint at = card->mapTo(page->column(), QPoint(0, 0));
        // Half of what the 980 pixels leave free lies on the left. It is taken from the viewport,
        // not the window's 1400, since a scroll bar would narrow it.
        QCOMPARE(at.x(), (page->viewport()->width() - 980) / 2);
        QCOMPARE(at.y(), 16);
        host.resize(600, 600);
        // Below the limit the card takes the whole width less 16 pixels on each side.
        QTRY_COMPARE(card->width(), page->viewport()->width() - 32);
    }
};

// Makes a main that sets up the QApplication widgets need and runs the slots. The class is defined
// in a source file, so its moc output has to be included after it.
QTEST_MAIN(CardsTest)
#include "test_ui_cards.moc"
