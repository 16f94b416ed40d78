#pragma once
// The service's own SQLite database (DIR/astro.db), opened once at start.

#include <string>

struct sqlite3;

namespace astro::server {

class AppDatabase {
public:
    // Creates the file when missing and switches it to WAL. Throws std::runtime_error.
    explicit AppDatabase(const std::string& path);
    ~AppDatabase();
    AppDatabase(const AppDatabase&) = delete;
    AppDatabase& operator=(const AppDatabase&) = delete;

    std::string journalMode() const;

private:
    sqlite3* db = nullptr;
};

} // namespace astro::server
