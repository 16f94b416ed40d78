#include "core/format.h"

#include <QLocale>
#include <cmath>

QString fmtNum(double value, int digits) {
    if (!std::isfinite(value)) return QStringLiteral("—");
    digits = qBound(0, digits, 15);
    // Rounded as printed, then read back, so 27.96 becomes 28 and not 27.999….
    const double x = QString::number(value, 'f', digits).toDouble();
    if (x == std::round(x)) {
        // -0.04 rounds to -0.0: show it as 0.
        return QString::number(x == 0 ? 0.0 : x, 'f', 0);
    }
    return QString::number(x, 'f', QLocale::FloatingPointShortest);
}

QString fmtNum(const Json& value, int digits) {
    if (value.is_null()) return QStringLiteral("—");
    if (!value.is_number()) return reply::text(value);
    return fmtNum(value.get<double>(), digits);
}
