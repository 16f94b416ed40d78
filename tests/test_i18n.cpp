// Localisation: the catalog, the stored language and the fallbacks.

#include "i18n/i18n.h"
#include "i18n/service_words.h"
#include "store/kv_store.h"
#include "support/wait.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class I18nTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    QString writeCatalog(const QByteArray& text) {
        const QString path = dir.filePath(QStringLiteral("i18n.json"));
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text);
        return path;
    }
    std::unique_ptr<KvStore> freshStore() {
        QFile::remove(dir.filePath(QStringLiteral("kv.sqlite3")));
        return KvStore::open(dir.filePath(QStringLiteral("kv.sqlite3")));
    }

private slots:
    void startLanguage_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        QTest::newRow("absent") << ""
                                << "en";
        QTest::newRow("tamil") << "ta"
                               << "ta";
        QTest::newRow("french stays stored but unused") << "fr"
                                                        << "en";
    }
    void startLanguage() {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        auto store = freshStore();
        if (!stored.isEmpty()) store->setText(QStringLiteral("app_lang"), stored);
        const QString catalog = writeCatalog(R"({"ta": {"Panchang": "பஞ்சாங்கம்"}})");
        initI18nNow(store.get(), catalog);
        QCOMPARE(appLang().get(), expected);
        QCOMPARE(t("Panchang"), expected == "ta" ? QStringLiteral("பஞ்சாங்கம்") : QStringLiteral("Panchang"));
        if (!stored.isEmpty()) QCOMPARE(store->text(QStringLiteral("app_lang")), stored);
    }

    void lookups() {
        auto store = freshStore();
        initI18nNow(store.get(), writeCatalog(R"({"mr": {"Kundli": "कुंडली", "Count": 3}, "hi": {}})"));
        await(setLang(QStringLiteral("mr")));
        QCOMPARE(t("Kundli"), QStringLiteral("कुंडली"));
        QCOMPARE(t("Count"), QStringLiteral("3"));           // non-text values by their text form
        QCOMPARE(t("Matching"), QStringLiteral("Matching")); // missing entry: English
        QCOMPARE(t(""), QString());
        await(setLang(QStringLiteral("xx")));
        QCOMPARE(appLang().get(), QStringLiteral("en"));
        QCOMPARE(store->text(QStringLiteral("app_lang")), QStringLiteral("en"));
        await(setLang(QStringLiteral("ne")));
        QCOMPARE(shortLabel(appLang().get()), QStringLiteral("ने"));
        QCOMPARE(store->text(QStringLiteral("app_lang")), QStringLiteral("ne"));
    }

    void badCatalogsFallBackToEnglish_data() {
        QTest::addColumn<QByteArray>("catalog");
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("not json") << QByteArray("{nope");
        QTest::newRow("not an object") << QByteArray(R"(["hi"])");
        QTest::newRow("language not an object") << QByteArray(R"({"hi": {"Kundli": "कुंडली"}, "ta": 3})");
    }
    void badCatalogsFallBackToEnglish() {
        QFETCH(QByteArray, catalog);
        auto store = freshStore();
        const QString path =
            catalog.isEmpty() ? dir.filePath(QStringLiteral("absent.json")) : writeCatalog(catalog);
        initI18nNow(store.get(), path);
        await(setLang(QStringLiteral("hi")));
        QCOMPARE(appLang().get(), QStringLiteral("hi")); // the choice still counts
        QCOMPARE(t("Kundli"), QStringLiteral("Kundli"));
    }

    // Languages are read on first use; a damaged one costs only itself.
    void aDamagedLanguageLeavesTheOthers() {
        initI18nNow(nullptr, writeCatalog("{\"ta\": {\"Kundli\": }, \"hi\": {\"Kundli\": \"कुंडली\", \"x\": \"{\\\"}\"}}"));
        appLang().set(QStringLiteral("ta"));
        QCOMPARE(t("Kundli"), QStringLiteral("Kundli"));
        appLang().set(QStringLiteral("hi"));
        QCOMPARE(t("Kundli"), QStringLiteral("कुंडली"));
        QCOMPARE(t("x"), QStringLiteral("{\"}"));
        appLang().set(QStringLiteral("en"));
    }

    void shippedCatalogLoads() {
        auto store = freshStore();
        initI18nNow(store.get());
        await(setLang(QStringLiteral("hi")));
        QVERIFY(t("Panchang") != QStringLiteral("Panchang"));
        QCOMPARE(languages().size(), 17);
    }

    // One English word, two meanings: each asks for its own key, and English shows the word.
    void contextKeys_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("weekday");
        QTest::addColumn<QString>("planet");
        QTest::addColumn<QString>("mercury");
        QTest::addColumn<QString>("me");
        QTest::newRow("english") << "en"
                                 << "Sun"
                                 << "Sun"
                                 << "Me(R)"
                                 << "Me";
        QTest::newRow("tamil") << "ta"
                               << "ஞாயி"
                               << "சூரியன்"
                               << "பு(R)"
                               << "நான்";
        // Without an entry the word falls back to English, context and all stripped.
        QTest::newRow("marathi, no entries") << "mr"
                                             << "Sun"
                                             << "Sun"
                                             << "Me(R)"
                                             << "Me";
    }
    void contextKeys() {
        QFETCH(QString, lang);
        QFETCH(QString, weekday);
        QFETCH(QString, planet);
        QFETCH(QString, mercury);
        QFETCH(QString, me);
        initI18nNow(nullptr, writeCatalog(R"({"ta": {"Sun|weekday": "ஞாயி", "Sun": "சூரியன்",
                                                     "Me|planet abbreviation": "பு", "Me": "நான்"}})"));
        await(setLang(lang));
        QCOMPARE(serviceWords::weekdayShort(0), weekday);
        QCOMPARE(serviceWords::weekdayShortOf(QStringLiteral("Sunday")), weekday);
        QCOMPARE(t(serviceWords::planets().first()), planet);
        QCOMPARE(serviceWords::planetShort(QStringLiteral("Me(R)")), mercury);
        QCOMPARE(t("Me"), me);
        // Words the service sends in Hindi, or does not know, pass through.
        QCOMPARE(serviceWords::planetShort(QStringLiteral("बु(R)")), QStringLiteral("बु(R)"));
        QCOMPARE(serviceWords::weekdayShortOf(QStringLiteral("Funday")), QStringLiteral("Funday"));
    }

    void contextNeedsPlainLowercase_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("english");
        QTest::newRow("context") << "Sun|weekday"
                                 << "Sun";
        QTest::newRow("two words") << "Me|planet abbreviation"
                                   << "Me";
        QTest::newRow("bar in a sentence") << "A | B"
                                           << "A | B";
        QTest::newRow("capital after bar") << "Yes|No"
                                           << "Yes|No";
        QTest::newRow("trailing bar") << "Sun|"
                                      << "Sun|";
        QTest::newRow("leading bar") << "|weekday"
                                     << "|weekday";
    }
    void contextNeedsPlainLowercase() {
        QFETCH(QString, key);
        QFETCH(QString, english);
        QCOMPARE(englishOf(key), english);
    }

    void storeFailureIgnored() {
        initI18nNow(nullptr, writeCatalog("{}"));
        await(setLang(QStringLiteral("gu")));
        QCOMPARE(appLang().get(), QStringLiteral("gu"));
    }
};

QTEST_GUILESS_MAIN(I18nTest)
#include "test_i18n.moc"
