// The Panchang tab against fixture replies: the day bar, the reading's sections,
// the hora timeline and its sheet, the timed rows and the month calendar.

#include "i18n/i18n.h"
#include "screens/bands.h"
#include "screens/guidance_screens.h"
#include "screens/panchang_screen.h"
#include "support/scripted_server.h"
#include "support/test_context.h"
#include "support/wait.h"
#include "support/widgets.h"
#include "ui/common.h"
#include "ui/overlays.h"
#include "ui/person_form.h"
#include "ui/view.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrlQuery>

namespace {

Json fixture(const QString& name) {
    QFile file(QFINDTESTDATA(QStringLiteral("fixtures/panchang/") + name));
    if (!file.open(QIODevice::ReadOnly)) return Json::object();
    return reply::parse(file.readAll()).value_or(Json::object());
}

QByteArray bytes(const Json& value) {
    return reply::dump(value);
}

QUrlQuery queryOf(const ReceivedRequest& request) {
    return QUrlQuery(QUrl(QString::fromUtf8(request.target)).query());
}

class RecordingNav : public Navigator {
public:
    QList<QWidget*> pushed;
    ~RecordingNav() override { qDeleteAll(pushed); }
    QCoro::Task<QVariant> push(QWidget* page) override {
        pushed << page;
        co_return QVariant();
    }
    void close(QWidget*, QVariant) override {}
};

} // namespace

class PanchangTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedServer> server;
    std::unique_ptr<TestContext> env;
    std::unique_ptr<PanchangScreen> screen;
    RecordingNav nav;

    AppContext& ctx() { return *env->ctx; }

    // A screen on a fresh context whose service answers every Panchang with `reply`.
    void open(const Json& reply) {
        server->on("/api/v1/astro/panchang", ScriptedReply::json(200, bytes(reply)));
        screen = std::make_unique<PanchangScreen>(ctx());
        screen->resize(1100, 900);
        screen->show();
        QTRY_COMPARE(screen->frame()->state(), ReadingView::State::Ready);
    }
    QWidget* body() { return screen->frame()->content(); }
    QList<QUrlQuery> panchangQueries() {
        QList<QUrlQuery> out;
        for (const ReceivedRequest& r : server->received)
            if (r.path() == "/api/v1/astro/panchang") out << queryOf(r);
        return out;
    }

private slots:
    void initTestCase() {
        // A zone whose clocks went back at midnight on 2019-02-17: a day step of
        // 24 hours from local midnight would stay on the same date.
        qputenv("TZ", "America/Sao_Paulo");
        initI18nNow(nullptr, QStringLiteral(":/assets/i18n.json"));
    }
    void init() {
        server = std::make_unique<ScriptedServer>();
        env = std::make_unique<TestContext>(server->base());
        ctx().nav = &nav;
    }
    void cleanup() {
        screen.reset();
        qDeleteAll(nav.pushed);
        nav.pushed.clear();
        env.reset();
        server.reset();
    }

    // ---- pure rules

    void spanText_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("two-item list")
            << QByteArray(R"(["06:12","07:40"])") << QStringLiteral("06:12 – 07:40");
        QTest::newRow("null") << QByteArray("null") << QStringLiteral("—");
        QTest::newRow("plain text") << QByteArray(R"("after sunset")") << QStringLiteral("after sunset");
        QTest::newRow("number") << QByteArray("7.5") << QStringLiteral("7.5");
    }
    void spanText() {
        QFETCH(QByteArray, value);
        QFETCH(QString, shown);
        QCOMPARE(panchang::spanText(*reply::parse(value)), shown);
        QCOMPARE(panchang::spanText(reply::at(Json::object(), "missing")), QStringLiteral("—"));
    }

    void bandColours_data() {
        QTest::addColumn<QString>("band");
        QTest::addColumn<QRgb>("colour");
        QTest::newRow("green") << "green" << palette::green;
        QTest::newRow("amber") << "amber" << palette::amber;
        QTest::newRow("orange") << "orange" << palette::orange;
        QTest::newRow("red") << "red" << palette::red;
        QTest::newRow("unknown band") << "purple" << palette::gold;
        QTest::newRow("missing band") << "" << palette::gold;
        QTest::newRow("guidance name not a panchang band") << "lime" << palette::gold;
    }
    void bandColours() {
        QFETCH(QString, band);
        QFETCH(QRgb, colour);
        QCOMPARE(panchangBand(band).rgba(), colour);
    }

    void factorLabels_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("label");
        QTest::newRow("chog") << "chog"
                              << "Choghadiya";
        QTest::newRow("kaal") << "kaal"
                              << "Rahu Kaal / Yamaganda";
        QTest::newRow("rikta") << "rikta"
                               << "Rikta tithi";
        QTest::newRow("varjya") << "varjya"
                                << "Varjyam";
        QTest::newRow("unknown kind") << "xyz"
                                      << "xyz";
    }
    void factorLabels() {
        QFETCH(QString, kind);
        QFETCH(QString, label);
        QCOMPARE(panchang::factorLabel(kind), label);
    }

    // Service words in the factors follow the app language; times and names it does not list stay.
    void factorValuesFollowTheLanguage() {
        await(setLang(QStringLiteral("bn")));
        const auto value = [](const char* kind, const char* val) {
            Json factor = Json::object();
            factor["kind"] = kind;
            factor["val"] = val;
            return panchang::factorValue(factor);
        };
        QCOMPARE(value("hora", "Venus"), t("Venus"));
        QVERIFY(value("hora", "Venus") != QStringLiteral("Venus"));
        QVERIFY(value("chog", "Kaal") != QStringLiteral("Kaal"));
        QCOMPARE(value("nak", "Shatabhisha"), QStringLiteral("Shatabhisha"));
        QCOMPARE(value("abhijit", "11:56 – 12:37"), QStringLiteral("11:56 – 12:37"));
        await(setLang(QStringLiteral("en")));
        QCOMPARE(value("hora", "Venus"), QStringLiteral("Venus"));
    }

    void monthSteps_data() {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("delta");
        QTest::addColumn<QString>("day");
        QTest::newRow("back from January") << 2025 << 1 << -1 << "2024-12-01";
        QTest::newRow("on from December") << 2025 << 12 << 1 << "2026-01-01";
        QTest::newRow("back within a year") << 2025 << 7 << -1 << "2025-06-01";
        QTest::newRow("on within a year") << 2025 << 9 << 1 << "2025-10-01";
    }
    void monthSteps() {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, delta);
        QFETCH(QString, day);
        QCOMPARE(panchang::shiftMonth(year, month, delta), day);
    }

    void daySteps_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("delta");
        QTest::addColumn<QString>("to");
        QTest::newRow("over a month end") << "2025-02-28" << 1 << "2025-03-01";
        QTest::newRow("back over a year end") << "2025-01-01" << -1 << "2024-12-31";
        QTest::newRow("leap day") << "2024-02-28" << 1 << "2024-02-29";
        QTest::newRow("clocks go back at midnight") << "2019-02-16" << 1 << "2019-02-17";
        QTest::newRow("clocks go forward at midnight") << "2018-11-04" << -1 << "2018-11-03";
        QTest::newRow("not a date") << "soon" << 1 << "soon";
    }
    void daySteps() {
        QFETCH(QString, from);
        QFETCH(int, delta);
        QFETCH(QString, to);
        QCOMPARE(panchang::shiftDay(from, delta), to);
    }

    // ---- the screen

    void fetchesTodayForThePlaceAtConstruction() {
        server->on("/api/v1/astro/panchang", ScriptedReply::json(200, bytes(fixture("day.json"))));
        screen = std::make_unique<PanchangScreen>(ctx());
        // Requested before anything is shown, so a shot of the tab waits for it.
        QCOMPARE(screen->frame()->state(), ReadingView::State::Loading);
        QCOMPARE(ctx().network().inFlight(), 1);
        QTRY_COMPARE(screen->frame()->state(), ReadingView::State::Ready);
        const QList<QUrlQuery> queries = panchangQueries();
        QCOMPARE(queries.size(), 1);
        QCOMPARE(queries[0].queryItemValue(QStringLiteral("d")), isoDay());
        QCOMPARE(queries[0].queryItemValue(QStringLiteral("city")), QStringLiteral("Delhi"));
        QCOMPARE(queries[0].queryItemValue(QStringLiteral("lang")), QStringLiteral("en"));
    }

    void sectionsShowTheReply() {
        open(fixture("day.json"));
        QWidget* b = body();
        QCOMPARE(widgets::kvValue(b, "Vara (weekday)")->text(), QStringLiteral("Monday"));
        QCOMPARE(widgets::kvValue(b, "Running Nakshatra")->text(),
                 QStringLiteral("Rohini (pada 3)\n04:10 → 06:55 (+1)\nNext: Mrigashira"));
        QCOMPARE(widgets::kvValue(b, "Festivals")->text(), QStringLiteral("Vivah Panchami, Skanda Shashti"));
        QCOMPARE(widgets::textColour(widgets::kvValue(b, "Festivals")).rgba(), palette::gold);

        struct Period {
            const char* label;
            const char* value;
            std::optional<QRgb> colour;
        };
        const QList<Period> periods{
            {"Abhijit Muhurat", "06:12 – 07:40", palette::green},
            {"Pradosh Kaal", "17:26 – 20:05", std::nullopt},
            {"Rahu Kaal", "08:18 – 09:37", palette::red},
            {"Yamaganda", "10:56 – 12:15", palette::red},
            {"Dur Muhurtam", "12:36 – 13:18", palette::amber},
            {"Varjyam", "21:02 – 22:40", palette::amber},
            {"Gulika Kaal", "—", std::nullopt},
        };
        const QRgb plain = widgets::textColour(widgets::kvValue(b, "Tithi")).rgba();
        for (const Period& period : periods) {
            QLabel* value = widgets::kvValue(b, period.label);
            QVERIFY2(value, period.label);
            QCOMPARE(value->text(), QString::fromUtf8(period.value));
            QCOMPARE(widgets::textColour(value).rgba(), period.colour.value_or(plain));
        }
        QVERIFY(
            widgets::hasText(b, "Calculated with the Swiss Ephemeris (Lahiri ayanamsa) for the chosen place, "
                                "in IST unless a time zone is given."));
    }

    void rightNowPanel() {
        open(fixture("day.json"));
        QWidget* b = body();
        QVERIFY(widgets::hasText(b, "RIGHT NOW"));
        auto* verdict = widgets::first<GlowLabel>(b);
        QCOMPARE(verdict->text(), QStringLiteral("Good"));
        QCOMPARE(verdict->glowStyle().color.rgba(), palette::green);

        QMap<QString, QRgb> tags;
        for (Tag* tag : widgets::all<Tag>(b))
            tags.insert(tag->text(), tag->color().rgba());
        QCOMPARE(tags.value("Rahu Kaal / Yamaganda: clear"), palette::green);
        QCOMPARE(tags.value("xyz: odd"), palette::red);
        // Only JSON true counts as good.
        QCOMPARE(tags.value("Hora: Jupiter"), palette::red);

        QVERIFY(widgets::hasText(b, "Next good windows"));
        QVERIFY(widgets::hasText(b, "• 13:20 – 14:18  ·  Excellent  ·  Hora: Venus"));
        QVERIFY(widgets::hasText(b, "• 15:10 – 16:05  ·  Good  ·  Hora: Mercury"));
    }

    void optionalParts_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("absent");
        QTest::addColumn<QStringList>("present");
        QTest::newRow("without cal") << "no cal" << QStringList{"DECEMBER 2025"} << QStringList{"RIGHT NOW"};
        QTest::newRow("without muhurta")
            << "no muhurta" << QStringList{"RIGHT NOW", "Next good windows"} << QStringList{"DECEMBER 2025"};
        QTest::newRow("empty muhurta_next")
            << "empty next" << QStringList{"Next good windows"} << QStringList{"RIGHT NOW"};
        QTest::newRow("no varjyam, nak_now or festivals")
            << "lean" << QStringList{"Varjyam", "Running Nakshatra", "Festivals"}
            << QStringList{"Gulika Kaal"};
    }
    void optionalParts() {
        QFETCH(QString, change);
        QFETCH(QStringList, absent);
        QFETCH(QStringList, present);
        Json reply = fixture("day.json");
        Json& p = reply["p"];
        if (change == "no cal") reply.erase("cal");
        if (change == "no muhurta") p.erase("muhurta");
        if (change == "empty next") p["muhurta_next"] = Json::array();
        if (change == "lean") {
            p["varjyam"] = nullptr;
            p.erase("nak_now");
            p["festivals"] = Json::array();
        }
        open(reply);
        for (const QString& text : absent)
            QVERIFY2(!widgets::hasText(body(), text), qPrintable(text));
        for (const QString& text : present)
            QVERIFY2(widgets::hasText(body(), text), qPrintable(text));
        QCOMPARE(widgets::all<CalendarCell>(body()).isEmpty(), change == "no cal");
    }

    void replyOfTheWrongShapeShowsNoSections() {
        open(Json::array({1, 2}));
        QVERIFY(!widgets::hasText(body(), "RIGHT NOW"));
        QCOMPARE(widgets::kvValue(body(), "Rahu Kaal")->text(), QStringLiteral("—"));
        QVERIFY(widgets::all<HoraBlock>(body()).isEmpty());
    }

    void horaTimeline() {
        open(fixture("day.json"));
        const QList<HoraBlock*> blocks = widgets::all<HoraBlock>(body());
        QCOMPARE(blocks.size(), 4);
        QCOMPARE(blocks[0]->fill(), withOpacity(QColor(palette::green), 0.22));
        QCOMPARE(blocks[0]->border(), withOpacity(QColor(palette::green), 0.6));
        QCOMPARE(blocks[0]->borderWidth(), 1.0);
        // The service's current flag, drawn in gold.
        QCOMPARE(blocks[1]->border().rgba(), palette::gold);
        QCOMPARE(blocks[1]->borderWidth(), 2.0);
        // An unknown band in gold; a "true" text is not the flag.
        QCOMPARE(blocks[2]->fill(), withOpacity(QColor(palette::gold), 0.22));
        QCOMPARE(blocks[2]->borderWidth(), 1.0);
    }

    void slotSheet() {
        open(fixture("day.json"));
        HoraBlock* block = widgets::all<HoraBlock>(body()).at(1);
        QTest::mouseClick(block, Qt::LeftButton);
        BottomSheet* sheet = nullptr;
        QTRY_VERIFY((sheet = screen->findChild<BottomSheet*>()) != nullptr);
        QWidget* content = sheet->content();
        QVERIFY(widgets::hasText(content, "07:51 – 08:44"));
        auto* verdict = widgets::first<GlowLabel>(content);
        QCOMPARE(verdict->text(), QStringLiteral("Avoid"));
        QCOMPARE(verdict->glowStyle().color.rgba(), palette::red);
        // One hora line, judged as the service judged it.
        QStringList horaRows;
        for (KV* row : widgets::all<KV>(content))
            if (widgets::label(row, "Hora")) horaRows << row->valueLabel()->text();
        QCOMPARE(horaRows, QStringList{"Saturn  ✗"});
        QCOMPARE(widgets::textColour(widgets::kvValue(content, "Hora")).rgba(), palette::red);
        QLabel* kaal = widgets::kvValue(content, "Rahu Kaal / Yamaganda");
        QCOMPARE(kaal->text(), QStringLiteral("Rahu Kaal  ✗"));
        QCOMPARE(widgets::textColour(kaal).rgba(), palette::red);
        // 07:51–08:44 runs through the end of Amrit (to 08:18) into Kaal: both, as the card shows them.
        QStringList chogRows;
        for (KV* row : widgets::all<KV>(content))
            if (widgets::label(row, "Choghadiya")) chogRows << row->valueLabel()->text();
        QCOMPARE(chogRows, (QStringList{"Amrit  ✓", "Kaal  ✗"}));

        QToolButton* close = widgets::toolButton(content, "Close");
        QVERIFY(close);
        QPointer<BottomSheet> guard(sheet);
        close->click();
        QTRY_VERIFY(!guard || !guard->isVisible());

        // A good factor reads with a tick in green.
        QTest::mouseClick(widgets::all<HoraBlock>(body()).at(0), Qt::LeftButton);
        QTRY_VERIFY((sheet = screen->findChild<BottomSheet*>()) != nullptr && sheet != guard);
        QLabel* chog = widgets::kvValue(sheet->content(), "Choghadiya");
        QCOMPARE(chog->text(), QStringLiteral("Amrit  ✓"));
        QCOMPARE(widgets::textColour(chog).rgba(), palette::green);
        // Without a hora factor the hora line is the lord alone.
        QCOMPARE(widgets::kvValue(sheet->content(), "Hora")->text(), QStringLiteral("Moon"));
        sheet->done();
    }

    void timedRows() {
        open(fixture("day.json"));
        const QList<TimedRow*> rows = widgets::all<TimedRow>(body());
        // Day Choghadiya 2, night 1, horas 2, lagna 2.
        QCOMPARE(rows.size(), 7);
        struct Expect {
            QString label;
            QString range;
            bool current;
        };
        const QList<Expect> expected{{"Amrit", "06:58 – 08:18", false},  {"Kaal", "08:18 – 09:37", true},
                                     {"Char", "17:26 – 19:07", false},   {"☀  Moon", "06:58 – 07:51", false},
                                     {"☾  Mars", "17:26 – 18:33", true}, {"Dhanu", "06:20 – 08:24", true},
                                     {"Makara", "08:24 – 10:08", false}};
        for (int i = 0; i < rows.size(); ++i) {
            QCOMPARE(rows[i]->label(), expected[i].label);
            QCOMPARE(rows[i]->range(), expected[i].range);
            QCOMPARE(rows[i]->isCurrent(), expected[i].current);
            QCOMPARE(widgets::hasText(rows[i], "Now"), expected[i].current);
        }
        QCOMPARE(rows[0]->labelColor().rgba(), palette::green);
        QCOMPARE(rows[1]->labelColor().rgba(), palette::red);
        // Painted rows still take the room their texts need.
        for (TimedRow* row : rows) {
            const QSize label = oneLineSize(hudFont(14, 700), row->label());
            QVERIFY(row->width() >= label.width() + oneLineSize(textFont(TextStyle::BodyMedium), row->range()).width());
            QVERIFY(row->height() >= label.height());
        }
    }

    void monthCalendar() {
        open(fixture("day.json"));
        QWidget* b = body();
        QVERIFY(widgets::hasText(b, "DECEMBER 2025"));
        for (const char* name : {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"})
            QVERIFY(widgets::hasText(b, name));
        const QList<CalendarCell*> cells = widgets::all<CalendarCell>(b);
        QCOMPARE(cells.size(), 5);
        QVERIFY(cells[1]->today() && !cells[1]->selected());
        QVERIFY(cells[2]->selected() && !cells[2]->today());
        QCOMPARE(cells[0]->subline(), QStringLiteral("🌓 11"));
        QCOMPARE(cells[2]->subline(), QStringLiteral(" 13"));
        QCOMPARE(cells[1]->hasFestival(), true);
        QCOMPARE(cells[2]->hasFestival(), false);
        // One lead cell: day 1 falls under Monday.
        QLabel* monday = widgets::label(b, "Mon");
        QCOMPARE(cells[0]->mapTo(b, cells[0]->rect().center()).x(),
                 monday->mapTo(b, monday->rect().center()).x());
        QVERIFY(widgets::hasText(b, "2: Pradosh Vrat  ·  4: Purnima  ·  4: Dattatreya Jayanti"));

        QTest::mouseClick(cells[3], Qt::LeftButton);
        QCOMPARE(screen->day(), QStringLiteral("2025-12-04"));
        QTRY_COMPARE(screen->frame()->state(), ReadingView::State::Ready);
        QCOMPARE(panchangQueries().last().queryItemValue(QStringLiteral("d")), QStringLiteral("2025-12-04"));
    }

    void monthArrows_data() {
        QTest::addColumn<int>("month");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<QString>("day");
        QTest::newRow("previous from January") << 1 << "Previous month"
                                               << "2024-12-01";
        QTest::newRow("next from December") << 12 << "Next month"
                                            << "2026-01-01";
    }
    void monthArrows() {
        QFETCH(int, month);
        QFETCH(QString, tooltip);
        QFETCH(QString, day);
        Json reply = fixture("day.json");
        reply["cal"]["month"] = month;
        open(reply);
        QToolButton* arrow = widgets::toolButton(body(), tooltip);
        QVERIFY(arrow);
        arrow->click();
        QCOMPARE(screen->day(), day);
    }

    void todayButtonOnlyAwayFromToday() {
        open(fixture("day.json"));
        QVERIFY(screen->todayButton()->isHidden());
        screen->previousDay();
        QCOMPARE(screen->day(), panchang::shiftDay(isoDay(), -1));
        QVERIFY(!screen->todayButton()->isHidden());
        screen->todayButton()->click();
        QCOMPARE(screen->day(), isoDay());
        QVERIFY(screen->todayButton()->isHidden());
        screen->nextDay();
        QVERIFY(!screen->todayButton()->isHidden());
    }

    void dayBarLabelAndArrows() {
        open(fixture("day.json"));
        screen->setDay(QStringLiteral("2025-12-15"));
        QCOMPARE(screen->dateButton()->text(), QStringLiteral("Mon, 15-12-2025"));
        QToolButton* previous = widgets::toolButton(screen.get(), "Previous day");
        QToolButton* next = widgets::toolButton(screen.get(), "Next day");
        QVERIFY(previous && next);
        previous->click();
        QCOMPARE(screen->day(), QStringLiteral("2025-12-14"));
        QCOMPARE(screen->dateButton()->text(), QStringLiteral("Sun, 14-12-2025"));
        next->click();
        next->click();
        QCOMPARE(screen->day(), QStringLiteral("2025-12-16"));
        QTRY_COMPARE(screen->frame()->state(), ReadingView::State::Ready);
        QCOMPARE(panchangQueries().last().queryItemValue(QStringLiteral("d")), QStringLiteral("2025-12-16"));
    }

    void datePicker() {
        open(fixture("day.json"));
        screen->setDay(QStringLiteral("2025-12-15"));
        screen->dateButton()->click();
        QList<DatePicker*> shown;
        QTRY_VERIFY(!(shown = widgets::shownTopLevels<DatePicker>()).isEmpty());
        DatePicker* picker = shown.first();
        QCOMPARE(picker->calendar()->selectedDate(), QDate(2025, 12, 15));
        QCOMPARE(picker->calendar()->minimumDate(), QDate(1900, 1, 1));
        QCOMPARE(picker->calendar()->maximumDate(), QDate(2100, 1, 1));
        picker->calendar()->setSelectedDate(QDate(1899, 6, 1));
        QCOMPARE(picker->calendar()->selectedDate(), QDate(1900, 1, 1));
        picker->calendar()->setSelectedDate(QDate(2031, 3, 9));
        picker->reject();
        QTest::qWait(20);
        QCOMPARE(screen->day(), QStringLiteral("2025-12-15"));

        screen->dateButton()->click();
        QTRY_VERIFY(!(shown = widgets::shownTopLevels<DatePicker>()).isEmpty());
        shown.first()->calendar()->setSelectedDate(QDate(2031, 3, 9));
        shown.first()->accept();
        QTRY_COMPARE(screen->day(), QStringLiteral("2031-03-09"));
    }

    void placeChoiceRefetchesAndIsRemembered() {
        open(fixture("day.json"));
        QComboBox* combo = screen->placePicker()->combo();
        const int mumbai = combo->findData(QStringLiteral("Mumbai"));
        QVERIFY(mumbai >= 0);
        combo->setCurrentIndex(mumbai);
        emit combo->activated(mumbai);
        QTRY_COMPARE(ctx().people().panchangPlace().city, QStringLiteral("Mumbai"));
        QTRY_COMPARE(panchangQueries().size(), 2);
        QCOMPARE(panchangQueries().last().queryItemValue(QStringLiteral("city")), QStringLiteral("Mumbai"));
        QTRY_COMPARE(screen->frame()->state(), ReadingView::State::Ready);

        People again(ctx().kv());
        await(again.load());
        QCOMPARE(again.panchangPlace().city, QStringLiteral("Mumbai"));
    }

    void refreshFetchesTheSameDayAgain() {
        open(fixture("day.json"));
        const int before = screen->frame()->fetchCount();
        QTest::keyClick(screen.get(), Qt::Key_F5);
        QCOMPARE(screen->frame()->fetchCount(), before + 1);
        QTRY_COMPARE(screen->frame()->state(), ReadingView::State::Ready);
        QToolButton* refresh = widgets::toolButton(screen.get(), "Refresh");
        QVERIFY(refresh);
        refresh->click();
        QCOMPARE(screen->frame()->fetchCount(), before + 2);
        QTRY_COMPARE(screen->frame()->state(), ReadingView::State::Ready);
        const QList<QUrlQuery> queries = panchangQueries();
        QCOMPARE(queries.size(), 3);
        QCOMPARE(queries.last().queryItemValue(QStringLiteral("d")), queries.first().queryItemValue("d"));
    }

    void f5OnlyWhileTheTabIsShown() {
        server->on("/api/v1/astro/panchang", ScriptedReply::json(200, bytes(fixture("day.json"))));
        QStackedWidget tabs;
        auto* panchang = new PanchangScreen(ctx());
        auto* other = new QWidget;
        tabs.addWidget(panchang);
        tabs.addWidget(other);
        tabs.show();
        QTRY_COMPARE(panchang->frame()->state(), ReadingView::State::Ready);
        tabs.setCurrentWidget(other);
        QTest::keyClick(&tabs, Qt::Key_F5);
        QCOMPARE(panchang->frame()->fetchCount(), 1);
        tabs.setCurrentWidget(panchang);
        QTest::keyClick(&tabs, Qt::Key_F5);
        QCOMPARE(panchang->frame()->fetchCount(), 2);
    }

    void muhurtaEntryPushesTheSearch() {
        open(fixture("day.json"));
        QVERIFY(widgets::hasText(screen->muhurtaCard(), "Find a good day (Muhurta)"));
        QTest::mouseClick(screen->muhurtaCard(), Qt::LeftButton);
        QCOMPARE(nav.pushed.size(), 1);
        QVERIFY(qobject_cast<MuhurtaScreen*>(nav.pushed.first()));
    }

    void languageChange() {
        QTemporaryDir dir;
        QFile catalog(dir.filePath(QStringLiteral("i18n.json")));
        QVERIFY(catalog.open(QIODevice::WriteOnly));
        catalog.write(R"json({"hi": {"Today": "आज", "Find a good day (Muhurta)": "शुभ दिन खोजें",
                                 "Sunrise": "सूर्योदय", "Mon": "सोम", "Place": "स्थान",
                                 "Other place (latitude / longitude)…": "अन्य स्थान…"},
                          "mr": {"Today": "आज"}})json");
        catalog.close();
        initI18nNow(nullptr, catalog.fileName());
        open(fixture("day.json"));
        screen->setDay(QStringLiteral("2025-12-15"));
        QTRY_COMPARE(screen->frame()->state(), ReadingView::State::Ready);
        int fetches = screen->frame()->fetchCount();

        // Another app language with the same service language: laid out again, not fetched.
        await(setLang(QStringLiteral("mr")));
        QCOMPARE(screen->todayButton()->text(), QStringLiteral("आज"));
        QCOMPARE(screen->frame()->fetchCount(), fetches);

        // Hindi texts come from the service: the day is fetched again, in Hindi.
        await(setLang(QStringLiteral("hi")));
        QCOMPARE(screen->dateButton()->text(), QStringLiteral("सोम, 15-12-2025"));
        QVERIFY(widgets::hasText(screen->muhurtaCard(), "शुभ दिन खोजें"));
        QCOMPARE(screen->placePicker()->captionText(), QStringLiteral("स्थान"));
        QComboBox* places = screen->placePicker()->combo();
        QCOMPARE(places->itemText(places->findData(QString::fromLatin1(kOtherPlace))),
                 QStringLiteral("अन्य स्थान…"));
        QTRY_COMPARE(screen->frame()->fetchCount(), fetches + 1);
        QTRY_COMPARE(screen->frame()->state(), ReadingView::State::Ready);
        QVERIFY(widgets::kvValue(body(), "सूर्योदय"));
        QCOMPARE(panchangQueries().last().queryItemValue("lang"), QStringLiteral("hi"));

        await(setLang(QStringLiteral("en")));
        QTRY_COMPARE(screen->frame()->fetchCount(), fetches + 2);
        QTRY_COMPARE(panchangQueries().last().queryItemValue("lang"), QStringLiteral("en"));
        QCOMPARE(screen->placePicker()->captionText(), QStringLiteral("Place"));
        initI18nNow(nullptr, QStringLiteral(":/assets/i18n.json"));
    }

    void failureShowsTryAgain() {
        server->on("/api/v1/astro/panchang", ScriptedReply::json(422, R"({"detail":"Unknown city"})"));
        screen = std::make_unique<PanchangScreen>(ctx());
        QTRY_COMPARE(screen->frame()->state(), ReadingView::State::Failed);
        QVERIFY(widgets::hasText(screen.get(), "Unknown city"));
        QVERIFY(widgets::button(screen.get(), "Try again"));
        // The day bar stays usable.
        screen->nextDay();
        QVERIFY(!screen->todayButton()->isHidden());
    }
};

QTEST_MAIN(PanchangTest)
#include "test_panchang.moc"
