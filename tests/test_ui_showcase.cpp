// The showcase page builds every card on the HUD background; with ASTRO_SHOT_DIR
// set it is also saved as showcase.png for a look.

#include "support/test_context.h"
#include "support/widgets.h"
#include "theme.h"
#include "ui/chart.h"
#include "ui/common.h"
#include "ui/person_form.h"
#include "ui/showcase.h"
#include "ui/view.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>

// Shows real widgets and checks them through the widget tree, the visible text and a grabbed
// picture. Each test builds its own TestContext, which must outlive the page or form made from it,
// and waits until the window is exposed before looking at it. The pictures go to disk only after
// the checks, and only when a folder is named in the environment.
class ShowcaseTest : public QObject {
    Q_OBJECT
private slots:
    void rendersEveryCard() {
        // The theme is set on the application, not the page, so it stays in force for the tests
        // that run after this one.
        applyHudTheme(*qApp, buildHudTheme(Brightness::Dark));
        TestContext tc;
        std::unique_ptr<QWidget> page(buildShowcase(*tc.ctx));
        page->resize(1280, 800);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        QVERIFY(widgets::first<SouthChart>(page.get()));
        QVERIFY(widgets::first<ScoreBar>(page.get()));
        QVERIFY(widgets::first<Cols>(page.get()));
        QVERIFY(widgets::first<Tag>(page.get()));
        QVERIFY(widgets::first<PdfButton>(page.get()));
        QVERIFY(widgets::hasText(page.get(), QStringLiteral("BIRTH CHART")));
        const QImage shot = page->grab().toImage();
        // A grabbed pixmap is measured in device pixels, so this equality holds at a scale factor
        // of 1.
        QCOMPARE(shot.size(), QSize(1280, 800));
        // Not blank: the page has both its dark ground and bright text or gold.
        int bright = 0;
        // Every seventh pixel is enough: 183 columns by 115 rows gives 21,045 samples, of which
        // more than 50 must be bright.
        for (int y = 0; y < shot.height(); y += 7)
            for (int x = 0; x < shot.width(); x += 7)
                if (shot.pixelColor(x, y).lightness() > 160) ++bright;
        QVERIFY(bright > 50);
        const QString dir = qEnvironmentVariable("ASTRO_SHOT_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            QVERIFY(shot.save(QDir(dir).filePath(QStringLiteral("showcase.png"))));
            // The whole page, for a look below the fold.
            page->resize(1280, 1900);
            // The resize reaches the layouts through the event loop, so it gets 50 ms before the
            // second grab.
            QTest::qWait(50);
            QVERIFY(page->grab().save(QDir(dir).filePath(QStringLiteral("showcase-full.png"))));
        }
    }

    void rendersTheBirthDetailsForm() {
        TestContext tc;
        PersonForm form(*tc.ctx);
        form.setDob(QDate(1992, 3, 5));
        form.save();
        form.resize(900, 640);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Day 5 and month 3 differ, so a swapped day and month would fail here.
        QVERIFY(widgets::hasText(&form, QStringLiteral("Date of birth: 05-03-1992")));
        const QString dir = qEnvironmentVariable("ASTRO_SHOT_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            QVERIFY(form.grab().save(QDir(dir).filePath(QStringLiteral("person-form.png"))));
            CoordsDialog dialog(Place::listed(QStringLiteral("Delhi")), &form);
            // 91 is just past the largest latitude, 90. tryAccept() runs before show(), so the
            // picture has the dialog as that attempt left it.
            dialog.latInput->setText(QStringLiteral("91"));
            dialog.tryAccept();
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            QVERIFY(dialog.grab().save(QDir(dir).filePath(QStringLiteral("other-place.png"))));
        }
    }
};

QTEST_MAIN(ShowcaseTest)
#include "test_ui_showcase.moc"
