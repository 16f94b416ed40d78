// The chat page on scripted replies: the polling cursor, no overlapping polls, the
// low-balance strip, the end with its summary, and a 401 that stops polling.

#include "i18n/i18n.h"
#include "screens/chat_screen.h"
#include "support/scripted_server.h"
#include "support/test_context.h"
#include "support/wait.h"
#include "support/widgets.h"

#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QUrlQuery>

namespace {
QByteArray consultReply(const QByteArray& consult, const QByteArray& messages) {
    return R"({"consult":)" + consult + R"(,"messages":)" + messages + "}";
}
const QByteArray kActive = R"({"status":"active","astrologer":{"name":"Meera"},"minutes":3,"cost":90,"rate":30,"allowed_min":20,"balance":510})";
} // namespace


class ChatTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedServer> server;
    std::unique_ptr<TestContext> env;
    AppContext& ctx() { return *env->ctx; }

    QList<QByteArray> afters() const {
        QList<QByteArray> out;
        for (const ReceivedRequest& r : server->received)
            if (r.method == "GET") out << QUrlQuery(QString::fromLatin1(r.target.split('?').value(1))).queryItemValue(QStringLiteral("after")).toLatin1();
        return out;
    }

private slots:
    void init() {
        initI18nNow(nullptr, QStringLiteral(":/assets/i18n.json"));
        server = std::make_unique<ScriptedServer>();
        env = std::make_unique<TestContext>(server->base());
        ctx().api().token = QStringLiteral("tok");
    }
    void cleanup() {
        env.reset();
        server.reset();
    }

    void cursorKeepsEachMessageOnce() {
        int calls = 0;
        server->handler([&calls](const ReceivedRequest&) {
            ++calls;
            if (calls == 1)
                return ScriptedReply::json(200, consultReply(kActive, R"([{"id":1,"sender":"user","text":"Namaste","at":"2025-03-05T03:37:00Z"},{"id":2,"sender":"astro","text":"Hello","at":"2025-03-05T03:38:00Z"}])"));
            return ScriptedReply::json(200, consultReply(kActive, R"([{"id":2,"sender":"astro","text":"Hello","at":"x"},{"id":3,"sender":"astro","text":"Tell me","at":"x"}])"));
        });
        ChatScreen page(ctx(), 5);
        page.show();
        QTRY_COMPARE(page.heldMessages().size(), size_t(2));
        QVERIFY(page.polling());
        QCOMPARE(page.title(), QStringLiteral("Meera"));
        QCOMPARE(ctx().session().balance(), 510.0);
        await(page.poll());
        QCOMPARE(page.heldMessages().size(), size_t(3));
        QCOMPARE(page.lastId(), 3);
        QCOMPARE(afters(), (QList<QByteArray>{"0", "2"}));
        QVERIFY(widgets::hasText(&page, QStringLiteral("09:07"))); // bubble time in IST
        QVERIFY(!page.lowBalanceMinutes());
        widgets::saveShots(&page, "chat_running");
    }

    // A chat far longer than any real one lays out its latest messages, each cut short.
    void longChatShowsItsLatestPart() {
        QByteArray messages = "[";
        for (int i = 1; i <= 2000; ++i)
            messages += (i > 1 ? "," : "") + QByteArray("{\"id\":") + QByteArray::number(i) +
                        ",\"sender\":\"astro\",\"text\":\"m" + QByteArray::number(i) +
                        (i == 2000 ? QByteArray(100000, 'x') : QByteArray()) + "\",\"at\":\"x\"}";
        messages += "]";
        server->onAny(ScriptedReply::json(200, consultReply(kActive, messages)));
        ChatScreen page(ctx(), 5);
        page.show();
        QTRY_COMPARE(page.heldMessages().size(), size_t(2000));
        QVERIFY(widgets::hasText(&page, QStringLiteral("Earlier messages are not shown.")));
        const QStringList texts = widgets::texts(&page);
        QVERIFY(texts.contains(QStringLiteral("m1701")));
        QVERIFY(!texts.contains(QStringLiteral("m1700")));
        int longest = 0;
        for (const QString& text : texts)
            longest = std::max(longest, int(text.size()));
        QVERIFY(longest < 5000);
    }

    void onePollAtATime() {
        server->onAny(ScriptedReply{200, consultReply(kActive, "[]"), {{"Content-Type", "application/json"}}, 400});
        ChatScreen page(ctx(), 5);
        page.poll(); // a second poll while the first is on its way
        page.poll();
        QTRY_VERIFY(!page.consultation().empty());
        QTest::qWait(100);
        QCOMPARE(server->received.size(), 1);
    }

    void lowBalanceStrip_data() {
        QTest::addColumn<QByteArray>("consult");
        QTest::addColumn<int>("left"); // -1: hidden
        QTest::newRow("10 allowed, 8 used") << QByteArray(R"({"status":"active","allowed_min":10,"minutes":8})") << 2;
        QTest::newRow("10 allowed, 7 used") << QByteArray(R"({"status":"active","allowed_min":10,"minutes":7})") << -1;
        QTest::newRow("overdrawn") << QByteArray(R"({"status":"active","allowed_min":5,"minutes":7})") << 0;
        QTest::newRow("absent limit, 97 used") << QByteArray(R"({"status":"active","minutes":97})") << 2;
        QTest::newRow("absent limit, 96 used") << QByteArray(R"({"status":"active","minutes":96})") << -1;
        QTest::newRow("ended") << QByteArray(R"({"status":"ended","allowed_min":10,"minutes":10})") << -1;
    }
    void lowBalanceStrip() {
        QFETCH(QByteArray, consult);
        QFETCH(int, left);
        server->onAny(ScriptedReply::json(200, consultReply(consult, "[]")));
        ChatScreen page(ctx(), 5);
        page.show();
        QTRY_VERIFY(!page.consultation().empty());
        QCOMPARE(page.lowBalanceMinutes().value_or(-1), left);
        const QString strip = QStringLiteral("About %1 min left in your wallet — the chat ends when it runs out.").arg(left);
        QCOMPARE(widgets::hasText(&page, strip), left >= 0);
    }

    void endShowsSummaryAndStopsPolling() {
        server->on("/api/v1/astro/consults/5", ScriptedReply::json(200, consultReply(kActive, "[]")));
        server->on("/api/v1/astro/consults/5/end",
                   ScriptedReply::json(200, consultReply(R"({"status":"ended","astrologer":{},"minutes":4,"cost":120,"rate":30,"balance":480})", "[]")));
        ChatScreen page(ctx(), 5);
        page.show();
        QTRY_VERIFY(page.active());
        QVERIFY(page.endButton->isVisible());
        QVERIFY(page.input->isVisible());
        QVERIFY(widgets::hasText(&page, QStringLiteral("Say Namaste and share your question — your birth details help the astrologer.")));
        // A blank message is not sent.
        await(page.send(QStringLiteral("   ")));
        QCOMPARE(server->received.size(), 1);
        auto ending = page.end();
        QDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = page.window()->findChild<QDialog*>()) != nullptr);
        QVERIFY(widgets::hasText(dialog, QStringLiteral("You will be charged for 3 min (₹90).")));
        widgets::button(dialog, QStringLiteral("End"))->click();
        await(std::move(ending));
        QVERIFY(!page.active());
        QVERIFY(!page.polling());
        QVERIFY(!page.endButton->isVisible());
        QVERIFY(!page.input->isVisible());
        QCOMPARE(page.title(), QStringLiteral("Consultation"));
        QVERIFY(widgets::hasText(&page, QStringLiteral("Consultation ended")));
        QVERIFY(widgets::hasText(&page, QStringLiteral("4 min · ₹120 · Balance ₹480")));
        QVERIFY(widgets::button(&page, QStringLiteral("Rate this consultation")));
        QCOMPARE(ctx().session().balance(), 480.0);
    }

    void unauthorisedStopsPolling() {
        server->onAny(ScriptedReply::json(401, R"({"error":"Please sign in."})"));
        ChatScreen page(ctx(), 5);
        page.show();
        QTRY_VERIFY(page.pollError().has_value());
        QCOMPARE(*page.pollError(), QStringLiteral("Please sign in."));
        QVERIFY(!page.polling());
    }
};

QTEST_MAIN(ChatTest)
#include "test_chat.moc"
