#include "i18n/i18n.h"

#include "core/json.h"
#include "store/kv_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QResource>
#include <QHash>

namespace {

struct Slice {
    qsizetype begin = 0;
    qsizetype size = 0;
};

// The catalog holds every language, but a run shows one or two: each language's
// entries are read from the file the first time a text is looked up in it.
struct I18nState {
    QString path;       // where the catalog is read from, when a language first needs it
    bool loaded = false;
    QByteArray bytes;
    QHash<QString, Slice> slices;                  // where each language's object lies in `bytes`
    QHash<QString, QHash<QString, QString>> read;  // languages read so far
    KvStore* store = nullptr;
};

I18nState& state() {
    static I18nState s;
    return s;
}

const char* const kLangKey = "app_lang";

QByteArray readCatalog(const QString& path) {
    QStringList candidates;
    if (!path.isEmpty()) {
        candidates << path;
    } else {
        candidates << QStringLiteral(":/assets/i18n.json");
        if (QCoreApplication::instance())
            candidates
                << QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("assets/i18n.json"));
    }
    for (const QString& candidate : candidates) {
        // The shipped catalog is stored uncompressed: its bytes are used where they lie.
        if (const QResource shipped(candidate);
            shipped.isValid() && shipped.compressionAlgorithm() == QResource::NoCompression && shipped.data())
            return QByteArray::fromRawData(reinterpret_cast<const char*>(shipped.data()), shipped.size());
        QFile f(candidate);
        if (f.open(QIODevice::ReadOnly)) return f.readAll();
    }
    return {};
}

qsizetype skipSpace(const QByteArray& b, qsizetype i) {
    while (i < b.size() && (b[i] == ' ' || b[i] == '\n' || b[i] == '\r' || b[i] == '\t'))
        ++i;
    return i;
}

// Index just past the string that opens at `i`, or -1.
qsizetype endOfString(const QByteArray& b, qsizetype i) {
    for (++i; i < b.size(); ++i) {
        if (b[i] == '\\') ++i;
        else if (b[i] == '"') return i + 1;
    }
    return -1;
}

// Index just past the object that opens at `i`, or -1.
qsizetype endOfObject(const QByteArray& b, qsizetype i) {
    int depth = 0;
    while (i < b.size()) {
        const char c = b[i];
        if (c == '"') {
            i = endOfString(b, i);
            if (i < 0) return -1;
            continue;
        }
        if (c == '{' || c == '[') ++depth;
        if ((c == '}' || c == ']') && --depth == 0) return i + 1;
        ++i;
    }
    return -1;
}

// Where each language's object lies, without reading the entries. A catalog that is
// not an object of objects is refused whole.
QHash<QString, Slice> indexCatalog(const QByteArray& b) {
    QHash<QString, Slice> out;
    qsizetype i = skipSpace(b, 0);
    if (i >= b.size() || b[i] != '{') return {};
    i = skipSpace(b, i + 1);
    if (i < b.size() && b[i] == '}') return skipSpace(b, i + 1) == b.size() ? out : QHash<QString, Slice>{};
    while (i < b.size()) {
        if (b[i] != '"') return {};
        const qsizetype keyEnd = endOfString(b, i);
        if (keyEnd < 0) return {};
        const auto key = reply::parse(b.mid(i, keyEnd - i));
        if (!key || !key->is_string()) return {};
        i = skipSpace(b, keyEnd);
        if (i >= b.size() || b[i] != ':') return {};
        i = skipSpace(b, i + 1);
        if (i >= b.size() || b[i] != '{') return {};
        const qsizetype end = endOfObject(b, i);
        if (end < 0) return {};
        out.insert(fromStd(key->get<std::string>()), Slice{i, end - i});
        i = skipSpace(b, end);
        if (i < b.size() && b[i] == '}') return skipSpace(b, i + 1) == b.size() ? out : QHash<QString, Slice>{};
        if (i >= b.size() || b[i] != ',') return {};
        i = skipSpace(b, i + 1);
    }
    return {};
}

// One language's entries; a language whose object cannot be read has none.
QHash<QString, QString> readLanguage(const QByteArray& bytes, Slice slice) {
    QHash<QString, QString> map;
    const auto entries = reply::parse(QByteArray::fromRawData(bytes.constData() + slice.begin, slice.size));
    if (!entries || !entries->is_object()) return map;
    map.reserve(static_cast<qsizetype>(entries->size()));
    for (const auto& [english, translated] : entries->items())
        map.insert(fromStd(english), reply::text(translated));
    return map;
}

// Called on the GUI thread only, like every lookup.
const QHash<QString, QString>* languageEntries(const QString& lang) {
    I18nState& s = state();
    auto known = s.read.constFind(lang);
    if (known != s.read.constEnd()) return &*known;
    if (!s.loaded) {
        // English needs no catalog, so a start in English never reads it.
        s.loaded = true;
        s.bytes = readCatalog(s.path);
        s.slices = indexCatalog(s.bytes);
    }
    auto slice = s.slices.constFind(lang);
    if (slice == s.slices.constEnd()) return nullptr;
    return &*s.read.insert(lang, readLanguage(s.bytes, *slice));
}

} // namespace

const QList<Language>& languages() {
    static const QList<Language> list{
        {"en", "English", "EN"}, {"hi", "हिंदी", "हिं"},  {"mr", "मराठी", "मरा"}, {"bn", "বাংলা", "বাং"},
        {"te", "తెలుగు", "తెలు"},  {"ta", "தமிழ்", "தமி"}, {"gu", "ગુજરાતી", "ગુજ"}, {"kn", "ಕನ್ನಡ", "ಕನ್"},
        {"ml", "മലയാളം", "മല"},  {"pa", "ਪੰਜਾਬੀ", "ਪੰ"},  {"or", "ଓଡ଼ିଆ", "ଓଡ଼ି"},    {"as", "অসমীয়া", "অস"},
        {"ne", "नेपाली", "ने"},    {"sa", "संस्कृतम्", "सं"},  {"mai", "मैथिली", "मै"},  {"kok", "कोंकणी", "कों"},
        {"doi", "डोगरी", "डो"},
    };
    return list;
}

bool isLanguage(const QString& code) {
    for (const auto& l : languages())
        if (code == QLatin1String(l.code)) return true;
    return false;
}

QString shortLabel(const QString& code) {
    for (const auto& l : languages())
        if (code == QLatin1String(l.code)) return QString::fromUtf8(l.shortLabel);
    return QStringLiteral("EN");
}

Observable<QString>& appLang() {
    static Observable<QString> lang(QStringLiteral("en"));
    return lang;
}

static void registerShippedFiles() {
    // The catalog lives in a static library's resources, which must be registered by hand.
    static const bool once = [] {
        Q_INIT_RESOURCE(assets);
        return true;
    }();
    (void)once;
}

void initI18nNow(KvStore* store, const QString& catalogPath) {
    registerShippedFiles();
    I18nState& s = state();
    s.store = store;
    s.path = catalogPath;
    s.loaded = false;
    s.bytes.clear();
    s.slices.clear();
    s.read.clear();
    QString stored;
    if (store) {
        try {
            stored = store->text(QLatin1String(kLangKey)).value_or(QString());
        } catch (const KvError&) {
        }
    }
    appLang().set(isLanguage(stored) ? stored : QStringLiteral("en"));
}

QCoro::Task<> initI18n(KvStore* store, QString catalogPath) {
    initI18nNow(store, catalogPath);
    co_return;
}

QCoro::Task<> setLang(QString code) {
    if (!isLanguage(code)) code = QStringLiteral("en");
    appLang().set(code);
    if (KvStore* store = state().store) {
        try {
            store->setText(QLatin1String(kLangKey), code);
        } catch (const KvError&) {
            // The language then applies to this run only.
        }
    }
    co_return;
}

QString englishOf(const QString& key) {
    // The context is a plain lowercase word or two, so a "|" in ordinary text stays.
    const qsizetype bar = key.lastIndexOf(QLatin1Char('|'));
    if (bar <= 0 || bar == key.size() - 1) return key;
    for (qsizetype i = bar + 1; i < key.size(); ++i) {
        const QChar c = key.at(i);
        if (!(c >= QLatin1Char('a') && c <= QLatin1Char('z')) && c != QLatin1Char(' ')) return key;
    }
    return key.left(bar);
}

QString t(const QString& text) {
    const QString& lang = appLang().get();
    if (lang == QLatin1String("en") || text.isEmpty()) return englishOf(text);
    const QHash<QString, QString>* language = languageEntries(lang);
    if (!language) return englishOf(text);
    auto entry = language->constFind(text);
    return entry == language->constEnd() ? englishOf(text) : *entry;
}

QString t(const char* text) {
    return t(QString::fromUtf8(text));
}
