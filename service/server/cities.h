#pragma once
// The listed cities the service accepts as "city" values.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace astro::server {

struct City {
    std::string name;
    double lat = 0;
    double lon = 0;
    std::string tzId; // IANA zone
};

class CityTable {
public:
    // Reads a JSON array of {"name", "lat", "lon", "tz", "aliases"?}. Throws
    // std::runtime_error on an unreadable file or an entry out of range.
    static CityTable fromFile(const std::string& path);
    static CityTable fromJsonText(const std::string& text);

    // Case-insensitive; surrounding blanks ignored; aliases resolve to their city.
    const City* find(std::string_view name) const;
    const std::vector<City>& all() const { return cities; }

private:
    std::vector<City> cities;
    std::unordered_map<std::string, std::size_t> index; // folded name -> position
};

} // namespace astro::server
