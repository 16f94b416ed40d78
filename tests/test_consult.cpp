// The Consult tab on fixture replies: signed-out, signed-in and astrologer forms,
// the load error row, top-up amounts and the browser guard, the wallet history.

#include "core/links.h"
#include "i18n/i18n.h"
#include "screens/consult_screen.h"
#include "support/scripted_server.h"
#include "support/test_context.h"
#include "support/wait.h"
#include "support/widgets.h"

#include <QTest>
#include <QToolButton>

namespace {
const QByteArray kAstrologers =
    R"({"astrologers":[{"id":1,"name":"Meera","online":true,"rate":30,"skills":"Vedic","languages":"Hindi",
        "experience":12,"rating":4.5,"reviews":20},{"id":2,"name":"","online":"yes","rate":12.5}]})";
const QByteArray kReports =
    R"({"reports":[{"id":7,"title":"Career report","description":"Ten years ahead","price":499}],
        "orders":[{"id":3,"title":"Career report","dob":"1990-01-02","tob":"10:30","city":"Pune","pdf":"/pdf/3"}]})";
const QByteArray kConsults =
    R"({"consults":[{"id":5,"status":"active","astrologer":{"name":"Meera"},"minutes":3,"cost":90},
                    {"id":4,"status":"ended","astrologer":{"name":"Ravi"},"minutes":10,"cost":120.5,"rating":5}]})";
} // namespace


class ConsultTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedServer> server;
    std::unique_ptr<TestContext> env;
    AppContext& ctx() { return *env->ctx; }

    void signIn(const QByteArray& me) {
        env->ctx->api().token = QStringLiteral("tok");
        server->on("/api/v1/astro/account", ScriptedReply::json(200, me));
        env->ctx->kv()->setText(QStringLiteral("astro_session_name"), QStringLiteral("x"));
        await(ctx().session().init());
    }
    std::unique_ptr<ConsultScreen> loaded() {
        auto screen = std::make_unique<ConsultScreen>(ctx());
        screen->resize(1000, 2400);
        screen->show();
        // The checks that follow fail on their own; this says why.
        if (!QTest::qWaitFor([&] { return !screen->isLoading(); }, 10000))
            qWarning("The hub was still loading after 10 s.");
        return screen;
    }

private slots:
    void init() {
        initI18nNow(nullptr, QStringLiteral(":/assets/i18n.json"));
        server = std::make_unique<ScriptedServer>();
        server->on("/api/v1/astro/astrologers", ScriptedReply::json(200, kAstrologers));
        server->on("/api/v1/astro/reports", ScriptedReply::json(200, kReports));
        server->on("/api/v1/astro/consults", ScriptedReply::json(200, kConsults));
        env = std::make_unique<TestContext>(server->base());
    }
    void cleanup() {
        env.reset();
        server.reset();
    }

    void signedOut() {
        auto screen = loaded();
        QWidget* w = screen.get();
        QVERIFY(widgets::hasText(w, QStringLiteral("Talk to an astrologer")));
        QVERIFY(widgets::button(w, QStringLiteral("Sign in / Create account")));
        QVERIFY(!widgets::button(w, QStringLiteral("Add money")));
        QVERIFY(widgets::hasText(w, QStringLiteral("₹30/min")));
        QVERIFY(widgets::hasText(w, QStringLiteral("₹12.50/min")));
        QVERIFY(widgets::hasText(w, QStringLiteral("Hindi · 12 yrs · ★ 4.5 (20)")));
        QVERIFY(widgets::button(w, QStringLiteral("Chat now")));
        QVERIFY(widgets::button(w, QStringLiteral("Leave a message"))); // "yes" is not true
        QVERIFY(widgets::button(w, QStringLiteral("₹499")));
        QVERIFY(!widgets::hasText(w, QStringLiteral("Ongoing consultation")));
        for (const ReceivedRequest& r : server->received)
            QVERIFY(r.path() != "/api/v1/astro/consults"); // no account, no consultations asked
    }

    // The hub lays out its lists whole on every render: a reply far longer than any
    // real one is bounded like a reading.
    void hugeListsAreBounded() {
        QByteArray many = "{\"astrologers\":[";
        for (int i = 1; i <= 5000; ++i)
            many += (i > 1 ? "," : "") + QByteArray("{\"id\":") + QByteArray::number(i) + ",\"name\":\"A" +
                    QByteArray::number(i) + "\",\"online\":true,\"rate\":30}";
        many += "]}";
        server->on("/api/v1/astro/astrologers", ScriptedReply::json(200, many));
        auto screen = loaded();
        const QStringList texts = widgets::texts(screen.get());
        QVERIFY(texts.contains(QStringLiteral("A1")));
        QVERIFY(texts.contains(QStringLiteral("A200")));
        QVERIFY(!texts.contains(QStringLiteral("A201")));
    }

    void signedIn() {
        signIn(R"({"me":{"name":"Asha","balance":250}})");
        auto screen = loaded();
        QWidget* w = screen.get();
        QVERIFY(widgets::hasText(w, QStringLiteral("₹250")));
        QVERIFY(widgets::button(w, QStringLiteral("Add money")));
        QVERIFY(widgets::hasText(w, QStringLiteral("ONGOING CONSULTATION")) ||
                widgets::hasText(w, QStringLiteral("Ongoing consultation")));
        QVERIFY(widgets::hasText(w, QStringLiteral("3 min · ₹90")));
        QVERIFY(widgets::hasText(w, QStringLiteral("10 min · ₹120.50 · ★ 5")));
        QVERIFY(widgets::hasTextContaining(w, QStringLiteral("10:30 · Pune")));
        QVERIFY(widgets::button(w, QStringLiteral("Sign out (Asha)")));
        QVERIFY(!widgets::hasText(w, QStringLiteral("Astrologer console")));
        widgets::saveShots(screen.get(), "hub_signed_in");
        // A balance change elsewhere shows at once.
        ctx().session().setBalance(Json(99));
        QTRY_VERIFY(widgets::hasText(w, QStringLiteral("₹99")));
        widgets::button(w, QStringLiteral("Sign out (Asha)"))->click();
        QTRY_VERIFY(widgets::hasText(w, QStringLiteral("Talk to an astrologer")));
    }

    void astrologerAccount() {
        signIn(R"({"me":{"name":"Meera","balance":0,"astrologer":{"id":1,"name":"Meera Joshi"}}})");
        auto screen = loaded();
        QVERIFY(widgets::hasText(screen.get(), QStringLiteral("Astrologer console")));
        QVERIFY(widgets::hasText(screen.get(), QStringLiteral("You answer consultations as Meera Joshi")));
        widgets::saveShots(screen.get(), "hub_astrologer");
    }

    void failedLoadKeepsTheSectionsAndRetries() {
        server->on("/api/v1/astro/astrologers", ScriptedReply{200, {}, {}, 0, true});
        auto screen = loaded();
        QWidget* w = screen.get();
        QCOMPARE(screen->loadError().value_or(QString()), QString::fromUtf8(kNoNetworkMessage));
        QVERIFY(widgets::hasText(w, QStringLiteral("No astrologer is available right now. Please check back soon.")));
        QVERIFY(widgets::hasText(w, QStringLiteral("No paid reports are offered right now.")));
        server->on("/api/v1/astro/astrologers", ScriptedReply::json(200, kAstrologers));
        widgets::button(w, QStringLiteral("Try again"))->click();
        QVERIFY(!screen->isLoading()); // no full-page indicator on a retry
        QTRY_VERIFY(widgets::button(w, QStringLiteral("Chat now")));
        QVERIFY(!screen->loadError());
    }

    void expiredSessionOnLoad() {
        signIn(R"({"me":{"name":"Asha","balance":250}})");
        server->on("/api/v1/astro/consults", ScriptedReply::json(401, R"({"error":"Please sign in."})"));
        auto screen = loaded();
        QVERIFY(!ctx().session().signedIn());
        QVERIFY(widgets::hasText(screen.get(), QStringLiteral("Talk to an astrologer")));
    }

    void topupAmounts_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("sent"); // empty: no request
        QTest::newRow("zero") << "0" << QByteArray();
        QTest::newRow("negative") << "-5" << QByteArray();
        QTest::newRow("text") << "abc" << QByteArray();
        QTest::newRow("infinite") << "inf" << QByteArray();
        QTest::newRow("absurd") << "100000000" << QByteArray();
        QTest::newRow("decimal") << " 150.5 " << QByteArray(R"({"amount":150.5})");
    }
    void topupAmounts() {
        QFETCH(QString, typed);
        QFETCH(QByteArray, sent);
        signIn(R"({"me":{"name":"Asha","balance":10}})");
        server->on("/api/v1/astro/wallet/topup", ScriptedReply::json(200, R"({"balance":160.5,"credited":150.5})"));
        ConsultScreen screen(ctx());
        // The hub's own load reads the account too; its balance is the fixture's.
        QTRY_VERIFY(!screen.isLoading());
        const int before = server->received.size();
        await(screen.topupAmount(typed));
        bool posted = false;
        for (int i = before; i < server->received.size(); ++i)
            if (server->received[i].path() == "/api/v1/astro/wallet/topup") {
                posted = true;
                QCOMPARE(server->received[i].body, sent);
            }
        QCOMPARE(posted, !sent.isEmpty());
        QCOMPARE(ctx().session().balance(), sent.isEmpty() ? 10.0 : 160.5);
    }

    void payUrlGuard_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << "https://pay.example.com/p/1" << true;
        QTest::newRow("loopback http") << "http://127.0.0.1:8787/pay/1" << true;
        QTest::newRow("relative on the local service") << "/pay/1" << true;
        QTest::newRow("http elsewhere") << "http://pay.example.com/p/1" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("custom scheme") << "upi://pay?pa=x" << false;
    }
    void payUrlGuard() {
        QFETCH(QString, url);
        QFETCH(bool, opened);
        signIn(R"({"me":{"name":"Asha","balance":10}})");
        Json reply = Json::object();
        reply["pay_url"] = toStd(url);
        server->on("/api/v1/astro/wallet/topup", ScriptedReply::json(200, QByteArray::fromStdString(reply.dump())));
        ConsultScreen screen(ctx());
        await(screen.topupAmount(QStringLiteral("200")));
        QCOMPARE(env->platform->openedUrls.size(), opened ? 1 : 0);
        QCOMPARE(ctx().session().balance(), 10.0); // the balance waits for the return
    }

    void walletHistory() {
        signIn(R"({"me":{"name":"Asha","balance":10}})");
        server->on("/api/v1/astro/wallet",
                   ScriptedReply::json(200, R"({"txns":[{"kind":"topup","at":"2025-03-05T03:37:00Z","amount":200},
                       {"kind":"consult","ref":5,"at":"2025-03-05 21:00:00","amount":-30},
                       {"kind":"refund","at":"x","amount":0}]})"));
        QWidget window;
        window.resize(800, 900);
        auto* screen = new ConsultScreen(ctx(), &window);
        screen->resize(800, 900);
        window.show();
        QTRY_VERIFY(!screen->isLoading());
        screen->history();
        QTRY_VERIFY(widgets::hasText(&window, QStringLiteral("Wallet history")));
        QLabel* plus = widgets::label(&window, QStringLiteral("+₹200"));
        QLabel* minus = widgets::label(&window, QStringLiteral("₹-30"));
        QVERIFY(plus && minus);
        QCOMPARE(plus->palette().color(QPalette::WindowText), QColor(0x2B, 0xF0, 0xA0));
        QCOMPARE(minus->palette().color(QPalette::WindowText), QColor(0xFF, 0xB2, 0x3F));
        QVERIFY(widgets::hasText(&window, QStringLiteral("Added")));
        QVERIFY(widgets::hasText(&window, QStringLiteral("Consultation · 5")));
        QVERIFY(widgets::hasText(&window, QStringLiteral("6 Mar 2025, 02:30")));
        QVERIFY(widgets::hasText(&window, QStringLiteral("refund")));
        QVERIFY(widgets::hasText(&window, QStringLiteral("+₹0")));
        for (QToolButton* b : widgets::all<QToolButton>(&window))
            if (b->toolTip() == QStringLiteral("Close")) b->click();
        QTRY_VERIFY(!widgets::hasText(&window, QStringLiteral("Wallet history")));
    }
};

QTEST_MAIN(ConsultTest)
#include "test_consult.moc"
