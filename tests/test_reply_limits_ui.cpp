// Hostile replies on screen: a reading with a huge list is laid out in part with
// "Show all", and screens or the network manager that go away while a reading is in
// flight leave nothing suspended and nothing resuming into deleted widgets.

#include "api/api.h"
#include "core/layout_limits.h"
#include "i18n/i18n.h"
#include "screens/kundli_screen.h"
#include "support/scripted_server.h"
#include "support/test_context.h"
#include "support/wait.h"
#include "support/widgets.h"
#include "ui/common.h"
#include "ui/view.h"

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTest>

namespace {

Json corpus(const QString& name) {
    QFile file(QFINDTESTDATA(QStringLiteral("fuzz/corpus/") + name));
    if (!file.open(QIODevice::ReadOnly)) return Json::object();
    return reply::parse(file.readAll()).value_or(Json::object());
}

Person asha() {
    return makePerson("p1", "Asha", "1990-04-12", "06:30", Place::listed("Delhi"));
}

// A real Kundli whose planet list is `rows` long (copies of its own rows).
Json kundliWithPlanets(int rows) {
    Json k = corpus(QStringLiteral("kundli.json"));
    const Json real = reply::listAt(reply::objAt(k, "k"), "planets");
    if (real.empty()) return Json::object();
    Json planets = Json::array();
    for (int i = 0; i < rows; ++i)
        planets.push_back(real[std::size_t(i) % real.size()]);
    k["k"]["planets"] = std::move(planets);
    return k;
}

QCoro::Task<Reading> ready(Json data) {
    co_return Reading{std::move(data), false};
}

} // namespace

class ReplyLimitsUiTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestContext> env;

private slots:
    void initTestCase() { initI18nNow(nullptr, QStringLiteral(":/assets/i18n.json")); }
    void init() { env = std::make_unique<TestContext>(); }
    void cleanup() { env.reset(); }

    void hugeListIsLaidOutInPartUntilShowAll() {
        AppContext& ctx = *env->ctx;
        const int rows = 20000;
        const Json huge = kundliWithPlanets(rows);
        QVERIFY(huge.contains("k"));
        QElapsedTimer clock;
        clock.start();
        ReadingView view([huge] { return ready(huge); },
                         [&ctx](const Json& data) { return new KundliView(ctx, asha(), data); });
        view.resize(1100, 900);
        view.show();
        QTRY_COMPARE(view.state(), ReadingView::State::Ready);
        qInfo("20,000 planet rows shown in part after %lld ms", clock.elapsed());

        QVERIFY(view.shownInPart());
        auto* table = widgets::first<PlanetsTable>(&view);
        QVERIFY(table);
        QCOMPARE(table->rowCount(), reply::kLayoutItems + 1); // the header and the first rows
        QVERIFY(widgets::first<DashaRow>(&view)); // later sections still shown
        QVERIFY(widgets::hasText(&view, t("Only the first part of this long reading is shown.")));
        // The stored reply is whole; only the layout is bounded.
        QCOMPARE(int(view.data()["k"]["planets"].size()), rows);

        QAbstractButton* all = widgets::button(&view, t("Show all"));
        QVERIFY(all);
        clock.restart();
        all->click();
        qInfo("Show all laid out after %lld ms", clock.elapsed());
        QVERIFY(view.shownInPart());
        // Widgets added to a shown frame appear on the next turn of the event loop.
        QTRY_VERIFY(table = widgets::first<PlanetsTable>(&view));
        QVERIFY(!widgets::button(&view, t("Show all")));
        // Still bounded: tens of thousands of labels in one table overflow the stack when painted.
        QCOMPARE(table->rowCount(), reply::kShowAllItems + 1);
        QVERIFY(widgets::hasText(&view, t("This reading is too long to show in full.")));
        QTest::qWait(50); // painted without trouble

        // A language change keeps the larger layout.
        view.rebuild();
        QTRY_VERIFY(widgets::first<PlanetsTable>(&view));
        QCOMPARE(widgets::first<PlanetsTable>(&view)->rowCount(), reply::kShowAllItems + 1);
    }

    // A list longer than the first part but within "Show all" is shown whole after the click.
    void showAllShowsAWholeLongList() {
        AppContext& ctx = *env->ctx;
        const int rows = 600;
        const Json longer = kundliWithPlanets(rows);
        ReadingView view([longer] { return ready(longer); },
                         [&ctx](const Json& data) { return new KundliView(ctx, asha(), data); });
        view.resize(1100, 900);
        view.show();
        QTRY_COMPARE(view.state(), ReadingView::State::Ready);
        QTRY_VERIFY(widgets::button(&view, t("Show all")));
        widgets::button(&view, t("Show all"))->click();
        QTRY_VERIFY(widgets::first<PlanetsTable>(&view));
        QCOMPARE(widgets::first<PlanetsTable>(&view)->rowCount(), rows + 1);
        QVERIFY(!view.shownInPart());
        QVERIFY(!widgets::hasText(&view, t("This reading is too long to show in full.")));
    }

    void realReplyIsLaidOutWhole() {
        AppContext& ctx = *env->ctx;
        const Json real = corpus(QStringLiteral("kundli.json"));
        ReadingView view([real] { return ready(real); },
                         [&ctx](const Json& data) { return new KundliView(ctx, asha(), data); });
        QTRY_COMPARE(view.state(), ReadingView::State::Ready);
        QVERIFY(!view.shownInPart());
        QVERIFY(!widgets::button(&view, t("Show all")));
        QCOMPARE(widgets::first<PlanetsTable>(&view)->rowCount(), int(real["k"]["planets"].size()) + 1);
    }

    // One long word (an id, an address) must not widen a card past its window.
    void longWordsWrapInCards() {
        const QString word = QStringLiteral("https://example.invalid/") + QString(160, QLatin1Char('x'));
        KV kv(QStringLiteral("Detail"), word);
        Paras paras(QStringList{word});
        for (QWidget* w : {static_cast<QWidget*>(&kv), static_cast<QWidget*>(&paras)}) {
            w->setFixedWidth(360);
            w->show();
            QVERIFY2(w->minimumSizeHint().width() <= 360, w->metaObject()->className());
            // The text still reads the same once the break hints are removed.
            const QLabel* label = widgets::all<QLabel>(w).last();
            QVERIFY(label->text().remove(QChar(0x200B)).contains(word));
        }
    }

    // A frame deleted while its reading is on the wire ends the request at once, and
    // nothing resumes into it; a newer fetch ends the one it replaces.
    void frameEndsTheFetchesItNoLongerWants() {
        ScriptedServer server;
        server.on("/api/v1/astro/kundli",
                  {200, reply::dump(corpus(QStringLiteral("kundli.json"))), {{"Content-Type", "application/json"}}, 3000});
        TestContext local(server.base());
        AppContext& ctx = *local.ctx;
        int built = 0;
        auto* view = new ReadingView([&svc = ctx.svc()] { return svc.kundli(asha()); },
                                     [&built](const Json&) {
                                         ++built;
                                         return new QWidget;
                                     });
        QTRY_COMPARE(server.received.size(), 1);
        QCOMPARE(ctx.network().inFlight(), 1);
        view->reload();
        QCOMPARE(ctx.network().inFlight(), 1); // the first fetch ended, the second runs
        QCOMPARE(view->state(), ReadingView::State::Loading);
        QTRY_COMPARE(server.received.size(), 2);
        delete view;
        QCOMPARE(ctx.network().inFlight(), 0);
        QTest::qWait(50);
        QCOMPARE(built, 0);
        QVERIFY(!ctx.svc().load(QStringLiteral("kundli|") + asha().key() + QStringLiteral("|en")).has_value());
    }

    // The whole context (network manager, service, stores) goes away mid-reading: the
    // request ends at once and the frame, still alive, shows a failure instead of hanging.
    void contextDeletedMidReading() {
        ScriptedServer server;
        server.on("/api/v1/astro/kundli", {200, "{}", {{"Content-Type", "application/json"}}, 5000});
        auto local = std::make_unique<TestContext>(server.base());
        AstroService* svc = &local->ctx->svc();
        ReadingView view([svc] { return svc->kundli(asha()); }, [](const Json&) { return new QWidget; });
        QTRY_COMPARE(server.received.size(), 1);
        QCOMPARE(view.state(), ReadingView::State::Loading);
        local.reset();
        QCOMPARE(view.state(), ReadingView::State::Failed);
        QCOMPARE(view.errorText(), QStringLiteral("Could not reach KOVA — check your internet connection."));
    }

    // A plain manager deleted under a request (not ours, so nothing aborts first):
    // the request fails as a transport error instead of never resuming.
    void managerDeletedUnderARequest() {
        ScriptedServer server;
        server.on("/slow", {200, "{}", {{"Content-Type", "application/json"}}, 5000});
        auto manager = std::make_unique<QNetworkAccessManager>();
        Api api(*manager, server.base());
        bool transportError = false;
        bool finished = false;
        auto runner = [](Api* a, bool* failed, bool* done) -> QCoro::Task<> {
            try {
                co_await a->get(QStringLiteral("/slow"));
            } catch (const TransportError&) {
                *failed = true;
            }
            *done = true;
        };
        runner(&api, &transportError, &finished);
        QTRY_COMPARE(server.received.size(), 1);
        manager.reset();
        QVERIFY(finished);
        QVERIFY(transportError);
    }
};

QTEST_MAIN(ReplyLimitsUiTest)
#include "test_reply_limits_ui.moc"
