// How long the window takes to show a reading it already holds: the builder run on
// a recorded reply under the app's style sheet, the layout and one paint, for the
// Kundli, the Panchang tab and the largest report pages. A frame is 16 ms; prints figures, never fails on speed.
//   bench_render [runs=30] [page]   (ASTRO_BENCH_SHOTS=DIR also saves each page)

#include "i18n/i18n.h"
#include "screens/deep_report_screen.h"
#include "screens/kundli_screen.h"
#include "screens/panchang_screen.h"
#include "screens/reports_screen.h"
#include "support/scripted_server.h"
#include "support/test_context.h"
#include "support/wait.h"
#include "theme.h"
#include "ui/common.h"
#include "ui/view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLayout>
#include <QTest>
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

Person asha() {
    return makePerson("p1", "Asha", "1990-04-12", "06:30", Place::listed("Delhi"));
}

struct Page {
    const char* name;   // recorded reply in the corpus
    QByteArray path;    // the address it answers
    std::function<QWidget*(AppContext&)> open;
    std::function<ReadingView*(QWidget*)> frame;
};

template <class S> std::function<ReadingView*(QWidget*)> frameOf() {
    return [](QWidget* w) { return static_cast<S*>(w)->frame(); };
}

// The main thread's CPU time: steadier than wall time on a shared machine.
double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    initI18nNow(nullptr, QStringLiteral(":/assets/i18n.json"));
    applyHudTheme(app, buildHudTheme(Brightness::Dark)); // the app's style sheet, as at start-up

    const std::vector<Page> pages = {
        {"kundli", "/api/v1/astro/kundli", [](AppContext& c) { return new PersonScreen(c, asha().id); },
         frameOf<PersonScreen>()},
        {"panchang", "/api/v1/astro/panchang", [](AppContext& c) { return new PanchangScreen(c); },
         frameOf<PanchangScreen>()},
        {"report_varga", "/api/v1/astro/report/varga",
         [](AppContext& c) { return new ReportScreen(c, QStringLiteral("varga"), asha()); }, frameOf<ReportScreen>()},
        {"deep_report", "/api/v1/astro/deep-report", [](AppContext& c) { return new DeepReportScreen(c, asha()); },
         frameOf<DeepReportScreen>()},
    };

    std::printf("%-14s %8s %10s %10s %10s %10s %10s\n", "page", "bytes", "build ms", "paint ms", "total ms", "cpu ms",
                "free ms");
    ScriptedServer server;
    const QByteArray only = argc > 2 ? QByteArray(argv[2]) : QByteArray();
    for (const Page& page : pages) {
        if (!only.isEmpty() && only != page.name) continue;
        QFile file(QStringLiteral(ASTRO_CORPUS_DIR "/%1.json").arg(QLatin1String(page.name)));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "bench_render: no recorded reply %s\n", page.name);
            return 1;
        }
        const QByteArray body = file.readAll();
        server.handler([&](const ReceivedRequest& request) {
            return request.path() == page.path ? ScriptedReply::json(200, body)
                                               : ScriptedReply::json(404, R"({"detail":"Not found"})");
        });
        TestContext env(server.base());
        await(env.ctx->people().put(asha()));
        std::unique_ptr<QWidget> screen(page.open(*env.ctx));
        screen->resize(1100, 900);
        screen->show();
        ReadingView* frame = page.frame(screen.get());
        if (!QTest::qWaitFor([&] { return frame->state() == ReadingView::State::Ready; }, 20000)) {
            std::fprintf(stderr, "bench_render: %s never showed its reading\n", page.name);
            return 1;
        }
        std::vector<double> build, paint, total, cpu, freed;
        for (int i = 0; i <= runs; ++i) {
            // Updates wait until the build is done, so the page is painted once, as on screen.
            screen->setUpdatesEnabled(false);
            QElapsedTimer clock;
            clock.start();
            const double cpuStart = threadCpuMs();
            frame->rebuild();
            // Layout requests travel up and scroll areas resize their content in turn:
            // a few rounds let the page settle at its full height.
            for (int round = 0; round < 4; ++round) {
                QCoreApplication::sendPostedEvents();
                screen->layout()->activate();
            }
            const double built = double(clock.nsecsElapsed()) / 1e6;
            screen->setUpdatesEnabled(true);
            screen->repaint(); // one full paint of what the user would see
            const double all = double(clock.nsecsElapsed()) / 1e6;
            const double cpuAll = threadCpuMs() - cpuStart;
            // The body just replaced goes on the next turn of the event loop, after this
            // frame, as in the app. Left in place, hidden copies would pile up in the
            // page and slow every later run.
            clock.restart();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            const double freeing = double(clock.nsecsElapsed()) / 1e6;
            if (i == 0) continue; // warm-up: fonts and caches on first use
            build.push_back(built);
            paint.push_back(all - built);
            total.push_back(all);
            cpu.push_back(cpuAll);
            freed.push_back(freeing);
        }
        // With ASTRO_BENCH_SHOTS=DIR, each page is saved to compare before and after a change.
        if (const QString shots = qEnvironmentVariable("ASTRO_BENCH_SHOTS"); !shots.isEmpty()) {
            const QString file = QStringLiteral("%1/%2").arg(shots, QLatin1String(page.name));
            screen->grab().save(file + QStringLiteral(".png"));
            // The whole page, below the fold too.
            for (CardsPage* cards : screen->findChildren<CardsPage*>())
                if (cards->isVisible()) cards->column()->grab().save(file + QStringLiteral("_page.png"));
        }
        std::printf("%-14s %8lld %10.2f %10.2f %10.2f %10.2f %10.2f\n", page.name, static_cast<long long>(body.size()),
                    median(build), median(paint), median(total), median(cpu), median(freed));
    }
    std::printf("medians of %d runs; goal: each total under 16 ms (one frame); cpu: the main thread's share;\n"
                "free: dropping the replaced body, on the turn after the frame\n",
                runs);
    return 0;
}
