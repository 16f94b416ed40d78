#pragma once
// Number formatting shared by the reading screens.

#include "core/json.h"

#include <QString>

// A number rounded to `digits` decimals, whole numbers without a fraction (28, not
// 28.0), otherwise the shortest text that reads back (27.5). A value that is not a
// number shows its text form; a missing (absent or null) value shows "—".
QString fmtNum(const Json& value, int digits = 1);
QString fmtNum(double value, int digits = 1);
