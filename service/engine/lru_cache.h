#pragma once
// A small thread-safe least-recently-used cache of immutable results.

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

namespace astro::engine {

template <class V> class LruCache {
public:
    explicit LruCache(std::size_t capacity) : capacity(capacity) {}

    std::shared_ptr<const V> get(const std::string& key) {
        std::lock_guard lock(m);
        auto it = map.find(key);
        if (it == map.end()) return nullptr;
        order.splice(order.begin(), order, it->second.second);
        return it->second.first;
    }

    void put(const std::string& key, std::shared_ptr<const V> value) {
        std::lock_guard lock(m);
        if (map.count(key)) return;
        order.push_front(key);
        map.emplace(key, std::make_pair(std::move(value), order.begin()));
        if (map.size() > capacity) {
            map.erase(order.back());
            order.pop_back();
        }
    }

private:
    std::size_t capacity;
    std::mutex m;
    std::list<std::string> order; // most recent first
    std::unordered_map<std::string, std::pair<std::shared_ptr<const V>, std::list<std::string>::iterator>>
        map;
};

} // namespace astro::engine
