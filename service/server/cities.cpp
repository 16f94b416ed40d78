#include "server/cities.h"

#include <QString>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

namespace astro::server {
namespace {

std::string foldName(std::string_view name) {
    // Unicode-aware case folding, so a non-ASCII name typed in another case still matches.
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))
        .trimmed()
        .toCaseFolded()
        .toStdString();
}

} // namespace

CityTable CityTable::fromFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read the city list " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return fromJsonText(text.str());
}

CityTable CityTable::fromJsonText(const std::string& text) {
    const auto doc = nlohmann::json::parse(text);
    if (!doc.is_array()) throw std::runtime_error("the city list must be a JSON array");
    CityTable table;
    for (const auto& entry : doc) {
        City city;
        city.name = entry.at("name").get<std::string>();
        city.lat = entry.at("lat").get<double>();
        city.lon = entry.at("lon").get<double>();
        city.tzId = entry.at("tz").get<std::string>();
        if (city.name.empty() || !std::isfinite(city.lat) || !std::isfinite(city.lon) ||
            std::abs(city.lat) > 90 || std::abs(city.lon) > 180 || city.tzId.empty())
            throw std::runtime_error("bad city entry: " + entry.dump());
        const std::size_t pos = table.cities.size();
        auto addKey = [&](const std::string& key) {
            if (!table.index.emplace(foldName(key), pos).second)
                throw std::runtime_error("duplicate city name: " + key);
        };
        addKey(city.name);
        if (auto aliases = entry.find("aliases"); aliases != entry.end())
            for (const auto& alias : *aliases)
                addKey(alias.get<std::string>());
        table.cities.push_back(std::move(city));
    }
    return table;
}

const City* CityTable::find(std::string_view name) const {
    const auto it = index.find(foldName(name));
    return it == index.end() ? nullptr : &cities[it->second];
}

} // namespace astro::server
