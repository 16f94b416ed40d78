#pragma once
// Reading request queries and JSON bodies into engine inputs. Every problem
// with the input is raised as HttpError carrying the reply status and detail.

#include "engine/engine.h"

#include <map>
#include <stdexcept>
#include <string>

namespace astro::server {

class CityTable;

struct HttpError : std::runtime_error {
    HttpError(int status, const std::string& detail) : std::runtime_error(detail), status(status) {}
    int status;
};

// Request fields by name. Empty values are left out: the client drops them too,
// so an empty value means "not given".
using Fields = std::map<std::string, std::string>;

// First value of each query name (httplib::Params is this multimap).
Fields fieldsFromQuery(const std::multimap<std::string, std::string>& query);
// A JSON object body: texts and numbers become their text; null counts as absent.
// 400 when the body is not a JSON object, 422 for a member of another type.
Fields fieldsFromBody(const std::string& body);

inline constexpr int minYear = 1900;
inline constexpr int maxYear = 2100;

// YYYY-MM-DD within 1900-01-01 ... 2100-12-31.
engine::Date parseDate(const std::string& text);
// HH:MM (or H:MM) on the 24-hour clock.
void parseTime(const std::string& text, int& hour, int& minute);
// "hi" is Hindi; anything else English.
engine::Lang parseLang(const Fields& fields);
// "lat" and "lon" (with "tz", default 5.5, and the label "place") make a
// coordinates place with a fixed offset; otherwise "city" (default Delhi).
engine::Place parsePlace(const Fields& fields, const CityTable& cities);
// "name", "dob", "tob" (default 12:00) and the place fields.
engine::Birth parseBirth(const Fields& fields, const CityTable& cities);
// An integer within [low, high]; `fallback` when absent.
int parseInt(const Fields& fields, const std::string& key, int fallback, int low, int high,
             const std::string& detail);
// Today's civil date in Indian Standard Time.
engine::Date todayIst(std::int64_t nowUnixSeconds);

std::string isoDate(engine::Date date);

} // namespace astro::server
