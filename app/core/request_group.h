#pragma once
// Requests that belong together, so their owner can end them when it no longer wants
// the replies: a reading frame that closes or starts a newer fetch.

#include <QList>
#include <QNetworkReply>
#include <QPointer>

class RequestGroup {
public:
    RequestGroup() = default;
    RequestGroup(const RequestGroup&) = delete;
    RequestGroup& operator=(const RequestGroup&) = delete;
    ~RequestGroup() { abort(); }

    // Ends every request of the group still in flight (their awaiters resume at once).
    void abort();

    // While one lives, every request made on this thread joins `group`. Requests are
    // made when a call starts, before its first wait, so a load begun here joins.
    class Joining {
    public:
        explicit Joining(RequestGroup& group);
        Joining(const Joining&) = delete;
        Joining& operator=(const Joining&) = delete;
        ~Joining();

    private:
        RequestGroup* previous;
    };

    // The group requests join now, if any (used by the network client).
    static RequestGroup* current();
    void add(QNetworkReply* reply);

private:
    QList<QPointer<QNetworkReply>> replies;
};
