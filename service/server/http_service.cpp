#include "server/http_service.h"

#include "engine/engine.h"
#include "server/app_database.h"
#include "server/cities.h"
#include "server/http_front.h"
#include "server/pdf_report.h"
#include "server/pdf_topics.h"
#include "server/http_util.h"
#include "server/request_input.h"
#include "server/routes.h"

#include <QDate>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <httplib.h>
#include <thread>

namespace astro::server {
namespace {

using engine::Json;

constexpr int maxMuhurtaDays = 90;

const char* reasonText(int status) {
    switch (status) {
    case 400:
        return "Bad request";
    case 404:
        return "Not found";
    case 405:
        return "Method not allowed";
    case 408:
        return "The request did not arrive in time.";
    case 413:
        return "Request body too large";
    case 414:
        return "Request address too long";
    case 415:
        return "Unsupported request body";
    case 416:
        return "Range not satisfiable";
    case 503:
        return "The service is busy. Please try again in a moment.";
    default:
        return status >= 500 ? "Internal server error" : "Bad request";
    }
}

} // namespace

HttpService::HttpService(const ServiceOptions& opts) : options(opts) {
    cities = std::make_unique<CityTable>(
        CityTable::fromFile(options.citiesFile.empty() ? std::string(ASTRO_SERVICE_DATA_DIR) + "/cities.json"
                                                       : options.citiesFile));
    std::filesystem::create_directories(options.dataDir);
    database = std::make_unique<AppDatabase>((std::filesystem::path(options.dataDir) / "astro.db").string());

    Json names = Json::array();
    for (const City& city : cities->all())
        names.push_back(city.name);
    metaBody = Json{{"cities", names},
                    {"languages", Json::array({"en", "hi"})},
                    {"ayanamsa", "Lahiri"},
                    {"service", "astro-service"}}
                   .dump();

    http = std::make_unique<FrontServer>();
    installRoutes();
}

HttpService::~HttpService() = default;

void HttpService::installRoutes() {
    httplib::Server& svr = *http;

    const std::string base = apiPrefix;

    svr.Get(base + "/meta", guarded([this](const httplib::Request&, httplib::Response& res) {
                res.set_content(metaBody, "application/json");
            }));

    svr.Get(base + "/panchang", guarded([this](const httplib::Request& req, httplib::Response& res) {
                const Fields fields = fieldsFromQuery(req.params);
                const std::int64_t now = nowUnixSeconds();
                const auto d = fields.find("d");
                const engine::Date day = d == fields.end() ? todayIst(now) : parseDate(d->second);
                const engine::Place place = parsePlace(fields, *cities);
                sendJsonText(res, 200, engine::panchangText(day, place, parseLang(fields), now));
            }));

    svr.Get(base + "/muhurta", guarded([this](const httplib::Request& req, httplib::Response& res) {
                const Fields fields = fieldsFromQuery(req.params);
                const auto activity = fields.find("activity");
                const auto start = fields.find("start");
                const engine::Date first =
                    start == fields.end() ? todayIst(nowUnixSeconds()) : parseDate(start->second);
                const int days =
                    parseInt(fields, "days", 30, 1, maxMuhurtaDays,
                             "days must be a whole number from 1 to " + std::to_string(maxMuhurtaDays));
                const QDate last = QDate(first.y, first.m, first.d).addDays(days - 1);
                if (last.year() > maxYear)
                    throw HttpError(422, "Date must be between 1900-01-01 and 2100-12-31");
                const engine::Place place = parsePlace(fields, *cities);
                sendJson(res, 200,
                         engine::muhurta(activity == fields.end() ? std::string("general") : activity->second,
                                         first, days, place, parseLang(fields)));
            }));

    svr.Post(base + "/kundli", guarded([this](const httplib::Request& req, httplib::Response& res) {
                 const Fields fields = fieldsFromBody(req.body);
                 const engine::Birth birth = parseBirth(fields, *cities);
                 sendJson(res, 200, engine::kundli(birth, parseLang(fields)));
             }));

    svr.Get(base + R"(/pdf/([^/]+))", guarded([this](const httplib::Request& req, httplib::Response& res) {
                if (req.matches[1].str() == "deep") return sendDeepReportPdf(req, res, *cities);
                const auto kind = pdfKindFromName(req.matches[1].str());
                if (!kind && isTopicPdfKind(req.matches[1].str()))
                    return serveTopicPdf(req.matches[1].str(), req, res, *cities);
                if (!kind) throw HttpError(404, "Not found");
                const Fields fields = fieldsFromQuery(req.params);
                const engine::Birth birth = parseBirth(fields, *cities);
                const engine::Lang lang = parseLang(fields);
                engine::Json reading = engine::kundli(birth, lang);
                // The life report also carries the topic readings and the running periods.
                if (*kind == PdfKind::Life) reading.update(lifeSections(birth, lang, nowUnixSeconds()));
                const QByteArray pdf = renderReadingPdf(*kind, birth, lang, reading);
                res.status = 200;
                res.set_header("Content-Disposition",
                               "inline; filename=\"" +
                                   std::string(*kind == PdfKind::Life ? "life-report-" : "kundali-") +
                                   isoDate(birth.date) + ".pdf\"");
                res.set_content(pdf.constData(), static_cast<std::size_t>(pdf.size()), "application/pdf");
            }));

    for (const char* path : {"/meta", "/panchang", "/muhurta", R"(/pdf/([^/]+))"})
        answerWrongMethod(svr, base + path, "GET");
    answerWrongMethod(svr, base + "/kundli", "POST");

    RouteContext context{svr, *cities, *database, options};
    // Each area adds its routes here.
    installAccountRoutes(context);
    installMatchingRoutes(context);
    installGuidanceRoutes(context);
    installReportRoutes(context);
    installStaticRoutes(context);

    svr.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty()) sendError(res, res.status, reasonText(res.status));
    });
    svr.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        sendError(res, 500, "Internal server error");
    });
}

int HttpService::bind() {
    if (options.port == 0) {
        const int port = http->bind_to_any_port(options.host);
        if (port <= 0) throw std::runtime_error("cannot listen on " + options.host);
        http->widenBacklog();
        return port;
    }
    if (!http->bind_to_port(options.host, options.port))
        throw std::runtime_error("cannot listen on " + options.host + ":" + std::to_string(options.port));
    http->widenBacklog();
    return options.port;
}

void HttpService::run() {
    http->listen_after_bind();
}

void HttpService::stop() {
    http->stop();
}

} // namespace astro::server
