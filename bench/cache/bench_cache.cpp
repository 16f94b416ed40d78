// Offline cache figures: storing and loading a 100 KB reading, and a long run of
// stores cycling over more keys than the cache keeps, so every store also evicts.
// Prints median and p95; never fails on speed (goal: a store under 2 ms median).

#include "api/api.h"
#include "api/astro_service.h"
#include "store/kv_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// A reply shaped like a Kundli: nested objects and lists of texts and numbers.
Json replyOfAbout(qsizetype bytes) {
    Json rows = Json::array();
    for (int i = 0; i % 50 != 0 || reply::dump(rows).size() < bytes; ++i)
        rows.push_back({{"planet", "Shukra"},
                        {"sign", "Vrishabha"},
                        {"degree", 12.345 + i},
                        {"nakshatra", "Rohini"},
                        {"pada", i % 4 + 1},
                        {"note", "Exalted in the tenth house; strong for career and public standing."}});
    Json reply = Json::object();
    reply["lagna"] = "Simha";
    reply["rows"] = std::move(rows);
    return reply;
}

struct Figures {
    double median;
    double p95;
};

Figures figures(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) {
        return ms[std::min(ms.size() - 1, static_cast<size_t>(q * (ms.size() - 1) + 0.5))];
    };
    return {at(0.5), at(0.95)};
}

void print(const char* what, const std::vector<double>& ms) {
    Figures f = figures(ms);
    std::printf("%-44s n=%5zu  median %7.3f ms  p95 %7.3f ms\n", what, ms.size(), f.median, f.p95);
}

double elapsedMs(const QElapsedTimer& t) {
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    auto kv = KvStore::open(dir.filePath(QStringLiteral("bench.sqlite3")));
    QNetworkAccessManager nam;
    Api api(nam, QString::fromLatin1(kDefaultBaseUrl));
    AstroService svc(api, kv.get());

    const Json reply = replyOfAbout(100 * 1024);
    std::printf("reply size: %lld bytes\n", static_cast<long long>(reply::dump(reply).size()));

    std::vector<double> stores, loads;
    for (int i = 0; i < 200; ++i) {
        QString key = QStringLiteral("kundli|1990-05-17|08:30|Delhi|en|%1").arg(i % 10);
        QElapsedTimer t;
        t.start();
        svc.store(key, reply);
        stores.push_back(elapsedMs(t));
        t.restart();
        std::optional<Json> copy = svc.load(key);
        loads.push_back(elapsedMs(t));
        if (!copy) {
            std::printf("load found no copy\n");
            return 0;
        }
    }
    print("store 100 KB reply (10 keys)", stores);
    print("load 100 KB reply", loads);

    std::vector<double> cycling;
    for (int i = 0; i < 1000; ++i) {
        QString key = QStringLiteral("panchang|2026-12-%1|Delhi").arg(i % 80);
        QElapsedTimer t;
        t.start();
        svc.store(key, reply);
        cycling.push_back(elapsedMs(t));
    }
    print("store 100 KB reply, 1000 over 80 keys", cycling);
    std::printf(
        "index size after the run: %lld (limit 60)\n",
        static_cast<long long>(kv->list(QStringLiteral("astro.cache.index")).value_or(QStringList()).size()));
    std::printf("goal: store median under 2 ms -> %s\n", figures(cycling).median < 2.0 ? "met" : "NOT met");
    return 0;
}
