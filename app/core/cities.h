#pragma once
// The shared list of listed cities: built in, replaced at start by the service's.

#include "core/observable.h"

#include <QCoro/QCoroTask>
#include <QStringList>

class AstroService;

const QStringList& builtInCities();
// Asks the service (a stored copy counts too); a non-empty list replaces `cities`.
// Failures are silent.
QCoro::Task<> loadCities(AstroService& service, Observable<QStringList>& cities);
