// The birth-details form, the place picker and its other-place dialog, fmtDob.

#include "core/cities.h"
#include "i18n/i18n.h"
#include "shell/navigator.h"
#include "support/test_context.h"
#include "support/widgets.h"
#include "ui/person_form.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <memory>

namespace {

// Checks the birth-details form from opening to the saved Person, along with the date and time
// helpers, the coordinates dialog and the place picker. Form tests put a StackNavigator into the
// context, start editPerson in a coroutine, take the form from the top of the navigator and press
// its buttons. The result lands in a shared Outcome, whose done flag tells an edit left without
// saving from one still waiting, as person is empty in both cases. Picker tests gather the
// callback's places in a list, so they can also show that no change was reported.
struct Outcome {
    bool done = false;
    std::optional<Person> person;
};

// The coroutine keeps ctx as a plain pointer while it waits, so the context must outlive the edit.
// The person is taken by value and moved on, which leaves nothing tied to the caller's temporary.
QCoro::Task<> runEdit(AppContext* ctx, std::optional<Person> person, std::shared_ptr<Outcome> out) {
    out->person = co_await editPerson(*ctx, std::move(person));
    out->done = true;
}

// A saved person whose time "7:5" has no leading zeros, so that a test can see the form show it as
// 07:05.
Person stored() {
    Person p;
    p.id = QStringLiteral("p-1");
    p.name = QStringLiteral("Asha");
    p.dob = QStringLiteral("1990-05-07");
    p.tob = QStringLiteral("7:5");
    p.place = Place::listed(QStringLiteral("Pune"));
    return p;
}

// Searches the data stored with the entries, not the shown text: the entry for another place has
// the data "__other__" under a longer label. Gives -1 when nothing matches.
int indexOf(QComboBox* box, const QString& value) {
    return box->findData(value);
}

} // namespace

class PersonFormTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the other tests, so the texts are set up by the time they are compared with
    // English wording.
    void initTestCase() { initI18nNow(nullptr); }

    void formatsOfDates_data() {
        // Qt Test turns plain string literals streamed into a row into QString, so they fit these
        // columns.
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("iso") << "1990-05-07"
                             << "07-05-1990";
        // The date is read from the front and the time after the T is dropped.
        QTest::newRow("with time") << "1992-03-05T10:30:00"
                                   << "05-03-1992";
        QTest::newRow("not a date") << "yesterday"
                                    << "yesterday";
        // The shape is right but February has no day 30, so the text comes back unchanged instead
        // of being moved to March.
        QTest::newRow("impossible day") << "1990-02-30"
                                        << "1990-02-30";
        QTest::newRow("empty") << ""
                               << "";
        // Outer spaces are ignored, and a space may part date and time just as the T does.
        QTest::newRow("padded, with a space before the time") << "  2001-12-31 23:59 "
                                                              << "31-12-2001";
        // After the day only a time part may follow, so a stray letter makes the whole text no
        // date.
        QTest::newRow("something else after the day") << "1990-05-07x"
                                                       << "1990-05-07x";
        // The year needs four digits; a three-digit one is left alone.
        QTest::newRow("short year") << "990-05-07"
                                    << "990-05-07";
        // Unlike the "with time" row, a second line follows here, and that is enough to return the
        // text as it came, line break included.
        QTest::newRow("a line after the time") << "1990-05-07T10:00\nmore"
                                               << "1990-05-07T10:00\nmore";
        QTest::newRow("not digits") << "19a0-05-07"
                                    << "19a0-05-07";
    }
    void formatsOfDates() {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(fmtDob(in), out);
    }

    void timesOfDay_data() {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QTime>("out");
        QTest::newRow("7:5") << "7:5" << QTime(7, 5);
        QTest::newRow("18:45") << "18:45" << QTime(18, 45);
        // A missing minute part counts as 0, so "9" is 09:00 and not the fallback.
        QTest::newRow("hour only") << "9" << QTime(9, 0);
        // Text that gives no valid time falls back to noon, the same time a new person's form
        // starts with.
        QTest::newRow("garbage") << "ab:cd" << QTime(12, 0);
        // Both parts are numbers, but no such hour or minute exists; they are not wrapped round or
        // clamped.
        QTest::newRow("out of range") << "25:70" << QTime(12, 0);
    }
    void timesOfDay() {
        QFETCH(QString, in);
        QFETCH(QTime, out);
        QCOMPARE(timeOfDay(in), out);
    }

    void newPersonNeedsADateThenSaves() {
        TestContext tc;
        StackNavigator nav;
        nav.setHome(new QWidget);
        tc.ctx->nav = &nav;
        auto out = std::make_shared<Outcome>();
        runEdit(tc.ctx.get(), std::nullopt, out);
        // The form can be taken at once, since the coroutine has pushed it before its first wait.
        // The cast gives null if something else is on top.
        auto* form = qobject_cast<PersonForm*>(nav.top());
        QVERIFY(form);
        QVERIFY(widgets::hasText(form, QStringLiteral("Birth details")));
        QCOMPARE(form->tobButton()->text(), QStringLiteral("Time of birth: 12:00"));
        QCOMPARE(form->dobButton()->text(), QStringLiteral("Date of birth"));

        // Saving without a date must show the error and keep the edit open, so done stays false.
        form->saveButton()->click();
        QCOMPARE(form->errorText(), QStringLiteral("Choose the date of birth"));
        QVERIFY(!out->done);

        // The outer spaces are there to be trimmed: the saved name is "Ravi Kumar".
        form->setName(QStringLiteral("  Ravi Kumar "));
        form->setDob(QDate(1992, 3, 5));
        QCOMPARE(form->dobButton()->text(), QStringLiteral("Date of birth: 05-03-1992"));
        // Choosing a date clears the earlier error without another press of the save button.
        QVERIFY(form->errorText().isEmpty());
        form->saveButton()->click();
        QTRY_VERIFY(out->done);
        QVERIFY(out->person);
        QCOMPARE(out->person->name, QStringLiteral("Ravi Kumar"));
        // The date is saved year first, while the button above shows the same day as 05-03-1992.
        QCOMPARE(out->person->dob, QStringLiteral("1992-03-05"));
        QCOMPARE(out->person->tob, QStringLiteral("12:00"));
        // A new person starts at the Panchang place and gets a fresh id.
        QCOMPARE(out->person->place, tc.ctx->people().panchangPlace());
        QVERIFY(!out->person->id.isEmpty());
        // Saving also closes the form, which leaves the home widget alone on the navigator.
        QCOMPARE(nav.depth(), 1);
    }

    void storedPersonKeepsIdAndPadsTime() {
        TestContext tc;
        StackNavigator nav;
        nav.setHome(new QWidget);
        tc.ctx->nav = &nav;
        auto out = std::make_shared<Outcome>();
        // The temporary person ends with this statement, which is harmless because runEdit holds
        // its own copy.
        runEdit(tc.ctx.get(), stored(), out);
        auto* form = qobject_cast<PersonForm*>(nav.top());
        QVERIFY(form);
        // Shown padded from the stored "7:5".
        QCOMPARE(form->tobButton()->text(), QStringLiteral("Time of birth: 07:05"));
        QCOMPARE(form->dobButton()->text(), QStringLiteral("Date of birth: 07-05-1990"));
        // The 33 seconds must vanish, as times are saved as hours and minutes: 21:09.
        form->setTob(QTime(21, 9, 33));
        form->saveButton()->click();
        QTRY_VERIFY(out->done);
        QCOMPARE(out->person->id, QStringLiteral("p-1"));
        QCOMPARE(out->person->tob, QStringLiteral("21:09"));
        // The place was not touched in the form, so it must come back as it was stored.
        QCOMPARE(out->person->place, Place::listed(QStringLiteral("Pune")));
    }

    // The back arrow must end the wait too, with no person, even though the form was opened with a
    // stored one.
    void leavingWithoutSavingGivesNone() {
        TestContext tc;
        StackNavigator nav;
        nav.setHome(new QWidget);
        tc.ctx->nav = &nav;
        auto out = std::make_shared<Outcome>();
        runEdit(tc.ctx.get(), stored(), out);
        auto* form = qobject_cast<PersonForm*>(nav.top());
        QVERIFY(form);
        form->backButton()->click();
        QTRY_VERIFY(out->done);
        QVERIFY(!out->person);
    }

    void coordinateBounds_data() {
        QTest::addColumn<QString>("lat");
        QTest::addColumn<QString>("lon");
        QTest::addColumn<QString>("tz");
        QTest::addColumn<bool>("accepted");
        // The limits belong to the valid range: latitude -90 to 90, longitude -180 to 180, time
        // zone -12 to 14. This row and the next cover both ends of the three ranges.
        QTest::newRow("edges included") << "90"
                                        << "-180"
                                        << "-12" << true;
        QTest::newRow("other edges") << "-90"
                                     << "180"
                                     << "14" << true;
        // The latitude starts with the minus sign U+2212 and not the keyboard's hyphen, as pasted
        // text may, and must be accepted.
        QTest::newRow("typographic minus") << "−33.9"
                                           << "18.4"
                                           << "2" << true;
        // Spaces before or after a number do not spoil it.
        QTest::newRow("padded") << " 28.61 "
                                << " 77.21"
                                << "5.5 " << true;
        // The four rows from here put one value just past a limit and keep the other two valid, so
        // a failure points to a single check.
        QTest::newRow("lat 90.01") << "90.01"
                                   << "0"
                                   << "0" << false;
        QTest::newRow("lon -180.5") << "0"
                                    << "-180.5"
                                    << "0" << false;
        QTest::newRow("tz 14.5") << "0"
                                 << "0"
                                 << "14.5" << false;
        QTest::newRow("tz -12.5") << "0"
                                  << "0"
                                  << "-12.5" << false;
        QTest::newRow("blank latitude") << ""
                                        << "77"
                                        << "5.5" << false;
        QTest::newRow("words") << "north"
                               << "77"
                               << "5.5" << false;
        // QString reads "nan" as a number, and comparisons such as nan > 90 are false, so a test
        // for values beyond the limits alone would let it through.
        QTest::newRow("nan") << "nan"
                             << "77"
                             << "5.5" << false;
    }
    void coordinateBounds() {
        QFETCH(QString, lat);
        QFETCH(QString, lon);
        QFETCH(QString, tz);
        QFETCH(bool, accepted);
        // The dialog is never shown; its fields are filled in directly and tryAccept() is called
        // as a plain function.
        CoordsDialog dialog(Place::listed(QStringLiteral("Delhi")));
        dialog.nameInput->setText(QStringLiteral("Cape"));
        dialog.latInput->setText(lat);
        dialog.lonInput->setText(lon);
        dialog.tzInput->setText(tz);
        dialog.tryAccept();
        QCOMPARE(dialog.place().has_value(), accepted);
        // A QDialog that has not finished has result 0, the same value as Rejected, so refused
        // input leaves it here.
        QCOMPARE(dialog.result(), accepted ? int(QDialog::Accepted) : int(QDialog::Rejected));
        QCOMPARE(dialog.errorText(),
                 accepted ? QString() : QStringLiteral("Enter a valid latitude, longitude and time zone"));
        if (accepted) {
            // A place given by coordinates has no city; the typed name becomes its label.
            QVERIFY(dialog.place()->isCoordinates());
            QVERIFY(dialog.place()->city.isEmpty());
            QCOMPARE(dialog.place()->label, QStringLiteral("Cape"));
        }
    }

    void coordsDialogPrefillAndDefaultLabel() {
        // Starting from a listed city fills in the time zone but not the position. The 28.61 is
        // just a placeholder, so it does not count as input.
        CoordsDialog fresh(Place::listed(QStringLiteral("Delhi")));
        QCOMPARE(fresh.tzInput->text(), QStringLiteral("5.5"));
        QVERIFY(fresh.latInput->text().isEmpty());
        QCOMPARE(fresh.latInput->placeholderText(), QStringLiteral("28.61"));
        // A name of spaces counts as blank and is replaced by the default label.
        auto place = CoordsDialog::placeFrom(QStringLiteral("  "), QStringLiteral("10"), QStringLiteral("20"),
                                             QStringLiteral("1"));
        QVERIFY(place);
        QCOMPARE(place->label, QStringLiteral("Other place"));

        // A coordinates place fills the fields with its own values, so it can be edited again. A
        // time zone of 0 must show as "0" and not as an empty field.
        CoordsDialog again(Place::coordinates(51.5, -0.12, 0, QStringLiteral("London")));
        QCOMPARE(again.nameInput->text(), QStringLiteral("London"));
        QCOMPARE(again.latInput->text(), QStringLiteral("51.5"));
        QCOMPARE(again.lonInput->text(), QStringLiteral("-0.12"));
        QCOMPARE(again.tzInput->text(), QStringLiteral("0"));
    }

    void pickerKeepsUnlistedCityAndFollowsTheList() {
        TestContext tc;
        tc.ctx->cities.set({QStringLiteral("Delhi"), QStringLiteral("Mumbai")});
        QList<Place> changes;
        // Pataudi is not among the two cities set above, yet it must be offered, or the picker
        // could not show its own value.
        PlacePicker picker(*tc.ctx, Place::listed(QStringLiteral("Pataudi")),
                           [&](const Place& p) { changes << p; });
        QCOMPARE(picker.values(), (QStringList{"Delhi", "Mumbai", "Pataudi", "__other__"}));
        QCOMPARE(picker.combo()->currentData().toString(), QStringLiteral("Pataudi"));
        QCOMPARE(picker.combo()->itemText(3), QStringLiteral("Other place (latitude / longitude)…"));

        // A list that arrives later shows at once, in alphabetical order.
        tc.ctx->cities.set({QStringLiteral("Agra"), QStringLiteral("Pataudi"), QStringLiteral("Delhi")});
        QCOMPARE(picker.values(), (QStringList{"Agra", "Delhi", "Pataudi", "__other__"}));
        QCOMPARE(picker.combo()->currentData().toString(), QStringLiteral("Pataudi"));

        // QComboBox sends activated only for a user's choice, not for an index set by code, so the
        // test sends the signal itself.
        emit picker.combo()->activated(indexOf(picker.combo(), QStringLiteral("Agra")));
        // A count of 1 also shows that neither building the picker nor the new city list reported
        // a change.
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.first(), Place::listed(QStringLiteral("Agra")));
    }

    void typingNarrowsTheCities_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("shown");
        // The chosen city (Pune) and the entry for another place always stay.
        QTest::newRow("accents and case ignored") << "SAO" << QStringList{"Pune", "São Paulo", "__other__"};
        QTest::newRow("anywhere in the name") << "galu" << QStringList{"Bengaluru", "Pune", "__other__"};
        QTest::newRow("nothing matches") << "xyz" << QStringList{"Pune", "__other__"};
        QTest::newRow("cleared") << "" << QStringList{"Agra", "Bengaluru", "Pune", "São Paulo", "__other__"};
    }
    void typingNarrowsTheCities() {
        QFETCH(QString, typed);
        QFETCH(QStringList, shown);
        TestContext tc;
        tc.ctx->cities.set({QStringLiteral("São Paulo"), QStringLiteral("Agra"), QStringLiteral("Pune"),
                            QStringLiteral("Bengaluru")});
        QList<Place> changes;
        PlacePicker picker(*tc.ctx, Place::listed(QStringLiteral("Pune")), [&](const Place& p) { changes << p; });
        // Sends the text key by key, as a user would type it; the empty row sends nothing and
        // leaves the full list.
        QTest::keyClicks(picker.finder(), typed);
        QCOMPARE(picker.values(), shown);
        QCOMPARE(picker.combo()->currentData().toString(), QStringLiteral("Pune"));
        // Typed text can be cleared with one click.
        QCOMPARE(picker.finder()->isClearButtonEnabled(), !typed.isEmpty());

        // Enter takes the first match that is not the other-place entry; nothing when none matches.
        QTest::keyClick(picker.finder(), Qt::Key_Return);
        // Drops the last entry, "__other__", which stands at the end of the expected lists.
        const QStringList matches = shown.mid(0, shown.size() - 1);
        // For "xyz" the chosen Pune is still listed, but it is no match, so Enter must not pick
        // it.
        const bool picks = !typed.isEmpty() && typed != QLatin1String("xyz");
        QCOMPARE(changes.size(), picks ? 1 : 0);
        if (picks) {
            // With "SAO" the list begins with Pune, kept because it is chosen, so Enter must pass
            // over it and take São Paulo.
            QCOMPARE(changes.first().city, matches.contains(QStringLiteral("São Paulo")) ? QStringLiteral("São Paulo")
                                                                                      : QStringLiteral("Bengaluru"));
            QVERIFY(picker.finder()->text().isEmpty());
            // After a pick the search text is cleared and the list is full again: four cities and
            // the entry for another place.
            QCOMPARE(picker.values().size(), 5);
        }
    }

    void pickerShowsACoordinatesPlace() {
        TestContext tc;
        PlacePicker picker(*tc.ctx, Place::coordinates(51.5074, -0.1278, 0, QStringLiteral("London")), {});
        QCOMPARE(picker.combo()->currentData().toString(), QStringLiteral("__other__"));
        // The label shows two decimals: 51.5074 becomes 51.51 and -0.1278 becomes -0.13.
        QCOMPARE(picker.combo()->currentText(), QStringLiteral("London (51.51, -0.13)"));
        // No cities were set here, so the built-in ones are listed, plus one entry for another
        // place; London does not join them as a city.
        QCOMPARE(picker.values().size(), builtInCities().size() + 1);
    }

    void pickerAsksForCoordinates() {
        TestContext tc;
        QWidget window;
        QList<Place> changes;
        auto* again = new PlacePicker(
            *tc.ctx, Place::listed(QStringLiteral("Delhi")), [&](const Place& p) { changes << p; },
            QStringLiteral("Place of birth"), &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Cancelled: nothing changes, the city stays selected.
        emit again->combo()->activated(indexOf(again->combo(), QStringLiteral("__other__")));
        QTRY_COMPARE(widgets::shownTopLevels<CoordsDialog>().size(), 1);
        widgets::shownTopLevels<CoordsDialog>().first()->reject();
        QTRY_COMPARE(again->combo()->currentData().toString(), QStringLiteral("Delhi"));
        QVERIFY(changes.isEmpty());

        emit again->combo()->activated(indexOf(again->combo(), QStringLiteral("__other__")));
        QTRY_COMPARE(widgets::shownTopLevels<CoordsDialog>().size(), 1);
        CoordsDialog* dialog = widgets::shownTopLevels<CoordsDialog>().first();
        // Name and time zone are left as the dialog filled them, so the result has the default
        // label and Delhi's 5.5.
        dialog->latInput->setText(QStringLiteral("12.97"));
        dialog->lonInput->setText(QStringLiteral("77.59"));
        widgets::button(dialog, QStringLiteral("Use this place"))->click();
        QTRY_COMPARE(changes.size(), 1);
        QCOMPARE(changes.first(), Place::coordinates(12.97, 77.59, 5.5, QStringLiteral("Other place")));
        // The picker now stands on the entry for another place, because the chosen coordinates
        // match no city in the list.
        QCOMPARE(again->combo()->currentData().toString(), QStringLiteral("__other__"));
    }
};

// The form, dialog and picker are widgets, so this main() must create the application before the
// tests run.
QTEST_MAIN(PersonFormTest)
#include "test_ui_person_form.moc"
