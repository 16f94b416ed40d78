#pragma once

#include "engine/day.h"

#include <string>
#include <vector>

namespace astro::engine::fest {

// Festivals observed on the civil day of `today` (whose Vedic day starts at its
// sunrise); `yesterday` is the day before, needed for skipped and repeated tithis.
std::vector<std::string> festivals(const day::Facts& today, const day::Facts& yesterday, Lang lang);

} // namespace astro::engine::fest
