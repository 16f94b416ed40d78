#pragma once
// A value that tells its listeners when it changes.

#include <QObject>
#include <utility>

class ObservableBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void changed();
};

template <class T> class Observable : public ObservableBase {
public:
    explicit Observable(T initial = T{}, QObject* parent = nullptr)
        : ObservableBase(parent), current(std::move(initial)) {}

    const T& get() const { return current; }
    void set(T value) {
        if (value == current) return;
        current = std::move(value);
        emit changed();
    }

private:
    T current;
};
