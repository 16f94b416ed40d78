#include "core/cities.h"

#include "api/astro_service.h"

const QStringList& builtInCities() {
    static const QStringList list{
        QStringLiteral("Ahmedabad"), QStringLiteral("Amritsar"),   QStringLiteral("Bengaluru"),
        QStringLiteral("Bhopal"),    QStringLiteral("Chandigarh"), QStringLiteral("Chennai"),
        QStringLiteral("Delhi"),     QStringLiteral("Gurugram"),   QStringLiteral("Guwahati"),
        QStringLiteral("Haridwar"),  QStringLiteral("Hyderabad"),  QStringLiteral("Jaipur"),
        QStringLiteral("Kanpur"),    QStringLiteral("Kolkata"),    QStringLiteral("Lucknow"),
        QStringLiteral("Mumbai"),    QStringLiteral("Nagpur"),     QStringLiteral("Pataudi"),
        QStringLiteral("Patna"),     QStringLiteral("Pune"),       QStringLiteral("Surat"),
        QStringLiteral("Tirupati"),  QStringLiteral("Ujjain"),     QStringLiteral("Varanasi"),
    };
    return list;
}

QCoro::Task<> loadCities(AstroService& service, Observable<QStringList>& cities) {
    try {
        Reading meta = co_await service.meta();
        QStringList names = reply::textsAt(meta.data, "cities");
        if (!names.isEmpty()) cities.set(names);
    } catch (...) {
        // The built-in list stays.
    }
}
