#include "api/api.h"
#include "api/reply_done.h"

#include <QPointer>
#include <coroutine>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>
#include <memory>

Api::Api(QNetworkAccessManager& client, QString base, QString cookieName)
    : cookieName(std::move(cookieName)), client(client), baseUrl(std::move(base)), baseParsed(baseUrl) {
    while (baseUrl.endsWith(QLatin1Char('/')))
        baseUrl.chop(1);
    baseParsed = QUrl(baseUrl);
}

QString Api::abs(const QString& path) const {
    if (path.isEmpty()) return path;
    if (path.startsWith(QLatin1String("http://")) || path.startsWith(QLatin1String("https://"))) return path;
    return baseUrl + (path.startsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + path;
}

QUrl Api::uri(const QString& path, const Query& query) const {
    QUrl url(abs(path));
    QList<QPair<QString, QString>> entries;
    auto setEntry = [&entries](const QString& name, const QString& value) {
        for (auto& e : entries) {
            if (e.first == name) {
                e.second = value;
                return;
            }
        }
        entries.append({name, value});
    };
    // The address's own query is form-encoded too (as pdfUrl builds it): '+' stands for a blank.
    QString ownQuery = url.query(QUrl::FullyEncoded).replace(QLatin1Char('+'), QLatin1String("%20"));
    for (const auto& item : QUrlQuery(ownQuery).queryItems(QUrl::FullyDecoded))
        setEntry(item.first, item.second);
    for (const auto& item : query)
        setEntry(item.first, item.second);
    entries.removeIf([](const auto& e) { return e.second.isEmpty(); });
    if (entries.isEmpty()) {
        if (url.hasQuery()) url.setQuery(QString());
        return url;
    }
    // Form-style encoding: every reserved character escaped, blanks as '+'.
    QByteArray encoded;
    for (const auto& e : entries) {
        if (!encoded.isEmpty()) encoded += '&';
        encoded += QUrl::toPercentEncoding(e.first).replace("%20", "+");
        encoded += '=';
        encoded += QUrl::toPercentEncoding(e.second).replace("%20", "+");
    }
    url.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);
    return url;
}

bool Api::sameOrigin(const QUrl& url) const {
    auto port = [](const QUrl& u) { return u.port(u.scheme() == QLatin1String("https") ? 443 : 80); };
    return url.scheme().compare(baseParsed.scheme(), Qt::CaseInsensitive) == 0 &&
           url.host().compare(baseParsed.host(), Qt::CaseInsensitive) == 0 && port(url) == port(baseParsed);
}

QList<QPair<QByteArray, QByteArray>> Api::headers(const QUrl& url, const QByteArray& accept) const {
    QList<QPair<QByteArray, QByteArray>> out{{"Accept", accept}};
    if (token && sameOrigin(url)) out.append({"Cookie", (cookieName + QLatin1Char('=') + *token).toUtf8()});
    return out;
}

QNetworkRequest Api::request(const QUrl& url, const QByteArray& accept) const {
    QNetworkRequest req(url);
    for (const auto& h : headers(url, accept))
        req.setRawHeader(h.first, h.second);
    // The session cookie is ours to attach; the transport's jar neither sends nor keeps cookies.
    req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    return req;
}

Json Api::decode(int status, const QByteArray& body) {
    return decodeReply(status, body).data;
}

ApiReply Api::decodeReply(int status, const QByteArray& body) {
    std::optional<Json> parsed = reply::parse(body);
    const bool wellFormed = parsed && parsed->is_object();
    Json object = wellFormed ? std::move(*parsed) : Json::object();
    if (status < 400) return ApiReply{std::move(object), wellFormed};
    QString message;
    const Json& error = reply::at(object, "error");
    const Json& detail = reply::at(object, "detail");
    if (!error.is_null())
        message = reply::text(error);
    else if (!detail.is_null())
        message = reply::text(detail);
    else
        message = QStringLiteral("Something went wrong (%1).").arg(status);
    throw ApiException(status, message);
}

namespace {

struct Finished {
    int status = 0;
    QByteArray body;
    QString contentType;
};

// Errors of the connection itself, as opposed to those the transport derives from
// an HTTP status (401, 404, 500…) or from a redirect it declined to follow: after
// one of these the body is cut short, whatever the status line said.
bool connectionFailed(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::NoError:
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return false;
    default:
        break;
    }
    const int code = static_cast<int>(error);
    return code < 200 || error == QNetworkReply::ProtocolFailure;
}

// Qt does not always report a connection closed in the middle of a body with a
// declared length as an error (it depends on how the close and the last bytes arrive),
// so the length is checked here too. An encoded body's length counts the encoded bytes.
bool shorterThanDeclared(const QNetworkReply& reply, qsizetype received) {
    const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity") return false;
    bool ok = false;
    const qint64 declared = reply.rawHeader("Content-Length").trimmed().toLongLong(&ok);
    return ok && received < declared;
}

// Waits for the reply; throws TransportError unless a whole HTTP reply arrived.
// A body longer than `limit` bytes (when not negative) is not read to its end: it
// comes back empty, which decodes like any body that cannot be decoded, and a
// hostile server cannot fill the memory.
QCoro::Task<Finished> finish(QNetworkReply* raw, qint64 limit = -1) {
    QPointer<QNetworkReply> guard(raw);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        raw, [](QNetworkReply* r) { r->deleteLater(); });
    auto tooLong = std::make_shared<bool>(false);
    if (limit >= 0)
        QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [raw, limit, tooLong](qint64 got, qint64 total) {
            if (*tooLong || (got <= limit && total <= limit)) return;
            *tooLong = true;
            // From the event loop, not from inside the transport's own signal.
            QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection);
        });
    const bool finished = co_await ReplyDone(raw);
    if (!finished || !guard) {
        // The manager deleted it; nothing of it is ours to free.
        (void)reply.release();
        throw TransportError(QStringLiteral("The request was cancelled."));
    }
    QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (*tooLong && status.isValid()) co_return Finished{status.toInt(), {}, {}};
    // A status line followed by a body cut by FIN, RST or the transfer time limit is no reply.
    if (!status.isValid() || connectionFailed(reply->error())) throw TransportError(reply->errorString());
    Finished out;
    out.status = status.toInt();
    out.body = reply->readAll();
    if (shorterThanDeclared(*reply, out.body.size()))
        throw TransportError(QStringLiteral("The reply ended before its last byte."));
    out.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    co_return out;
}

} // namespace

QCoro::Task<ApiReply> Api::getReply(QString path, Query query) {
    QNetworkRequest req = request(uri(path, query), "application/json");
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    Finished done = co_await finish(client.get(req), reply::kMaxBytes);
    co_return decodeReply(done.status, done.body);
}

QCoro::Task<ApiReply> Api::postReply(QString path, Json body) {
    QNetworkRequest req = request(uri(path), "application/json");
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    Finished done = co_await finish(client.post(req, reply::dump(body)), reply::kMaxBytes);
    co_return decodeReply(done.status, done.body);
}

QCoro::Task<Json> Api::get(QString path, Query query) {
    ApiReply decoded = co_await getReply(std::move(path), std::move(query));
    co_return std::move(decoded.data);
}

QCoro::Task<Json> Api::postJson(QString path, Json body) {
    ApiReply decoded = co_await postReply(std::move(path), std::move(body));
    co_return std::move(decoded.data);
}

QCoro::Task<Bytes> Api::getBytes(QString path) {
    QNetworkRequest req = request(uri(path), "*/*");
    // A redirect here means the service wants a sign-in; never follow it with the cookie.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    Finished done = co_await finish(client.get(req));
    if (done.status >= 400) decode(done.status, done.body);
    if (done.status >= 300) throw ApiException(401, QStringLiteral("Sign in again."));
    co_return Bytes{done.body, done.contentType.isEmpty() ? QStringLiteral("application/octet-stream")
                                                          : done.contentType};
}

BaseUrlResult baseUrlFrom(const QString& commandLine, const QString& environment) {
    QString chosen = !commandLine.isEmpty()   ? commandLine
                     : !environment.isEmpty() ? environment
                                              : QString::fromLatin1(kDefaultBaseUrl);
    QUrl url(chosen.trimmed(), QUrl::StrictMode);
    QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return {{}, QStringLiteral("not an http(s) address: ") + chosen};
    if (scheme == QLatin1String("http")) {
        QHostAddress address(url.host());
        bool loopback = url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
                        (!address.isNull() && address.isLoopback());
        if (!loopback) return {{}, QStringLiteral("plain http is only allowed for this computer: ") + chosen};
    }
    QString out = url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
    while (out.endsWith(QLatin1Char('/')))
        out.chop(1);
    return {out, {}};
}
