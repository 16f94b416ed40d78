#include "support/fake_platform.h"

#include <QDir>

FakePlatform::FakePlatform(const QString& root) {
    QDir dir(root);
    for (const char* sub : {"Downloads", "Temp", "AppData", "AppSupport", "Roaming"})
        dir.mkpath(QLatin1String(sub));
    downloads = dir.filePath(QStringLiteral("Downloads"));
    temp = dir.filePath(QStringLiteral("Temp"));
    appData = dir.filePath(QStringLiteral("AppData"));
    appSupport = dir.filePath(QStringLiteral("AppSupport"));
    appDataVariable = dir.filePath(QStringLiteral("Roaming"));
    exePath = dir.filePath(QStringLiteral("astro.exe"));
}

bool FakePlatform::openUrl(const QUrl& url) {
    openedUrls << url;
    return canOpen;
}

bool FakePlatform::openFile(const QString& path) {
    openedFiles << path;
    return canOpen;
}

bool FakePlatform::startDetached(const QString& program, const QStringList& arguments) {
    started.append({program, arguments});
    return canStart;
}
