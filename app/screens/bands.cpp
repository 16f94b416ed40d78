#include "screens/bands.h"

#include "theme.h"

QColor band(const QString& name) {
    if (name == QLatin1String("emerald") || name == QLatin1String("green")) return QColor(palette::green);
    if (name == QLatin1String("lime")) return QColor(palette::lime);
    if (name == QLatin1String("amber") || name == QLatin1String("yellow")) return QColor(palette::amber);
    if (name == QLatin1String("orange")) return QColor(palette::orange);
    if (name == QLatin1String("rose") || name == QLatin1String("red")) return QColor(palette::red);
    return QColor(palette::gold);
}

QColor panchangBand(const QString& name) {
    if (name == QLatin1String("green")) return QColor(palette::green);
    if (name == QLatin1String("amber")) return QColor(palette::amber);
    if (name == QLatin1String("orange")) return QColor(palette::orange);
    if (name == QLatin1String("red")) return QColor(palette::red);
    return QColor(palette::gold);
}
