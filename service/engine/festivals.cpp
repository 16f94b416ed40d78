#include "engine/festivals.h"

#include "engine/timebase.h"

namespace astro::engine::fest {

namespace {

// When a festival's tithi has to prevail.
enum class Rule { Sunrise, Sunset, Midnight };

struct LunarFestival {
    int masa;  // amanta month, 0 = Chaitra
    int tithi; // 0..29 (Shukla 0..14, Krishna 15..29)
    Rule rule;
    const char* en;
    const char* hi;
};

const LunarFestival lunar[] = {
    {0, 0, Rule::Sunrise, "Ugadi / Gudi Padwa", "उगादि / गुड़ी पड़वा"},
    {0, 0, Rule::Sunrise, "Chaitra Navratri begins", "चैत्र नवरात्रि आरंभ"},
    {0, 8, Rule::Sunrise, "Ram Navami", "राम नवमी"},
    {0, 14, Rule::Sunrise, "Hanuman Jayanti", "हनुमान जयंती"},
    {1, 2, Rule::Sunrise, "Akshaya Tritiya", "अक्षय तृतीया"},
    {1, 14, Rule::Sunrise, "Buddha Purnima", "बुद्ध पूर्णिमा"},
    {3, 10, Rule::Sunrise, "Devshayani Ekadashi", "देवशयनी एकादशी"},
    {3, 14, Rule::Sunrise, "Guru Purnima", "गुरु पूर्णिमा"},
    {4, 4, Rule::Sunrise, "Nag Panchami", "नाग पंचमी"},
    {4, 14, Rule::Sunrise, "Raksha Bandhan", "रक्षा बंधन"},
    {4, 22, Rule::Midnight, "Janmashtami", "जन्माष्टमी"},
    {5, 3, Rule::Sunrise, "Ganesh Chaturthi", "गणेश चतुर्थी"},
    {6, 0, Rule::Sunrise, "Sharad Navratri begins", "शारदीय नवरात्रि आरंभ"},
    {6, 9, Rule::Sunrise, "Dussehra", "दशहरा"},
    {6, 14, Rule::Midnight, "Sharad Purnima", "शरद पूर्णिमा"},
    {6, 18, Rule::Sunrise, "Karva Chauth", "करवा चौथ"},
    {6, 27, Rule::Sunset, "Dhanteras", "धनतेरस"},
    {6, 29, Rule::Sunset, "Diwali", "दीवाली"},
    {7, 0, Rule::Sunrise, "Govardhan Puja", "गोवर्धन पूजा"},
    {7, 1, Rule::Sunrise, "Bhai Dooj", "भाई दूज"},
    {7, 5, Rule::Sunrise, "Chhath Puja", "छठ पूजा"},
    {7, 10, Rule::Sunrise, "Dev Uthani Ekadashi", "देवउठनी एकादशी"},
    {7, 14, Rule::Sunrise, "Kartik Purnima", "कार्तिक पूर्णिमा"},
    {10, 4, Rule::Sunrise, "Vasant Panchami", "वसंत पंचमी"},
    {10, 28, Rule::Midnight, "Maha Shivaratri", "महाशिवरात्रि"},
};

double momentOf(const day::Facts& f, Rule rule) {
    switch (rule) {
    case Rule::Sunrise:
        return f.sunrise;
    case Rule::Sunset:
        return f.sunset;
    case Rule::Midnight:
        return tb::jdFromLocal(tb::addDays(f.date, 1), 0, f.offset);
    }
    return f.sunrise;
}

int tithiAt(const day::Facts& f, Rule rule) {
    return day::limbAt(f.tithis, momentOf(f, rule)).index;
}

// A tithi is kept on the first day it prevails at the rule's moment; a tithi that
// starts and ends between two such moments (kshaya) is kept on the day it starts.
bool observed(int tithi, const day::Facts& today, const day::Facts& yesterday, Rule rule) {
    if (tithiAt(today, rule) == tithi) return tithiAt(yesterday, rule) != tithi;
    double from = momentOf(today, rule), to = from + 1.0;
    for (const auto& s : today.tithis)
        if (s.index == tithi && s.start > from && s.end < to) return true;
    return false;
}

// Holika Dahan: Phalguna Purnima at sunset, on the first such evening. Holi is the day after.
bool holikaDahan(const day::Facts& f) {
    if (f.masa != 11 || f.adhika) return false;
    const auto& s = day::limbAt(f.tithis, f.sunset);
    // Purnima that began after the previous evening (sunsets a day apart within minutes).
    return s.index == 14 && s.start > f.sunset - 0.99;
}

bool sankrantiToday(const day::Facts& today, const day::Facts& yesterday, int sign) {
    // An ingress after sunset is kept the next day.
    if (today.sankrantiSign == sign && today.sankrantiAt < today.sunset) return true;
    return yesterday.sankrantiSign == sign && yesterday.sankrantiAt >= yesterday.sunset;
}

} // namespace

std::vector<std::string> festivals(const day::Facts& today, const day::Facts& yesterday, Lang lang) {
    std::vector<std::string> out;
    const bool hi = lang == Lang::Hi;
    bool ekadashiNamed = false, purnimaNamed = false, amavasyaNamed = false;
    if (sankrantiToday(today, yesterday, 9)) out.push_back(hi ? "मकर संक्रांति" : "Makar Sankranti");
    if (!today.adhika) {
        for (const auto& fe : lunar) {
            if (fe.masa != today.masa || !observed(fe.tithi, today, yesterday, fe.rule)) continue;
            out.push_back(hi ? fe.hi : fe.en);
            int n = fe.tithi % 15;
            ekadashiNamed |= n == 10;
            purnimaNamed |= fe.tithi == 14;
            amavasyaNamed |= fe.tithi == 29;
        }
    }
    if (holikaDahan(today)) out.push_back(hi ? "होलिका दहन" : "Holika Dahan");
    if (holikaDahan(yesterday)) out.push_back(hi ? "होली" : "Holi");
    if (!ekadashiNamed &&
        (observed(10, today, yesterday, Rule::Sunrise) || observed(25, today, yesterday, Rule::Sunrise)))
        out.push_back(hi ? "एकादशी" : "Ekadashi");
    if (!purnimaNamed && observed(14, today, yesterday, Rule::Sunrise))
        out.push_back(hi ? "पूर्णिमा" : "Purnima");
    if (!amavasyaNamed && observed(29, today, yesterday, Rule::Sunrise))
        out.push_back(hi ? "अमावस्या" : "Amavasya");
    return out;
}

} // namespace astro::engine::fest
