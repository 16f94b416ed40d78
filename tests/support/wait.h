#pragma once
// Runs a coroutine to completion inside a test by spinning the event loop.

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTest>
#include <optional>
#include <stdexcept>

template <class T> T await(QCoro::Task<T>&& task, int timeoutMs = 10000) {
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    auto runner = [](QCoro::Task<T> t, std::optional<T>& out, std::exception_ptr& err,
                     bool& finished) -> QCoro::Task<> {
        try {
            out.emplace(co_await std::move(t));
        } catch (...) {
            err = std::current_exception();
        }
        finished = true;
    };
    auto r = runner(std::move(task), result, error, done);
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < timeoutMs)
        QTest::qWait(5);
    if (!done) throw std::runtime_error("timed out waiting for a coroutine");
    if (error) std::rethrow_exception(error);
    return std::move(*result);
}

inline void await(QCoro::Task<>&& task, int timeoutMs = 10000) {
    std::exception_ptr error;
    bool done = false;
    auto runner = [](QCoro::Task<> t, std::exception_ptr& err, bool& finished) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
            err = std::current_exception();
        }
        finished = true;
    };
    auto r = runner(std::move(task), error, done);
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < timeoutMs)
        QTest::qWait(5);
    if (!done) throw std::runtime_error("timed out waiting for a coroutine");
    if (error) std::rethrow_exception(error);
}
