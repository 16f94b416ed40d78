#include "core/request_group.h"

namespace {
thread_local RequestGroup* joining = nullptr;
}

RequestGroup* RequestGroup::current() {
    return joining;
}

RequestGroup::Joining::Joining(RequestGroup& group) : previous(joining) {
    joining = &group;
}

RequestGroup::Joining::~Joining() {
    joining = previous;
}

void RequestGroup::add(QNetworkReply* reply) {
    replies.removeIf([](const QPointer<QNetworkReply>& r) { return !r || r->isFinished(); });
    replies << reply;
}

void RequestGroup::abort() {
    // abort() resumes awaiting code, which may make requests of its own: work on a copy.
    const QList<QPointer<QNetworkReply>> open = std::exchange(replies, {});
    for (const QPointer<QNetworkReply>& reply : open)
        if (reply && !reply->isFinished()) reply->abort();
}
