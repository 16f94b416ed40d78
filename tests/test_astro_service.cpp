// The astro service client against a scripted server: the request of every
// operation, the cache key of every reading, and when a stored copy stands in.

#include "api/astro_service.h"
#include "i18n/i18n.h"
#include "store/kv_store.h"
#include "support/scripted_server.h"
#include "support/test_context.h"
#include "support/wait.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QTest>
#include <functional>

namespace {

// Expected text when no answer reaches the client. The tests pair it with status 0, since there is
// no HTTP status to report.
const QString kNoNetwork = QStringLiteral("Could not reach KOVA — check your internet connection.");

// A person with a birth time and a place given by coordinates, so requests carry lat, lon, tz and
// the label. ravi() covers the other form.
Person asha() {
    Person p;
    p.id = QStringLiteral("a1");
    p.name = QStringLiteral("Asha Rao");
    p.dob = QStringLiteral("1990-05-17");
    p.tob = QStringLiteral("08:30");
    p.place = Place::coordinates(28.6139, 77.209, 5.5, QStringLiteral("New Delhi"));
    return p;
}

// Has no birth time on purpose: the expected body and keys show 12:00 in its place. The listed
// place travels as a single city field, without coordinates or time zone.
Person ravi() {
    Person p;
    p.id = QStringLiteral("b2");
    p.name = QStringLiteral("Ravi");
    p.dob = QStringLiteral("1988-01-02");
    p.place = Place::listed(QStringLiteral("Pune"));
    return p;
}

// The key rounds coordinates to three decimals, so 28.6139 becomes 28.614, while the request body
// keeps the full value. Neither the name nor the place label is part of it; readings that depend
// on the name append it themselves.
const QString kAshaKey = QStringLiteral("1990-05-17|08:30|28.614,77.209,5.5");
// Kept without the outer braces so that a test can wrap it alone, add a year after it or nest it
// inside a larger object.
const QString kAshaBody = QStringLiteral(R"("name":"Asha Rao","dob":"1990-05-17","tob":"08:30","lang":"en",)"
                                         R"("lat":28.6139,"lon":77.209,"tz":5.5,"place":"New Delhi")");
const QString kRaviBody =
    QStringLiteral(R"("name":"Ravi","dob":"1988-01-02","tob":"12:00","lang":"en","city":"Pune")");

// The order of the members matters: tc is built from server.base(), so the server has to be
// declared first. Destruction runs the other way round, and the context is gone before the server
// it talks to.
struct Rig {
    ScriptedServer server;
    TestContext tc{server.base()};

    AstroService& svc() { return tc.ctx->svc(); }
    KvStore& kv() { return *tc.ctx->kv(); }
    // The keys of the stored copies, oldest first. A store that has no index yet reads as an empty
    // list, so tests can check the size without a special case.
    QStringList index() { return kv().list(QStringLiteral("astro.cache.index")).value_or(QStringList()); }
};

// Comparing dumped text instead of Json values makes a failed QCOMPARE print both sides. It also
// makes the order of the fields count.
QString text(const Json& value) {
    return QString::fromUtf8(reply::dump(value));
}
// Lets one QCOMPARE cover both a present and an absent copy. "(none)" is not valid JSON, so no
// dumped value can be mistaken for it.
QString text(const std::optional<Json>& copy) {
    return copy ? text(*copy) : QStringLiteral("(none)");
}

// What a request looked like on the wire: method, target (path and query), body.
QString wire(const ReceivedRequest& r) {
    // The body is added only when there is one, so the expected text of a GET ends with its
    // target.
    QString out = QString::fromLatin1(r.method + ' ' + r.target);
    if (!r.body.isEmpty()) out += QLatin1Char(' ') + QString::fromUtf8(r.body);
    return out;
}

} // namespace

// Lets Person be a column type in pdfUrl_data. The macro has to stand outside any namespace, hence
// its place after the anonymous one.
Q_DECLARE_METATYPE(Person)

class AstroServiceTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function and each data row. Several tests change the shared app
    // language, and the keys and requests expected elsewhere assume English.
    void init() { appLang().set(QStringLiteral("en")); }
    // init() only cleans up ahead of a test, so this resets the language after the last one.
    void cleanupTestCase() { appLang().set(QStringLiteral("en")); }

    // Hindi passes through unchanged, while Marathi and Nepali fall back to English for the
    // engine.
    void engineLang_data() {
        QTest::addColumn<QString>("app");
        QTest::addColumn<QString>("engine");
        QTest::newRow("hindi") << "hi"
                               << "hi";
        QTest::newRow("english") << "en"
                                 << "en";
        QTest::newRow("marathi") << "mr"
                                 << "en";
        QTest::newRow("nepali") << "ne"
                                << "en";
    }
    void engineLang() {
        QFETCH(QString, app);
        QFETCH(QString, engine);
        appLang().set(app);
        // The leading :: is needed: without it the name would resolve to this test slot instead of
        // the function under test.
        QCOMPARE(::engineLang(), engine);
    }

    // Indian time is UTC+5:30, so the day changes at 18:30 UTC. 18:29:59 UTC is 23:59:59 in India,
    // still the 14th; one second later it is the 15th. In the new year row 19:00 UTC is already
    // 00:30 on 1 January.
    void isoDayIsIndianDate_data() {
        QTest::addColumn<QString>("utc");
        QTest::addColumn<QString>("day");
        QTest::newRow("20:00 UTC is tomorrow") << "2026-03-14T20:00:00Z"
                                               << "2026-03-15";
        QTest::newRow("just before IST midnight") << "2026-03-14T18:29:59Z"
                                                  << "2026-03-14";
        QTest::newRow("IST midnight") << "2026-03-14T18:30:00Z"
                                      << "2026-03-15";
        QTest::newRow("new year") << "2026-12-31T19:00:00Z"
                                  << "2027-01-01";
    }
    void isoDayIsIndianDate() {
        QFETCH(QString, utc);
        QFETCH(QString, day);
        // The Z suffix makes the parsed time UTC, so the milliseconds do not depend on the time
        // zone of the machine that runs the test.
        QCOMPARE(isoDayAt(QDateTime::fromString(utc, Qt::ISODate).toMSecsSinceEpoch()), day);
    }

    // Every reading: the request on the wire and the key its copy is stored under.
    void readingRequestsAndKeys() {
        // One rig serves all cases, so the index grows by one key per case, and the checks in the
        // loop rely on that.
        Rig rig;
        rig.server.onAny(ScriptedReply::json(200, R"({"ok":true})"));
        // The report, deep and horoscope keys end in this day, so a copy made on one Indian day is
        // not found under the next day's key.
        const QString today = isoDay();
        // The calls take different arguments, so each is wrapped in a function that needs only the
        // service. The name serves only to label a failure.
        struct Case {
            const char* name;
            std::function<QCoro::Task<Reading>(AstroService&)> call;
            QString wire;
            QString key;
        };
        const QString person = QLatin1Char('{') + kAshaBody + QLatin1Char('}');
        // The keys differ in what they add. Deep and remedies include the name but no language,
        // varshaphal has the year and the language, and milan joins the parts of both people.
        // Spaces become + in a query but stay as they are in the key. Panchang sends the language
        // yet leaves it out of its key.
        const QList<Case> cases{
            {"kundli", [](AstroService& s) { return s.kundli(asha()); },
             "POST /api/v1/astro/kundli " + person, "kundli|" + kAshaKey + "|en"},
            {"report", [](AstroService& s) { return s.report("career", asha()); },
             "POST /api/v1/astro/report/career " + person, "report|career|" + kAshaKey + "|en|" + today},
            {"deep", [](AstroService& s) { return s.deepReport(asha()); },
             "POST /api/v1/astro/deep-report " + person, "deep|" + kAshaKey + "|Asha Rao|" + today},
            {"remedies", [](AstroService& s) { return s.remedies(asha()); },
             "POST /api/v1/astro/remedies " + person, "remedies|" + kAshaKey + "|Asha Rao"},
            {"varshaphal", [](AstroService& s) { return s.varshaphal(asha(), 2027); },
             "POST /api/v1/astro/varshaphal {" + kAshaBody + R"(,"year":2027})",
             "varshaphal|" + kAshaKey + "|2027|en"},
            {"muhurta", [](AstroService& s) { return s.muhurta("griha pravesh", "2027-01-05", 30, "Pune"); },
             "GET /api/v1/astro/muhurta?activity=griha+pravesh&start=2027-01-05&days=30&city=Pune",
             "muhurta|griha pravesh|2027-01-05|30|Pune"},
            {"panchang coordinates", [](AstroService& s) { return s.panchang("2027-01-05", asha().place); },
             "GET /api/v1/astro/panchang?d=2027-01-05&lat=28.6139&lon=77.209&tz=5.5&place=New+Delhi&lang=en",
             "panchang|2027-01-05|28.614,77.209,5.5"},
            {"panchang city", [](AstroService& s) { return s.panchang("2027-01-05", Place::listed("Pune")); },
             "GET /api/v1/astro/panchang?d=2027-01-05&city=Pune&lang=en", "panchang|2027-01-05|Pune"},
            {"horoscope", [](AstroService& s) { return s.horoscope("weekly"); },
             "GET /api/v1/astro/horoscope?period=weekly&lang=en", "horoscope|weekly|en|" + today},
            {"milan", [](AstroService& s) { return s.milan(asha(), ravi()); },
             "POST /api/v1/astro/milan {\"a\":{" + kAshaBody + "},\"b\":{" + kRaviBody + "}}",
             "milan|" + kAshaKey + "|1988-01-02|12:00|Pune"},
            {"medini", [](AstroService& s) { return s.medini("2027-01-05", "Mumbai"); },
             "GET /api/v1/astro/medini?d=2027-01-05&city=Mumbai", "medini|2027-01-05|Mumbai"},
            {"medini year", [](AstroService& s) { return s.mediniYear(2027, "Mumbai"); },
             "GET /api/v1/astro/medini/year?year=2027&city=Mumbai", "medini_year|2027|Mumbai"},
            {"meta", [](AstroService& s) { return s.meta(); }, "GET /api/v1/astro/meta", "meta"},
        };
        for (const Case& c : cases) {
            Reading r = await(c.call(rig.svc()));
            // The cases run in a plain loop rather than as data rows, so the message has to say
            // which one failed.
            QVERIFY2(!r.offline, c.name);
            QCOMPARE(text(r.data), QStringLiteral(R"({"ok":true})"));
            QCOMPARE(wire(rig.server.received.last()), c.wire);
            // The copy may be written after the reading has been handed back, so this polls. A new
            // key goes to the end of the index. value() returns an empty string while the list is
            // still empty, where at() would assert.
            QTRY_COMPARE(rig.index().value(rig.index().size() - 1), c.key);
            QCOMPARE(text(rig.svc().load(c.key)), text(r.data));
        }
        // Storing a key twice does not lengthen the index, so equal sizes show that no two cases
        // share a key.
        QCOMPARE(rig.index().size(), cases.size());
    }

    // These operations return plain Json rather than a Reading, so there is no offline flag and no
    // copy to fall back on.
    void otherRequests() {
        Rig rig;
        rig.server.onAny(ScriptedReply::json(200, R"({"done":1})"));
        struct Case {
            std::function<QCoro::Task<Json>(AstroService&)> call;
            QString wire;
        };
        // Some details are easy to break. Login trims the account name but leaves the spaces in
        // the password. The amount goes out as a floating-point number, 250.0. Without a seeker
        // the field is left out rather than sent as null, and a seeker carries no lang. Ending a
        // consult still posts an empty object.
        const QList<Case> cases{
            {[](AstroService& s) { return s.account(); }, "GET /api/v1/astro/account"},
            {[](AstroService& s) { return s.login("  asha@example.com ", " pass word "); },
             R"(POST /api/v1/astro/account/login {"email_or_phone":"asha@example.com","password":" pass word "})"},
            {[](AstroService& s) {
                 return s.registerAccount({{"name", "Asha"}, {"email", "a@b.in"}});
             },
             R"(POST /api/v1/astro/account/register {"name":"Asha","email":"a@b.in"})"},
            {[](AstroService& s) { return s.astrologers(); }, "GET /api/v1/astro/astrologers"},
            {[](AstroService& s) { return s.consults(); }, "GET /api/v1/astro/consults"},
            {[](AstroService& s) { return s.reports(); }, "GET /api/v1/astro/reports"},
            {[](AstroService& s) { return s.wallet(); }, "GET /api/v1/astro/wallet"},
            {[](AstroService& s) { return s.topup(250); },
             R"(POST /api/v1/astro/wallet/topup {"amount":250.0})"},
            {[](AstroService& s) { return s.buyReport(7, ravi()); },
             "POST /api/v1/astro/reports/7/buy {" + kRaviBody + "}"},
            {[](AstroService& s) { return s.startConsult(3, std::nullopt); },
             R"(POST /api/v1/astro/consults/start {"astrologer_id":3})"},
            {[](AstroService& s) { return s.startConsult(3, asha()); },
             R"(POST /api/v1/astro/consults/start {"astrologer_id":3,"seeker":{"name":"Asha Rao","dob":"1990-05-17",)"
             R"("tob":"08:30","lat":28.6139,"lon":77.209,"tz":5.5,"place":"New Delhi"}})"},
            {[](AstroService& s) { return s.consult(12, 0); }, "GET /api/v1/astro/consults/12?after=0"},
            {[](AstroService& s) { return s.send(12, "Namaste", 4); },
             R"(POST /api/v1/astro/consults/12/message {"text":"Namaste","after":4})"},
            {[](AstroService& s) { return s.endConsult(12); }, "POST /api/v1/astro/consults/12/end {}"},
            {[](AstroService& s) { return s.rate(12, 5, "Helpful"); },
             R"(POST /api/v1/astro/consults/12/rate {"rating":5,"review":"Helpful"})"},
            {[](AstroService& s) { return s.pro(); }, "GET /api/v1/astro/pro"},
            {[](AstroService& s) { return s.proOnline(true); },
             R"(POST /api/v1/astro/pro/online {"online":true})"},
            {[](AstroService& s) {
                 return s.proProfile({{"rate", 20}});
             },
             R"(POST /api/v1/astro/pro/profile {"rate":20})"},
            {[](AstroService& s) { return s.proConsult(9, 2); }, "GET /api/v1/astro/pro/consults/9?after=2"},
            {[](AstroService& s) { return s.proSend(9, "Hello", 2); },
             R"(POST /api/v1/astro/pro/consults/9/message {"text":"Hello","after":2})"},
            {[](AstroService& s) { return s.proEnd(9); }, "POST /api/v1/astro/pro/consults/9/end {}"},
        };
        for (const Case& c : cases) {
            QCOMPARE(text(await(c.call(rig.svc()))), QStringLiteral(R"({"done":1})"));
            QCOMPARE(wire(rig.server.received.last()), c.wire);
        }
        // A copy may be written after the result arrives, so an index checked at once could be
        // empty just because it was too early.
        QTest::qWait(20);
        QVERIFY(rig.index().isEmpty()); // none of these is kept
    }

    void otherRequestsPassTransportErrorsOn() {
        Rig rig;
        rig.server.stop();
        // With nothing listening, the failure reaches the caller as TransportError. A reading that
        // fails the same way without a copy is expected as an ApiException with status 0 in
        // storedCopyStandsIn.
        QVERIFY_THROWS_EXCEPTION(TransportError, await(rig.svc().account()));
    }

    // The rows fix three rules. A 5xx status, a broken connection or an undecodable 200 falls back
    // to the copy. A 4xx is a real answer and is raised even when a copy exists. Without a copy, a
    // broken connection raises status 0, a 5xx raises its own status, and an undecodable 200 gives
    // an empty object that is not marked offline.
    void storedCopyStandsIn_data() {
        // A status, "drop", "closed", a body cut by "fin", "rst" or a "stall", an "html" 200,
        // or a "huge" one.
        QTest::addColumn<QString>("failure");
        // When true, the first request succeeds and fills the cache, and the second one fails.
        QTest::addColumn<bool>("hasCopy");
        QTest::addColumn<int>("raised"); // -1: the copy comes back offline; -2: a fresh empty reading
        QTest::addColumn<QString>("message");
        QTest::newRow("503 with copy") << "503" << true << -1 << QString();
        QTest::newRow("500 with copy") << "500" << true << -1 << QString();
        QTest::newRow("dropped with copy") << "drop" << true << -1 << QString();
        QTest::newRow("closed port with copy") << "closed" << true << -1 << QString();
        QTest::newRow("body closed short with copy") << "fin" << true << -1 << QString();
        QTest::newRow("body reset with copy") << "rst" << true << -1 << QString();
        QTest::newRow("body stalled with copy") << "stall" << true << -1 << QString();
        QTest::newRow("not json with copy") << "html" << true << -1 << QString();
        QTest::newRow("body closed short without copy") << "fin" << false << 0 << kNoNetwork;
        QTest::newRow("not json without copy") << "html" << false << -2 << QString();
        // A body past the size limit is never read to its end: the client stops at the
        // limit (here the server would stall after it) and treats it as undecodable.
        QTest::newRow("too long with copy") << "huge" << true << -1 << QString();
        QTest::newRow("too long without copy") << "huge" << false << -2 << QString();
        QTest::newRow("422 ignores copy") << "422" << true << 422 << "Service says no";
        QTest::newRow("401 ignores copy") << "401" << true << 401 << "Service says no";
        QTest::newRow("503 without copy") << "503" << false << 503 << "Service says no";
        QTest::newRow("dropped without copy") << "drop" << false << 0 << kNoNetwork;
        QTest::newRow("closed port without copy") << "closed" << false << 0 << kNoNetwork;
    }
    void storedCopyStandsIn() {
        QFETCH(QString, failure);
        QFETCH(bool, hasCopy);
        QFETCH(int, raised);
        QFETCH(QString, message);
        Rig rig;
        int calls = 0;
        // Ends the stalled replies after 300 ms without progress, so those rows fail over quickly
        // instead of hanging.
        rig.tc.ctx->network().setTransferTimeout(300);
        const QMap<QString, ScriptedReply::Cut> cuts{{"fin", ScriptedReply::Cut::Fin},
                                                     {"rst", ScriptedReply::Cut::Rst},
                                                     {"stall", ScriptedReply::Cut::Stall}};
        // The first call seeds the copy if the row wants one; from then on the chosen failure is
        // served. Without a copy the very first call already fails.
        rig.server.handler([&](const ReceivedRequest&) {
            if (++calls == 1 && hasCopy) return ScriptedReply::json(200, R"({"lagna":"Leo"})");
            // The first ten bytes are {"lagna":" and do not parse. The sign is Virgo, while the
            // copy says Leo, so a result taken from this body could not pass for the copy.
            if (cuts.contains(failure))
                return ScriptedReply::cutShort(200, R"({"lagna":"Virgo","planets":[]})", 10, cuts[failure]);
            // The full body is over 4 MiB past the limit and the cut comes 1 MiB past it. The
            // client therefore receives more than it accepts before the stall begins, so it can
            // stop by size and need not wait for the timeout.
            if (failure == QLatin1String("huge"))
                return ScriptedReply::cutShort(200, "{\"t\":\"" + QByteArray(reply::kMaxBytes + (4 << 20), 'x') + "\"}",
                                               int(reply::kMaxBytes + (1 << 20)), ScriptedReply::Cut::Stall);
            if (failure == QLatin1String("html"))
                return ScriptedReply::raw(200, "<html>Sign in to the network</html>",
                                          {{"Content-Type", "text/html"}});
            // For the status rows the text is the number itself, such as "503". For "drop" toInt()
            // gives 0, which does not matter because the connection is dropped. "closed" does not
            // get here, as the server is stopped before the failing call.
            ScriptedReply r = ScriptedReply::json(failure.toInt(), R"({"detail":"Service says no"})");
            r.drop = failure == QLatin1String("drop");
            return r;
        });
        const QString key = "kundli|" + kAshaKey + "|en";
        if (hasCopy) {
            QCOMPARE(await(rig.svc().kundli(asha())).offline, false);
            // The copy must be in the store before the failing call, or that call would find
            // nothing and the row would test the wrong case.
            QTRY_VERIFY(rig.svc().load(key).has_value());
        }
        // Closed only after the seeding call, which still needs the server.
        if (failure == QLatin1String("closed")) rig.server.stop();
        try {
            Reading r = await(rig.svc().kundli(asha()));
            // Reaching this line means nothing was thrown, which is right only for the rows marked
            // -1 or -2.
            QVERIFY(raised < 0);
            QCOMPARE(r.offline, raised == -1);
            QCOMPARE(text(r.data),
                     raised == -1 ? QStringLiteral(R"({"lagna":"Leo"})") : QStringLiteral("{}"));
        } catch (const ApiException& e) {
            QCOMPARE(e.status, raised);
            QCOMPARE(e.message, message);
        }
        // A failure never replaces or drops the stored copy, nor stores one of its own.
        QTest::qWait(20);
        // Holds for the -2 rows too: the empty reading handed back for an undecodable 200 is not
        // kept.
        QCOMPARE(text(rig.svc().load(key)),
                 hasCopy ? QStringLiteral(R"({"lagna":"Leo"})") : QStringLiteral("(none)"));
    }

    // One row is cut-off JSON, the other is valid JSON of the wrong kind. Both must be refused,
    // since a reading is an object.
    void damagedCopyCountsAsNone_data() {
        QTest::addColumn<QString>("stored");
        QTest::newRow("not json") << "{\"lagna\":";
        QTest::newRow("not an object") << "[1,2]";
    }
    void damagedCopyCountsAsNone() {
        QFETCH(QString, stored);
        Rig rig;
        // Writes the entry directly under the cache prefix plus the key, because store() takes a
        // Json value and could not produce the cut-off text.
        rig.kv().setText(QStringLiteral("astro.cache.meta"), stored);
        // A 5xx would let a usable copy stand in, so an exception here shows that the damaged one
        // was refused. The empty body carries no detail, which is why the expected message is the
        // general one with the status in it.
        rig.server.onAny(ScriptedReply::json(502, ""));
        QVERIFY(!rig.svc().load(QStringLiteral("meta")));
        try {
            await(rig.svc().meta());
            QFAIL("a damaged copy was served");
        } catch (const ApiException& e) {
            QCOMPARE(e.status, 502);
            QCOMPARE(e.message, QStringLiteral("Something went wrong (502)."));
        }
    }

    // Both readings are stored in English and then asked for offline in Hindi. The panchang key
    // has no language, so its copy is found; the Kundli key now ends in hi instead of en, so there
    // is none.
    void languageIsInKundliKeyNotPanchangKey() {
        Rig rig;
        rig.server.onAny(ScriptedReply::json(200, R"({"fresh":true})"));
        const Place delhi = asha().place;
        await(rig.svc().kundli(asha()));
        await(rig.svc().panchang("2027-01-05", delhi));
        // Both copies have to be written before the server stops, since afterwards they are the
        // only source.
        QTRY_COMPARE(rig.index().size(), 2);
        rig.server.stop();

        appLang().set(QStringLiteral("hi"));
        Reading panchang = await(rig.svc().panchang("2027-01-05", delhi));
        QVERIFY(panchang.offline);
        QCOMPARE(text(panchang.data), QStringLiteral(R"({"fresh":true})"));
        try {
            await(rig.svc().kundli(asha()));
            QFAIL("the English Kundli was served for Hindi");
        } catch (const ApiException& e) {
            QCOMPARE(e.status, 0);
            QCOMPARE(e.message, kNoNetwork);
        }
        appLang().set(QStringLiteral("en"));
        // Back in English the first key matches again, so the failed Hindi request left the
        // English copy in place.
        QVERIFY(await(rig.svc().kundli(asha())).offline);
    }

    // Checks the limit and the order of eviction through store() and load() directly, without any
    // request.
    void sixtyCopiesAtMost() {
        Rig rig;
        AstroService& svc = rig.svc();
        // Stores 61 keys, k0 to k60, one more than the limit, so exactly k0 has to go.
        for (int i = 0; i <= 60; ++i)
            svc.store(QStringLiteral("k%1").arg(i), Json{{"n", i}});
        // Read without polling: store() has updated the index by the time it returns.
        QStringList index = rig.index();
        QCOMPARE(index.size(), 60);
        QCOMPARE(index.first(), QStringLiteral("k1"));
        QCOMPARE(index.last(), QStringLiteral("k60"));
        // Eviction removes the stored text as well as the name in the index; otherwise old entries
        // would pile up unseen.
        QCOMPARE(rig.kv().text(QStringLiteral("astro.cache.k0")), std::nullopt);
        QCOMPARE(text(svc.load(QStringLiteral("k1"))), text(Json{{"n", 1}}));

        // Storing a key again moves it to the end without growing the index.
        svc.store(QStringLiteral("k5"), Json{{"n", "again"}});
        index = rig.index();
        QCOMPARE(index.size(), 60);
        QCOMPARE(index.count(QStringLiteral("k5")), 1);
        QCOMPARE(index.last(), QStringLiteral("k5"));
        QCOMPARE(index.first(), QStringLiteral("k1"));
        QCOMPARE(text(svc.load(QStringLiteral("k5"))), text(Json{{"n", "again"}}));

        // So the next new key evicts k1, not k5.
        svc.store(QStringLiteral("k61"), Json::object());
        // The order before this store was k1 to k4, k6 to k60, then k5. Adding k61 pushes out k1
        // and leaves k2 in front, with 60 keys again.
        QCOMPARE(rig.index().first(), QStringLiteral("k2"));
        QVERIFY(!svc.load(QStringLiteral("k1")));
        QVERIFY(svc.load(QStringLiteral("k5")));
    }

    // Two readings are under way at once, and each adds its key to the same index. If one saved an
    // index it had read before the other finished, the other's key would be lost.
    void overlappingReadingsKeepBothCopies() {
        Rig rig;
        rig.server.handler([](const ReceivedRequest& r) {
            ScriptedReply reply = ScriptedReply::json(200, R"({"ok":true})");
            // Holds back the Kundli reply so that the reading started first finishes last.
            reply.delayMs = r.path().endsWith("kundli") ? 60 : 0;
            return reply;
        });
        // A QCoro task starts running when it is called, so both requests are under way before the
        // first await. A task can only be moved, hence std::move below.
        QCoro::Task<Reading> slow = rig.svc().kundli(asha());
        QCoro::Task<Reading> fast = rig.svc().meta();
        await(std::move(fast));
        await(std::move(slow));
        QTRY_COMPARE(rig.index().size(), 2);
        // The index follows the order of finishing, not of starting, so meta comes first.
        QCOMPARE(rig.index(), (QStringList{"meta", "kundli|" + kAshaKey + "|en"}));
    }

    // Builds the service by hand with a null store. Copies must then be held in memory and still
    // stand in when the server fails.
    void withoutStoreCopiesLiveForTheRun() {
        ScriptedServer server;
        int calls = 0;
        server.handler([&](const ReceivedRequest&) {
            // The first call supplies the copy; later ones get a 503, for which a copy may stand
            // in.
            return ++calls == 1 ? ScriptedReply::json(200, R"({"cities":["Pune"]})")
                                : ScriptedReply::json(503, "");
        });
        // Api works through this manager and the service through Api, so they are declared in that
        // order and destroyed in reverse.
        QNetworkAccessManager nam;
        Api api(nam, server.base());
        AstroService svc(api, nullptr);
        await(svc.meta());
        QTRY_VERIFY(svc.load(QStringLiteral("meta")).has_value());
        Reading again = await(svc.meta());
        QVERIFY(again.offline);
        QCOMPARE(text(again.data), QStringLiteral(R"({"cities":["Pune"]})"));
    }

    void pdfUrl_data() {
        QTest::addColumn<Person>("person");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("year"); // 0: none
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("url");
        // An empty name leaves the name parameter out entirely. The missing birth time appears as
        // 12:00, with its colon encoded as %3A.
        Person unnamed = ravi();
        unnamed.name.clear();
        // Without a label the place parameter is dropped, but the coordinates and time zone stay.
        // That row also uses Marathi, which the address turns into lang=en.
        Person unlabelled = asha();
        unlabelled.place.label.clear();
        QTest::newRow("no name") << unnamed << "kundli" << 0 << "en"
                                 << "/api/v1/astro/pdf/kundli?dob=1988-01-02&tob=12%3A00&city=Pune&lang=en";
        QTest::newRow("coordinates in hindi with a year")
            << asha() << "varshaphal" << 2027 << "hi"
            << "/api/v1/astro/pdf/varshaphal?name=Asha+Rao&dob=1990-05-17&tob=08%3A30&lat=28.6139&lon=77.209"
               "&tz=5.5&place=New+Delhi&lang=hi&year=2027";
        QTest::newRow("no label")
            << unlabelled << "deep" << 0 << "mr"
            << "/api/v1/astro/pdf/deep?name=Asha+Rao&dob=1990-05-17&tob=08%3A30&lat=28.6139"
               "&lon=77.209&tz=5.5&lang=en";
    }
    void pdfUrl() {
        QFETCH(Person, person);
        QFETCH(QString, kind);
        QFETCH(int, year);
        QFETCH(QString, lang);
        QFETCH(QString, url);
        Rig rig;
        appLang().set(lang);
        // A table column cannot leave a value out, so 0 stands for no year and becomes nullopt
        // here; the address then has no year parameter.
        QString built = rig.svc().pdfUrl(kind, person, year ? std::optional<int>(year) : std::nullopt);
        QCOMPARE(built, rig.server.base() + url);
        QVERIFY(rig.server.received.isEmpty()); // building the address sends nothing
    }

    // A 200 counts as a PDF only if its content type says so, ignoring case and anything after the
    // semicolon. Another type, or none, is reported as 401 with a request to sign in. A redirect
    // also becomes 401 but with a different message, and a 403 keeps its own status and text.
    void pdf_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<int>("raised"); // 0: the bytes come back
        QTest::addColumn<QString>("message");
        QTest::newRow("pdf") << 200 << QByteArray("application/pdf") << 0 << QString();
        QTest::newRow("pdf in capitals") << 200 << QByteArray("Application/PDF; q=1") << 0 << QString();
        QTest::newRow("a page instead") << 200 << QByteArray("text/html; charset=utf-8") << 401
                                        << "Please sign in to your Astro account.";
        QTest::newRow("no content type")
            << 200 << QByteArray() << 401 << "Please sign in to your Astro account.";
        QTest::newRow("redirect to sign-in") << 302 << QByteArray("text/html") << 401 << "Sign in again.";
        QTest::newRow("service error") << 403 << QByteArray("application/json") << 403 << "Not yours";
    }
    void pdf() {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(int, raised);
        QFETCH(QString, message);
        Rig rig;
        QList<QPair<QByteArray, QByteArray>> headers;
        // An empty type leaves the header out, which is what the "no content type" row needs.
        if (!contentType.isEmpty()) headers.append(qMakePair(QByteArray("Content-Type"), contentType));
        if (status == 302) headers.append(qMakePair(QByteArray("Location"), QByteArray("/login")));
        // All rows but the 403 send the same PDF-like bytes, so it is the header and the status,
        // not the content, that decide whether they are accepted.
        QByteArray body =
            status == 403 ? QByteArray(R"({"error":"Not yours"})") : QByteArray("%PDF-1.7 bytes");
        rig.server.onAny(ScriptedReply::raw(status, body, headers));
        QString url = rig.svc().pdfUrl(QStringLiteral("kundli"), asha());
        try {
            QByteArray bytes = await(rig.svc().pdf(url));
            // The bytes may come back only in rows that expect no error.
            QCOMPARE(raised, 0);
            QCOMPARE(bytes, body);
        } catch (const ApiException& e) {
            QCOMPARE(e.status, raised);
            QCOMPARE(e.message, message);
        }
        // One request even in the 302 row: the redirect is not followed to /login, where a sign-in
        // page could arrive as an ordinary 200.
        QCOMPARE(rig.server.received.size(), 1);
        // The target must equal the built address without its base, so the encoding, such as %3A,
        // reaches the server unchanged.
        QCOMPARE(QString::fromLatin1(rig.server.received.first().target), url.mid(rig.server.base().size()));
    }
};

// Runs the tests under a QCoreApplication, which gives the network code its event loop without
// needing a display. The moc file has to be included below because the Q_OBJECT class is defined
// in this source file and not in a header.
QTEST_GUILESS_MAIN(AstroServiceTest)
#include "test_astro_service.moc"
