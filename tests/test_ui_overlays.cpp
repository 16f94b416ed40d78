// Things over the window: message bar timing and actions, awaited dialogs, the
// bottom sheet, and the page frame's back arrow.

#include "shell/navigator.h"
#include "support/test_context.h"
#include "support/widgets.h"
#include "ui/common.h"
#include "ui/overlays.h"
#include "ui/page.h"

#include <QDialog>
#include <QTest>
#include <QToolButton>
#include <memory>

namespace {

// Drives what appears over a window and checks how it goes away: the message bar, the confirm
// dialog, the bottom sheet and a page's back arrow. Awaited calls run in two small coroutines that
// write into a shared Answer while the test goes on to click or press keys. The tests then poll
// done, because the result may arrive only after the event loop has run. The flag is needed beside
// the value: an unset QVariant reads as false, like a cancelled dialog, and is invalid, like a
// dismissed sheet.
struct Answer {
    bool done = false;
    QVariant value;
};

// A QCoro task starts as soon as it is called, so the tests drop the returned task and go on while
// it waits. Taking out by value gives the coroutine a share in the Answer, which stays alive even
// if the test has already returned.
QCoro::Task<> runConfirm(QWidget* parent, std::shared_ptr<Answer> out) {
    const bool yes = co_await confirmDialog(parent, QStringLiteral("Delete"), QStringLiteral("Delete Asha?"),
                                            QStringLiteral("Delete"));
    out->value = yes;
    out->done = true;
}

QCoro::Task<> runSheet(QWidget* host, QWidget* content, std::shared_ptr<Answer> out) {
    out->value = co_await showBottomSheet(host, content);
    out->done = true;
}

} // namespace

class OverlaysTest : public QObject {
    Q_OBJECT
private slots:
    void briefMessageGoesByItself() {
        QWidget host;
        host.resize(800, 600);
        host.show();
        MessageBar bar(&host);
        bar.showFor(QStringLiteral("Saved"), 60);
        QVERIFY(bar.isShowing());
        QCOMPARE(bar.text(), QStringLiteral("Saved"));
        QVERIFY(widgets::hasText(&host, QStringLiteral("Saved")));
        // Floating at the bottom, inside the window.
        const QRect g = bar.widget()->geometry();
        // The host is 600 high, so the bar's bottom edge must lie from 501 to 599.
        QVERIFY(g.bottom() < host.height() && g.bottom() > host.height() - 100);
        // Polls with the event loop running, as the 60 ms must pass before the bar goes.
        QTRY_VERIFY(!bar.isShowing());
    }

    void messageWithActionStaysUntilActedOn() {
        QWidget host;
        host.resize(800, 600);
        host.show();
        MessageBar bar(&host);
        int acted = 0;
        bar.showWithAction(QStringLiteral("Wallet too low"), QStringLiteral("Add money"), [&] { ++acted; });
        // qWait keeps the event loop running, so a timer that hid this message too early would
        // show here.
        QTest::qWait(MessageBar::kBriefMs / 20);
        QVERIFY(bar.isShowing());
        QCOMPARE(bar.actionLabel(), QStringLiteral("Add money"));
        widgets::button(&host, QStringLiteral("Add money"))->click();
        QCOMPARE(acted, 1);
        QVERIFY(!bar.isShowing());
        // A newer message replaces a kept one, and its action is gone.
        bar.showWithAction(QStringLiteral("One"), QStringLiteral("Undo"), [&] { ++acted; });
        bar.show(QStringLiteral("Two"));
        QCOMPARE(bar.text(), QStringLiteral("Two"));
        QVERIFY(bar.actionLabel().isEmpty());
        // With no action left this must do nothing; had the "Undo" callback survived, acted would
        // be 2.
        bar.triggerAction();
        QCOMPARE(acted, 1);
    }

    void confirmDialogResolves_data() {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }
    void confirmDialogResolves() {
        QFETCH(bool, confirm);
        QWidget window;
        window.show();
        auto out = std::make_shared<Answer>();
        runConfirm(&window, out);
        // The dialog may appear only once events are handled, so the test waits for exactly one
        // before taking it.
        QTRY_COMPARE(widgets::shownTopLevels<QDialog>().size(), 1);
        QDialog* dialog = widgets::shownTopLevels<QDialog>().first();
        QVERIFY(widgets::hasText(dialog, QStringLiteral("Delete Asha?")));
        widgets::button(dialog, confirm ? QStringLiteral("Delete") : QStringLiteral("Cancel"))->click();
        QTRY_VERIFY(out->done);
        QCOMPARE(out->value.toBool(), confirm);
    }

    // The window lives on the heap so that it can be deleted while the dialog is open. The waiting
    // coroutine must still finish, with the loss counted as a refusal.
    void dialogGoneWithItsWindowStillResolves() {
        auto* window = new QWidget;
        window->show();
        auto out = std::make_shared<Answer>();
        runConfirm(window, out);
        QTRY_COMPARE(widgets::shownTopLevels<QDialog>().size(), 1);
        delete window;
        QTRY_VERIFY(out->done);
        QCOMPARE(out->value.toBool(), false);
    }

    void bottomSheetResolvesWithItsResult() {
        QWidget window;
        window.resize(700, 500);
        window.show();
        auto out = std::make_shared<Answer>();
        auto* content = new QLabel(QStringLiteral("Pick one"));
        runSheet(&window, content, out);
        // No wait is needed: runSheet has already run up to its co_await, so the sheet around the
        // content exists.
        BottomSheet* sheet = BottomSheet::of(content);
        QVERIFY(sheet);
        QVERIFY(widgets::hasText(&window, QStringLiteral("Pick one")));
        sheet->done(QStringLiteral("b"));
        QTRY_VERIFY(out->done);
        QCOMPARE(out->value.toString(), QStringLiteral("b"));

        // Escape dismisses with no result.
        auto again = std::make_shared<Answer>();
        auto* second = new QLabel(QStringLiteral("Again"));
        runSheet(&window, second, again);
        QTest::keyClick(BottomSheet::of(second), Qt::Key_Escape);
        QTRY_VERIFY(again->done);
        QVERIFY(!again->value.isValid());
    }

    void pageFrameBackClosesThroughTheNavigator() {
        TestContext tc;
        StackNavigator nav;
        nav.setHome(new QWidget);
        // The page is given only the context, so the navigator is put there before the page is
        // made.
        tc.ctx->nav = &nav;
        auto* page = new PageScaffold(*tc.ctx, QStringLiteral("A rather long title for a narrow page"),
                                      new QLabel(QStringLiteral("body")));
        int pressed = 0;
        page->addIconAction(QStringLiteral("edit"), QStringLiteral("Edit"), [&] { ++pressed; });
        nav.push(page);
        // At 220 pixels the title cannot fit. Waiting for exposure lets the layout run before the
        // shortened text is read.
        nav.resize(220, 400);
        nav.show();
        QVERIFY(QTest::qWaitForWindowExposed(&nav));
        QCOMPARE(nav.depth(), 2);
        QVERIFY(widgets::hasText(page, QStringLiteral("body")));
        // Cut with an ellipsis when too long; the full title stays known.
        auto* title = widgets::first<ElidedLabel>(page);
        QVERIFY(title);
        QCOMPARE(title->fullText(), QStringLiteral("A rather long title for a narrow page"));
        QVERIFY(title->text().endsWith(QChar(0x2026)));
        // The action added above is the last tool button in the page, which the count confirms.
        widgets::all<QToolButton>(page).last()->click();
        QCOMPARE(pressed, 1);
        page->backButton()->click();
        // Depth 2 was the home widget plus the page, so 1 means that just the home is left.
        QCOMPARE(nav.depth(), 1);
    }
};

QTEST_MAIN(OverlaysTest)
#include "test_ui_overlays.moc"
