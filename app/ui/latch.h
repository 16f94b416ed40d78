#pragma once
// Wakes one awaiting coroutine with a value. The awaiter owns the latch, so the
// object it waits on is alive when the wake-up arrives, whatever else was deleted.

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QVariant>
#include <memory>

class Latch : public QObject {
    Q_OBJECT
public:
    void fire(QVariant result = {}) {
        if (hasFired) return;
        hasFired = true;
        value = std::move(result);
        emit fired(value);
    }
    bool isFired() const { return hasFired; }
    QVariant value;

signals:
    void fired(QVariant result);

private:
    bool hasFired = false;
};

// Resolves with the value given to fire() (at once when it already fired).
inline QCoro::Task<QVariant> waitFor(std::shared_ptr<Latch> latch) {
    if (!latch->isFired()) co_await qCoro(latch.get(), &Latch::fired);
    co_return latch->value;
}
