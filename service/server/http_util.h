#pragma once
// What every routes file shares: the JSON reply forms and the guard each handler runs in.

#include "engine/engine.h"
#include "server/request_input.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <httplib.h>
#include <string>

namespace astro::server {

inline constexpr const char* apiPrefix = "/api/v1/astro";

inline std::int64_t nowUnixSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A reply already written as JSON text.
inline void sendJsonText(httplib::Response& res, int status, std::string body) {
    res.status = status;
    res.set_content(std::move(body), "application/json");
}

inline void sendJson(httplib::Response& res, int status, const engine::Json& body) {
    // Replace rather than throw on text that is not UTF-8: a reply must always go out.
    sendJsonText(res, status, body.dump(-1, ' ', false, engine::Json::error_handler_t::replace));
}

inline void sendError(httplib::Response& res, int status, const std::string& detail) {
    sendJson(res, status, engine::Json{{"detail", detail}});
}

// Every handler runs inside this guard: input problems become 4xx JSON replies,
// and nothing a request does can take the service down.
template <class Handler> httplib::Server::Handler guarded(Handler handler) {
    return [handler](const httplib::Request& req, httplib::Response& res) {
        try {
            handler(req, res);
        } catch (const HttpError& error) {
            sendError(res, error.status, error.what());
        } catch (const engine::BadInput& error) {
            sendError(res, 422, error.what());
        } catch (const std::exception& error) {
            std::fprintf(stderr, "astro-service: %s %s failed: %s\n", req.method.c_str(), req.path.c_str(),
                         error.what());
            sendError(res, 500, "Internal server error");
        } catch (...) {
            std::fprintf(stderr, "astro-service: %s %s failed\n", req.method.c_str(), req.path.c_str());
            sendError(res, 500, "Internal server error");
        }
    };
}

// A known address asked with the wrong method answers 405, not 404.
inline void answerWrongMethod(httplib::Server& svr, const std::string& pattern, const char* allowed) {
    // `allowed` is "GET", "POST" or "GET, POST"; HEAD goes with GET.
    const std::string given(allowed);
    const bool get = given.find("GET") != std::string::npos;
    const bool post = given.find("POST") != std::string::npos;
    const std::string allow = get ? (post ? "GET, HEAD, POST" : "GET, HEAD") : given;
    auto handler = guarded([allow](const httplib::Request&, httplib::Response& res) {
        res.set_header("Allow", allow);
        sendError(res, 405, "Method not allowed");
    });
    if (!get) svr.Get(pattern, handler);
    if (!post) svr.Post(pattern, handler);
    svr.Put(pattern, handler);
    svr.Patch(pattern, handler);
    svr.Delete(pattern, handler);
    svr.Options(pattern, handler);
}

} // namespace astro::server
