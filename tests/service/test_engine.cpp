// The astrology engine against the Swiss Ephemeris's own command-line tool
// (swetest), against published almanac values, and against the classical rules
// it implements.

#include "engine/day.h"
#include "engine/engine.h"
#include "engine/ephemeris.h"
#include "engine/names.h"
#include "engine/timebase.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTimeZone>
#include <QtTest>
#include <cmath>
#include <optional>
#include <set>
#include <thread>

using namespace astro::engine;

namespace {

// Most tests that need no particular place use this one. Several of them format times with a
// literal 5.5, which matches tzHours here and holds for Asia/Kolkata on the dates they use. A
// change of zone would mean changing those literals too.
const Place delhi{"Delhi", 28.6139, 77.2090, "Asia/Kolkata", 5.5};
// In degrees, like the longitudes it is compared with: 1/60 = 0.0167°. This is the allowed gap
// between the engine and swetest for positions and for the ascendant.
constexpr double arcMinute = 1.0 / 60.0;

// Reads fixed positions, so the text must be zero-padded: "2026-12-05" gives 2026, 12 and 5.
// toInt() returns 0 for text that is not a number, and nothing here checks for that.
Date parseIso(const QString& s) {
    return {s.mid(0, 4).toInt(), s.mid(5, 2).toInt(), s.mid(8, 2).toInt()};
}

// Numbers at the end of each output line of swetest, in order.
std::vector<double> swetest(const QStringList& args) {
    // Callers compare the size of the result with the count they expect before they index into it.
    // That check is also what catches a run that printed too little.
    QProcess p;
    // The engine's own ephemeris directory is passed with -edir, so swetest reads its data files
    // from there. -head drops the header lines, leaving the lines with values.
    p.start(QStandardPaths::findExecutable("swetest"),
            args + QStringList{"-head", "-eswe", QStringLiteral("-edir") + eph::ephePath()});
    // False means that swetest did not start or did not end within 20 seconds. The empty result
    // then fails the size check in the calling test.
    if (!p.waitForFinished(20000)) return {};
    std::vector<double> out;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        bool ok = false;
        // With -fPl a line holds the body's name and then its longitude. Taking the last word
        // works for names with a space in them too, such as the mean node's.
        double v = line.split(' ', Qt::SkipEmptyParts).last().toDouble(&ok);
        // Lines that do not end in a number are dropped, so an index into the result counts
        // numeric lines and not output lines.
        if (ok) out.push_back(v);
    }
    return out;
}

// swetest wants day, month and year parted by dots: {2026, 12, 15} becomes "-b15.12.2026". The
// date has to be the UT date of the moment that sweTime() formats, or the two together name
// another day.
QString sweDate(Date d) {
    return QStringLiteral("-b%1.%2.%3").arg(d.d).arg(d.m).arg(d.y);
}

QString sweTime(double jdUt) {
    // A Julian day begins at noon, so half a day is added to make the fraction count from
    // midnight. For 2451545.0 the fraction is 0.5, which gives 43200 seconds and "-ut12:0:0".
    double frac = jdUt + 0.5 - std::floor(jdUt + 0.5);
    int secs = int(std::lround(frac * 86400));
    return QStringLiteral("-ut%1:%2:%3").arg(secs / 3600).arg(secs / 60 % 60).arg(secs % 60);
}

// Offset 0 makes toLocal() return the UT date. It can differ from the local one: 05:00 on 15
// December in India is 23:30 UT on the 14th.
Date utDate(double jdUt) {
    return tb::toLocal(jdUt, 0).date;
}

// Minutes since local midnight of an "HH:MM" text.
int minutesOf(const Json& v) {
    // Only the first five characters count: "17:46" gives 17 * 60 + 46 = 1066. A date after the
    // time is ignored, so "01:12, 16 Dec" gives 72. The Bhadra test has its own reader that adds a
    // day for such a text.
    QString s = QString::fromStdString(v.get<std::string>());
    return s.mid(0, 2).toInt() * 60 + s.mid(3, 2).toInt();
}

// Looks along the PATH, as swetest() does when it starts the tool, so a true result here means the
// later calls find the program.
bool hasSwetest() {
    return !QStandardPaths::findExecutable("swetest").isEmpty();
}

// 2440587.5 is the Julian day of 1 January 1970, 00:00 UT, and a day has 86400 seconds. The
// product is rounded because a double holds present-day Julian days only to some 40 microseconds,
// and cutting could lose a whole second.
std::int64_t unixOf(double jdUt) {
    return std::llround((jdUt - 2440587.5) * 86400.0);
}

} // namespace

// Qt Test runs the private slots as tests. A slot named like a test with _data at the end fills
// that test's table, and the test then runs once per row, reading its columns with QFETCH by the
// same names and types.
class TestEngine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // initTestCase() runs before the tests, and a skip here skips the whole class, including
        // the tests that never start swetest.
        if (!hasSwetest()) QSKIP("swetest is not installed (scripts/bootstrap installs it)");
    }

    // --- Ephemeris -------------------------------------------------------------------

    void positionsMatchSwetest_data() {
        QTest::addColumn<QString>("date");
        // Hours are UT, latitudes count north and longitudes east. The rows span 1850 to 2050 in
        // both hemispheres.
        QTest::addColumn<double>("hourUt");
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lon");
        QTest::newRow("J2000 Greenwich") << "2000-01-01" << 12.0 << 51.48 << 0.0;
        QTest::newRow("Delhi 1990") << "1990-05-17" << 5.0 << 28.6139 << 77.209;
        // 18:30 UT on 14 August is midnight of the 15th in India, at +5:30.
        QTest::newRow("Independence 1947") << "1947-08-14" << 18.5 << 28.6139 << 77.209;
        // 23.99 hours is 23:59:24, close to the end of the UT day. Together with the 0.25 of the
        // last row it tests that date and time still belong together near midnight.
        QTest::newRow("Sydney 2050") << "2050-03-20" << 23.99 << -33.8688 << 151.2093;
        QTest::newRow("New York 1850") << "1850-07-04" << 17.0 << 40.7128 << -74.006;
        QTest::newRow("Chennai 2026") << "2026-12-15" << 0.25 << 13.0827 << 80.2707;
    }

    void positionsMatchSwetest() {
        QFETCH(QString, date);
        QFETCH(double, hourUt);
        QFETCH(double, lat);
        QFETCH(double, lon);
        Date d = parseIso(date);
        double jd = eph::julDay(d.y, d.m, d.d, hourUt);
        // swetest order for -p0123456m: Sun Moon Mercury Venus Mars Jupiter Saturn mean node.
        auto ref = swetest({sweDate(d), sweTime(jd), "-sid1", "-p0123456m", "-fPl"});
        // Has to come before the loop: a failed QCOMPARE leaves the function, so ref[i] is never
        // read past the end of a short result.
        QCOMPARE(int(ref.size()), 8);
        // Maps swetest's order to the engine's enumerators, which index the result of allBodies().
        // The eighth value is the mean node, and it is compared with Rahu.
        const eph::Body order[] = {eph::Sun,  eph::Moon,    eph::Mercury, eph::Venus,
                                   eph::Mars, eph::Jupiter, eph::Saturn,  eph::Rahu};
        auto all = eph::allBodies(jd);
        for (int i = 0; i < 8; ++i) {
            double mine = all[order[i]].lon;
            // The difference goes through angleDiff() because longitudes wrap: 359.999° and 0.001°
            // are 0.002° apart, while plain subtraction would give 359.998°.
            QVERIFY2(std::fabs(eph::angleDiff(mine, ref[i])) < arcMinute,
                     qPrintable(QStringLiteral("body %1: %2 vs %3").arg(i).arg(mine).arg(ref[i])));
        }
        // Ketu has no line in swetest's output, so its reference is the point opposite the node.
        // The sum may pass 360 (200 + 180 = 380), which angleDiff() has to treat as 20.
        QVERIFY(std::fabs(eph::angleDiff(all[eph::Ketu].lon, ref[7] + 180)) < arcMinute);

        // Ascendant: the last value swetest prints before MC with -house (sidereal, whole signs).
        auto houses = swetest({sweDate(d), sweTime(jd), "-sid1", "-p0", "-fPl",
                               QStringLiteral("-house%1,%2,W").arg(lon).arg(lat)});
        // Sun, twelve cusps and the ascendant make the 14 values needed. The check is "at least"
        // because swetest prints further points after the ascendant.
        QVERIFY(houses.size() >= 14);
        double asc = houses[13]; // Sun, 12 cusps, then the ascendant
        double mine = eph::ascendant(jd, lat, lon);
        QVERIFY2(std::fabs(eph::angleDiff(mine, asc)) < arcMinute,
                 qPrintable(QStringLiteral("asc %1 vs %2").arg(mine).arg(asc)));
    }

    void utcOffsets_data() {
        QTest::addColumn<QString>("tzId");
        QTest::addColumn<double>("tzHours");
        QTest::addColumn<QString>("date");
        QTest::addColumn<double>("expected");
        // The rows with a known zone give 0.0 as fixed hours, a wrong value for each of them. An
        // offset taken from tzHours instead of the zone would therefore show up.
        QTest::newRow("India") << "Asia/Kolkata" << 0.0 << "2026-01-01" << 5.5;
        QTest::newRow("India war time") << "Asia/Kolkata" << 0.0 << "1943-06-01" << 6.5;
        QTest::newRow("New York summer") << "America/New_York" << 0.0 << "2026-07-01" << -4.0;
        QTest::newRow("New York winter") << "America/New_York" << 0.0 << "2026-01-15" << -5.0;
        QTest::newRow("Nepal") << "Asia/Kathmandu" << 0.0 << "2026-01-15" << 5.75;
        // An empty zone id leaves only the fixed hours, and the next row expects the same for an
        // id that no zone has.
        QTest::newRow("fixed offset") << "" << 5.5 << "2026-01-15" << 5.5;
        QTest::newRow("unknown zone falls back") << "Nowhere/Atlantis" << -3.0 << "2026-01-15" << -3.0;
    }

    void utcOffsets() {
        QFETCH(QString, tzId);
        QFETCH(double, tzHours);
        QFETCH(QString, date);
        QFETCH(double, expected);
        Place p{"x", 0, 0, tzId.toStdString(), tzHours};
        QCOMPARE(utcOffsetHours(p, parseIso(date)), expected);
    }

    // The Kundli converts the local birth time through the zone's history.
    void kundliMatchesSwetest_data() {
        QTest::addColumn<QString>("date");
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<QString>("tzId");
        QTest::addColumn<double>("tzHours");
        QTest::addColumn<double>("utHour");
        // utHour is worked out by hand from the local time. Here 10:30 less 5:30 is 5.0, in the
        // war-time row 12:00 less 6:30 is 5.5, and in the last row 23:45 less 5:30 is 18.25. None
        // of them crosses midnight, so the date serves for both sides.
        QTest::newRow("zone id") << "1990-05-17" << 10 << 30 << "Asia/Kolkata" << 0.0 << 5.0;
        QTest::newRow("war time +6:30") << "1943-06-01" << 12 << 0 << "Asia/Kolkata" << 0.0 << 5.5;
        QTest::newRow("fixed hours") << "2001-09-09" << 23 << 45 << "" << 5.5 << 18.25;
    }

    void kundliMatchesSwetest() {
        QFETCH(QString, date);
        QFETCH(int, hour);
        QFETCH(int, minute);
        QFETCH(QString, tzId);
        QFETCH(double, tzHours);
        QFETCH(double, utHour);
        // Copies Delhi for its coordinates and replaces both zone fields, so that the row alone
        // decides how the birth time is converted.
        Place place = delhi;
        place.tzId = tzId.toStdString();
        place.tzHours = tzHours;
        Date d = parseIso(date);
        Json k = kundli({"T", d, hour, minute, place}, Lang::En, 1797000000)["k"];
        double jd = eph::julDay(d.y, d.m, d.d, utHour);
        auto ref = swetest({sweDate(d), sweTime(jd), "-sid1", "-p0123456m", "-fPl"});
        QCOMPARE(int(ref.size()), 8);
        const char* names[] = {"Sun", "Moon", "Mercury", "Venus", "Mars", "Jupiter", "Saturn", "Rahu"};
        for (int i = 0; i < 8; ++i) {
            // The planet is found by name, so the order of the reply's list does not matter. The
            // pointer refers into k, which outlives the loop. If the name is missing it stays null
            // and the check below stops the test before it is used.
            const Json* row = nullptr;
            for (const auto& p : k["planets"])
                if (p["name"] == names[i]) row = &p;
            QVERIFY(row);
            QVERIFY2(std::fabs(eph::angleDiff((*row)["lon"].get<double>(), ref[i])) < arcMinute, names[i]);
            // Signs are 30° wide and count from 0. A longitude of 275.4 is sign 9, and the degree
            // checked next is the remainder, 5.4.
            QCOMPARE((*row)["sign_i"].get<int>(), int(ref[i] / 30));
            QVERIFY(std::fabs((*row)["deg"].get<double>() - std::fmod(ref[i], 30.0)) < arcMinute);
            // Houses are whole signs, with the rising sign as house 1. For sign 2 and lagna 10
            // this gives (2 - 10 + 12) % 12 + 1 = 5. Adding 12 keeps the left side of % from going
            // negative.
            int house = ((*row)["sign_i"].get<int>() - k["lagna_i"].get<int>() + 12) % 12 + 1;
            QCOMPARE((*row)["house"].get<int>(), house);
        }
        auto houses = swetest({sweDate(d), sweTime(jd), "-sid1", "-p0", "-fPl",
                               QStringLiteral("-house%1,%2,W").arg(place.lon).arg(place.lat)});
        QVERIFY(houses.size() >= 14);
        // Index 13 is the ascendant, after the Sun and the twelve cusps.
        QCOMPARE(k["lagna_i"].get<int>(), int(houses[13] / 30));
        QVERIFY(std::fabs(k["lagna_deg"].get<double>() - std::fmod(houses[13], 30.0)) < arcMinute);
        QCOMPARE(k["moon_sign_i"].get<int>(), int(ref[1] / 30));
    }

    // --- Panchang timings --------------------------------------------------------------

    void sunriseSunsetMatchSwetest_data() {
        QTest::addColumn<QString>("date");
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lon");
        QTest::addColumn<QString>("tzId");
        QTest::newRow("Delhi winter") << "2026-12-15" << 28.6139 << 77.209 << "Asia/Kolkata";
        QTest::newRow("Mumbai solstice") << "2025-06-21" << 19.076 << 72.8777 << "Asia/Kolkata";
        QTest::newRow("Chennai equinox") << "2025-03-20" << 13.0827 << 80.2707 << "Asia/Kolkata";
        QTest::newRow("Kolkata autumn") << "2024-09-23" << 22.5726 << 88.3639 << "Asia/Kolkata";
        QTest::newRow("London summer") << "2025-07-01" << 51.5074 << -0.1278 << "Europe/London";
        QTest::newRow("New York winter") << "2025-01-15" << 40.7128 << -74.006 << "America/New_York";
    }

    void sunriseSunsetMatchSwetest() {
        QFETCH(QString, date);
        QFETCH(double, lat);
        QFETCH(double, lon);
        QFETCH(QString, tzId);
        // The fixed hours are 0 for each row, so the local day has to come from the zone id,
        // summer time in London included.
        Place place{"x", lat, lon, tzId.toStdString(), 0};
        Date d = parseIso(date);
        auto f = day::facts(d, place);
        // swetest -rise lists rise and set times (UT) of the days after the start date.
        double searchFrom = f->sunrise - 0.25;
        // The search starts six hours before the engine's sunrise. A sunrise at 01:36 UT on 15
        // December gives 19:36 on the 14th, so swetest starts from the 14th and its two days (-n2)
        // hold the events needed.
        Date from = utDate(searchFrom);
        QProcess p;
        p.start(QStandardPaths::findExecutable("swetest"),
                {sweDate(from), "-rise", "-p0", QStringLiteral("-geopos%1,%2,0").arg(lon).arg(lat), "-n2",
                 "-head", "-eswe", QStringLiteral("-edir") + eph::ephePath()});
        QVERIFY(p.waitForFinished(20000));
        QString out = QString::fromUtf8(p.readAllStandardOutput());
        // rise  15.12.2026  01:36:06.0  set  15.12.2026  11:56:12.3 ...
        QRegularExpression re(R"((rise|set)\s+(\d+)\.(\d+)\.(\d+)\s+(\d+):(\d+):([\d.]+))");
        std::vector<std::pair<QString, double>> events;
        for (auto it = re.globalMatch(out); it.hasNext();) {
            auto m = it.next();
            // The groups are day, month, year, while julDay() takes year, month, day, hence 4, 3,
            // 2. The time becomes decimal hours: 01:36:06 is 1 + 36/60 + 6/3600 = 1.6017.
            double jd = eph::julDay(m.captured(4).toInt(), m.captured(3).toInt(), m.captured(2).toInt(),
                                    m.captured(5).toDouble() + m.captured(6).toDouble() / 60 +
                                        m.captured(7).toDouble() / 3600);
            events.push_back({m.captured(1), jd});
        }
        // Gives the gap in minutes to the closest event of one kind. If swetest printed no such
        // event, the starting value of 1e9 days remains and the check below fails.
        auto nearest = [&](const QString& kind, double jd) {
            double best = 1e9;
            for (const auto& [k, t] : events)
                if (k == kind) best = std::min(best, std::fabs(t - jd));
            return best * 1440; // minutes
        };
        QVERIFY2(nearest("rise", f->sunrise) < 1.0, qPrintable(out));
        QVERIFY2(nearest("set", f->sunset) < 1.0, qPrintable(out));
        // The order on which the periods of day and night rest: daytime runs from sunrise to
        // sunset, the night from there to the next sunrise.
        QVERIFY(f->sunrise < f->sunset && f->sunset < f->nextSunrise);

        // The reply shows the same moments on the local clock.
        Json p2 = panchang(d, place, Lang::En, 0)["p"];
        // The moments were just checked against swetest, so equal texts tie the reply to that
        // check. The comparison is exact because both sides are cut to minutes in the same way.
        QCOMPARE(QString::fromStdString(p2["sunrise"]),
                 QString::fromStdString(tb::hhmm(f->sunrise, f->offset)));
        QCOMPARE(QString::fromStdString(p2["sunset"]),
                 QString::fromStdString(tb::hhmm(f->sunset, f->offset)));
    }

    // The fast sunrise and sunset against the library's own search, over the years the
    // ephemeris covers and latitudes up to the polar circles (past 60° the search itself
    // answers, which must still find the same day's events).
    void sunEventsAgreeWithSearch_data() {
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lon");
        QTest::newRow("equator, date line") << 0.0 << 179.9;
        QTest::newRow("Delhi") << 28.6139 << 77.209;
        QTest::newRow("Cape Town") << -33.92 << 18.42;
        QTest::newRow("Kashgar on Beijing time") << 39.47 << 75.99;
        // This row and Tromso lie past 60°, where the comment above says the search itself
        // answers. In Tromso the Sun also stays up or down for weeks.
        QTest::newRow("Anchorage") << 61.2 << -149.9;
        QTest::newRow("60 north") << 60.0 << 10.0;
        QTest::newRow("58 south") << -58.0 << -70.0;
        QTest::newRow("Tromso") << 69.65 << 18.96;
    }

    void sunEventsAgreeWithSearch() {
        QFETCH(double, lat);
        QFETCH(double, lon);
        double worst = 0;
        int compared = 0;
        // Each step moves the start by 365.337 days, so the time of day shifts by about a third of
        // a day each time. The last start lies 599 * 365.337 = 218837 days after the first, a
        // little under six hundred years.
        for (int i = 0; i < 600; ++i) {
            // Start moments scattered over the day and over six centuries.
            const double from = 2378497.0 + i * 365.2 + i * 0.137;
            for (bool rise : {true, false}) {
                double fast = 0, searched = 0;
                // The moment comes back through the last argument, and the return value tells
                // whether there is one at all.
                const bool gotFast = rise ? eph::nextRise(from, lat, lon, fast) : eph::nextSet(from, lat, lon, fast);
                const bool gotSearched = rise ? eph::nextRiseSearched(from, lat, lon, searched)
                                              : eph::nextSetSearched(from, lat, lon, searched);
                // Both ways must also agree that there is no event. The next line then skips the
                // comparison, since neither time means anything.
                QCOMPARE(gotFast, gotSearched);
                if (!gotFast) continue;
                QVERIFY(fast > from);
                // The search passes over an event a minute or two after its start; then
                // ours must be the one it finds from an hour earlier.
                if (std::fabs(fast - searched) * 86400 > 1.0 && fast < searched && fast - from < 0.01) {
                    // Goes back 0.05 of a day, 72 minutes, and overwrites the searched time, so
                    // the difference measured below is against the new result. This happens only
                    // if ours is the earlier one, differs by over a second and lies within 0.01 of
                    // a day (about 14 minutes) of the start.
                    QVERIFY(rise ? eph::nextRiseSearched(fast - 0.05, lat, lon, searched)
                                 : eph::nextSetSearched(fast - 0.05, lat, lon, searched));
                }
                worst = std::max(worst, std::fabs(fast - searched) * 86400);
                ++compared;
            }
        }
        // Without this the test would pass with nothing compared, since the worst difference
        // starts at 0.
        QVERIFY(compared > 0);
        QVERIFY2(worst < 1.0, qPrintable(QStringLiteral("differs by %1 s").arg(worst)));
    }

    // A day's next sunrise and the following day's sunrise are one moment, found from its
    // sunset and from midnight.
    void nextSunriseIsTomorrowsSunrise() {
        const Place delhi{"Delhi", 28.6139, 77.209, "Asia/Kolkata", 5.5};
        // The last date makes the following day fall into another year, 1 January 2391.
        for (Date d : {Date{2025, 3, 30}, Date{1901, 7, 4}, Date{2390, 12, 31}}) {
            // The Core depth has to fill sunrise, nextSunrise and the tithis, which is what this
            // test reads.
            auto today = day::facts(d, delhi, day::Depth::Core);
            auto tomorrow = day::facts(tb::addDays(d, 1), delhi, day::Depth::Core);
            // QCOMPARE on doubles is a relative comparison, to about one part in 10^12. For a
            // Julian day near 2.46 million that is about 0.2 seconds, so two searches may differ
            // in the last digits but not by a visible amount. The same holds for the span limits
            // below.
            QCOMPARE(today->nextSunrise, tomorrow->sunrise);
            // And the tithi running then is the same span in both days' lists.
            const day::LimbSpan& running = day::limbAt(today->tithis, tomorrow->sunrise);
            QCOMPARE(running.index, tomorrow->tithis.front().index);
            QCOMPARE(running.start, tomorrow->tithis.front().start);
            QCOMPARE(running.end, tomorrow->tithis.front().end);
        }
    }

    // The rising-sign timeline reads the ascendant from one reading of sidereal time:
    // within half an arc-second of the full computation over a day and more.
    void ascendantClockFollowsAscendant_data() {
        // A Julian day that ends in .5 is a midnight UT, and the Murmansk row's 2451545.0 is a
        // noon. Murmansk lies inside the polar circle, where the ascendant moves most unevenly.
        QTest::addColumn<double>("jd");
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lon");
        QTest::newRow("Mumbai 2025") << 2460847.5 << 19.076 << 72.8777;
        QTest::newRow("Oslo 1850") << 2396758.5 << 59.91 << 10.75;
        QTest::newRow("Santiago 2350") << 2579310.5 << -33.45 << -70.66;
        QTest::newRow("Murmansk 2000") << 2451545.0 << 68.97 << 33.07;
    }

    void ascendantClockFollowsAscendant() {
        QFETCH(double, jd);
        QFETCH(double, lat);
        QFETCH(double, lon);
        // Built once for the start moment and then asked for later ones, so an error in its rate
        // would grow through the loop and be largest at the end.
        const eph::AscendantClock clock(jd, lat, lon);
        // Gives 43 samples, the last at 29.4 hours. That is more than one full turn of the sky, so
        // each sign rises at least once.
        for (double h = 0; h <= 30; h += 0.7) {
            const double t = jd + h / 24;
            // Half an arc-second is 0.5 / 3600 = 0.00014°. The message prints seven decimals,
            // because the default six significant digits could hide such a difference.
            QVERIFY2(std::fabs(eph::angleDiff(clock.at(t), eph::ascendant(t, lat, lon))) < 0.5 / 3600,
                     qPrintable(QStringLiteral("%1 h: %2 against %3")
                                    .arg(h)
                                    .arg(clock.at(t), 0, 'f', 7)
                                    .arg(eph::ascendant(t, lat, lon), 0, 'f', 7)));
        }
    }

    // Each end time the panchang gives is where swetest's Sun and Moon cross the limb's
    // boundary: one minute before, the old limb; one minute after, the next.
    void limbEndsMatchSwetest_data() {
        QTest::addColumn<QString>("date");
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lon");
        QTest::newRow("Delhi 2026-12-15") << "2026-12-15" << 28.6139 << 77.209;
        QTest::newRow("Varanasi 2025-10-20") << "2025-10-20" << 25.3176 << 82.9739;
        QTest::newRow("Bengaluru 2024-02-29") << "2024-02-29" << 12.9716 << 77.5946;
        QTest::newRow("Ujjain 1999-08-11") << "1999-08-11" << 23.1765 << 75.7885;
    }

    void limbEndsMatchSwetest() {
        QFETCH(QString, date);
        QFETCH(double, lat);
        QFETCH(double, lon);
        auto f = day::facts(parseIso(date), Place{"x", lat, lon, "Asia/Kolkata", 0});
        // One limb of the panchang: the engine's spans, the width of one part in degrees, the
        // number of parts in a cycle, and the angle that is divided into them. For the Sun at 265°
        // and the Moon at 350° the tithi angle is 85°, and 85 / 12 gives index 7; the karana is 85
        // / 6, index 14.
        struct Check {
            const char* what;
            const std::vector<day::LimbSpan>* spans;
            double size;
            int count;
            double (*angle)(double sun, double moon);
        };
        // The pointers refer into *f, so f must live as long as this table. Width times count is
        // 360° in each row: 12 * 30, 6 * 60 and 27 times 360/27.
        const Check checks[] = {
            {"tithi", &f->tithis, 12, 30, [](double s, double m) { return eph::norm360(m - s); }},
            {"nakshatra", &f->nakshatras, 360.0 / 27, 27, [](double, double m) { return m; }},
            {"yoga", &f->yogas, 360.0 / 27, 27, [](double s, double m) { return eph::norm360(m + s); }},
            {"karana", &f->karanas, 6, 60, [](double s, double m) { return eph::norm360(m - s); }},
        };
        for (const auto& c : checks) {
            QVERIFY(!c.spans->empty());
            // The list has to cover the whole day from sunrise to the next sunrise. Its first span
            // may begin before it and its last one end after it.
            QVERIFY(c.spans->front().start <= f->sunrise && c.spans->back().end >= f->nextSunrise);
            for (std::size_t i = 0; i < c.spans->size(); ++i) {
                const auto& s = (*c.spans)[i];
                // Each span begins where the one before it ends, with no gap and no overlap.
                if (i > 0) QCOMPARE((*c.spans)[i - 1].end, s.start);
                double before = s.end - 1.0 / 1440;
                // Starts one minute before the end and asks for two steps (-n2) two minutes apart
                // (-s2m), so one call covers both sides of the boundary. The four values are Sun
                // and Moon at the first moment, then Sun and Moon at the second.
                auto ref = swetest(
                    {sweDate(utDate(before)), sweTime(before), "-n2", "-s2m", "-sid1", "-p01", "-fPl"});
                QCOMPARE(int(ref.size()), 4);
                // The remainder keeps the index in range if rounding puts the quotient at the full
                // count. It also matches the step from the last limb to the first: after tithi 29
                // comes (29 + 1) % 30 = 0.
                int idxBefore = int(c.angle(ref[0], ref[1]) / c.size) % c.count;
                int idxAfter = int(c.angle(ref[2], ref[3]) / c.size) % c.count;
                QVERIFY2(idxBefore == s.index && idxAfter == (s.index + 1) % c.count,
                         qPrintable(QStringLiteral("%1 %2 ends at %3: %4 then %5")
                                        .arg(c.what)
                                        .arg(s.index)
                                        .arg(QString::fromStdString(tb::hhmm(s.end, 5.5)))
                                        .arg(idxBefore)
                                        .arg(idxAfter)));
            }
        }
    }

    // Tithi end times for New Delhi as published for the 2025 festivals (Drik Panchang's
    // festival pages, widely reprinted: Maha Shivaratri, Holika Dahan, Raksha Bandhan,
    // Lakshmi Puja). Published times are cut to the minute; ours are rounded.
    void tithiEndsMatchPublished_data() {
        QTest::addColumn<QString>("date"); // local date on which the tithi ends
        QTest::addColumn<int>("tithi");    // 1..30
        QTest::addColumn<QString>("ends");
        // The number counts from the new moon, so the dark half adds 15: Krishna Trayodashi is 15
        // + 13 = 28. Purnima is 15 and Amavasya 30. The spans count from 0, hence the tithi - 1 in
        // the test.
        QTest::newRow("Krishna Trayodashi, Feb") << "2025-02-26" << 28 << "11:08";
        QTest::newRow("Krishna Chaturdashi, Feb") << "2025-02-27" << 29 << "08:54";
        QTest::newRow("Shukla Chaturdashi, Mar") << "2025-03-13" << 14 << "10:35";
        QTest::newRow("Purnima, Mar") << "2025-03-14" << 15 << "12:23";
        QTest::newRow("Shukla Chaturdashi, Aug") << "2025-08-08" << 14 << "14:12";
        QTest::newRow("Purnima, Aug") << "2025-08-09" << 15 << "13:24";
        QTest::newRow("Krishna Chaturdashi, Oct") << "2025-10-20" << 29 << "15:44";
        QTest::newRow("Amavasya, Oct") << "2025-10-21" << 30 << "17:54";
    }

    void tithiEndsMatchPublished() {
        QFETCH(QString, date);
        QFETCH(int, tithi);
        QFETCH(QString, ends);
        Date d = parseIso(date);
        std::optional<double> end;
        // A day's list runs from sunrise to sunrise, so an end before sunrise belongs to the list
        // of the day before. Looking at both days finds it in either case. If both lists hold the
        // span, it is the same end found twice.
        for (int back : {1, 0})
            for (const auto& s : day::facts(tb::addDays(d, -back), delhi)->tithis) {
                tb::LocalTime lt = tb::toLocal(s.end, 5.5);
                // Day and month are enough here, since the search covers only two neighbouring
                // days.
                if (s.index == tithi - 1 && lt.date.d == d.d && lt.date.m == d.m) end = s.end;
            }
        // Stays empty if no span of that tithi ends on the given local date, which is a failure in
        // itself and must stop the test before *end is read.
        QVERIFY(end);
        int mine = minutesOf(tb::hhmm(*end, 5.5));
        int published = minutesOf(ends.toStdString());
        // Allows three minutes either way: for 11:08, which is 668 minutes, anything from 665 to
        // 671 passes.
        QVERIFY2(std::abs(mine - published) <= 3, qPrintable(QString::fromStdString(tb::hhmm(*end, 5.5))));
    }

    // The Diwali page of the same almanac gives Pradosh Kaal 17:46 to 20:18 for New Delhi.
    // The server writes the reply from the cached day; it must be the very text of
    // the reply built as JSON, marks of the running moment included.
    void panchangTextIsTheReply_data() {
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("at"); // UTC
        QTest::addColumn<bool>("hindi");
        QTest::addColumn<bool>("london");
        QTest::addColumn<int>("runningHoras"); // marked "current"
        QTest::addColumn<int>("today");        // the day of the month marked "today", or 0
        // 06:30 UTC is noon in India, so one day hora runs and the 15th is marked in the calendar.
        QTest::newRow("the day running, midday") << "2026-12-15" << "2026-12-15T06:30:00" << false << false << 1 << 15;
        // 23:40 UTC on the 15th is 05:10 on the 16th in India. The calendar date has changed but
        // the Sun has not risen, so no hora of the 16th runs yet while the calendar already marks
        // the 16th as today.
        QTest::newRow("before sunrise, Hindi") << "2026-12-16" << "2026-12-15T23:40:00" << true << false << 0 << 16;
        QTest::newRow("a later day, same month") << "2026-12-20" << "2026-12-15T12:00:00" << false << false << 0 << 15;
        QTest::newRow("another month") << "2025-03-29" << "2026-12-15T12:00:00" << false << true << 0 << 0;
        // After sunset in London, so the hora that runs is one of the night.
        QTest::newRow("London, its evening") << "2025-03-29" << "2025-03-29T19:05:00" << false << true << 1 << 29;
    }
    void panchangTextIsTheReply() {
        QFETCH(QString, day);
        QFETCH(QString, at);
        QFETCH(bool, hindi);
        QFETCH(bool, london);
        QFETCH(int, runningHoras);
        QFETCH(int, today);
        const Place place = london ? Place{"London", 51.5074, -0.1278, "Europe/London", 0} : delhi;
        const Lang lang = hindi ? Lang::Hi : Lang::En;
        const std::int64_t now = QDateTime::fromString(at, Qt::ISODate).toUTC().toSecsSinceEpoch();
        const Date d = parseIso(day);
        // Twice: the first call builds the cached day, the second writes from it.
        for (int i = 0; i < 2; ++i) {
            const Json built = panchang(d, place, lang, now);
            const std::string written = panchangText(d, place, lang, now);
            // The arguments to dump() are part of the expected format: no indentation, Hindi left
            // as UTF-8 instead of escapes, and invalid bytes replaced instead of an exception. The
            // direct writer has to match these choices byte for byte.
            QCOMPARE(QString::fromStdString(written),
                     QString::fromStdString(built.dump(-1, ' ', false, Json::error_handler_t::replace)));
        }
        // Equal texts could still both lack the marks, so the written reply is parsed again and
        // its marks are counted against the row.
        const Json reply = Json::parse(panchangText(d, place, lang, now));
        int running = 0;
        for (const Json& h : reply["p"]["horas"])
            running += h.value("current", false) ? 1 : 0;
        QCOMPARE(running, runningHoras);
        // Stays 0 if no cell is marked, which is what the row for another month expects.
        int marked = 0;
        for (const Json& cell : reply["cal"]["days"])
            if (cell.value("today", false)) marked = cell.value("day", 0);
        QCOMPARE(marked, today);
    }

    void pradoshOfDiwali2025() {
        // The last argument is the clock. At 0, in 1970, nothing of this day is running, and the
        // times tested do not depend on it.
        Json p = panchang({2025, 10, 20}, delhi, Lang::En, 0)["p"];
        QVERIFY(std::abs(minutesOf(p["pradosh"][0]) - minutesOf(std::string("17:46"))) <= 3);
        QVERIFY(std::abs(minutesOf(p["pradosh"][1]) - minutesOf(std::string("20:18"))) <= 3);
    }

    // On the night clocks change, each time is shown with the offset in force at that
    // instant (converted here through Qt's own zone rules, minute by minute).
    void timesUseOffsetInForce_data() {
        // Each date is the day before the change, so the change falls in the night between its
        // sunset and the next sunrise. Times early and late in that night then need different
        // offsets.
        QTest::addColumn<QString>("date");
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lon");
        QTest::addColumn<QString>("tzId");
        QTest::addColumn<QString>("nextSunrise"); // "" when only the conversion is checked
        // Sunrise in London on 30 March 2025 is 06:40 BST (the first morning of summer time).
        QTest::newRow("London, clocks go forward") << "2025-03-29" << 51.5074 << -0.1278 << "Europe/London"
                                                   << "06:40";
        QTest::newRow("London, clocks go back") << "2025-10-25" << 51.5074 << -0.1278 << "Europe/London"
                                                << "";
        QTest::newRow("New York, clocks go forward")
            << "2025-03-08" << 40.7128 << -74.006 << "America/New_York" << "";
        QTest::newRow("Sydney, clocks go back") << "2025-04-05" << -33.8688 << 151.2093 << "Australia/Sydney"
                                                << "";
    }

    void timesUseOffsetInForce() {
        QFETCH(QString, date);
        QFETCH(double, lat);
        QFETCH(double, lon);
        QFETCH(QString, tzId);
        QFETCH(QString, nextSunrise);
        const Place place{"x", lat, lon, tzId.toStdString(), 0};
        const Date d = parseIso(date);
        const QTimeZone zone(tzId.toUtf8());
        // Rounds to the whole minute in UTC first and lets Qt choose the offset for that instant.
        // 05:40 UTC on 30 March 2025 becomes 06:40 in London, while 00:30 UTC the same night stays
        // 00:30.
        auto local = [&](double jd) {
            qint64 minutes = std::llround((jd - 2440587.5) * 1440.0);
            return QDateTime::fromMSecsSinceEpoch(minutes * 60000, QTimeZone::utc())
                .toTimeZone(zone)
                .toString(QStringLiteral("HH:mm"));
        };
        auto f = day::facts(d, place);
        Json p = panchang(d, place, Lang::En, 0)["p"];
        QCOMPARE(QString::fromStdString(p["sunrise"]), local(f->sunrise));
        QCOMPARE(QString::fromStdString(p["sunset"]), local(f->sunset));
        QCOMPARE(QString::fromStdString(p["next_sunrise"]), local(f->nextSunrise));
        // Checks a known clock time as well, for the row that has one. Without it the test would
        // only show that the engine and Qt agree with each other.
        if (!nextSunrise.isEmpty()) QCOMPARE(QString::fromStdString(p["next_sunrise"]), nextSunrise);
        const auto horas = day::horas(*f);
        for (int i = 0; i < 24; ++i) {
            // The reply lists the horas in the order of day::horas(), so the same index means the
            // same hour. Hours 12 to 23 are those of the night, where the offset changes.
            QCOMPARE(QString::fromStdString(p["horas"][i]["from"]), local(horas[i].span.from));
            QCOMPARE(QString::fromStdString(p["horas"][i]["to"]), local(horas[i].span.to));
        }
        // The second argument picks the night's eight parts; false gives those of the day.
        const auto night = day::choghadiya(*f, true);
        for (int i = 0; i < 8; ++i)
            QCOMPARE(QString::fromStdString(p["choghadiya_night"][i]["to"]), local(night[i].span.to));
    }

    // A period that runs past midnight carries the next date, as other after-midnight
    // times do ("till 01:12, 16 Dec"); one that ends the same day carries none.
    void periodsPastMidnightCarryTheDate() {
        // Counts the days that really test the date suffix, so the check after the loop can tell
        // that there was at least one.
        int pastMidnight = 0;
        for (int i = 0; i < 40; ++i) {
            const Date d = tb::addDays({2026, 1, 1}, i);
            auto f = day::facts(d, delhi);
            auto v = day::varjyam(*f);
            // A day may have no Varjyam between its sunrise and the next, and then there is
            // nothing to compare.
            if (!v) continue;
            Json p = panchang(d, delhi, Lang::En, 0)["p"];
            Json m = muhurta("general", d, 1, delhi, Lang::En);
            const Date endDay = tb::toLocal(v->to, 5.5).date;
            // Comparing the day of the month is enough, also at the end of a month, because the
            // period ends on the same date or on the one after.
            const bool crosses = endDay.d != d.d;
            const QString end = QString::fromStdString(p["varjyam"][1]);
            const QString expected = QString::fromStdString(tb::hhmmOn(v->to, 5.5, d, Lang::En));
            QCOMPARE(end, expected);
            // The comma is what sets a dated text apart, so it must be there exactly when the end
            // falls on another date.
            QCOMPARE(end.contains(u','), crosses);
            if (crosses) {
                ++pastMidnight;
                // Builds the expected ending from the real end date, for example ", 16 Dec", with
                // the month cut to three letters.
                QVERIFY2(end.endsWith(QStringLiteral(", %1 %2")
                                          .arg(endDay.d)
                                          .arg(QString::fromStdString(names::civilMonth(endDay.m)).left(3))),
                         qPrintable(end));
                // The Muhurta page's hours to avoid say the same.
                const Json& rows = m["rows"];
                // The search covers this one day. If the day is ruled out there are no rows, and
                // so no list of hours to compare.
                if (!rows.empty())
                    for (const auto& w : rows[0]["avoid"])
                        if (w["name"] == "Varjyam") QCOMPARE(QString::fromStdString(w["to"]), expected);
            }
        }
        QVERIFY2(pastMidnight > 0, "forty days should hold a Varjyam that ends after midnight");
    }

    // --- Periods of the day --------------------------------------------------------------

    void periodsFollowWeekday_data() {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("vara");
        // The three periods are each one eighth of the time from sunrise to sunset, and the
        // weekday decides which. Gulika, for one, moves a part earlier each day, from the 7th on
        // Sunday to the 1st on Saturday.
        QTest::addColumn<int>("rahu"); // eighth of the daytime, 1-based
        QTest::addColumn<int>("yama");
        QTest::addColumn<int>("gulika");
        QTest::addColumn<QString>("firstChog");
        QTest::addColumn<QString>("firstNightChog");
        // The first hora belongs to the planet that rules the weekday: the Sun on Sunday, the Moon
        // on Monday, and so on.
        QTest::addColumn<QString>("firstHora");
        QTest::newRow("Sunday") << "2026-12-13"
                                << "Sunday" << 8 << 5 << 7 << "Udveg"
                                << "Shubh"
                                << "Sun";
        QTest::newRow("Monday") << "2026-12-14"
                                << "Monday" << 2 << 4 << 6 << "Amrit"
                                << "Char"
                                << "Moon";
        QTest::newRow("Tuesday") << "2026-12-15"
                                 << "Tuesday" << 7 << 3 << 5 << "Rog"
                                 << "Kaal"
                                 << "Mars";
        QTest::newRow("Wednesday") << "2026-12-16"
                                   << "Wednesday" << 5 << 2 << 4 << "Labh"
                                   << "Udveg"
                                   << "Mercury";
        QTest::newRow("Thursday") << "2026-12-17"
                                  << "Thursday" << 6 << 1 << 3 << "Shubh"
                                  << "Amrit"
                                  << "Jupiter";
        QTest::newRow("Friday") << "2026-12-18"
                                << "Friday" << 4 << 7 << 2 << "Char"
                                << "Rog"
                                << "Venus";
        QTest::newRow("Saturday") << "2026-12-19"
                                  << "Saturday" << 3 << 6 << 1 << "Kaal"
                                  << "Labh"
                                  << "Saturn";
    }

    void periodsFollowWeekday() {
        QFETCH(QString, date);
        QFETCH(QString, vara);
        QFETCH(int, rahu);
        QFETCH(int, yama);
        QFETCH(int, gulika);
        QFETCH(QString, firstChog);
        QFETCH(QString, firstNightChog);
        QFETCH(QString, firstHora);
        Json p = panchang(parseIso(date), delhi, Lang::En, 0)["p"];
        QCOMPARE(QString::fromStdString(p["vara"]), vara);
        int rise = minutesOf(p["sunrise"]), set = minutesOf(p["sunset"]);
        // With sunrise at 07:06 (426) and sunset at 17:26 (1046), daytime has 620 minutes and an
        // eighth has 77.5.
        double eighth = (set - rise) / 8.0;
        // Checks the form of a period and its length. The times are rounded to the minute at both
        // ends, and so are sunrise and sunset, so 1.5 minutes of play are needed.
        auto part = [&](const Json& span) {
            QVERIFY2(span.is_array() && span.size() == 2, "span is a list of two times");
            double len = minutesOf(span[1]) - minutesOf(span[0]);
            QVERIFY(std::fabs(len - eighth) <= 1.5);
        };
        // Turns a start time back into the number of its part. With the figures above, a period
        // that starts at 14:51 (891) gives (891 - 426) / 77.5 = 6, so it is the 7th part. Rounding
        // takes up the minute lost in the texts.
        auto partOf = [&](const Json& span) {
            return int(std::lround((minutesOf(span[0]) - rise) / eighth)) + 1;
        };
        part(p["rahu_kaal"]);
        part(p["yamaganda"]);
        part(p["gulika"]);
        QCOMPARE(partOf(p["rahu_kaal"]), rahu);
        QCOMPARE(partOf(p["yamaganda"]), yama);
        QCOMPARE(partOf(p["gulika"]), gulika);

        QCOMPARE(int(p["choghadiya"].size()), 8);
        QCOMPARE(int(p["choghadiya_night"].size()), 8);
        QCOMPARE(QString::fromStdString(p["choghadiya"][0]["name"]), firstChog);
        QCOMPARE(QString::fromStdString(p["choghadiya_night"][0]["name"]), firstNightChog);
        // The eighth part of the day repeats the first.
        QVERIFY(p["choghadiya"][7]["name"] == p["choghadiya"][0]["name"]);
        QVERIFY(p["choghadiya"][0]["from"] == p["sunrise"]);
        QVERIFY(p["choghadiya_night"][0]["from"] == p["sunset"]);

        QCOMPARE(int(p["horas"].size()), 24);
        QCOMPARE(QString::fromStdString(p["horas"][0]["lord"]), firstHora);
        // Chaldean order: the 25th hour would be the next weekday's lord, so hour 8 repeats hour 1.
        QVERIFY(p["horas"][7]["lord"] == p["horas"][0]["lord"]);
        // The first twelve horas divide the day and the next twelve the night, so index 12 begins
        // at sunset.
        QVERIFY(p["horas"][12]["phase"] == "night");
        QVERIFY(p["horas"][12]["from"] == p["sunset"]);

        // Abhijit is the eighth of fifteen day muhurtas, around local noon.
        double muhurta = (set - rise) / 15.0;
        // With 620 minutes of daytime a muhurta is 41.3 minutes, so the eighth runs from 426 + 7 *
        // 41.3 = 715 to 757, which is 11:55 to 12:37.
        QVERIFY(std::fabs(minutesOf(p["abhijit"][0]) - (rise + 7 * muhurta)) <= 1.5);
        QVERIFY(std::fabs(minutesOf(p["abhijit"][1]) - (rise + 8 * muhurta)) <= 1.5);
    }

    // --- The "right now" marks follow the given clock -----------------------------------------

    void currentFlagsFollowClock() {
        Date d{2026, 12, 15};
        auto f = day::facts(d, delhi);
        // Adds up the entries marked as running. Comparing with true makes an entry whose mark is
        // not a true boolean count as 0.
        auto countCurrent = [](const Json& list) {
            int n = 0;
            for (const auto& e : list)
                n += e["current"] == true;
            return n;
        };
        // Ten minutes after sunrise: the first blocks run.
        Json p = panchang(d, delhi, Lang::En, unixOf(f->sunrise + 10.0 / 1440))["p"];
        QVERIFY(p["muhurta_slots"][0]["current"] == true);
        QVERIFY(p["horas"][0]["current"] == true);
        QVERIFY(p["choghadiya"][0]["current"] == true);
        QCOMPARE(countCurrent(p["muhurta_slots"]), 1);
        QCOMPARE(countCurrent(p["horas"]), 1);
        // Day and night parts are two lists but one sequence in time, so together they hold
        // exactly one running part.
        QCOMPARE(countCurrent(p["choghadiya"]) + countCurrent(p["choghadiya_night"]), 1);
        QCOMPARE(countCurrent(p["lagna_tl"]), 1);
        QVERIFY(p["muhurta"].is_object());
        QVERIFY(p["muhurta"]["factors"].is_array());
        QVERIFY(p["muhurta_next"].is_array());

        // An hour before the next sunrise: the last night blocks.
        p = panchang(d, delhi, Lang::En, unixOf(f->nextSunrise - 1.0 / 24))["p"];
        // One hour before sunrise lies in the last night hora only because the December night is
        // long: from 17:26 to about 07:07 a twelfth is some 68 minutes. In summer, with horas
        // under an hour, the same moment would fall into index 22.
        QVERIFY(p["muhurta_slots"][23]["current"] == true);
        QVERIFY(p["choghadiya_night"][7]["current"] == true);

        // Pre-dawn hours of the shown date still belong to the previous Vedic day.
        p = panchang(d, delhi, Lang::En, unixOf(f->sunrise - 1.0 / 24))["p"];
        QCOMPARE(countCurrent(p["muhurta_slots"]), 0);
        QVERIFY(p["muhurta"].is_object());

        // A week later: nothing of this day runs and there is no "right now".
        p = panchang(d, delhi, Lang::En, unixOf(f->sunrise + 7))["p"];
        QCOMPARE(countCurrent(p["muhurta_slots"]) + countCurrent(p["horas"]) + countCurrent(p["lagna_tl"]),
                 0);
        // Both keys are left out of the reply, not set to null, when the moment lies outside the
        // day.
        QVERIFY(!p.contains("muhurta"));
        QVERIFY(!p.contains("muhurta_next"));
    }

    void lagnaTimelineIsContinuous() {
        auto f = day::facts({2025, 6, 21}, Place{"Mumbai", 19.076, 72.8777, "Asia/Kolkata", 0});
        const auto& tl = day::lagnaTimeline(*f);
        // From one sunrise to the next the ascendant turns a little over 360°. The sign that rises
        // at sunrise therefore comes up again at the end, which makes about 13 spans.
        QVERIFY(tl.size() >= 12 && tl.size() <= 14);
        QCOMPARE(tl.front().span.from, f->sunrise);
        QCOMPARE(tl.back().span.to, f->nextSunrise);
        for (std::size_t i = 0; i < tl.size(); ++i) {
            const auto& s = tl[i];
            double mid = (s.span.from + s.span.to) / 2;
            // The middle of a span is far from both boundaries, so the sign there does not depend
            // on how exactly they were found.
            QCOMPARE(int(eph::ascendant(mid, f->lat, f->lon) / 30), s.sign);
            if (i == 0) continue;
            QCOMPARE(tl[i - 1].span.to, s.span.from);
            // The signs rise in order without a gap, and sign 11 is followed by 0.
            QCOMPARE(s.sign, (tl[i - 1].sign + 1) % 12);
            // The boundary is where the ascendant crosses into the sign: a minute either side.
            QCOMPARE(int(eph::ascendant(s.span.from - 1.0 / 1440, f->lat, f->lon) / 30), tl[i - 1].sign);
            QCOMPARE(int(eph::ascendant(s.span.from + 1.0 / 1440, f->lat, f->lon) / 30), s.sign);
        }
    }

    // --- Festivals ----------------------------------------------------------------------------

    // Festival days for New Delhi, 2024-2027, each kept by its classical rule: the tithi at
    // sunrise, madhyahna, aparahna, pradosh or nishita, with the rules for a tithi that
    // touches that time on two days or on none. Sources:
    //   GOI = Government of India, Department of Personnel and Training, lists of holidays
    //         for central government offices in Delhi/New Delhi for 2024, 2025 and 2026
    //         (gazetted and restricted holidays; Janmashtami there as "Smarta");
    //   DP  = Drik Panchang festival pages for New Delhi (the widely reprinted almanac).
    void festivalsOnPublishedDates_data() {
        QTest::addColumn<QString>("festival");
        QTest::addColumn<QString>("date");
        // The last field is no column. It goes only into the row's label, so that a failure names
        // its source and the rule for that year.
        struct Row {
            const char* festival;
            const char* date;
            const char* why;
        };
        const Row rows[] = {
            // 2024
            {"Maha Shivaratri", "2024-03-08", "GOI, nishita"},
            {"Holi", "2024-03-25", "GOI"},
            {"Ugadi / Gudi Padwa", "2024-04-09", "GOI (Chaitra Sukladi), sunrise"},
            {"Ram Navami", "2024-04-17", "GOI; Navami at madhyahna on both days: the later"},
            {"Akshaya Tritiya", "2024-05-10", "DP, purvahna"},
            {"Buddha Purnima", "2024-05-23", "GOI"},
            {"Raksha Bandhan", "2024-08-19", "GOI"},
            {"Janmashtami", "2024-08-26", "GOI, nishita"},
            {"Ganesh Chaturthi", "2024-09-07", "GOI, madhyahna"},
            {"Sharad Navratri begins", "2024-10-03", "DP"},
            {"Dussehra", "2024-10-12", "GOI; Dashami at aparahna only on the first day"},
            {"Karva Chauth", "2024-10-20", "GOI (Karaka Chaturthi)"},
            {"Diwali", "2024-10-31", "GOI; Amavasya in pradosh on both days: the earlier"},
            // 2025
            {"Makar Sankranti", "2025-01-14", "GOI"},
            {"Vasant Panchami", "2025-02-02", "GOI; kshaya Panchami, in the forenoon"},
            {"Maha Shivaratri", "2025-02-26", "GOI"},
            {"Holika Dahan", "2025-03-13", "DP"},
            {"Holi", "2025-03-14", "GOI"},
            {"Ugadi / Gudi Padwa", "2025-03-30", "GOI"},
            {"Ram Navami", "2025-04-06", "GOI"},
            {"Akshaya Tritiya", "2025-04-30", "DP"},
            {"Raksha Bandhan", "2025-08-09", "GOI; Purnima runs over six ghatis after sunrise"},
            {"Janmashtami", "2025-08-15", "GOI (Smarta), nishita"},
            {"Ganesh Chaturthi", "2025-08-27", "GOI"},
            {"Sharad Navratri begins", "2025-09-22", "DP"},
            {"Dussehra", "2025-10-02", "GOI"},
            {"Dhanteras", "2025-10-18", "DP, pradosh"},
            {"Diwali", "2025-10-20", "GOI"},
            // 2026
            {"Maha Shivaratri", "2026-02-15", "GOI"},
            {"Ugadi / Gudi Padwa", "2026-03-19", "GOI; Pratipada touches no sunrise: the day it begins"},
            {"Chaitra Navratri begins", "2026-03-19", "DP; the same kshaya Pratipada"},
            {"Ram Navami", "2026-03-26", "GOI; Navami at madhyahna on the 26th only"},
            {"Akshaya Tritiya", "2026-04-19", "DP; Tritiya in the forenoon on both days: the earlier"},
            {"Buddha Purnima", "2026-05-01", "GOI"},
            {"Raksha Bandhan", "2026-08-28", "GOI"},
            {"Janmashtami", "2026-09-04", "GOI"},
            {"Ganesh Chaturthi", "2026-09-14", "GOI; Chaturthi at madhyahna on the 14th only"},
            {"Dussehra", "2026-10-20", "GOI"},
            {"Diwali", "2026-11-08", "GOI"},
            // 2027
            {"Maha Shivaratri", "2027-03-06", "DP"},
            {"Holi", "2027-03-22", "DP"},
            {"Ugadi / Gudi Padwa", "2027-04-07", "DP"},
            {"Ram Navami", "2027-04-15", "DP"},
            {"Ganesh Chaturthi", "2027-09-04", "DP"},
            {"Dussehra", "2027-10-09", "DP"},
            {"Diwali", "2027-10-29", "DP"},
        };
        for (const Row& r : rows)
            QTest::addRow("%s %s (%s)", r.festival, r.date, r.why) << r.festival << r.date;
    }

    void festivalsOnPublishedDates() {
        QFETCH(QString, festival);
        QFETCH(QString, date);
        Date d = parseIso(date);
        // On the day and on no day around it.
        for (int off = -3; off <= 3; ++off) {
            // Looks at seven days, for Diwali 2025 from 17 to 23 October. A festival that is also
            // listed on a neighbouring day fails, which is the usual result of a wrong rule for a
            // tithi that touches two days.
            Json p = panchang(tb::addDays(d, off), delhi, Lang::En, 0)["p"];
            bool found = false;
            // Whole names are compared. This matters for Holi and Holika Dahan, which stand on
            // neighbouring days and begin with the same letters.
            for (const auto& f : p["festivals"])
                found |= f == festival.toStdString();
            QVERIFY2(found == (off == 0),
                     qPrintable(QStringLiteral("offset %1: %2")
                                    .arg(off)
                                    .arg(QString::fromStdString(p["festivals"].dump()))));
        }
    }

    // Amanta months with the published adhika (extra) months: Shravana 2023 (18 July to
    // 16 August) and Jyeshtha 2026 (17 May to 15 June).
    void lunarMonths_data() {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("masa");
        QTest::newRow("before adhika Shravana") << "2023-07-16"
                                                << "Ashadha";
        QTest::newRow("adhika Shravana") << "2023-07-20"
                                         << "Adhika Shravana";
        QTest::newRow("nija Shravana") << "2023-08-20"
                                       << "Shravana";
        QTest::newRow("Vaishakha 2026") << "2026-05-16"
                                        << "Vaishakha";
        // The first and last day of the extra month are tested together with the days just outside
        // it, so a month limit that is off by one day shows.
        QTest::newRow("adhika Jyeshtha starts") << "2026-05-17"
                                                << "Adhika Jyeshtha";
        QTest::newRow("adhika Jyeshtha ends") << "2026-06-15"
                                              << "Adhika Jyeshtha";
        QTest::newRow("nija Jyeshtha") << "2026-06-16"
                                       << "Jyeshtha";
        QTest::newRow("Kartika 2025") << "2025-10-25"
                                      << "Kartika";
    }

    void lunarMonths() {
        QFETCH(QString, date);
        QFETCH(QString, masa);
        Json p = panchang(parseIso(date), delhi, Lang::En, 0)["p"];
        QCOMPARE(QString::fromStdString(p["masa"]), masa);
        // The month's name and the separate flag say the same thing in two places of the reply and
        // have to agree.
        QCOMPARE(p["adhika"] == true, masa.startsWith("Adhika"));
    }

    // Karanas by position in the lunar month: Kimstughna first, seven movable ones
    // eight times over, then Shakuni, Chatushpada and Naga.
    void karanaCycle_data() {
        // Positions count half tithis from 0 to 59. The movable seven fill 1 to 56, with (position
        // - 1) % 7 giving the place among them: 8 gives 0, Bava again, and 56 gives 6, Vishti.
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("name");
        QTest::newRow("first half of Pratipada") << 0 << "Kimstughna";
        QTest::newRow("second half of Pratipada") << 1 << "Bava";
        QTest::newRow("first Vishti") << 7 << "Vishti";
        QTest::newRow("cycle restarts") << 8 << "Bava";
        QTest::newRow("last movable") << 56 << "Vishti";
        QTest::newRow("Shakuni") << 57 << "Shakuni";
        QTest::newRow("Chatushpada") << 58 << "Chatushpada";
        QTest::newRow("Naga") << 59 << "Naga";
    }

    void karanaCycle() {
        QFETCH(int, position);
        QFETCH(QString, name);
        QCOMPARE(QString::fromStdString(names::karana(position, Lang::En)), name);
    }

    void calendarOfTheMonth() {
        Date d{2025, 10, 20};
        // The clock lies on the day asked for, so the selected cell and today's cell are the same
        // one below.
        Json cal = panchang(d, delhi, Lang::En, 1760940000 /* 2025-10-20 06:00 UTC */)["cal"];
        QCOMPARE(cal["year"].get<int>(), 2025);
        QCOMPARE(cal["month"].get<int>(), 10);
        QCOMPARE(QString::fromStdString(cal["month_name"]), QStringLiteral("October"));
        // The number of empty cells before the 1st. Three before a Wednesday means that the weeks
        // begin on Sunday.
        QCOMPARE(cal["lead"].get<int>(), 3); // 1 October 2025 was a Wednesday
        QCOMPARE(int(cal["days"].size()), 31);
        for (int i = 0; i < 31; ++i) {
            const Json& cell = cal["days"][i];
            QCOMPARE(cell["day"].get<int>(), i + 1);
            QCOMPARE(cell["sel"] == true, i + 1 == 20);
            QCOMPARE(cell["today"] == true, i + 1 == 20);
            auto f = day::facts({2025, 10, i + 1}, delhi);
            // The tithi at sunrise, numbered within its half of the month: index 28 gives 28 % 15
            // + 1 = 14, and both the full and the new moon (14 and 29) give 15.
            QCOMPARE(cell["tnum"].get<std::string>(), std::to_string(f->tithis.front().index % 15 + 1));
        }
        QVERIFY(cal["days"][19]["festivals"].dump().find("Diwali") != std::string::npos);
    }

    // --- Vimshottari ----------------------------------------------------------------------

    void vimshottari_data() {
        QTest::addColumn<QString>("date");
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::newRow("1990 Delhi") << "1990-05-17" << 10 << 30;
        // Midnight on 15 August in India is 18:30 UT on the 14th, so swetest must be asked for
        // another date than the birth date.
        QTest::newRow("1947 midnight") << "1947-08-15" << 0 << 0;
        QTest::newRow("2012 evening") << "2012-02-29" << 19 << 5;
    }

    void vimshottari() {
        QFETCH(QString, date);
        QFETCH(int, hour);
        QFETCH(int, minute);
        const QStringList lords{"Ketu", "Venus",   "Sun",    "Moon",   "Mars",
                                "Rahu", "Jupiter", "Saturn", "Mercury"};
        // The years of each lord, in the same order as the names above. They add up to the cycle
        // of 120.
        const double years[] = {7, 20, 6, 10, 7, 18, 16, 19, 17};
        Date d = parseIso(date);
        const std::int64_t now = 1797000000; // 2026-12-12
        Json k = kundli({"", d, hour, minute, delhi}, Lang::En, now)["k"];

        // The Moon from swetest fixes the starting lord and the balance.
        double jd = tb::jdFromLocal(d, hour + minute / 60.0, 5.5);
        auto moon = swetest({sweDate(utDate(jd)), sweTime(jd), "-sid1", "-p1", "-fPl"});
        QCOMPARE(int(moon.size()), 1);
        double nakSize = 360.0 / 27;
        // The Moon at 290° is in nakshatra 290 / 13.33 = 21 with a quarter left to run. The lords
        // repeat after nine, so 21 % 9 = 3 is the Moon, and of its 10 years a quarter, 2.5,
        // remains at birth.
        int nak = int(moon[0] / nakSize);
        double remaining = 1 - std::fmod(moon[0], nakSize) / nakSize;
        int first = nak % 9;

        const Json& dasha = k["dasha"];
        QCOMPARE(int(dasha.size()), 9);
        // The first period is listed from the day of birth, not from when it began before birth.
        // That is why only its remaining part is expected below.
        QCOMPARE(QString::fromStdString(dasha[0]["start"]), tb::isoDate(d).c_str());
        int running = 0;
        for (int i = 0; i < 9; ++i) {
            const Json& md = dasha[i];
            int idx = (first + i) % 9;
            QCOMPARE(QString::fromStdString(md["lord"]), lords[idx]);
            QDate start = QDate::fromString(QString::fromStdString(md["start"]), Qt::ISODate);
            QDate end = QDate::fromString(QString::fromStdString(md["end"]), Qt::ISODate);
            double expected = (i == 0 ? years[idx] * remaining : years[idx]) * 365.25;
            // The reply gives whole dates, so a period may come out up to a day longer or shorter
            // than its exact length.
            QVERIFY2(std::fabs(start.daysTo(end) - expected) <= 1.0, qPrintable(lords[idx]));
            if (i > 0) QVERIFY(md["start"] == dasha[i - 1]["end"]);
            bool current = md["current"] == true;
            QDate today(2026, 12, 12);
            // The end date belongs to the next period. Counting it for both would mark two periods
            // on the day of a change.
            QCOMPARE(current, start <= today && today < end);
            running += current;
        }
        QCOMPARE(running, 1);
        QCOMPARE(QString::fromStdString(k["dasha_balance"]["lord"]), lords[first]);
        double balanceYears = k["dasha_balance"]["years"].get<int>() +
                              k["dasha_balance"]["months"].get<int>() / 12.0 +
                              k["dasha_balance"]["days"].get<int>() / 365.25;
        // The balance is given in whole years, months and days, so about two days are allowed for
        // the rounding and for the uneven length of months.
        QVERIFY(std::fabs(balanceYears - years[first] * remaining) < 2.0 / 365);
    }

    // --- Doshas ----------------------------------------------------------------------------

    void doshasFollowPositions_data() {
        QTest::addColumn<QString>("date");
        QTest::newRow("1990-05-17") << "1990-05-17";
        QTest::newRow("1985-01-02") << "1985-01-02";
        QTest::newRow("2020-04-12") << "2020-04-12";
        QTest::newRow("1962-02-04 (all planets bunched)") << "1962-02-04";
    }

    void doshasFollowPositions() {
        QFETCH(QString, date);
        Date d = parseIso(date);
        const std::int64_t now = 1797000000;
        Json k = kundli({"", d, 9, 0, delhi}, Lang::En, now)["k"];
        std::map<std::string, Json> byName;
        for (const auto& p : k["planets"])
            byName[p["name"]] = p;
        int lagna = k["lagna_i"], moon = k["moon_sign_i"], mars = byName["Mars"]["sign_i"];
        auto manglikHouse = [](int h) { return std::set<int>{1, 2, 4, 7, 8, 12}.count(h) > 0; };
        // Mars is counted from the rising sign and from the Moon, each being house 1, and either
        // is enough. Mars in sign 3 with lagna 9 gives (3 - 9 + 12) % 12 + 1 = 7, one of the
        // houses listed.
        bool raw = manglikHouse((mars - lagna + 12) % 12 + 1) || manglikHouse((mars - moon + 12) % 12 + 1);
        // Mars in its own signs, Aries (0) and Scorpio (7), or exalted in Capricorn (9), cancels
        // the dosha.
        bool cancelled = mars == 0 || mars == 7 || mars == 9;
        QCOMPARE(k["doshas"]["manglik"] == true, raw && !cancelled);

        double rahu = byName["Rahu"]["lon"];
        int ahead = 0;
        // Counts the planets in the half circle ahead of Rahu. Ketu stands opposite, so 7 means
        // that all are on one side of the axis and 0 that all are on the other.
        for (const char* n : {"Sun", "Moon", "Mars", "Mercury", "Jupiter", "Venus", "Saturn"})
            ahead += eph::norm360(byName[n]["lon"].get<double>() - rahu) < 180;
        QCOMPARE(k["doshas"]["kaal_sarp"] == true, ahead == 0 || ahead == 7);

        int saturnNow = int(eph::body(eph::Saturn, tb::jdFromUnix(now)).lon / 30);
        // Counts signs from the birth Moon to where Saturn is at the given clock. The dosha holds
        // in the sign before (11), the Moon's own (0) and the one after (1): Saturn in 8 with the
        // Moon in 9 gives 11.
        int fromMoon = (saturnNow - moon + 12) % 12;
        QCOMPARE(k["doshas"]["sade_sati"] == true, fromMoon == 11 || fromMoon <= 1);
    }

    // --- Muhurta ---------------------------------------------------------------------------

    // Across two months, every classical veto removes its day and no other day is lost.
    void muhurtaVetoes_data() {
        QTest::addColumn<QString>("activity");
        QTest::newRow("marriage") << "marriage";
        QTest::newRow("griha pravesh") << "griha_pravesh";
        QTest::newRow("travel") << "travel";
        QTest::newRow("general") << "general";
    }

    void muhurtaVetoes() {
        QFETCH(QString, activity);
        const Date start{2026, 10, 20}; // spans Venus's conjunction with the Sun
        const int days = 60;
        Json m = muhurta(activity.toStdString(), start, days, delhi, Lang::En);
        std::set<std::string> kept, excluded;
        for (const auto& r : m["rows"])
            kept.insert(r["date"]);
        std::map<std::string, std::string> why;
        for (const auto& e : m["excluded"]) {
            excluded.insert(e["date"]);
            why[e["date"]] = e["reasons"].dump();
        }
        // The sets drop repeated dates. A total of 60, together with the check below that no
        // excluded date is also kept, means that each day appears on exactly one side.
        QCOMPARE(int(kept.size() + excluded.size()), days);
        bool sawCombust = false;
        for (int i = 0; i < days; ++i) {
            Date d = tb::addDays(start, i);
            std::string iso = tb::isoDate(d);
            auto f = day::facts(d, delhi);
            int tithi = f->tithis.front().index;
            int karana = f->karanas.front().index;
            // The same count as in the karana cycle: seven movable karanas from position 1, of
            // which Vishti is the last. Position 7 gives 6, and so does 14.
            bool vishti = karana >= 1 && karana <= 56 && (karana - 1) % 7 == 6;
            bool strict = activity != "general";
            // The vetoes read the limbs that run at sunrise, the first span of each list. Index 29
            // is Amavasya, which rules the day out for the general search too, while Rikta tithis
            // count only for a named activity.
            bool mustGo = tithi == 29 || vishti || (strict && day::isRikta(tithi));
            if (activity == "marriage") {
                int sun = int(f->atSunrise.sun.lon / 30);
                // Marriage adds vetoes of its own: two weekdays, the Sun in Sagittarius (8) or
                // Pisces (11), and Venus or Jupiter combust.
                mustGo |= f->weekday == 2 || f->weekday == 6 || sun == 8 || sun == 11 || f->venusCombust ||
                          f->jupiterCombust;
                sawCombust |= f->venusCombust;
            }
            // Tests one direction only: these days must go. A named activity may lose further days
            // for other reasons, so nothing is said here about the rest.
            if (mustGo) QVERIFY2(excluded.count(iso), qPrintable(QString::fromStdString(iso)));
            if (activity == "general") {
                // Only the absolute vetoes remove a day from the general search.
                int yoga = f->yogas.front().index;
                QCOMPARE(excluded.count(iso) > 0, tithi == 29 || vishti || yoga == 16 || yoga == 26);
            }
            if (excluded.count(iso)) QVERIFY(!kept.count(iso));
            // A date without reasons yields an empty text from the map, and the search in it then
            // fails as it should.
            if (tithi == 29) QVERIFY(why[iso].find("Amavasya") != std::string::npos);
            if (vishti) QVERIFY(why[iso].find("Bhadra") != std::string::npos);
        }
        if (activity == "marriage") QVERIFY2(sawCombust, "the span should include a combust Venus");

        // Ranked best first, with the fields the client reads.
        int last = 101;
        // Starts from 101 so that a first score of 100 passes. Equal scores may follow each other.
        for (const auto& r : m["rows"]) {
            QVERIFY(r["score"].get<int>() <= last);
            last = r["score"];
            for (const char* key : {"date", "vara", "band", "color", "tithi", "nakshatra", "yoga"})
                QVERIFY2(r[key].is_string(), key);
            QVERIFY(r["reasons"].is_array() && r["good_windows"].is_array() && r["avoid"].is_array());
            // The noon window may be missing from a row, but if present it has both a start and an
            // end.
            QVERIFY(!r.contains("abhijit") || (r["abhijit"].is_array() && r["abhijit"].size() == 2));
        }
    }

    // Hours inside Bhadra (Vishti karana) are never offered as good: not as a Muhurta
    // good window, not as a green block of the day, not as "right now".
    void bhadraHoursAreAvoided() {
        // Minutes after the row's midnight of "HH:MM" or "HH:MM, 16 Dec" (the next day).
        auto minutes = [](const Json& v) {
            // The comma marks a time on the next date, so "01:12, 16 Dec" gives 72 + 1440 = 1512
            // and stays after the evening hours it follows.
            QString s = QString::fromStdString(v.get<std::string>());
            return s.mid(0, 2).toInt() * 60 + s.mid(3, 2).toInt() + (s.contains(u',') ? 1440 : 0);
        };
        const Date start{2026, 10, 20};
        const int days = 60;
        int exercised = 0;
        for (const char* activity : {"general", "marriage", "travel"}) {
            Json m = muhurta(activity, start, days, delhi, Lang::En);
            for (const auto& r : m["rows"]) {
                std::vector<std::pair<int, int>> bhadra;
                for (const auto& w : r["avoid"])
                    if (w["name"] == "Bhadra") bhadra.push_back({minutes(w["from"]), minutes(w["to"])});
                // Two spans overlap if each starts before the other ends. With Bhadra from 600 to
                // 900, a window from 880 to 960 is refused, while one from 900 on is accepted
                // because it only touches the end.
                auto clear = [&](int from, int to) {
                    for (auto [bf, bt] : bhadra)
                        if (from < bt && bf < to) return false;
                    return true;
                };
                for (const auto& w : r["good_windows"])
                    QVERIFY2(clear(minutes(w["from"]), minutes(w["to"])), qPrintable(QString::fromStdString(r.dump())));
                if (r.contains("abhijit")) QVERIFY(clear(minutes(r["abhijit"][0]), minutes(r["abhijit"][1])));
                // Count the days whose raw good choghadiyas Bhadra cut into.
                auto f = day::facts(parseIso(QString::fromStdString(r["date"])), delhi);
                // Looks at the day's choghadiyas before Bhadra is taken out. Only if a good one is
                // cut into did the checks above have something to find.
                for (const auto& c : day::choghadiya(*f, false))
                    for (const auto& b : day::bhadra(*f))
                        if ((c.kind == day::Amrit || c.kind == day::Shubh || c.kind == day::Labh) &&
                            c.span.overlaps(b))
                            ++exercised;
            }
        }
        QVERIFY2(exercised > 0, "the span should hold a good choghadiya that Bhadra cuts into");

        // The day's blocks and the present moment.
        bool sawBlock = false;
        // One day with Bhadra is enough, so the loop ends after the first whose horas overlap it.
        for (int i = 0; i < 30 && !sawBlock; ++i) {
            const Date d = tb::addDays(start, i);
            auto f = day::facts(d, delhi);
            const auto spans = day::bhadra(*f);
            if (spans.empty()) continue;
            const day::Span b = spans.front();
            // Sets the clock to the middle of the first Bhadra span, so that the block marks and
            // the "right now" verdict are tested from the same reply.
            Json p = panchang(d, delhi, Lang::En, unixOf((b.from + b.to) / 2))["p"];
            const auto horas = day::horas(*f);
            for (int h = 0; h < 24; ++h) {
                if (!horas[h].span.overlaps(b)) continue;
                sawBlock = true;
                // The slots of the reply are the 24 horas in the same order, so a hora that
                // overlaps Bhadra must be marked in the slot of the same index.
                const Json& slot = p["muhurta_slots"][h];
                QVERIFY2(slot["band"] != "green", qPrintable(QString::fromStdString(slot.dump())));
                QVERIFY(slot["factors"].dump().find("\"Bhadra\"") != std::string::npos);
            }
            const Json& now = p["muhurta"];
            QVERIFY(now["band"] != "green");
            bool named = false;
            // Being less than green could have other causes, so the verdict must also name Bhadra
            // as a bad factor and Vishti as its karana.
            for (const auto& fct : now["factors"])
                named |= fct["kind"] == "Bhadra" && fct["good"] == false &&
                         fct["val"].get<std::string>().find("Vishti") != std::string::npos;
            QVERIFY2(named, qPrintable(QString::fromStdString(now.dump())));
        }
        QVERIFY(sawBlock);
    }

    // Far north the Sun stays down for weeks: a long search leaves those days out with
    // the reason, and a Panchang of such a day says plainly why it has none.
    void daysWithoutSunrise() {
        const Place tromso{"Tromsø", 69.6492, 18.9553, "Europe/Oslo", 1};
        const Date start{2026, 10, 15};
        const int days = 90; // runs into the polar night (from late November)
        Json m;
        try {
            // One dark day must not end the search. An exception here is turned into a failure
            // with its text.
            m = muhurta("general", start, days, tromso, Lang::En);
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        std::map<std::string, std::string> excluded;
        for (const auto& e : m["excluded"])
            excluded[e["date"]] = e["reasons"].dump();
        QCOMPARE(int(m["rows"].size() + m["excluded"].size()), days);
        int dark = 0;
        for (int i = 0; i < days; ++i) {
            const Date d = tb::addDays(start, i);
            const std::string iso = tb::isoDate(d);
            bool sunless = false;
            // Asks the engine's own facts for each date whether the Sun rises, so the test needs
            // no list of dark dates and can hold the search to both directions: dark days give
            // this reason, other days do not.
            try {
                day::facts(d, tromso);
            } catch (const NoSunrise&) {
                sunless = true;
            }
            dark += sunless;
            if (sunless)
                QVERIFY2(excluded.count(iso) && excluded[iso].find("does not rise") != std::string::npos,
                         iso.c_str());
            else if (excluded.count(iso))
                QVERIFY2(excluded[iso].find("does not rise") == std::string::npos, iso.c_str());
        }
        QVERIFY2(dark > 20, "the span should reach well into the polar night");

        // A day with a sunrise in the month of the polar night still has its Panchang and
        // calendar; the dark day itself is refused with the reason.
        Json r = panchang({2026, 11, 20}, tromso, Lang::En, 0);
        // November has 30 cells, though its last days in Tromsø are already dark. They still need
        // a tithi number, so the calendar cannot depend on a sunrise for each cell.
        QCOMPARE(int(r["cal"]["days"].size()), 30);
        for (const auto& cell : r["cal"]["days"])
            QVERIFY(!cell["tnum"].get<std::string>().empty());
        struct Case {
            Date day;
            const char* says;
        };
        // NoSunrise covers both ends of the year: the Sun that does not rise in December and the
        // one that does not set in June. The message has to say which.
        for (const Case& c : {Case{{2026, 12, 15}, "does not rise"}, Case{{2026, 6, 21}, "does not set"}}) {
            try {
                panchang(c.day, tromso, Lang::En, 0);
                QFAIL("a day without sunrise or sunset has no Panchang");
            } catch (const NoSunrise& e) {
                QVERIFY2(std::string(e.what()).find(c.says) != std::string::npos, e.what());
            }
        }
    }

    void muhurtaActivities() {
        Json m = muhurta("general", {2026, 12, 15}, 7, delhi, Lang::En);
        std::set<std::string> keys;
        for (const auto& a : m["activities"]) {
            for (const char* f : {"key", "icon", "label", "note"})
                QVERIFY(a[f].is_string());
            keys.insert(a["key"]);
        }
        for (const char* k : {"general", "marriage", "griha_pravesh", "business", "travel", "vehicle"})
            QVERIFY2(keys.count(k), k);
        // Each activity offered to the client must be accepted when it is sent back, since an
        // unknown key is an error in the bad input test.
        for (const auto& k : keys)
            QVERIFY(muhurta(k, {2026, 12, 15}, 1, delhi, Lang::En).is_object());
    }

    // --- Bad input -----------------------------------------------------------------------------

    void badInput_data() {
        QTest::addColumn<int>("which");
        QTest::newRow("unknown activity") << 0;
        QTest::newRow("zero days") << 1;
        QTest::newRow("too many days") << 2;
        QTest::newRow("30 February") << 3;
        QTest::newRow("before the ephemeris") << 4;
        QTest::newRow("latitude beyond the pole") << 5;
        QTest::newRow("hour 24") << 6;
        QTest::newRow("minute 60") << 7;
        QTest::newRow("polar night, no sunrise") << 8;
        QTest::newRow("empty activity") << 9;
    }

    void badInput() {
        QFETCH(int, which);
        Place pole = delhi;
        pole.lat = 95;
        const Place svalbard{"Longyearbyen", 78.22, 15.65, "Arctic/Longyearbyen", 1};
        // Wrapped in a function so that one check at the end serves each row, and the building of
        // the arguments happens inside it too.
        auto run = [&]() -> Json {
            switch (which) {
            case 0:
                return muhurta("cricket", {2026, 12, 15}, 7, delhi, Lang::En);
            case 1:
                return muhurta("general", {2026, 12, 15}, 0, delhi, Lang::En);
            case 2:
                // One more than the 90 days that the search in Tromsø uses and that must be
                // accepted.
                return muhurta("general", {2026, 12, 15}, 91, delhi, Lang::En);
            case 3:
                return panchang({2026, 2, 30}, delhi, Lang::En, 0);
            case 4:
                return panchang({1700, 1, 1}, delhi, Lang::En, 0);
            case 5:
                return kundli({"", {1990, 1, 1}, 10, 0, pole}, Lang::En, 0);
            case 6:
                return kundli({"", {1990, 1, 1}, 24, 0, delhi}, Lang::En, 0);
            case 7:
                return kundli({"", {1990, 1, 1}, 10, 60, delhi}, Lang::En, 0);
            case 8:
                // The same kind of day raises NoSunrise in the test above, so that type must be
                // catchable as BadInput for this row to pass.
                return panchang({2026, 12, 15}, svalbard, Lang::En, 0);
            default:
                return muhurta("", {2026, 12, 15}, 7, delhi, Lang::En);
            }
        };
        QVERIFY_THROWS_EXCEPTION(BadInput, run());
    }

    // --- Threads ----------------------------------------------------------------------------------

    // The server answers from several threads at once; the ephemeris keeps global state.
    void concurrentReadingsAgree() {
        // Runs the same sixteen jobs, eight Panchangs and eight Kundlis, starting at another place
        // in the list for each shift. Results are stored under the job's own number, so they can
        // be compared whatever the order.
        auto work = [](int shift) {
            std::vector<std::string> out(16);
            for (int n = 0; n < 16; ++n) {
                int i = (n + shift) % 16;
                if (i < 8) {
                    Place p{"x", 10 + i * 2.5, 70 + i * 1.5, "", 5.5};
                    out[i] = panchang({2041, 1 + i, 10 + i}, p, Lang::En, 0).dump();
                } else {
                    out[i] =
                        kundli({"", {1960 + i, i - 7, 2 * i - 10}, i, 3 * i, delhi}, Lang::Hi, 1797000000)
                            .dump();
                }
            }
            return out;
        };
        // Sized before the threads start. Each thread writes only its own element and the vector
        // does not grow, so no lock is needed here.
        std::vector<std::vector<std::string>> results(4);
        std::vector<std::thread> threads;
        // The shifts are 0, 5, 10 and 15, so at the start two threads work on Panchangs and two on
        // Kundlis. The number t is copied into the thread, because the loop changes it.
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] { results[t] = work(t * 5); });
        for (auto& t : threads)
            t.join();
        for (int t = 1; t < 4; ++t)
            for (int i = 0; i < 16; ++i)
                QVERIFY2(results[t][i] == results[0][i], qPrintable(QString::number(i)));
        // And equal to a quiet, single-threaded run (kundli is never cached).
        auto alone = work(0);
        // Only the Kundlis, jobs 8 to 15, are computed anew. A Panchang may come from the cached
        // day and would prove nothing about the quiet run.
        for (int i = 8; i < 16; ++i)
            QVERIFY(alone[i] == results[0][i]);
    }

    // --- Reply shapes ---------------------------------------------------------------------------

    void panchangReplyShape() {
        Json r = panchang({2026, 12, 15}, delhi, Lang::Hi, 1797400000);
        const Json& p = r["p"];
        for (const char* key :
             {"vara", "tithi", "nakshatra", "yoga", "karana", "sunrise", "sunset", "moon_sign", "sun_sign"})
            QVERIFY2(p[key].is_string(), key);
        for (const char* key : {"abhijit", "pradosh", "rahu_kaal", "yamaganda", "gulika"})
            QVERIFY2(p[key].is_array() && p[key].size() == 2, key);
        // These two keys change type when the day has no such period: a text instead of a list for
        // the first, null for the second.
        QVERIFY(p["dur_muhurtam"].is_array() || p["dur_muhurtam"].is_string());
        QVERIFY(p["varjyam"].is_null() || p["varjyam"].is_array());
        QVERIFY(p["festivals"].is_array());
        // Names the client translates stay English; almanac texts come in the asked language.
        QCOMPARE(QString::fromStdString(p["vara"]), QStringLiteral("Tuesday"));
        QVERIFY(QString::fromStdString(p["tithi"]).contains(QStringLiteral("तक")));
        for (const char* key : {"name", "start", "end", "next"})
            QVERIFY2(p["nak_now"][key].is_string(), key);
        QVERIFY(p["nak_now"]["pada"].is_number_integer());
        const std::set<std::string> bands{"green", "amber", "orange", "red"};
        QCOMPARE(int(p["muhurta_slots"].size()), 24);
        // Each slot must carry one of the four bands above and a boolean mark, also when it is not
        // running.
        for (const auto& s : p["muhurta_slots"]) {
            QVERIFY(bands.count(s["band"].get<std::string>()));
            for (const char* key : {"from", "to", "phase", "verdict", "lord"})
                QVERIFY2(s[key].is_string(), key);
            QVERIFY(s["current"].is_boolean());
            for (const auto& f : s["factors"]) {
                QVERIFY(f["kind"].is_string() && f["val"].is_string() && f["good"].is_boolean());
            }
        }
        for (const auto& l : p["lagna_tl"])
            QVERIFY(l["sign"].is_string() && l["from"].is_string() && l["current"].is_boolean());
        QVERIFY(r["cal"]["days"].is_array());
    }

    // The chart cells (and the houses' planet lists) letter the planets in the asked language.
    void chartAbbreviationsFollowLanguage_data() {
        QTest::addColumn<bool>("hindi");
        QTest::addColumn<QStringList>("letters"); // Sun .. Ketu
        QTest::newRow("English") << false << QStringList{"Su", "Mo", "Ma", "Me", "Ju", "Ve", "Sa", "Ra", "Ke"};
        QTest::newRow("Hindi") << true
                               << QStringList{"सू", "चं", "मं", "बु", "गु", "शु", "श", "रा", "के"};
    }

    void chartAbbreviationsFollowLanguage() {
        QFETCH(bool, hindi);
        QFETCH(QStringList, letters);
        Json k = kundli({"Asha", {1990, 5, 17}, 10, 30, delhi}, hindi ? Lang::Hi : Lang::En, 1797000000)["k"];
        const char* order[] = {"Sun", "Moon", "Mars", "Mercury", "Jupiter", "Venus", "Saturn", "Rahu", "Ketu"};
        QStringList seen;
        for (const auto& [key, list] : k["by_sign"].items())
            for (const auto& text : list)
                seen << QString::fromStdString(text.get<std::string>());
        QCOMPARE(seen.size(), 9);
        for (const auto& p : k["planets"]) {
            // Finds the planet's place in the list above, which is also its place among the
            // letters. The loop relies on each name of the reply being in that list.
            int i = 0;
            while (p["name"] != order[i])
                ++i;
            // A planet that moves backwards has its letters followed by (R), so Saturn may stand
            // as "Sa" or "Sa(R)".
            const QString cell = letters[i] + (p["retro"] == true ? QStringLiteral("(R)") : QString());
            QVERIFY2(seen.contains(cell), qPrintable(cell));
            // The cells are keyed by the sign's number as text, while the houses are a list from
            // 0, hence the house number less one. The same letters have to stand in both places.
            const auto& inSign = k["by_sign"][std::to_string(p["sign_i"].get<int>())];
            QVERIFY(std::find(inSign.begin(), inSign.end(), cell.toStdString()) != inSign.end());
            const auto& house = k["houses"][p["house"].get<int>() - 1]["planets"];
            QVERIFY(std::find(house.begin(), house.end(), cell.toStdString()) != house.end());
        }
    }

    void kundliReplyShape() {
        Json k = kundli({"Asha", {1990, 5, 17}, 10, 30, delhi}, Lang::Hi, 1797000000)["k"];
        QCOMPARE(int(k["rashi_short"].size()), 12);
        QCOMPARE(int(k["planets"].size()), 9);
        int cells = 0;
        for (const auto& [key, list] : k["by_sign"].items()) {
            int sign = std::stoi(key);
            QVERIFY(sign >= 0 && sign < 12);
            QVERIFY(list.is_array());
            cells += int(list.size());
        }
        // Each of the nine planets is in exactly one sign, so the cells add up to nine.
        QCOMPARE(cells, 9);
        for (const auto& p : k["planets"]) {
            QVERIFY(p["name"].is_string() && p["retro"].is_boolean() && p["sign"].is_string());
            QVERIFY(p["deg"].is_number() && p["deg"].get<double>() < 30);
            QVERIFY(p["nakshatra"].is_string());
        }
        // Ketu opposite Rahu; nodes move backwards (mean node).
        QVERIFY(k["planets"][8]["name"] == "Ketu");
        QCOMPARE((k["planets"][7]["sign_i"].get<int>() + 6) % 12, k["planets"][8]["sign_i"].get<int>());
        for (const char* key : {"lagna", "moon_sign", "sun_sign", "nakshatra", "summary"})
            QVERIFY2(k[key].is_string(), key);
        QVERIFY(k["lagna_i"].is_number_integer() && k["moon_sign_i"].is_number_integer());
        QVERIFY(k["lagna_deg"].is_number());
        for (const char* key : {"manglik", "kaal_sarp", "sade_sati"})
            QVERIFY(k["doshas"][key].is_boolean());
        QVERIFY(!k["remedies"].empty());
        for (const auto& r : k["remedies"])
            QVERIFY(r["title"].is_string() && r["detail"].is_string());
        // Hindi texts, English planet names for the client to translate.
        QCOMPARE(QString::fromStdString(k["moon_sign"]), QStringLiteral("मकर"));
        // The two names fit together: Mars rules nakshatras 4, 13 and 22, and of these only 22,
        // which begins at 293.33°, reaches into Capricorn (270° to 300°), the Moon's sign tested
        // above.
        QCOMPARE(QString::fromStdString(k["dasha"][0]["lord"]), QStringLiteral("Mars"));
        QVERIFY(QString::fromStdString(k["summary"]).contains(QStringLiteral("लग्न")));
    }
};

// Supplies main() with a QCoreApplication, so the tests run without a display. The include after
// it is needed because a class with Q_OBJECT is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestEngine)
#include "test_engine.moc"
