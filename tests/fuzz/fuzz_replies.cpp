// Mutation fuzzer for the client's reading of replies: real replies recorded from
// astro-service (corpus/) are mutated with fixed seeds and served over loopback to
// the screen that shows them, through Api's decoding, the offline cache and the
// reading frame, offscreen and in this process.
//
//   fuzz_replies [--seed N] [--count N] [--minutes M] [--only NAME] [--index I]
//
// --count: mutants per reply (default 20; the suite runs 10); --minutes: keep
// going until that much time has passed (a long run); --only/--index: replay one
// mutant. Inputs saved under found/ are replayed first on every run. Before each
// input, its body is written to fuzz-last-input.json in the working folder, so the
// input behind a crash is at hand. Exits non-zero when a frame ends in neither a
// layout nor an error.

#include "i18n/i18n.h"
#include "mutator.h"
#include "screens/deep_report_screen.h"
#include "screens/guidance_screens.h"
#include "screens/horoscope_screen.h"
#include "screens/kundli_screen.h"
#include "screens/medini_screen.h"
#include "screens/milan_screen.h"
#include "screens/panchang_screen.h"
#include "screens/reports_screen.h"
#include "support/scripted_server.h"
#include "support/test_context.h"
#include "support/wait.h"
#include "ui/view.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

Person asha() {
    return makePerson("p1", "Asha", "1990-04-12", "06:30", Place::listed("Delhi"));
}

Person ravi() {
    return makePerson("p2", "Ravi", "1988-11-03", "21:15", Place::listed("Mumbai"));
}

// One reading: the recorded reply, the address it answers and the screen that shows it.
struct Target {
    QString name; // corpus file without .json
    QByteArray path;
    std::function<QWidget*(AppContext&)> screen;
    std::function<ReadingView*(QWidget*)> frame;
};

template <class S> std::function<ReadingView*(QWidget*)> frameOf() {
    return [](QWidget* w) { return static_cast<S*>(w)->frame(); };
}

QList<Target> targets() {
    QList<Target> out;
    out << Target{"kundli", "/api/v1/astro/kundli",
                  [](AppContext& ctx) { return new PersonScreen(ctx, asha().id); }, frameOf<PersonScreen>()};
    for (const char* kind : {"varga", "gochar", "medical", "wealth", "relationship", "spirituality"})
        out << Target{QStringLiteral("report_") + kind, QByteArray("/api/v1/astro/report/") + kind,
                      [kind](AppContext& ctx) { return new ReportScreen(ctx, QString::fromLatin1(kind), asha()); },
                      frameOf<ReportScreen>()};
    out << Target{"deep_report", "/api/v1/astro/deep-report",
                  [](AppContext& ctx) { return new DeepReportScreen(ctx, asha()); }, frameOf<DeepReportScreen>()};
    out << Target{"remedies", "/api/v1/astro/remedies",
                  [](AppContext& ctx) { return new RemediesScreen(ctx, asha()); }, frameOf<RemediesScreen>()};
    out << Target{"varshaphal", "/api/v1/astro/varshaphal",
                  [](AppContext& ctx) { return new VarshaphalScreen(ctx, asha(), 2026); }, frameOf<VarshaphalScreen>()};
    out << Target{"muhurta", "/api/v1/astro/muhurta", [](AppContext& ctx) { return new MuhurtaScreen(ctx); },
                  frameOf<MuhurtaScreen>()};
    out << Target{"panchang", "/api/v1/astro/panchang", [](AppContext& ctx) { return new PanchangScreen(ctx); },
                  frameOf<PanchangScreen>()};
    out << Target{"horoscope", "/api/v1/astro/horoscope", [](AppContext& ctx) { return new HoroscopeScreen(ctx); },
                  frameOf<HoroscopeScreen>()};
    out << Target{"milan", "/api/v1/astro/milan",
                  [](AppContext& ctx) {
                      auto* s = new MilanScreen(ctx);
                      s->setPerson(MilanScreen::Boy, ravi());
                      s->setPerson(MilanScreen::Girl, asha());
                      s->match();
                      return s;
                  },
                  frameOf<MilanScreen>()};
    out << Target{"medini", "/api/v1/astro/medini", [](AppContext& ctx) { return new MediniScreen(ctx); },
                  frameOf<MediniScreen>()};
    out << Target{"medini_year", "/api/v1/astro/medini/year",
                  [](AppContext& ctx) {
                      auto* s = new MediniScreen(ctx);
                      s->setTab(MediniScreen::Tab::Year);
                      return s;
                  },
                  frameOf<MediniScreen>()};
    return out;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Stats {
    long long tried = 0;
    long long failedFrames = 0; // ended in neither a layout nor an error
    qint64 slowestMs = 0;
    QString slowest;
    int over100ms = 0;
};

class Runner {
public:
    Runner(const QDir& fuzzDir, Stats& stats) : dir(fuzzDir), stats(stats) {}

    // Serves `body` to the target's screen and checks how the frame ends.
    bool feed(const Target& target, const QByteArray& body, const QString& label) {
        QFile last(QStringLiteral("fuzz-last-input.json"));
        if (last.open(QIODevice::WriteOnly | QIODevice::Truncate)) last.write(body);
        last.close();
        current = body;
        ++stats.tried;
        ReadingView* frame = target.frame(screen);
        if (!frame) return fail(label, "no reading frame");
        frame->reload();
        QElapsedTimer clock;
        clock.start();
        // The longest the window went without turning its event loop: the reply's
        // decoding and layout happen inside one turn. qWait(1) turns it about once a
        // millisecond, so a long wait is a blocked window.
        QElapsedTimer turn;
        turn.start();
        qint64 longest = 0;
        auto spin = [&] {
            QTest::qWait(1);
            longest = std::max(longest, turn.restart());
        };
        while (frame->state() == ReadingView::State::Loading && clock.elapsed() < 20000)
            spin();
        if (frame->state() == ReadingView::State::Loading) return fail(label, "still loading after 20 s");
        spin(); // the layout the new content asked for
        if (longest > 100) ++stats.over100ms;
        if (longest > stats.slowestMs) {
            stats.slowestMs = longest;
            stats.slowest = label;
        }
        return true;
    }

    void open(const Target& target) {
        close();
        env = std::make_unique<TestContext>(server.base());
        AppContext& ctx = *env->ctx;
        await(ctx.people().put(asha()));
        await(ctx.people().put(ravi()));
        server.handler([this, path = target.path](const ReceivedRequest& request) {
            if (request.path() == path) return ScriptedReply::json(200, current);
            return ScriptedReply::json(404, R"({"detail":"Not found"})");
        });
        current = readFile(dir.filePath(QStringLiteral("corpus/") + target.name + QStringLiteral(".json")));
        screen = target.screen(ctx);
        screen->resize(1100, 900);
        screen->show();
    }

    void close() {
        delete screen;
        screen = nullptr;
        env.reset();
    }

private:
    bool fail(const QString& label, const char* why) {
        ++stats.failedFrames;
        std::fprintf(stderr, "FAIL %s: %s\n", qPrintable(label), why);
        return false;
    }

    QDir dir;
    Stats& stats;
    ScriptedServer server;
    std::unique_ptr<TestContext> env;
    QWidget* screen = nullptr;
    QByteArray current;
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser args;
    args.addOptions({{"seed", "first seed", "N", "1"},
                     {"count", "mutants per reply", "N", "20"},
                     {"minutes", "run until this many minutes have passed", "M", "0"},
                     {"only", "one reply (corpus name)", "NAME"},
                     {"index", "one mutant of --only", "I"}});
    args.process(app);
    initI18nNow(nullptr, QStringLiteral(":/assets/i18n.json"));
    const QDir dir(QStringLiteral(ASTRO_FUZZ_DIR));
    const std::uint64_t seed = args.value("seed").toULongLong();
    const int count = args.value("count").toInt();
    const double minutes = args.value("minutes").toDouble();
    const QString only = args.value("only");
    const int index = args.isSet("index") ? args.value("index").toInt() : -1;

    Stats stats;
    Runner runner(dir, stats);
    QElapsedTimer clock;
    clock.start();
    const QList<Target> all = targets();

    // Inputs that once broke something, replayed first (named "<reply>-<what>.json").
    const QStringList found = QDir(dir.filePath("found")).entryList({"*.json"}, QDir::Files, QDir::Name);
    for (const Target& target : all) {
        if (!only.isEmpty() && target.name != only) continue;
        runner.open(target);
        for (const QString& file : found)
            if (file.startsWith(target.name + QLatin1Char('-')))
                runner.feed(target, readFile(dir.filePath("found/" + file)), file);
        runner.close();
    }

    // Round after round over every reply until the count (or the time) is reached.
    for (int round = 0;; ++round) {
        for (int t = 0; t < all.size(); ++t) {
            const Target& target = all[t];
            if (!only.isEmpty() && target.name != only) continue;
            const Json original =
                reply::parse(readFile(dir.filePath("corpus/" + target.name + ".json"))).value_or(Json::object());
            runner.open(target);
            const int first = index >= 0 ? index : round * count;
            const int last = index >= 0 ? index + 1 : first + count;
            for (int i = first; i < last; ++i) {
                // One generator per mutant: any mutant replays alone from its seed and index.
                ReplyMutator mutator(seed * 1000003ULL + static_cast<std::uint64_t>(t) * 7919ULL +
                                     static_cast<std::uint64_t>(i) * 104729ULL);
                QString what;
                const QByteArray body = mutator.mutate(original, &what);
                runner.feed(target, body, QStringLiteral("%1 #%2 (%3)").arg(target.name).arg(i).arg(what));
            }
            runner.close();
        }
        if (index >= 0 || minutes <= 0 || clock.elapsed() > minutes * 60000) break;
        std::printf("round %d: %lld inputs so far\n", round + 1, stats.tried);
        std::fflush(stdout);
    }

    std::printf("tried %lld inputs in %.1f s; %lld frames ended wrongly; turns over 100 ms: %d; "
                "slowest %lld ms (%s)\n",
                stats.tried, clock.elapsed() / 1000.0, stats.failedFrames, stats.over100ms, stats.slowestMs,
                qPrintable(stats.slowest));
    return stats.failedFrames == 0 ? 0 : 1;
}
