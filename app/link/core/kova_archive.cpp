#include "link/core/kova_archive.h"

#include <QFile>
#include <QLibrary>
#include <QStringList>
#include <zip.h>

namespace {

// The zip library is loaded when a package is first checked, not at start: it brings
// a cryptography library and thousands of symbol bindings that starting never uses.
struct ZipApi {
    decltype(&zip_open) open = nullptr;
    decltype(&zip_get_num_entries) count = nullptr;
    decltype(&zip_get_name) name = nullptr;
    decltype(&zip_discard) discard = nullptr;
};

const ZipApi* zipApi() {
    static const ZipApi* const api = []() -> const ZipApi* {
        QLibrary library(QStringLiteral("zip"), 4); // libzip.so.4; zip.dll on Windows
        if (!library.load()) return nullptr;
        static ZipApi loaded;
        loaded.open = reinterpret_cast<decltype(&zip_open)>(library.resolve("zip_open"));
        loaded.count = reinterpret_cast<decltype(&zip_get_num_entries)>(library.resolve("zip_get_num_entries"));
        loaded.name = reinterpret_cast<decltype(&zip_get_name)>(library.resolve("zip_get_name"));
        loaded.discard = reinterpret_cast<decltype(&zip_discard)>(library.resolve("zip_discard"));
        const bool complete = loaded.open && loaded.count && loaded.name && loaded.discard;
        return complete ? &loaded : nullptr;
    }();
    return api;
}

} // namespace

QString kovaArchiveProblem(const QString& path) {
    const ZipApi* zip = zipApi();
    if (!zip) return QStringLiteral("the zip library cannot be loaded");
    int error = 0;
    zip_t* archive = zip->open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive) return QStringLiteral("not a zip archive");
    const zip_int64_t count = zip->count(archive, 0);
    QString problem;
    QString top;
    bool hasFile = false;
    for (zip_int64_t i = 0; i < count && problem.isEmpty(); ++i) {
        const char* raw = zip->name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        const QString name = raw ? QString::fromUtf8(raw) : QString();
        if (name.isEmpty()) {
            problem = QStringLiteral("an entry without a name");
            break;
        }
        // Either separator counts: the archive is unpacked on Windows.
        const QString unified = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (unified.startsWith(QLatin1Char('/')) || unified.contains(QLatin1Char(':'))) {
            problem = QStringLiteral("absolute path or drive in ") + name;
            break;
        }
        QStringList segments = unified.split(QLatin1Char('/'));
        const bool isFolder = segments.last().isEmpty();
        if (isFolder) segments.removeLast();
        for (const QString& s : segments) {
            if (s.isEmpty() || s == QLatin1String("..") || s == QLatin1String(".")) {
                problem = QStringLiteral("bad path segment in ") + name;
                break;
            }
        }
        if (!problem.isEmpty()) break;
        if (!isFolder && segments.size() < 2) {
            problem = QStringLiteral("a file outside the top folder: ") + name;
            break;
        }
        if (top.isEmpty()) top = segments.first();
        else if (segments.first() != top) problem = QStringLiteral("more than one top folder");
        if (!isFolder) hasFile = true;
    }
    zip->discard(archive);
    if (problem.isEmpty() && !hasFile) problem = QStringLiteral("empty archive");
    return problem;
}
