#include "engine/day.h"
#include "engine/engine.h"
#include "engine/festivals.h"
#include "engine/lru_cache.h"
#include "engine/names.h"
#include "engine/timebase.h"

#include <cmath>

namespace astro::engine {

namespace {

using day::Facts;
using day::Span;

struct Ctx {
    const Facts& f;
    Lang lang;
    double now;
    bool hi() const { return lang == Lang::Hi; }
    std::string t(double jd) const { return tb::hhmm(jd, f.clock); }
    std::string tOn(double jd) const { return tb::hhmmOn(jd, f.clock, f.date, lang); }
    // A period that runs past midnight carries the date, like every after-midnight time.
    Json span(const Span& s) const { return Json::array({tOn(s.from), tOn(s.to)}); }
};

// "Shukla Panchami till 14:32, then Shashthi" / "शुक्ल पंचमी 14:32 तक, फिर षष्ठी"
template <class NameFn>
std::string limbText(const Ctx& c, const std::vector<day::LimbSpan>& spans, NameFn name) {
    const auto& first = spans.front();
    std::string out = name(first.index);
    out += c.hi() ? " " + c.tOn(first.end) + " तक" : " till " + c.tOn(first.end);
    if (spans.size() > 1 && spans[1].start < c.f.nextSunrise)
        out += (c.hi() ? ", फिर " : ", then ") + name(spans[1].index);
    return out;
}

std::string tithiName(int i, Lang lang) {
    if (i == 14 || i == 29) return names::tithi(i, lang);
    return names::paksha(i < 15, lang) + " " + names::tithi(i, lang);
}

const char* moonGlyph(int tithi) {
    if (tithi == 29) return "🌑";
    if (tithi == 14) return "🌕";
    if (tithi < 6) return "🌒";
    if (tithi < 9) return "🌓";
    if (tithi < 14) return "🌔";
    if (tithi < 21) return "🌖";
    if (tithi < 24) return "🌗";
    return "🌘";
}

Json factorsJson(const std::vector<day::Factor>& fs) {
    Json out = Json::array();
    for (const auto& f : fs)
        out.push_back({{"kind", f.kind}, {"val", f.val}, {"good", f.good}});
    return out;
}

struct Slot {
    day::Hora hora;
    day::Judgement j;
};

std::vector<Slot> slotsOf(const Facts& f, Lang lang) {
    std::vector<Slot> out;
    for (const auto& h : day::horas(f))
        out.push_back({h, day::judge(f, h.span, h.lord, lang)});
    return out;
}

Json slotJson(const Ctx& c, const Slot& s) {
    return {{"from", c.t(s.hora.span.from)},
            {"to", c.t(s.hora.span.to)},
            {"band", s.j.band},
            {"current", s.hora.span.contains(c.now)},
            {"phase", s.hora.night ? "night" : "day"},
            {"verdict", s.j.verdict},
            {"lord", names::planet(s.hora.lord, Lang::En)},
            {"score", s.j.score},
            {"factors", factorsJson(s.j.factors)}};
}

// Facts of a day, or none where the Sun does not rise or set that day.
std::shared_ptr<const Facts> factsIfAny(Date d, const Place& place, day::Depth depth) {
    try {
        return day::facts(d, place, depth);
    } catch (const NoSunrise&) {
        return nullptr;
    }
}

// The Vedic day whose blocks contain `now`, when the shown day is the one running
// (or its pre-dawn hours, which still belong to the previous Vedic day).
std::shared_ptr<const Facts> runningDay(const Facts& f, const Place& place, double now) {
    if (now >= f.sunrise && now < f.nextSunrise) return nullptr; // the shown day itself
    tb::LocalTime lt = tb::toLocal(now, f.clock);
    if (now < f.sunrise && lt.date.y == f.date.y && lt.date.m == f.date.m && lt.date.d == f.date.d) {
        auto prev = factsIfAny(tb::addDays(f.date, -1), place, day::Depth::Full);
        if (prev && now >= prev->sunrise && now < prev->nextSunrise) return prev;
    }
    return nullptr;
}

Json monthCalendar(Date sel, const Place& place, Lang lang);

// The month's calendar is the same for each of its days but for the selected one:
// built once per month, place and language.
Json calendar(Date sel, const Place& place, Lang lang) {
    static LruCache<Json> months(64);
    const std::string key =
        std::to_string(sel.y) + "-" + std::to_string(sel.m) + "|" + tb::placeKey(place) + (lang == Lang::Hi ? "|hi" : "|en");
    auto month = months.get(key);
    if (!month) {
        month = std::make_shared<const Json>(monthCalendar(Date{sel.y, sel.m, 0}, place, lang));
        months.put(key, month);
    }
    Json out = *month;
    out["days"][sel.d - 1]["sel"] = true;
    return out;
}

Json monthCalendar(Date sel, const Place& place, Lang lang) {
    Json days = Json::array();
    auto prev = factsIfAny(tb::addDays(Date{sel.y, sel.m, 1}, -1), place, day::Depth::Core);
    auto f = factsIfAny(Date{sel.y, sel.m, 1}, place, day::Depth::Core);
    for (int d = 1; d <= tb::daysInMonth(sel.y, sel.m); ++d) {
        const Date date{sel.y, sel.m, d};
        auto next = factsIfAny(tb::addDays(date, 1), place, day::Depth::Core);
        // A day without sunrise shows the tithi at local noon.
        int tithi = f ? f->tithis.front().index
                      : int(eph::norm360([&] {
                                auto sm = eph::sunMoon(tb::jdFromLocal(date, 12, utcOffsetHours(place, date)));
                                return sm.moon.lon - sm.sun.lon;
                            }()) /
                            12) %
                            30;
        Json cell = {{"day", d},
                     {"sel", d == sel.d},
                     {"today", false},
                     {"moon", moonGlyph(tithi)},
                     {"tnum", std::to_string(tithi % 15 + 1)}};
        if (prev && f && next) {
            auto fs = fest::festivals(*prev, *f, *next, lang);
            if (!fs.empty()) cell["festivals"] = fs;
        }
        days.push_back(std::move(cell));
        prev = f;
        f = next;
    }
    return {{"year", sel.y},
            {"month", sel.m},
            {"month_name", names::civilMonth(sel.m)},
            {"lead", tb::weekday(Date{sel.y, sel.m, 1})},
            {"days", std::move(days)}};
}

// Everything about a shown day that does not depend on the clock; the clock's marks
// (`current`, "right now", today) are laid over a copy for each request.
struct DayReply {
    std::shared_ptr<const Facts> facts;
    Json p, cal;
    std::vector<Span> slots, horas, chog, chogNight, lagna;
};

std::shared_ptr<const DayReply> buildDay(Date d, const Place& place, Lang lang) {
    auto r = std::make_shared<DayReply>();
    r->facts = day::facts(d, place);
    const Facts& f = *r->facts;
    auto yesterday = factsIfAny(tb::addDays(d, -1), place, day::Depth::Core);
    auto tomorrow = factsIfAny(tb::addDays(d, 1), place, day::Depth::Core);
    Ctx c{f, lang, 0};

    Json& p = r->p;
    p["date"] = tb::isoDate(d);
    p["vara"] = names::weekday(f.weekday, Lang::En);
    p["vara_local"] = names::weekday(f.weekday, lang);
    p["tithi"] = limbText(c, f.tithis, [&](int i) { return tithiName(i, lang); });
    p["nakshatra"] = limbText(c, f.nakshatras, [&](int i) { return names::nakshatra(i, lang); });
    p["yoga"] = limbText(c, f.yogas, [&](int i) { return names::yoga(i, lang); });
    p["karana"] = limbText(c, f.karanas, [&](int i) { return names::karana(i, lang); });
    p["tithi_end"] = c.tOn(f.tithis.front().end);
    p["nakshatra_end"] = c.tOn(f.nakshatras.front().end);
    p["yoga_end"] = c.tOn(f.yogas.front().end);
    p["karana_end"] = c.tOn(f.karanas.front().end);
    p["tithi_i"] = f.tithis.front().index;
    p["paksha"] = names::paksha(f.tithis.front().index < 15, lang);
    p["nakshatra_i"] = f.nakshatras.front().index;
    p["yoga_i"] = f.yogas.front().index;
    p["masa"] = (f.adhika ? (lang == Lang::Hi ? "अधिक " : "Adhika ") : "") + names::lunarMonth(f.masa, lang);
    p["masa_i"] = f.masa;
    p["adhika"] = f.adhika;
    p["sunrise"] = c.t(f.sunrise);
    p["sunset"] = c.t(f.sunset);
    p["next_sunrise"] = c.t(f.nextSunrise);
    p["moon_sign"] = names::sign(int(f.atSunrise.moon.lon / 30), lang);
    p["sun_sign"] = names::sign(int(f.atSunrise.sun.lon / 30), lang);
    // Festival rules weigh the days either side; beside a day without sunrise none is judged.
    p["festivals"] = yesterday && tomorrow ? Json(fest::festivals(*yesterday, f, *tomorrow, lang)) : Json::array();

    p["abhijit"] = c.span(day::abhijit(f));
    p["pradosh"] = c.span(day::pradosh(f));
    p["rahu_kaal"] = c.span(day::rahuKaal(f));
    p["yamaganda"] = c.span(day::yamaganda(f));
    p["gulika"] = c.span(day::gulika(f));
    auto dur = day::durMuhurtam(f);
    if (dur.size() == 1) {
        p["dur_muhurtam"] = c.span(dur[0]);
    } else {
        // Two periods: one text, since a list reads as a single range.
        std::string text;
        for (const auto& s : dur)
            text += (text.empty() ? "" : ", ") + c.tOn(s.from) + " – " + c.tOn(s.to);
        p["dur_muhurtam"] = text;
    }
    auto varj = day::varjyam(f);
    p["varjyam"] = varj ? c.span(*varj) : Json(nullptr);

    Json slotList = Json::array();
    for (const auto& s : slotsOf(f, lang)) {
        slotList.push_back(slotJson(c, s));
        r->slots.push_back(s.hora.span);
    }
    p["muhurta_slots"] = std::move(slotList);

    for (bool night : {false, true}) {
        Json list = Json::array();
        for (const auto& ch : day::choghadiya(f, night)) {
            list.push_back({{"name", day::chogName(ch.kind, Lang::En)},
                            {"from", c.t(ch.span.from)},
                            {"to", c.t(ch.span.to)},
                            {"current", false},
                            {"good", day::chogGood(ch.kind)}});
            (night ? r->chogNight : r->chog).push_back(ch.span);
        }
        p[night ? "choghadiya_night" : "choghadiya"] = std::move(list);
    }

    Json horaList = Json::array();
    for (const auto& h : day::horas(f)) {
        horaList.push_back({{"phase", h.night ? "night" : "day"},
                            {"lord", names::planet(h.lord, Lang::En)},
                            {"from", c.t(h.span.from)},
                            {"to", c.t(h.span.to)},
                            {"current", false}});
        r->horas.push_back(h.span);
    }
    p["horas"] = std::move(horaList);

    Json lagnaList = Json::array();
    for (const auto& l : day::lagnaTimeline(f)) {
        lagnaList.push_back({{"sign", names::sign(l.sign, lang)},
                             {"sign_i", l.sign},
                             {"from", c.t(l.span.from)},
                             {"to", c.t(l.span.to)},
                             {"current", false}});
        r->lagna.push_back(l.span);
    }
    p["lagna_tl"] = std::move(lagnaList);

    r->cal = calendar(d, place, lang);
    return r;
}

LruCache<DayReply>& replyCache() {
    static LruCache<DayReply> c(128); // a day's reply is some 100 kB of JSON
    return c;
}

// The clock's marks for one request, kept apart from the cached day so the reply
// can be written without copying it.
struct Marks {
    static constexpr std::array<const char*, 5> kLists{"muhurta_slots", "horas", "choghadiya", "choghadiya_night",
                                                       "lagna_tl"};
    std::array<std::vector<std::size_t>, 5> current; // per list: the items running now
    std::vector<std::pair<std::string, Json>> set;   // members of "p" set for this request, in order
    int today = 0;                                   // day of the shown month to mark, or 0
    Json place;
};

std::vector<std::size_t> runningNow(const Json& list, const std::vector<Span>& spans, double now) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < spans.size() && i < list.size(); ++i)
        if (spans[i].contains(now)) out.push_back(i);
    return out;
}

Marks marksFor(const DayReply& reply, Date d, const Place& place, Lang lang, double now) {
    const Facts& f = *reply.facts;
    const Json& p = reply.p;
    Ctx c{f, lang, now};
    Marks m;
    const std::array<const std::vector<Span>*, 5> spans{&reply.slots, &reply.horas, &reply.chog, &reply.chogNight,
                                                        &reply.lagna};
    for (std::size_t k = 0; k < Marks::kLists.size(); ++k) {
        auto list = p.find(Marks::kLists[k]);
        if (list != p.end()) m.current[k] = runningNow(*list, *spans[k], now);
    }

    // The running nakshatra: at this moment when the shown day is running, else at sunrise.
    {
        double at = Span{f.sunrise, f.nextSunrise}.contains(now) ? now : f.sunrise;
        const day::LimbSpan& nak = day::limbAt(f.nakshatras, at);
        eph::BodyPos moon = eph::body(eph::Moon, at);
        int pada = int(std::fmod(moon.lon, 360.0 / 27) / (360.0 / 108)) + 1;
        m.set.emplace_back("nak_now", Json{{"name", names::nakshatra(nak.index, lang)},
                                           {"pada", pada},
                                           {"start", c.tOn(nak.start)},
                                           {"end", c.tOn(nak.end)},
                                           {"next", names::nakshatra(nak.index + 1, lang)}});
    }

    // The judgement of this moment, from whichever Vedic day is running now.
    std::shared_ptr<const Facts> running = runningDay(f, place, now);
    const Facts& nowFacts = running ? *running : f;
    for (const auto& h : day::horas(nowFacts)) {
        if (!h.span.contains(now)) continue;
        // Judged like its hora, plus anything that starts or ends around this minute.
        day::Judgement j = day::judge(nowFacts, Span{now, now + 1e-6}, h.lord, lang);
        m.set.emplace_back("muhurta", Json{{"band", j.band},
                                           {"verdict", j.verdict},
                                           {"score", j.score},
                                           {"factors", factorsJson(j.factors)}});
        // The next good hours, running on into the following Vedic day when needed.
        Json next = Json::array();
        auto collect = [&](const Facts& from) {
            for (const auto& s : slotsOf(from, lang)) {
                if (next.size() >= 3) return;
                if (s.hora.span.from <= h.span.from || s.j.band != "green") continue;
                next.push_back({{"from", c.tOn(s.hora.span.from)},
                                {"to", c.tOn(s.hora.span.to)},
                                {"verdict", s.j.verdict},
                                {"lord", names::planet(s.hora.lord, Lang::En)}});
            }
        };
        collect(nowFacts);
        if (next.size() < 3)
            if (auto after = factsIfAny(tb::addDays(nowFacts.date, 1), place, day::Depth::Full)) collect(*after);
        m.set.emplace_back("muhurta_next", std::move(next));
        break;
    }

    tb::LocalTime today = tb::toLocal(now, f.clock);
    if (today.date.y == d.y && today.date.m == d.m) m.today = today.date.d;
    m.place = {{"name", place.name}, {"lat", place.lat}, {"lon", place.lon}, {"tz", f.offset}};
    return m;
}

std::shared_ptr<const DayReply> dayReply(Date d, const Place& place, Lang lang) {
    std::string key = tb::isoDate(d) + "|" + tb::placeKey(place) + (lang == Lang::Hi ? "|hi" : "|en");
    auto reply = replyCache().get(key);
    if (!reply) {
        reply = buildDay(d, place, lang);
        replyCache().put(key, reply);
    }
    return reply;
}

std::string text(const Json& value) {
    // Replace rather than throw on text that is not UTF-8: a reply must always go out.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace

Json panchang(Date d, const Place& place, Lang lang, std::int64_t nowUnixSeconds) {
    auto reply = dayReply(d, place, lang);
    const Marks m = marksFor(*reply, d, place, lang, tb::jdFromUnix(nowUnixSeconds));
    Json p = reply->p;
    for (std::size_t k = 0; k < Marks::kLists.size(); ++k)
        for (std::size_t i : m.current[k])
            p[Marks::kLists[k]][i]["current"] = true;
    for (const auto& [key, value] : m.set)
        p[key] = value;
    Json out;
    out["p"] = std::move(p);
    out["cal"] = reply->cal;
    if (m.today > 0) out["cal"]["days"][m.today - 1]["today"] = true;
    out["place"] = m.place;
    return out;
}

std::string panchangText(Date d, const Place& place, Lang lang, std::int64_t nowUnixSeconds) {
    auto reply = dayReply(d, place, lang);
    const Marks m = marksFor(*reply, d, place, lang, tb::jdFromUnix(nowUnixSeconds));
    const Json& cal = reply->cal;
    const auto days = cal.find("days");
    if (!reply->p.is_object() || !cal.is_object() ||
        (m.today > 0 && (days == cal.end() || !days->is_array() || days->size() < std::size_t(m.today))))
        return text(panchang(d, place, lang, nowUnixSeconds));

    // The same text as panchang(...).dump(), written from the cached day without
    // copying it: only the items that carry a mark are copied.
    std::string out = "{\"p\":{";
    bool first = true;
    auto member = [&](const std::string& key) {
        if (!first) out += ',';
        first = false;
        out += text(Json(key));
        out += ':';
    };
    auto marked = [&](const Json& list, const std::vector<std::size_t>& items, const char* flag) {
        out += '[';
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i) out += ',';
            if (std::find(items.begin(), items.end(), i) == items.end()) {
                out += text(list[i]);
                continue;
            }
            Json item = list[i];
            item[flag] = true;
            out += text(item);
        }
        out += ']';
    };
    std::vector<bool> written(m.set.size(), false);
    for (const auto& [key, value] : reply->p.items()) {
        member(key);
        auto set = std::find_if(m.set.begin(), m.set.end(), [&key](const auto& s) { return s.first == key; });
        if (set != m.set.end()) {
            written[std::size_t(set - m.set.begin())] = true;
            out += text(set->second);
            continue;
        }
        const auto list = std::find(Marks::kLists.begin(), Marks::kLists.end(), key);
        const std::vector<std::size_t>* running =
            list == Marks::kLists.end() ? nullptr : &m.current[std::size_t(list - Marks::kLists.begin())];
        if (running && !running->empty() && value.is_array())
            marked(value, *running, "current");
        else
            out += text(value);
    }
    for (std::size_t i = 0; i < m.set.size(); ++i)
        if (!written[i]) {
            member(m.set[i].first);
            out += text(m.set[i].second);
        }
    out += "},\"cal\":{";
    first = true;
    for (const auto& [key, value] : cal.items()) {
        member(key);
        if (key == "days" && m.today > 0)
            marked(value, {std::size_t(m.today - 1)}, "today");
        else
            out += text(value);
    }
    out += "},\"place\":";
    out += text(m.place);
    out += '}';
    return out;
}

} // namespace astro::engine
