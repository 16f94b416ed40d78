#include "shell/navigator.h"

#include <QCoro/QCoroSignal>
#include <QKeyEvent>
#include <QShortcut>

StackNavigator::StackNavigator(QWidget* parent) : QStackedWidget(parent) {
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &StackNavigator::back);
}

StackNavigator::~StackNavigator() {
    // Pushes still waiting resume with no result; their callers check their guards.
    for (auto& w : waiters) delete w->signal;
}

void StackNavigator::setHome(QWidget* home) {
    if (count() > 0) {
        QWidget* old = widget(0);
        removeWidget(old);
        old->deleteLater();
    }
    insertWidget(0, home);
    if (count() == 1) setCurrentIndex(0);
}

QCoro::Task<QVariant> StackNavigator::push(QWidget* page) {
    auto waiter = std::make_shared<Waiter>();
    waiter->signal = new QObject;
    waiters.insert(page, waiter);
    addWidget(page);
    setCurrentWidget(page);
    page->setFocus();
    co_await qCoro(waiter->signal, &QObject::destroyed);
    co_return waiter->result;
}

void StackNavigator::close(QWidget* page, QVariant result) {
    if (!page || indexOf(page) <= 0) return;
    std::shared_ptr<Waiter> waiter = waiters.take(page);
    removeWidget(page);
    page->hide();
    page->deleteLater();
    setCurrentIndex(count() - 1);
    emit pageClosed(page);
    if (waiter) {
        waiter->result = std::move(result);
        delete std::exchange(waiter->signal, nullptr);
    }
}

void StackNavigator::back() {
    if (count() > 1) close(currentWidget());
}
