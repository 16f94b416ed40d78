#pragma once
// Public face of the astrology engine: pure computation, no HTTP.
// Each reading returns the reply object exactly as the service sends it.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace astro::engine {

using Json = nlohmann::ordered_json;

struct Date {
    int y = 0, m = 0, d = 0;
};

enum class Lang { En, Hi };

// A place on Earth. tzId is an IANA zone ("Asia/Kolkata") when known; otherwise
// tzHours (hours east of Greenwich) is used as a fixed offset.
struct Place {
    std::string name;
    double lat = 0;
    double lon = 0;
    std::string tzId;
    double tzHours = 0;
};

struct Birth {
    std::string name;
    Date date;
    int hour = 12;
    int minute = 0;
    Place place;
};

// Input the engine cannot compute from (unknown activity, date out of the
// ephemeris range, ...). The server answers it with 422 and the message.
struct BadInput : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A day at a place where the Sun does not rise or set (polar night, midnight sun):
// it has no Vedic day. Searches over many days leave such days out.
struct NoSunrise : BadInput {
    using BadInput::BadInput;
};

// Offset from UTC in hours at local noon of the given civil date.
double utcOffsetHours(const Place& place, Date date);

Json kundli(const Birth& birth, Lang lang);
// Same, with "now" given (running dasha, Sade Sati); the overload above uses the clock.
Json kundli(const Birth& birth, Lang lang, std::int64_t nowUnixSeconds);
Json panchang(Date day, const Place& place, Lang lang, std::int64_t nowUnixSeconds);
// The same reply as compact JSON text (invalid UTF-8 replaced), written from the cached
// day without copying it; what the server sends.
std::string panchangText(Date day, const Place& place, Lang lang, std::int64_t nowUnixSeconds);
// `days` from 1 to 90. Unknown activity or out-of-range days -> BadInput.
Json muhurta(const std::string& activity, Date start, int days, const Place& place, Lang lang);

} // namespace astro::engine
