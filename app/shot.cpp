#include "shot.h"

#include "core/network.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>

void takeShotWhenSettled(QWidget* window, NetworkClient& network, const ShotOptions& options,
                         std::function<void(bool)> done) {
    struct State {
        QElapsedTimer total;
        QElapsedTimer quiet;
        bool wasBusy = true;
    };
    auto state = std::make_shared<State>();
    state->total.start();
    state->quiet.start();
    QPointer<QWidget> guard(window);
    auto* timer = new QTimer(window);
    timer->setInterval(50);
    QObject::connect(timer, &QTimer::timeout, window, [=, &network]() {
        if (!guard) return;
        const bool busy = network.inFlight() > 0;
        if (busy) state->quiet.restart();
        const bool settled =
            !busy && state->quiet.elapsed() >= options.quietMs && state->total.elapsed() >= options.minimumMs;
        if (!settled && state->total.elapsed() < options.timeoutMs) return;
        timer->stop();
        timer->deleteLater();
        QDir().mkpath(QFileInfo(options.file).absolutePath());
        const bool saved = guard->grab().save(options.file, "PNG");
        done(saved);
    });
    timer->start();
}
