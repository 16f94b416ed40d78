// The reading frame (progress, error and retry, offline note, stale fetches, language)
// and openPdf (where the file goes, what the message bar says).

#include "api/api.h"
#include "i18n/i18n.h"
#include "support/scripted_server.h"
#include "support/test_context.h"
#include "support/wait.h"
#include "support/widgets.h"
#include "ui/common.h"
#include "ui/overlays.h"
#include "ui/view.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QVBoxLayout>
#include <chrono>

namespace {

// One scripted fetch: after `delayMs`, a reading or a failure.
struct Fetch {
    int delayMs = 0;
    Json data = Json::object();
    bool offline = false;
    // Read only when `message` is set, as the status the ApiException carries.
    int status = 0;
    QString message; // ApiException when set
    // Wins over `message`: runFetch() tests it first and throws a plain std::runtime_error.
    bool generic = false;
};

// Takes the fetch by value because the coroutine reads it again after the sleep, when the local in
// Script::load() is long gone. The delay comes first, so failures arrive late just as readings do.
QCoro::Task<Reading> runFetch(Fetch f) {
    if (f.delayMs > 0) co_await QCoro::sleepFor(std::chrono::milliseconds(f.delayMs));
    if (f.generic) throw std::runtime_error("boom");
    if (!f.message.isEmpty()) throw ApiException(f.status, f.message);
    co_return Reading{f.data, f.offline};
}

// A load function that plays `fetches` in turn (the last one again when they run out).
struct Script {
    QList<Fetch> fetches;
    // Both the number of fetches started and the index of the next one to play.
    int calls = 0;
    int builds = 0;

    // The returned function holds `this`, so a Script has to outlive the views it feeds and their
    // pending fetches. The tests declare it before the view for that reason.
    ReadingLoad load() {
        return [this] {
            // With two fetches, calls 0, 1, 2 play entries 0, 1, 1. An empty list gives index -1,
            // for which value() returns a default Fetch: an empty object with no delay.
            const Fetch f = fetches.value(qMin(calls, static_cast<int>(fetches.size()) - 1));
            ++calls;
            return runFetch(f);
        };
    }
    // Builds a label from the "value" entry that ok() writes, so a test can tell by the text which
    // fetch is on show. `builds` counts how often the frame asked for a body.
    ReadingBuilder builder() {
        return [this](const Json& data) -> QWidget* {
            ++builds;
            return new QLabel(QStringLiteral("value: ") + reply::textAt(data, "value"));
        };
    }
};

Fetch ok(const char* value, int delayMs = 0, bool offline = false) {
    Fetch f;
    f.data = Json{{"value", value}};
    f.delayMs = delayMs;
    f.offline = offline;
    return f;
}

} // namespace

// The frame tests play a Script into a ReadingView and compare its state, its widgets and the
// Script's counters. The openPdf tests take their replies from a ScriptedServer and look at the
// disk, the recorded open requests and the message bar.
class ViewTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initI18nNow(nullptr); }

    void offlineNoteOnlyForStoredCopies_data() {
        QTest::addColumn<bool>("offline");
        QTest::newRow("fresh") << false;
        QTest::newRow("stored copy") << true;
    }
    void offlineNoteOnlyForStoredCopies() {
        QFETCH(bool, offline);
        // The 10 ms delay keeps the fetch pending past the constructor, so Loading and the spinner
        // can be checked before the event loop runs.
        Script s{{ok("42", 10, offline)}};
        ReadingView view(s.load(), s.builder());
        QCOMPARE(view.state(), ReadingView::State::Loading);
        QVERIFY(widgets::first<Spinner>(&view));
        QTRY_COMPARE(view.state(), ReadingView::State::Ready);
        QVERIFY(widgets::hasText(&view, QStringLiteral("value: 42")));
        const QString note = QStringLiteral("No internet — showing the copy saved on this device.");
        // Comparing with `offline` tests both rows: the note has to be there for a stored copy and
        // absent for a fresh one.
        QCOMPARE(widgets::hasText(&view, note), offline);
        QCOMPARE(widgets::first<OfflineNote>(&view) != nullptr, offline);
        QVERIFY(!widgets::first<Spinner>(&view));
    }

    void errorsShowMessageAndTryAgain_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("generic");
        QTest::addColumn<QString>("shown");
        const QString network = QStringLiteral("Could not reach KOVA — check your internet connection.");
        QTest::newRow("service message") << network << false << network;
        // The exception's own text, "boom", is not what the reader sees; a failure that is no
        // ApiException gets the general sentence.
        QTest::newRow("any other failure") << QString() << true << QStringLiteral("Something went wrong.");
    }
    void errorsShowMessageAndTryAgain() {
        QFETCH(QString, message);
        QFETCH(bool, generic);
        QFETCH(QString, shown);
        Fetch bad;
        bad.message = message;
        bad.generic = generic;
        bad.delayMs = 5;
        Script s{{bad, ok("back", 30)}};
        ReadingView view(s.load(), s.builder());
        QTRY_COMPARE(view.state(), ReadingView::State::Failed);
        QVERIFY(widgets::hasText(&view, shown));
        QAbstractButton* retry = widgets::button(&view, QStringLiteral("Try again"));
        QVERIFY(retry);
        // A failed fetch has no data, so the builder must not have run.
        QCOMPARE(s.builds, 0);

        // "Try again" shows progress and fetches anew.
        retry->click();
        // No events run between the click and this check, so the click itself has to start the
        // second fetch. Its 30 ms delay leaves the view in Loading for the next line.
        QCOMPARE(s.calls, 2);
        QCOMPARE(view.state(), ReadingView::State::Loading);
        QTRY_VERIFY(widgets::first<Spinner>(&view));
        QTRY_COMPARE(view.state(), ReadingView::State::Ready);
        QVERIFY(widgets::hasText(&view, QStringLiteral("value: back")));
        QVERIFY(!widgets::button(&view, QStringLiteral("Try again")));
    }

    // What a shown frame builds is visible at once, so the next frame painted has it.
    void newBodiesShowAtOnce() {
        Fetch bad;
        bad.message = QStringLiteral("Could not reach KOVA — check your internet connection.");
        bad.delayMs = 20;
        // Played in order: "42" for the first showing, the failure for the reload in view, and
        // "43" for the reload while the window is hidden.
        Script s{{ok("42"), bad, ok("43", 20)}};
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* view = new ReadingView(s.load(), s.builder());
        layout->addWidget(view);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(view->state(), ReadingView::State::Ready);

        view->rebuild();
        // Qt leaves a child added to an already visible parent hidden until it is shown.
        // isVisible() also needs every ancestor shown, and no events run after rebuild(), so this
        // catches a body that waits for the next round.
        QVERIFY(view->content() && view->content()->isVisible());
        view->reload();
        QVERIFY(widgets::first<Spinner>(view) && widgets::first<Spinner>(view)->isVisible());
        QTRY_COMPARE(view->state(), ReadingView::State::Failed);
        // Rebuilding in the Failed state must bring back the error with its button, not an empty
        // frame.
        view->rebuild();
        QAbstractButton* retry = widgets::button(view, QStringLiteral("Try again"));
        QVERIFY(retry && retry->isVisible());

        // The page around it has settled by then, as on screen: a page that has just
        // grown past the window makes room for its scroll bar.
        Script tall{{ok("short"), ok("tall")}};
        CardsPage page;
        auto* grows = new ReadingView(tall.load(), [](const Json& data) {
            auto* body = new QLabel(QStringLiteral("value: ") + reply::textAt(data, "value"));
            // 50 pixels fit the 300 pixel page and 900 do not, so going from "short" to "tall" is
            // what brings in the scroll bar.
            body->setMinimumHeight(reply::textAt(data, "value") == QLatin1String("tall") ? 900 : 50);
            return body;
        });
        page.add(grows);
        page.resize(400, 300);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTRY_COMPARE(grows->state(), ReadingView::State::Ready);
        // Lets the layout of the short body finish, so that the reload is the only change measured
        // below.
        QTest::qWait(20);
        grows->reload();
        QTRY_COMPARE(grows->state(), ReadingView::State::Ready);
        // Taken as soon as the state is Ready. The two rounds of events that follow would carry
        // out any layout work still queued, and neither the body's geometry nor the frame's width
        // may move.
        const QRect first = grows->content()->geometry();
        const int firstWidth = grows->width();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(grows->content()->geometry(), first);
        QCOMPARE(grows->width(), firstWidth);
        // Makes sure the geometry compared was that of the tall body, not the short one left in
        // place.
        QVERIFY(grows->content()->height() >= 900);

        // A frame out of sight builds as before and shows it with itself.
        window.hide();
        view->reload();
        QTRY_COMPARE(view->state(), ReadingView::State::Ready);
        QVERIFY(!view->content()->isVisible());
        window.show();
        QVERIFY(view->content()->isVisible());
    }

    void staleFetchIsDropped() {
        // The first fetch is slow; a reload starts a quick second one.
        Script s{{ok("old", 150), ok("new", 10)}};
        ReadingView view(s.load(), s.builder());
        // Called before any events run, so both fetches are under way together: the new one ends
        // after about 10 ms, the old one after about 150.
        view.reload();
        QTRY_COMPARE(view.state(), ReadingView::State::Ready);
        QVERIFY(widgets::hasText(&view, QStringLiteral("value: new")));
        QTest::qWait(250); // the old one has ended by now
        QVERIFY(widgets::hasText(&view, QStringLiteral("value: new")));
        QVERIFY(!widgets::hasText(&view, QStringLiteral("value: old")));
        // One build means the late result was dropped before it reached the builder, not built and
        // then replaced.
        QCOMPARE(s.builds, 1);
    }

    void fetchAfterTheFrameIsGoneIsDropped() {
        Script s{{ok("late", 50)}};
        auto* view = new ReadingView(s.load(), s.builder());
        // The fetch still has 50 ms to sleep. It ends within the 120 ms wait with its frame
        // deleted, while the Script, which lives on, shows whether anything was built.
        delete view;
        QTest::qWait(120);
        QCOMPARE(s.builds, 0);
    }

    void reloadKeyDecidesRefetch() {
        Script s{{ok("a", 0), ok("b", 0)}};
        ReadingView view(s.load(), s.builder(), QStringLiteral("p1"));
        QTRY_COMPARE(view.state(), ReadingView::State::Ready);
        // The same key, "p1", keeps the reading even though the load function is a new one; "p2"
        // fetches at once, before any events run.
        view.update(s.load(), QStringLiteral("p1"));
        QCOMPARE(s.calls, 1);
        view.update(s.load(), QStringLiteral("p2"));
        QCOMPARE(s.calls, 2);
        QTRY_VERIFY(widgets::hasText(&view, QStringLiteral("value: b")));
    }

    void languageChangeRebuildsWithoutFetching() {
        Script s{{ok("x", 0)}};
        ReadingView view(s.load(), s.builder(), QStringLiteral("key"));
        QTRY_COMPARE(view.state(), ReadingView::State::Ready);
        QCOMPARE(s.builds, 1);
        appLang().set(QStringLiteral("hi"));
        // Checked straight after set(), so the rebuild has to happen within that call, from the
        // data already held.
        QCOMPARE(s.builds, 2);
        // Puts English back for the tests that follow, which compare English texts and share the
        // same appLang().
        appLang().set(QStringLiteral("en"));
        QCOMPARE(s.builds, 3);
        QCOMPARE(s.calls, 1);
        QCOMPARE(view.fetchCount(), 1);
    }

    // ---- openPdf

    void pdfSavedAndFullPathToldWhenItCannotBeOpened() {
        ScriptedServer server;
        server.on("/api/v1/astro/pdf/kundli",
                  ScriptedReply::raw(200, "%PDF-1.4 test", {{"Content-Type", "application/pdf"}}));
        TestContext tc(server.base());
        QWidget host;
        host.resize(800, 600);
        MessageBar bar(&host);
        tc.ctx->messages = &bar;
        // The fake platform refuses to open the file but still records the request, which the
        // check of `openedFiles` relies on.
        tc.platform->canOpen = false;
        // An older file of that name is replaced.
        QDir(tc.platform->downloads).mkpath(QStringLiteral("KOVA Astro"));
        const QString expected =
            QDir::toNativeSeparators(tc.platform->downloads + "/KOVA Astro/kundali-1990-05-17.pdf");
        {
            // The inner block closes this file before openPdf() writes to the same path. The old
            // text has 46 bytes and the new one 13, so a write that did not truncate would leave a
            // tail, and the readAll() comparison would fail.
            QFile old(expected);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old contents that are longer than the new file");
        }
        const QString url = tc.ctx->svc().pdfUrl(QStringLiteral("kundli"), Person());
        const QString saved = await(openPdf(*tc.ctx, url, QStringLiteral("kundali-1990-05-17.pdf")));
        QCOMPARE(saved, expected);
        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("%PDF-1.4 test"));
        QCOMPARE(tc.platform->openedFiles, QStringList{expected});
        QCOMPARE(bar.text(), QStringLiteral("Saved: ") + expected);
    }

    void pdfOpenedQuietlyInTempWithoutDownloads() {
        ScriptedServer server;
        server.onAny(ScriptedReply::raw(200, "%PDF-1.7", {{"Content-Type", "application/pdf"}}));
        TestContext tc(server.base());
        QWidget host;
        MessageBar bar(&host);
        tc.ctx->messages = &bar;
        // With no downloads folder the file goes under the temp folder, in the same "KOVA Astro"
        // subfolder. Opening is not turned off here, so no "Saved:" message may follow.
        tc.platform->downloads.clear();
        const QString saved = await(openPdf(*tc.ctx, server.base() + "/x.pdf", QStringLiteral("a.pdf")));
        QCOMPARE(saved, QDir::toNativeSeparators(tc.platform->temp + "/KOVA Astro/a.pdf"));
        QVERIFY(QFile::exists(saved));
        // Opened: only the "preparing" note was shown.
        QCOMPARE(bar.text(), QStringLiteral("Preparing the PDF…"));
    }

    void pdfNameCannotLeaveTheFolder() {
        ScriptedServer server;
        server.onAny(ScriptedReply::raw(200, "%PDF", {{"Content-Type", "application/pdf"}}));
        TestContext tc(server.base());
        const QString saved =
            await(openPdf(*tc.ctx, server.base() + "/x", QStringLiteral("../../report-7.pdf")));
        // Only the last part of the name is kept. From "KOVA Astro" one step up is the downloads
        // folder and two steps its parent, so the checks below look for a file that strayed
        // outside.
        QCOMPARE(saved, QDir::toNativeSeparators(tc.platform->downloads + "/KOVA Astro/report-7.pdf"));
        QVERIFY(!QFile::exists(tc.platform->downloads + "/report-7.pdf"));
        QVERIFY(!QFile::exists(tc.dir.path() + "/report-7.pdf"));
    }

    void pageInsteadOfPdfWritesNothing_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QString>("message");
        // Status 200 alone must not count as success: an HTML page in place of the PDF means the
        // sign-in has to be renewed.
        QTest::newRow("sign-in page")
            << 200 << QByteArray("text/html") << "Please sign in to your Astro account.";
        // -1 is a mark for this test only, never sent as a status; it selects the reply that
        // stands for an unreachable service.
        QTest::newRow("no service") << -1 << QByteArray()
                                    << "Could not reach KOVA — check your internet connection.";
    }
    void pageInsteadOfPdfWritesNothing() {
        QFETCH(int, status);
        QFETCH(QByteArray, type);
        QFETCH(QString, message);
        ScriptedServer server;
        if (status < 0)
            server.onAny(ScriptedReply{200, {}, {}, 0, true});
        else
            server.onAny(ScriptedReply::raw(status, "<html>sign in</html>", {{"Content-Type", type}}));
        TestContext tc(server.base());
        QWidget host;
        MessageBar bar(&host);
        tc.ctx->messages = &bar;
        const QString saved = await(openPdf(*tc.ctx, server.base() + "/api/v1/astro/pdf/kundli", "k.pdf"));
        // An empty path is how openPdf() tells its caller that nothing was saved.
        QVERIFY(saved.isEmpty());
        QVERIFY(!QFile::exists(tc.platform->downloads + "/KOVA Astro/k.pdf"));
        QVERIFY(tc.platform->openedFiles.isEmpty());
        QCOMPARE(bar.text(), message);
    }

    void pdfButtonRunsOpenPdf() {
        ScriptedServer server;
        server.onAny(ScriptedReply::raw(200, "%PDF", {{"Content-Type", "application/pdf"}}));
        TestContext tc(server.base());
        PdfButton button(*tc.ctx, server.base() + "/p", QStringLiteral("life.pdf"),
                         QStringLiteral("Download PDF"));
        QCOMPARE(button.text(), QStringLiteral("Download PDF"));
        QCOMPARE(button.property("kind").toString(), QStringLiteral("outlined"));
        button.click();
        // click() returns before the download is done, so the test waits for the request to open
        // the file. The name given to the button must end the path.
        QTRY_COMPARE(tc.platform->openedFiles.size(), 1);
        QVERIFY(tc.platform->openedFiles.first().endsWith(QStringLiteral("life.pdf")));
    }
};

QTEST_MAIN(ViewTest)
#include "test_ui_view.moc"
