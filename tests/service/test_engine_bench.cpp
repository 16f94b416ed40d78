// Timings of the engine's readings (figures only; speed never fails a run).
// Run with -median 9 or -iterations N for steadier numbers.

#include "engine/engine.h"

#include <QtTest>

using namespace astro::engine;

namespace {

const Place delhi{"Delhi", 28.6139, 77.2090, "Asia/Kolkata", 5.5};
constexpr std::int64_t now = 1797400000;

} // namespace

class BenchEngine : public QObject {
    Q_OBJECT

private slots:
    // The same day and place again: what a busy server mostly answers.
    void panchangRepeated() {
        panchang({2026, 12, 15}, delhi, Lang::En, now);
        QBENCHMARK {
            panchang({2026, 12, 15}, delhi, Lang::En, now);
        }
    }

    // A new day each time at a new place: nothing cached.
    void panchangCold() {
        int i = 0;
        QBENCHMARK {
            ++i;
            Place p{"x", 20 + (i % 97) * 0.01, 75 + (i % 89) * 0.01, "", 5.5};
            panchang({2030 + i % 50, 1 + i % 12, 1 + i % 28}, p, Lang::En, now);
        }
    }

    void kundliRepeated() {
        QBENCHMARK {
            kundli({"A", {1990, 5, 17}, 10, 30, delhi}, Lang::En, now);
        }
    }

    void kundliVaried() {
        int i = 0;
        QBENCHMARK {
            ++i;
            kundli({"A", {1950 + i % 60, 1 + i % 12, 1 + i % 28}, i % 24, i % 60, delhi}, Lang::Hi, now);
        }
    }

    void muhurtaMonth() {
        muhurta("marriage", {2026, 12, 15}, 30, delhi, Lang::En);
        QBENCHMARK {
            muhurta("marriage", {2026, 12, 15}, 30, delhi, Lang::En);
        }
    }
};

QTEST_GUILESS_MAIN(BenchEngine)
#include "test_engine_bench.moc"
