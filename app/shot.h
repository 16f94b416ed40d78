#pragma once
// Renders a window to a PNG once its readings have arrived (no request in flight
// for a short while), or when the time limit runs out.

#include <QSize>
#include <QString>
#include <functional>

class NetworkClient;
class QWidget;

struct ShotOptions {
    QString file;
    int timeoutMs = 20000;
    int quietMs = 500;   // no request in flight for this long counts as settled
    int minimumMs = 800; // give deferred first requests time to start
};

// Calls `done(saved)` when the file is written (or could not be).
void takeShotWhenSettled(QWidget* window, NetworkClient& network, const ShotOptions& options,
                         std::function<void(bool)> done);
