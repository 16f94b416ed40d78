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
    {6, 14, Rule::Sunrise, "Sharad Purnima", "शरद पूर्णिमा"},
    {6, 18, Rule::Sunrise, "Karva Chauth", "करवा चौथ"},
    {6, 27, Rule::Sunrise, "Dhanteras", "धनतेरस"},
    {6, 29, Rule::Sunset, "Diwali", "दीवाली"},
    {7, 0, Rule::Sunrise, "Govardhan Puja", "गोवर्धन पूजा"},
    {7, 1, Rule::Sunrise, "Bhai Dooj", "भाई दूज"},
    {7, 5, Rule::Sunrise, "Chhath Puja", "छठ पूजा"},
    {7, 10, Rule::Sunrise, "Dev Uthani Ekadashi", "देवउठनी एकादशी"},
    {7, 14, Rule::Sunrise, "Kartik Purnima", "कार्तिक पूर्णिमा"},
    {10, 4, Rule::Sunrise, "Vasant Panchami", "वसंत पंचमी"},
    {10, 28, Rule::Midnight, "Maha Shivaratri", "महाशिवरात्रि"},
    {11, 14, Rule::Sunrise, "Holika Dahan", "होलिका दहन"},
    {11, 15, Rule::Sunrise, "Holi", "होली"},
};

int tithiAt(const day::Facts& f, Rule rule) {
    switch (rule) {
    case Rule::Sunrise:
        return f.tithis.front().index;
    case Rule::Sunset:
        return day::limbAt(f.tithis, f.sunset).index;
    case Rule::Midnight:
        return day::limbAt(f.tithis, tb::jdFromLocal(tb::addDays(f.date, 1), 0, f.offset)).index;
    }
    return 0;
}

// A tithi is kept on the first day it prevails at the rule's moment, or on the day
// it would have been skipped (a kshaya tithi that starts and ends between two such moments).
bool observed(int tithi, const day::Facts& today, const day::Facts& yesterday, Rule rule) {
    int now = tithiAt(today, rule), before = tithiAt(yesterday, rule);
    if (now == tithi) return before != tithi;
    int gap = ((now - before) % 30 + 30) % 30;
    int pos = ((tithi - before) % 30 + 30) % 30;
    return gap >= 2 && gap < 5 && pos > 0 && pos < gap;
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
