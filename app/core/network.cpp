#include "core/network.h"

#include <QNetworkReply>

QNetworkReply* NetworkClient::createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) {
    QNetworkReply* reply = QNetworkAccessManager::createRequest(op, request, data);
    ++pending;
    connect(reply, &QNetworkReply::finished, this, [this] {
        if (--pending == 0) emit idle();
    });
    return reply;
}
