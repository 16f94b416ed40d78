#pragma once
// Colour names of the service's bands: the guidance band of a ranked day (muhurta,
// deep report) and the band of a Panchang hora block.

#include <QColor>
#include <QString>

// "emerald"/"green", "lime", "amber"/"yellow", "orange", "rose"/"red"; exact and
// case-sensitive, anything else the gold accent.
QColor band(const QString& name);

// The four bands of a Panchang judgement: "green", "amber", "orange", "red";
// anything else (a missing band too) the gold accent.
QColor panchangBand(const QString& name);
