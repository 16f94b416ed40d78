#include "core/network.h"

#include "core/request_group.h"

#include <QList>
#include <QNetworkReply>
#include <QPointer>

QNetworkReply* NetworkClient::createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) {
    QNetworkReply* reply = QNetworkAccessManager::createRequest(op, request, data);
    ++pending;
    if (RequestGroup* group = RequestGroup::current()) group->add(reply);
    connect(reply, &QNetworkReply::finished, this, [this] {
        if (--pending == 0) emit idle();
    });
    if (closing) reply->abort(); // finished at once, so nobody waits on it
    return reply;
}

NetworkClient::~NetworkClient() {
    shutDown();
}

void NetworkClient::shutDown() {
    closing = true;
    abortAll();
}

void NetworkClient::abortAll() {
    // abort() resumes awaiting code, which may finish or delete other replies: take a
    // guarded snapshot first.
    QList<QPointer<QNetworkReply>> open;
    for (QNetworkReply* reply : findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly))
        open << reply;
    for (const QPointer<QNetworkReply>& reply : open)
        if (reply && !reply->isFinished()) reply->abort();
}
