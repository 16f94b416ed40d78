// The Kundli screens: the number formatter, the avatar letter, the list of charts,
// the layout of a Kundli reply, the person's page with Edit and Delete, and one
// run against the real service that ends in a saved PDF.

#include "astro_app.h"
#include "core/format.h"
#include "home_shell.h"
#include "i18n/i18n.h"
#include "screens/guidance_screens.h"
#include "screens/kundli_screen.h"
#include "screens/reports_screen.h"
#include "shell/navigator.h"
#include "support/scripted_server.h"
#include "support/service_process.h"
#include "support/test_context.h"
#include "support/wait.h"
#include "support/widgets.h"
#include "ui/chart.h"
#include "ui/common.h"
#include "ui/page.h"
#include "ui/person_form.h"
#include "ui/view.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

namespace {

Json fixture() {
    QFile file(QFINDTESTDATA(QStringLiteral("fixtures/kundli/kundli.json")));
    if (!file.open(QIODevice::ReadOnly)) return Json::object();
    return reply::parse(file.readAll()).value_or(Json::object());
}

Person asha(const QString& name = QStringLiteral("Asha")) {
    Person p;
    p.id = QStringLiteral("p1");
    p.name = name;
    p.dob = QStringLiteral("1990-05-17");
    p.tob = QStringLiteral("06:30");
    p.place = Place::listed(QStringLiteral("Delhi"));
    return p;
}

QStringList tagTexts(QWidget* root, QList<QColor>* tones = nullptr) {
    QStringList out;
    for (Tag* tag : widgets::all<Tag>(root)) {
        out << tag->text();
        if (tones) *tones << tag->color();
    }
    return out;
}

} // namespace

class KundliTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestContext> env;
    std::unique_ptr<AstroApp> app;
    FakePlatform* platform = nullptr;

    AppContext& ctx() { return app->context(); }
    StackNavigator* nav() { return app->window().navigator(); }
    KundliScreen* list() { return qobject_cast<KundliScreen*>(app->window().shell()->screen(1)); }

    void startApp(const QString& base = QStringLiteral("http://127.0.0.1:9")) {
        env = std::make_unique<TestContext>(base);
        platform = env->platform;
        app = std::make_unique<AstroApp>(std::move(env->ctx));
        app->window().resize(1280, 800);
        app->window().show();
        ctx().tab.set(1);
    }

    // Pushes the person's page and returns it once the push has happened.
    PersonScreen* openPage(const QString& id) {
        auto* page = new PersonScreen(ctx(), id);
        ctx().nav->push(page); // resolves when the page closes; not awaited here
        return page;
    }

    KundliView* view(const Json& data, const Person& person = asha()) {
        auto* v = new KundliView(ctx(), person, data);
        v->resize(960, 2000);
        return v;
    }

private slots:
    void initTestCase() { initI18nNow(nullptr, QStringLiteral(":/assets/i18n.json")); }
    void init() { startApp(); }
    void cleanup() {
        app.reset();
        env.reset();
    }

    void fmtNumCases_data() {
        QTest::addColumn<QByteArray>("json"); // the value as JSON text; empty for a missing value
        QTest::addColumn<int>("digits");
        QTest::addColumn<QString>("expected");
        QTest::newRow("rounds to one decimal") << QByteArray("27.46") << 1 << "27.5";
        QTest::newRow("rounds up to whole") << QByteArray("27.96") << 1 << "28";
        QTest::newRow("two digits") << QByteArray("13.456") << 2 << "13.46";
        QTest::newRow("whole float") << QByteArray("7.0") << 2 << "7";
        QTest::newRow("integer") << QByteArray("28") << 1 << "28";
        QTest::newRow("tiny negative is zero") << QByteArray("-0.04") << 1 << "0";
        QTest::newRow("negative") << QByteArray("-3.25") << 1 << "-3.3";
        QTest::newRow("large whole") << QByteArray("1e20") << 1 << "100000000000000000000";
        QTest::newRow("text unchanged") << QByteArray("\"n/a\"") << 1 << "n/a";
        QTest::newRow("numeric text unchanged") << QByteArray("\"27.46\"") << 1 << "27.46";
        QTest::newRow("null is missing") << QByteArray("null") << 1 << "—";
        QTest::newRow("absent is missing") << QByteArray() << 1 << "—";
    }
    void fmtNumCases() {
        QFETCH(QByteArray, json);
        QFETCH(int, digits);
        QFETCH(QString, expected);
        const Json holder = json.isEmpty() ? Json::object() : Json{{"v", *reply::parse(json)}};
        QCOMPARE(fmtNum(reply::at(holder, "v"), digits), expected);
    }

    void avatarLetters_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("letter");
        QTest::newRow("latin") << "asha"
                               << "A";
        // द + the vowel sign ी is one user-perceived character: never the bare consonant.
        QTest::newRow("devanagari vowel sign") << QStringLiteral("दीपा") << QStringLiteral("दी");
        QTest::newRow("decomposed accent") << QStringLiteral("e\u0301lan") << QStringLiteral("E\u0301");
        QTest::newRow("astral plane") << QStringLiteral("\U0001D4D0bc") << QStringLiteral("\U0001D4D0");
        QTest::newRow("empty") << QString() << QStringLiteral("✦");
    }
    void avatarLetters() {
        QFETCH(QString, name);
        QFETCH(QString, letter);
        QCOMPARE(avatarLetter(name), letter);
    }

    void listFollowsTheStore() {
        KundliScreen* screen = list();
        QVERIFY(screen);
        QVERIFY(
            widgets::hasTextContaining(screen, QStringLiteral("Add your birth details to see your Kundli")));
        QVERIFY(widgets::button(screen, QStringLiteral("Add")));
        QVERIFY(screen->tiles().isEmpty());

        Person second = asha(QStringLiteral("Ravi"));
        second.id = QStringLiteral("p2");
        second.place = Place::coordinates(12.97, 77.59, 5.5, QStringLiteral("Home"));
        await(ctx().people().put(asha()));
        await(ctx().people().put(second));
        QCoreApplication::processEvents();

        QCOMPARE(screen->tiles().size(), 2);
        QVERIFY(!widgets::hasTextContaining(screen, QStringLiteral("Add your birth details")));
        QCOMPARE(screen->tiles()[0]->titleText(), QStringLiteral("Asha"));
        QCOMPARE(screen->tiles()[0]->subtitleText(), QStringLiteral("17-05-1990 · 06:30 · Delhi"));
        QCOMPARE(screen->tiles()[1]->subtitleText(), QStringLiteral("17-05-1990 · 06:30 · Home"));
        QCOMPARE(widgets::first<Avatar>(screen->tiles()[1])->letter(), QStringLiteral("R"));

        // A tap opens that person's page.
        QTest::mouseClick(screen->tiles()[1], Qt::LeftButton);
        auto* page = qobject_cast<PersonScreen*>(nav()->top());
        QVERIFY(page);
        QCOMPARE(page->personId(), QStringLiteral("p2"));
    }

    void addStoresTheFormsPerson() {
        KundliScreen* screen = list();
        QTest::mouseClick(screen->addButton(), Qt::LeftButton);
        auto* form = qobject_cast<PersonForm*>(nav()->top());
        QVERIFY(form);
        QCOMPARE(form->title(), QStringLiteral("New chart"));
        form->setName(QStringLiteral("Meera"));
        form->setDob(QDate(1992, 3, 5));
        form->save();
        QTRY_COMPARE(ctx().people().list().size(), 1);
        QTRY_COMPARE(screen->tiles().size(), 1);
        QCOMPARE(screen->tiles()[0]->titleText(), QStringLiteral("Meera"));

        // Leaving the form without saving stores nothing.
        QTest::mouseClick(screen->addButton(), Qt::LeftButton);
        QVERIFY(qobject_cast<PersonForm*>(nav()->top()));
        nav()->back();
        QCoreApplication::processEvents();
        QCOMPARE(ctx().people().list().size(), 1);
    }

    void emptyNameTitles() {
        await(ctx().people().put(asha(QString())));
        QCoreApplication::processEvents();
        ListTile* tile = list()->tiles().value(0);
        QVERIFY(tile);
        QCOMPARE(tile->titleText(), QStringLiteral("Unnamed"));
        QCOMPARE(widgets::first<Avatar>(tile)->letter(), QStringLiteral("✦"));

        PersonScreen* page = openPage(QStringLiteral("p1"));
        QCOMPARE(page->titleText(), QStringLiteral("Kundli"));
        std::unique_ptr<KundliView> v(view(fixture(), asha(QString())));
        auto* chart = widgets::first<SouthChart>(v.get());
        QVERIFY(chart);
        QCOMPARE(chart->accessibleName(), QStringLiteral("Lagna"));
    }

    void glanceFactsAndDoshas_data() {
        QTest::addColumn<QString>("drop"); // member of k removed from the fixture
        QTest::addColumn<QString>("lagnaRow");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QList<QRgb>>("tones");
        const QRgb amber = palette::amber, green = palette::green;
        // "kaal_sarp" is the text "true" in the fixture: only JSON true counts.
        QTest::newRow("fixture") << QString() << QStringLiteral("Taurus 16.4°")
                                 << QStringList{"Manglik", "No Kaal Sarp", "No Sade Sati"}
                                 << QList<QRgb>{amber, green, green};
        QTest::newRow("no doshas") << QStringLiteral("doshas") << QStringLiteral("Taurus 16.4°")
                                   << QStringList{"Not Manglik", "No Kaal Sarp", "No Sade Sati"}
                                   << QList<QRgb>{green, green, green};
        QTest::newRow("no lagna_deg")
            << QStringLiteral("lagna_deg") << QStringLiteral("Taurus —°")
            << QStringList{"Manglik", "No Kaal Sarp", "No Sade Sati"} << QList<QRgb>{amber, green, green};
    }
    void glanceFactsAndDoshas() {
        QFETCH(QString, drop);
        QFETCH(QString, lagnaRow);
        QFETCH(QStringList, tags);
        QFETCH(QList<QRgb>, tones);
        Json data = fixture();
        if (!drop.isEmpty()) data["k"].erase(drop.toStdString());
        std::unique_ptr<KundliView> v(view(data));

        QCOMPARE(widgets::kvValue(v.get(), QStringLiteral("Lagna (ascendant)"))->text(), lagnaRow);
        QCOMPARE(widgets::kvValue(v.get(), QStringLiteral("Moon sign (Rashi)"))->text(), QStringLiteral("Capricorn"));
        QCOMPARE(widgets::kvValue(v.get(), QStringLiteral("Nakshatra"))->text(), QStringLiteral("Shravana (pada 4)"));
        QList<QColor> shown;
        // The dasha card's "Now" tag comes after the three dosha tags.
        QCOMPARE(tagTexts(v.get(), &shown).mid(0, 3), tags);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(shown[i].rgba(), tones[i]);
    }

    void chartFromTheReply() {
        std::unique_ptr<KundliView> v(view(fixture()));
        auto* chart = widgets::first<SouthChart>(v.get());
        QVERIFY(chart);
        QCOMPARE(chart->lagna(), std::optional<int>(1)); // 1.7 truncated
        QCOMPARE(chart->positions().value(9), (QStringList{"Mo", "Ra(R)"}));
        QCOMPARE(chart->accessibleName(), QStringLiteral("Asha"));

        // In one column the chart fills its card's width, a square.
        v->resize(660, 2400);
        v->show();
        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        QTRY_COMPARE(chart->width(), chart->parentWidget()->width());
        QVERIFY(chart->width() > 560);
        QCOMPARE(chart->height(), chart->width());

        Json data = fixture();
        data["k"].erase("lagna_i");
        std::unique_ptr<KundliView> noLagna(view(data));
        QCOMPARE(widgets::first<SouthChart>(noLagna.get())->lagna(), std::nullopt);
    }

    void planetsTable() {
        std::unique_ptr<KundliView> v(view(fixture()));
        auto* table = widgets::first<PlanetsTable>(v.get());
        QVERIFY(table);
        QCOMPARE(table->rowCount(), 4);
        const QStringList header{"Planet", "Sign", "Degree", "House", "Nakshatra"};
        for (int c = 0; c < 5; ++c)
            QCOMPARE(table->cellText(0, c), header[c]);
        QCOMPARE(table->cellText(1, 2), QStringLiteral("7°"));
        QCOMPARE(table->cellText(2, 2), QStringLiteral("7.46°"));
        QCOMPARE(table->cellText(3, 2), QStringLiteral("—°"));
        QCOMPARE(table->cellText(1, 3), QStringLiteral("1"));
        QCOMPARE(table->cellText(3, 3), QStringLiteral("9"));
        QCOMPARE(table->cellText(3, 4), QString());
        QCOMPARE(table->cellText(3, 0), QStringLiteral("Rahu (R)"));
        QCOMPARE(table->cellColor(3, 0).rgba(), palette::amber);
        QVERIFY(table->cellColor(1, 0).rgba() != palette::amber);

        // Narrow: the table scrolls sideways inside its card instead of squeezing.
        v->show();
        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        QTRY_COMPARE(table->horizontalScrollBar()->maximum(), 0);
        v->resize(300, v->height());
        QTRY_VERIFY(table->horizontalScrollBar()->maximum() > 0);
        QTRY_VERIFY(table->horizontalScrollBar()->isVisible());
    }

    void dashaRows() {
        std::unique_ptr<KundliView> v(view(fixture()));
        const QList<DashaRow*> rows = widgets::all<DashaRow>(v.get());
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0]->lordText(), QStringLiteral("Moon"));
        QCOMPARE(rows[0]->datesText(), QStringLiteral("17-05-1990 → 08-06-1991"));
        QVERIFY(!rows[0]->isFramed());
        // Narrow, the dates wrap and the row grows rather than cutting them.
        const int narrow = rows[0]->minimumSizeHint().width();
        QVERIFY(narrow < rows[0]->sizeHint().width());
        QVERIFY(rows[0]->heightForWidth(narrow) > rows[0]->heightForWidth(rows[0]->sizeHint().width()));
        QVERIFY(rows[1]->isFramed());
        QVERIFY(widgets::hasText(rows[1], QStringLiteral("Now")));
        // "current" must be JSON true.
        QVERIFY(!rows[2]->isFramed());
        QCOMPARE(tagTexts(v.get()).count(QStringLiteral("Now")), 1);

        Json data = fixture();
        for (Json& period : data["k"]["dasha"])
            period["current"] = false;
        std::unique_ptr<KundliView> quiet(view(data));
        for (DashaRow* row : widgets::all<DashaRow>(quiet.get()))
            QVERIFY(!row->isFramed());
        QVERIFY(!tagTexts(quiet.get()).contains(QStringLiteral("Now")));
    }

    void remediesAndDeeperReadings() {
        std::unique_ptr<KundliView> v(view(fixture()));
        QLabel* title = widgets::label(v.get(), QStringLiteral("Jupiter: running Mahadasha"));
        QVERIFY(title);
        QCOMPARE(widgets::textColour(title).rgba(), palette::gold);
        QVERIFY(widgets::label(v.get(), QStringLiteral("Chant the Guru mantra"), true));

        const auto& entries = KundliView::deeperReadings();
        QCOMPARE(entries.size(), 9);
        QStringList keys;
        for (const auto& e : entries)
            keys << QString::fromLatin1(e.key);
        QCOMPARE(keys, (QStringList{"varga", "gochar", "varshaphal", "medical", "wealth", "relationship",
                                    "spirituality", "remedies", "deep"}));
        QList<ListTile*> tiles;
        for (ListTile* tile : widgets::all<ListTile>(v.get()))
            if (tile->objectName().startsWith(QStringLiteral("entry_"))) tiles << tile;
        QCOMPARE(tiles.size(), 9);
        QCOMPARE(tiles[0]->titleText(), QStringLiteral("Divisional charts (Varga)"));
        QCOMPARE(tiles[8]->subtitleText(),
                 QStringLiteral("Destiny scores, numerology, dasha timeline — one report"));
        // Every entry opens its page, and the page's back arrow closes it.
        const int depth = nav()->depth();
        for (int i = 0; i < 9; ++i) {
            QVERIFY(tiles[i]->isEnabled());
            QTest::mouseClick(tiles[i], Qt::LeftButton);
            QTRY_COMPARE(nav()->depth(), depth + 1);
            QWidget* top = nav()->top();
            if (keys[i] == QLatin1String("varshaphal")) {
                QVERIFY(qobject_cast<VarshaphalScreen*>(top));
            } else if (keys[i] == QLatin1String("remedies")) {
                QVERIFY(qobject_cast<RemediesScreen*>(top));
            } else if (keys[i] == QLatin1String("deep")) {
                QVERIFY(qobject_cast<DeepReportScreen*>(top));
            } else {
                auto* report = qobject_cast<ReportScreen*>(top);
                QVERIFY(report);
                QCOMPARE(report->kind(), keys[i]);
            }
            qobject_cast<PageScaffold*>(top)->backButton()->click();
            QTRY_COMPARE(nav()->depth(), depth);
        }

        QVERIFY(widgets::button(v.get(), QStringLiteral("Kundli PDF")));
        QVERIFY(widgets::button(v.get(), QStringLiteral("Complete Life Report (PDF)")));
        QVERIFY(widgets::hasTextContaining(v.get(), QStringLiteral("For guidance and reflection only")));
    }

    void replyWithoutChartObject() {
        std::unique_ptr<KundliView> v(view(Json::array()));
        QVERIFY(widgets::hasText(v.get(), QStringLiteral("Something went wrong.")));
        QVERIFY(!widgets::first<SouthChart>(v.get()));
    }

    void editRefetchesOnlyForNewBirthDetails() {
        ScriptedServer server;
        server.on("/api/v1/astro/kundli", ScriptedReply::json(200, reply::dump(fixture())));
        cleanup();
        startApp(server.base());
        // The page's own fetches: the Horoscope tab also asks for the first person's Kundli.
        PersonScreen* page = nullptr;
        auto kundliCalls = [&page] { return page->frame()->fetchCount(); };
        await(ctx().people().put(asha()));
        page = openPage(QStringLiteral("p1"));
        QTRY_COMPARE(page->frame()->state(), ReadingView::State::Ready);
        QCOMPARE(kundliCalls(), 1);

        // Only the name: the held reply is laid out again with the new name.
        page->editButton()->click();
        auto* form = qobject_cast<PersonForm*>(nav()->top());
        QVERIFY(form);
        form->setName(QStringLiteral("Asha Rao"));
        form->save();
        QTRY_COMPARE(page->titleText(), QStringLiteral("Asha Rao"));
        auto chartName = [page] {
            SouthChart* chart = widgets::first<SouthChart>(page);
            return chart ? chart->accessibleName() : QString();
        };
        QTRY_COMPARE(chartName(), QStringLiteral("Asha Rao"));
        QTest::qWait(100);
        QCOMPARE(kundliCalls(), 1);
        QCOMPARE(ctx().people().byId(QStringLiteral("p1"))->name, QStringLiteral("Asha Rao"));

        // The date: a new chart.
        page->editButton()->click();
        form = qobject_cast<PersonForm*>(nav()->top());
        QVERIFY(form);
        form->setDob(QDate(1991, 1, 2));
        form->save();
        QTRY_COMPARE(kundliCalls(), 2);
        QTRY_COMPARE(page->frame()->state(), ReadingView::State::Ready);
        QVERIFY(server.received.last().body.contains("1991-01-02"));
    }

    void serviceLanguageIsPartOfTheFrameKey() {
        ScriptedServer server;
        server.on("/api/v1/astro/kundli", ScriptedReply::json(200, reply::dump(fixture())));
        cleanup();
        startApp(server.base());
        await(ctx().people().put(asha()));
        PersonScreen* page = openPage(QStringLiteral("p1"));
        QTRY_COMPARE(page->frame()->state(), ReadingView::State::Ready);
        auto kundliCalls = [&server] {
            int n = 0;
            for (const ReceivedRequest& r : server.received)
                n += r.path() == "/api/v1/astro/kundli";
            return n;
        };
        QCOMPARE(kundliCalls(), 1);

        // Marathi still asks the service in English: the reply is laid out again, not fetched.
        await(setLang(QStringLiteral("mr")));
        QTest::qWait(100);
        QCOMPARE(kundliCalls(), 1);
        QCOMPARE(page->frame()->state(), ReadingView::State::Ready);

        await(setLang(QStringLiteral("hi")));
        QTRY_COMPARE(kundliCalls(), 2);
        QVERIFY(server.received.last().body.contains("\"lang\":\"hi\""));
        QTRY_COMPARE(page->frame()->state(), ReadingView::State::Ready);
        await(setLang(QStringLiteral("en")));
    }

    void deleteFlow() {
        await(ctx().people().put(asha()));
        PersonScreen* page = openPage(QStringLiteral("p1"));
        QPointer<PersonScreen> guard(page);
        QCOMPARE(nav()->top(), page);

        auto pressInDialog = [](const QString& label) {
            const QList<QDialog*> dialogs = widgets::shownTopLevels<QDialog>();
            if (dialogs.size() != 1) return false;
            if (!widgets::hasText(dialogs[0], QStringLiteral("Delete this chart?")) ||
                !widgets::hasText(
                    dialogs[0], QStringLiteral("Only the saved birth details are removed from this device.")))
                return false;
            QAbstractButton* b = widgets::button(dialogs[0], label);
            if (!b) return false;
            b->click();
            return true;
        };

        page->deleteButton()->click();
        QTRY_VERIFY(!widgets::shownTopLevels<QDialog>().isEmpty());
        QVERIFY(pressInDialog(QStringLiteral("Cancel")));
        QTRY_VERIFY(widgets::shownTopLevels<QDialog>().isEmpty());
        QCOMPARE(ctx().people().list().size(), 1);
        QCOMPARE(nav()->top(), page);

        page->deleteButton()->click();
        QTRY_VERIFY(!widgets::shownTopLevels<QDialog>().isEmpty());
        QVERIFY(pressInDialog(QStringLiteral("Delete")));
        QTRY_VERIFY(ctx().people().list().isEmpty());
        QTRY_VERIFY(!guard);
        QCOMPARE(nav()->depth(), 1);
        QVERIFY(list()->tiles().isEmpty());
        QTRY_VERIFY(widgets::hasTextContaining(list(), QStringLiteral("Add your birth details")));
    }

    void unknownPersonShowsNothing() {
        PersonScreen* page = openPage(QStringLiteral("nobody"));
        QVERIFY(!page->frame());
        QVERIFY(page->editButton()->isHidden());
        QVERIFY(page->deleteButton()->isHidden());
        QCOMPARE(page->titleText(), QString());

        // Deleted elsewhere while shown: the page empties.
        await(ctx().people().put(asha()));
        PersonScreen* shown = openPage(QStringLiteral("p1"));
        QVERIFY(shown->frame());
        await(ctx().people().remove(QStringLiteral("p1")));
        QVERIFY(!shown->frame());
        QVERIFY(shown->editButton()->isHidden());
    }

    void realServiceKundliAndPdf() {
        ServiceProcess service;
        QVERIFY2(service.start(), qPrintable(service.error()));
        cleanup();
        startApp(service.base());
        await(ctx().people().put(asha()));
        PersonScreen* page = openPage(QStringLiteral("p1"));
        QTRY_VERIFY_WITH_TIMEOUT(page->frame()->state() != ReadingView::State::Loading, 20000);
        QCOMPARE(page->frame()->state(), ReadingView::State::Ready);
        QTRY_VERIFY(widgets::first<PlanetsTable>(page));

        auto* table = widgets::first<PlanetsTable>(page);
        QVERIFY(table);
        QCOMPARE(table->rowCount(), 10); // header and the nine grahas
        QVERIFY(widgets::kvValue(page, QStringLiteral("Lagna (ascendant)"))->text().endsWith(QStringLiteral("°")));
        QCOMPARE(widgets::all<DashaRow>(page).size(), 9);
        QCOMPARE(tagTexts(page).count(QStringLiteral("Now")), 1);

        QAbstractButton* pdf = widgets::button(page, QStringLiteral("Kundli PDF"));
        QVERIFY(pdf);
        pdf->click();
        QTRY_VERIFY_WITH_TIMEOUT(!platform->openedFiles.isEmpty(), 20000);
        const QString saved = platform->openedFiles.last();
        QCOMPARE(QFileInfo(saved).fileName(), QStringLiteral("kundali-1990-05-17.pdf"));
        QCOMPARE(QFileInfo(saved).dir().dirName(), QStringLiteral("KOVA Astro"));
        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.read(5).startsWith("%PDF"));
    }
};

QTEST_MAIN(KundliTest)
#include "test_kundli.moc"
