#include "server/request_input.h"

#include "server/cities.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace astro::server {
namespace {

bool validUtf8(const std::string& text) {
    const QString decoded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    const QByteArray back = decoded.toUtf8();
    return back.size() == static_cast<qsizetype>(text.size()) &&
           std::equal(back.begin(), back.end(), text.begin());
}

void putField(Fields& fields, const std::string& key, std::string value) {
    if (value.empty()) return;
    if (!validUtf8(key) || !validUtf8(value)) throw HttpError(422, "Invalid text in " + key);
    fields.emplace(key, std::move(value));
}

bool allDigits(const std::string& text, std::size_t from, std::size_t count) {
    for (std::size_t i = from; i < from + count; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

int toInt(const std::string& text, std::size_t from, std::size_t count) {
    int value = 0;
    for (std::size_t i = from; i < from + count; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

// The whole text must be a finite decimal number.
bool parseNumber(const std::string& text, double& out) {
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+') ++first; // from_chars refuses a leading plus
    const auto [end, ec] = std::from_chars(first, last, out);
    return ec == std::errc() && end == last && std::isfinite(out);
}

double numberField(const Fields& fields, const std::string& key, double fallback, double low, double high,
                   const std::string& detail) {
    const auto it = fields.find(key);
    if (it == fields.end()) return fallback;
    double value = 0;
    if (!parseNumber(it->second, value) || value < low || value > high) throw HttpError(422, detail);
    return value;
}

std::string shortNumber(double value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4g", value);
    return buf;
}

} // namespace

Fields fieldsFromQuery(const std::multimap<std::string, std::string>& query) {
    Fields fields;
    for (const auto& [key, value] : query)
        if (!fields.count(key)) putField(fields, key, value);
    return fields;
}

Fields fieldsFromBody(const std::string& body) {
    const auto doc = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (!doc.is_object()) throw HttpError(400, "The request body must be a JSON object");
    Fields fields;
    for (const auto& [key, value] : doc.items()) {
        if (value.is_null()) continue;
        if (value.is_string())
            putField(fields, key, value.get<std::string>());
        else if (value.is_number())
            putField(fields, key, value.dump());
        else
            throw HttpError(422, "Invalid " + key);
    }
    return fields;
}

engine::Date parseDate(const std::string& text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !allDigits(text, 0, 4) ||
        !allDigits(text, 5, 2) || !allDigits(text, 8, 2))
        throw HttpError(422, "Invalid date");
    const engine::Date date{toInt(text, 0, 4), toInt(text, 5, 2), toInt(text, 8, 2)};
    if (!QDate(date.y, date.m, date.d).isValid()) throw HttpError(422, "Invalid date");
    if (date.y < minYear || date.y > maxYear)
        throw HttpError(422, "Date must be between 1900-01-01 and 2100-12-31");
    return date;
}

void parseTime(const std::string& text, int& hour, int& minute) {
    const auto colon = text.find(':');
    if (colon == std::string::npos || colon < 1 || colon > 2 || text.size() != colon + 3 ||
        !allDigits(text, 0, colon) || !allDigits(text, colon + 1, 2))
        throw HttpError(422, "Invalid time");
    hour = toInt(text, 0, colon);
    minute = toInt(text, colon + 1, 2);
    if (hour > 23 || minute > 59) throw HttpError(422, "Invalid time");
}

engine::Lang parseLang(const Fields& fields) {
    const auto it = fields.find("lang");
    return it != fields.end() && it->second == "hi" ? engine::Lang::Hi : engine::Lang::En;
}

engine::Place parsePlace(const Fields& fields, const CityTable& cities) {
    const bool hasLat = fields.count("lat") != 0;
    const bool hasLon = fields.count("lon") != 0;
    if (hasLat || hasLon) {
        // Half a coordinate pair must not silently fall back to a city.
        if (!hasLat) throw HttpError(422, "Invalid latitude");
        if (!hasLon) throw HttpError(422, "Invalid longitude");
        engine::Place place;
        place.lat = numberField(fields, "lat", 0, -90, 90, "Invalid latitude");
        place.lon = numberField(fields, "lon", 0, -180, 180, "Invalid longitude");
        place.tzHours = numberField(fields, "tz", 5.5, -12, 14, "Invalid time zone");
        const auto label = fields.find("place");
        place.name =
            label != fields.end() ? label->second : shortNumber(place.lat) + ", " + shortNumber(place.lon);
        return place;
    }
    const auto it = fields.find("city");
    const City* city = cities.find(it == fields.end() ? std::string("Delhi") : it->second);
    if (!city) throw HttpError(422, "Unknown city");
    engine::Place place;
    place.name = city->name;
    place.lat = city->lat;
    place.lon = city->lon;
    place.tzId = city->tzId;
    return place;
}

engine::Birth parseBirth(const Fields& fields, const CityTable& cities) {
    engine::Birth birth;
    if (const auto name = fields.find("name"); name != fields.end()) birth.name = name->second;
    const auto dob = fields.find("dob");
    if (dob == fields.end()) throw HttpError(422, "Invalid date");
    birth.date = parseDate(dob->second);
    birth.hour = 12;
    birth.minute = 0;
    if (const auto tob = fields.find("tob"); tob != fields.end())
        parseTime(tob->second, birth.hour, birth.minute);
    birth.place = parsePlace(fields, cities);
    return birth;
}

int parseInt(const Fields& fields, const std::string& key, int fallback, int low, int high,
             const std::string& detail) {
    const auto it = fields.find(key);
    if (it == fields.end()) return fallback;
    const std::string& text = it->second;
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
        throw HttpError(422, detail);
    return value;
}

engine::Date todayIst(std::int64_t nowUnixSeconds) {
    const QDate day = QDateTime::fromSecsSinceEpoch(nowUnixSeconds + 19800, Qt::UTC).date();
    return {day.year(), day.month(), day.day()};
}

std::string isoDate(engine::Date date) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", date.y, date.m, date.d);
    return buf;
}

} // namespace astro::server
