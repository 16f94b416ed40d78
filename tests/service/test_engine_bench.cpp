// Timings of the engine's readings (figures only; speed never fails a run). The
// Panchang is timed as the server answers it: the reply's text.
// Run with -median 9 or -iterations N for steadier numbers.
//
// The engine caches days and replies. A benchmark that claims cold work must ask for
// something never asked before on every iteration, including the repeated runs of
// -median: its counter lives for the whole process, not for one call of the function.

#include "engine/engine.h"
#include "engine/timebase.h"

#include <QtTest>

using namespace astro::engine;

namespace {

const Place delhi{"Delhi", 28.6139, 77.2090, "Asia/Kolkata", 5.5};
constexpr std::int64_t now = 1797400000;

// The n-th day or month of a long run that never repeats within the ephemeris range;
// past its end the place moves a little, which makes every day new again.
Date nthDay(long n) {
    return tb::addDays({1850, 1, 1}, int(n % 180000));
}

Place placeFor(long n, long period) {
    Place p = delhi;
    p.lat += double(n / period) * 0.001;
    return p;
}

} // namespace

class BenchEngine : public QObject {
    Q_OBJECT

private slots:
    // The same day and place again: a cached reply, what a busy server mostly answers.
    void panchangCached() {
        panchangText({2026, 12, 15}, delhi, Lang::En, now);
        QBENCHMARK {
            panchangText({2026, 12, 15}, delhi, Lang::En, now);
        }
    }

    // The next day each iteration at one place, as a user stepping through days: the
    // day itself is new; its month's calendar is mostly known already.
    void panchangNewDay() {
        static long n = 0;
        QBENCHMARK {
            ++n;
            panchangText(nthDay(n), placeFor(n, 180000), Lang::En, now);
        }
    }

    // A month never asked before each iteration: the day and its whole calendar are new.
    void panchangNewMonth() {
        static long n = 0;
        QBENCHMARK {
            ++n;
            const long month = n % 6000; // 1850-01 .. 2349-12
            panchangText({int(1850 + month / 12), int(1 + month % 12), 15}, placeFor(n, 6000), Lang::En, now);
        }
    }

    void kundliRepeated() {
        QBENCHMARK {
            kundli({"A", {1990, 5, 17}, 10, 30, delhi}, Lang::En, now);
        }
    }

    void kundliVaried() {
        static int i = 0;
        QBENCHMARK {
            ++i;
            kundli({"A", {1950 + i % 60, 1 + i % 12, 1 + i % 28}, i % 24, i % 60, delhi}, Lang::Hi, now);
        }
    }

    // A thirty-day search over a month never searched before.
    void muhurtaNewMonth() {
        static long n = 0;
        QBENCHMARK {
            ++n;
            const long month = n % 6000;
            muhurta("marriage", {int(1850 + month / 12), int(1 + month % 12), 1}, 30, placeFor(n, 6000),
                    Lang::En);
        }
    }
};

QTEST_GUILESS_MAIN(BenchEngine)
#include "test_engine_bench.moc"
