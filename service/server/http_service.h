#pragma once
// astro-service's HTTP front: routes, input checks and the JSON error form.

#include <memory>
#include <string>

namespace httplib {
class Server;
}

namespace astro::server {

class AppDatabase;
class CityTable;

struct ServiceOptions {
    std::string host = "127.0.0.1";
    int port = 8787; // 0 picks a free port
    std::string dataDir;
    std::string citiesFile;
};

class HttpService {
public:
    // Loads the cities and opens the database; throws std::runtime_error.
    explicit HttpService(const ServiceOptions& options);
    ~HttpService();
    HttpService(const HttpService&) = delete;
    HttpService& operator=(const HttpService&) = delete;

    // Binds the listening socket and returns its port; throws when it cannot.
    int bind();
    // Serves until stop() is called (from any thread).
    void run();
    void stop();

private:
    void installRoutes();

    ServiceOptions options;
    std::unique_ptr<CityTable> cities;
    std::unique_ptr<AppDatabase> database;
    std::unique_ptr<httplib::Server> http;
    std::string metaBody;
};

} // namespace astro::server
