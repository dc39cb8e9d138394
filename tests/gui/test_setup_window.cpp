/*
 * Drives the setup dialog through simulated mouse and key input and checks what it shows, what it
 * applies to the running program and what it stores in the database. Each test takes a fresh
 * ShellFixture, puts settings into the application context, and then opens a SetupWindow, which
 * wraps the real SetupDialog and finds its controls by object name. The spinner holds the negated
 * number of hours, so 72 hours is the value -72 and the text and the spinner are checked against
 * each other with opposite signs. Settings live in two places, in memory and in the file, and
 * tests of Ok and Cancel compare both.
 */
#include "ShellFixture.h"

#include "app/MainWindow.h"
#include "app/SetupDialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace tovaro;

namespace {

// What the setup window shows.
struct Shown
{
    bool firstName;
    bool lastName;
    bool wallpaperOn;
    bool wallpaperOff;
    // Kept as text, because the box can hold something that is no number, such as "x7", or one not
    // yet rounded, such as "2.5".
    QString hours;
};

// Owns the dialog by value, so the dialog goes when the test's local object does. The finders
// return null for a name the dialog does not have, and the tests use the result directly, so
// renaming a control in the dialog means renaming it here.
class SetupWindow

{
public:
    explicit SetupWindow(AppContext &context)
        : dialog(context)
    {
        dialog.show();
        dialog.activateWindow();
        // Keyboard focus works only in an active window, so the typing tests depend on this wait.
        // When it runs out there is just a warning, and the test goes on.
        if (!QTest::qWaitForWindowActive(&dialog))
            qWarning("setup window not active");
    }

    QRadioButton *option(const char *name) { return dialog.findChild<QRadioButton *>(QLatin1String(name)); }
    QScrollBar *spinner() { return dialog.findChild<QScrollBar *>(u"vsbOpenActionLimitHours"_s); }
    QLineEdit *text() { return dialog.findChild<QLineEdit *>(u"txtOpenActionLimitHours"_s); }
    QPushButton *button(const char *name) { return dialog.findChild<QPushButton *>(QLatin1String(name)); }

    Shown shown()
    {
        // The values are matched to the fields of Shown by position, so their order must follow
        // the declaration.
        return {option("optSortByFirstName")->isChecked(), option("optSortByLastName")->isChecked(),
                option("optWallpaperOn")->isChecked(), option("optWallpaperOff")->isChecked(), text()->text()};
    }

    // A click on the spinner's upper or lower arrow.
    void clickArrow(bool upper)
    {
        // A scroll bar's arrows are no widgets of their own. The style works out where they lie
        // from an option that describes the bar, so the option is filled from the bar's present
        // state before the rectangle is asked for.
        QScrollBar *bar = spinner();
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = bar->orientation();
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = bar->sliderPosition();
        option.sliderValue = bar->value();
        option.singleStep = bar->singleStep();
        option.pageStep = bar->pageStep();
        option.upsideDown = bar->invertedAppearance();
        // SubLine is the arrow that lowers the bar's value. As the value is the negated limit, the
        // upper arrow takes -72 to -73, and the limit shown rises from 72 to 73.
        const QRect arrow = bar->style()->subControlRect(
            QStyle::CC_ScrollBar, &option, upper ? QStyle::SC_ScrollBarSubLine : QStyle::SC_ScrollBarAddLine, bar);
        QTest::mouseClick(bar, Qt::LeftButton, {}, arrow.center());
    }

    // Replaces the text key by key, as typing over a selection does.
    void type(const QString &typed)
    {
        text()->setFocus();
        // With everything selected the first key replaces the old text. An empty string sends no
        // key at all, so Backspace has to remove the selection in that case.
        text()->selectAll();
        if (typed.isEmpty())
            QTest::keyClick(text(), Qt::Key_Backspace);
        QTest::keyClicks(text(), typed);
    }

    void click(const char *name) { QTest::mouseClick(button(name), Qt::LeftButton); }

    SetupDialog dialog;
};

// Runs a callback whenever a window is shown.
class ShowWatcher : public QObject
{
public:
    // The watcher does not own the window. The callback runs inside the show event, so it sees the
    // state of the program at that very moment.
    ShowWatcher(QWidget *window, std::function<void()> onShow)
        : m_onShow(std::move(onShow))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            m_onShow();
        // False lets the event go on to the window, which would otherwise miss its own show event.
        return false;
    }

private:
    std::function<void()> m_onShow;
};

} // namespace

// Lets Settings be the type of a data column, which okAppliesAndStores needs for its rows.
Q_DECLARE_METATYPE(tovaro::Settings)

class TestSetupWindow : public QObject

{
    Q_OBJECT

private:
    std::unique_ptr<ShellFixture> m_shell;

    // Writes the settings to the file and to memory, so that both start out equal and a later
    // difference comes from the dialog alone.
    void setSettings(const Settings &settings)
    {
        storeSettings(m_shell->db(), settings);
        m_shell->app().settings() = settings;
    }

private Q_SLOTS:
    // Qt Test calls this before each data row too, so no row sees the settings left by the one
    // before.
    void init() { m_shell = std::make_unique<ShellFixture>(); }
    void cleanup() { m_shell.reset(); }

    void opensWithTheSettings_data()
    {
        QTest::addColumn<bool>("firstName");
        QTest::addColumn<bool>("wallpaper");
        QTest::addColumn<int>("hours");
        QTest::newRow("new database") << true << true << 72;
        QTest::newRow("all changed") << false << false << -5;
        QTest::newRow("five digits") << true << false << 32767;
        QTest::newRow("below the spinner") << false << true << -32767;
    }
    void opensWithTheSettings()
    {
        QFETCH(bool, firstName);
        QFETCH(bool, wallpaper);
        QFETCH(int, hours);
        // The fields of Settings stand in another order than the columns: wallpaper, first name,
        // hours. Only the settings in memory are set here, so it is those the dialog has to show.
        m_shell->app().settings() = Settings{wallpaper, firstName, qint16(hours)};
        SetupWindow setup(m_shell->app());
        const Shown shown = setup.shown();
        QCOMPARE(shown.firstName, firstName);
        QCOMPARE(shown.lastName, !firstName);
        QCOMPARE(shown.wallpaperOn, wallpaper);
        QCOMPARE(shown.wallpaperOff, !wallpaper);
        QCOMPARE(shown.hours, QString::number(hours));
        QCOMPARE(setup.spinner()->value(), -hours);
        QCOMPARE(setup.dialog.windowTitle(), u"Setup"_s);
    }

    // Were the four buttons one group, the second click would clear the choice made by the first.
    // Checking both pairs after both clicks shows that each pair keeps its own choice.
    void optionPairsAreExclusiveWithinTheirFrames()
    {
        SetupWindow setup(m_shell->app());
        QTest::mouseClick(setup.option("optSortByLastName"), Qt::LeftButton);
        QTest::mouseClick(setup.option("optWallpaperOff"), Qt::LeftButton);
        const Shown shown = setup.shown();
        QVERIFY(!shown.firstName && shown.lastName);
        QVERIFY(!shown.wallpaperOn && shown.wallpaperOff);
    }

    void spinnerArrows_data()
    {
        // clang-format off
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("upper");
        QTest::addColumn<QString>("shown");
        QTest::newRow("72, upper arrow") << 72 << QString() << true << u"73"_s;
        QTest::newRow("72, lower arrow") << 72 << QString() << false << u"71"_s;
        QTest::newRow("0, lower arrow") << 0 << QString() << false << u"-1"_s;
        QTest::newRow("-1, upper arrow") << -1 << QString() << true << u"0"_s;
        QTest::newRow("typed 12, upper arrow") << 72 << u"12"_s << true << u"13"_s;
        QTest::newRow("typed 12, lower arrow") << 72 << u"12"_s << false << u"11"_s;
        // The arrow can reach five characters, although typing stops at four, as
        // typingSetsTheSpinner shows.
        QTest::newRow("9999, upper arrow") << 9999 << QString() << true << u"10000"_s;
        // clang-format on
    }
    void spinnerArrows()
    {
        QFETCH(int, limit);
        QFETCH(QString, typed);
        QFETCH(bool, upper);
        QFETCH(QString, shown);
        m_shell->app().settings().OpenActionLimitHours = qint16(limit);
        SetupWindow setup(m_shell->app());
        // A row with an empty text leaves the box alone, so the arrow steps from the limit the
        // window opened with. Otherwise it steps from the typed number: 12 becomes 13 or 11.
        if (!typed.isEmpty())
            setup.type(typed);
        setup.clickArrow(upper);
        QCOMPARE(setup.text()->text(), shown);
        QCOMPARE(setup.spinner()->value(), -shown.toInt());
    }

    void typingSetsTheSpinner_data()
    {
        // clang-format off
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("spinner");
        QTest::addColumn<QString>("shown");
        QTest::newRow("12") << u"12"_s << -12 << u"12"_s;
        // The text is read after each key. "1" moves the spinner to -1, and "1.5" rounds to 2 and
        // moves it on to -2. A move of the spinner writes its number back, so the box ends with
        // "2".
        QTest::newRow("1.5 rounds to 2") << u"1.5"_s << -2 << u"2"_s;
        QTest::newRow("3.5 rounds to 4") << u"3.5"_s << -4 << u"4"_s;
        // 2 already stood there, so the spinner does not move and the text stays.
        QTest::newRow("2.5 rounds to 2") << u"2.5"_s << -2 << u"2.5"_s;
        QTest::newRow("five characters") << u"12345"_s << -1234 << u"1234"_s;
        // The text reads as 0 until a digit follows the sign, and 0 is shown.
        QTest::newRow("a sign first") << u"-5"_s << -5 << u"5"_s;
        // clang-format on
    }
    void typingSetsTheSpinner()
    {
        QFETCH(QString, typed);
        QFETCH(int, spinner);
        QFETCH(QString, shown);
        SetupWindow setup(m_shell->app());
        setup.type(typed);
        QCOMPARE(setup.spinner()->value(), spinner);
        QCOMPARE(setup.text()->text(), shown);
    }

    void textWithoutANumberReadsAsZero()
    {
        // Starting from 0 keeps the spinner still when "x" is read as 0, so nothing rewrites the
        // text. With another limit the spinner would move and 0 would replace the typed letters.
        m_shell->app().settings().OpenActionLimitHours = 0;
        SetupWindow setup(m_shell->app());
        setup.type(u"x7"_s);
        QCOMPARE(setup.spinner()->value(), 0);
        QCOMPARE(setup.text()->text(), u"x7"_s);
    }

    void spinnerWritesMoreThanCanBeTyped()
    {
        m_shell->app().settings().OpenActionLimitHours = 32766;
        SetupWindow setup(m_shell->app());
        setup.clickArrow(true);
        QCOMPARE(setup.text()->text(), u"32767"_s);
        // Nothing more goes in by the keyboard, but the text can be shortened.
        setup.text()->setFocus();
        // Puts the cursor at the end without selecting, since a selected text would be replaced by
        // the next key instead of being added to.
        setup.text()->end(false);
        QTest::keyClick(setup.text(), Qt::Key_1);
        QCOMPARE(setup.text()->text(), u"32767"_s);
        QTest::keyClick(setup.text(), Qt::Key_Backspace);
        QCOMPARE(setup.text()->text(), u"3276"_s);
        // Taking the last digit off 32767 leaves 3276, and the spinner follows the shortened text.
        QCOMPARE(setup.spinner()->value(), -3276);
    }

    void enterPressesCancel_data()
    {
        // clang-format off
        QTest::addColumn<QString>("focus");
        QTest::newRow("in the text box") << u"txtOpenActionLimitHours"_s;
        QTest::newRow("on Ok") << u"cmdOk"_s;
        QTest::newRow("on an option button") << u"optWallpaperOff"_s;
        // clang-format on
    }
    void enterPressesCancel()
    {
        QFETCH(QString, focus);
        const Settings before = m_shell->app().settings();
        SetupWindow setup(m_shell->app());
        // All three settings are altered first, so that Enter has something to discard. The rows
        // put the focus in different places, even on Ok, and the outcome must be the same.
        setup.type(u"12"_s);
        QTest::mouseClick(setup.option("optSortByLastName"), Qt::LeftButton);
        QTest::mouseClick(setup.option("optWallpaperOff"), Qt::LeftButton);
        auto *target = setup.dialog.findChild<QWidget *>(focus);
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Return);

        QVERIFY(!setup.dialog.isVisible());
        QCOMPARE(setup.dialog.result(), int(QDialog::Rejected));
        QCOMPARE(m_shell->app().settings(), before);
        QCOMPARE(m_shell->storedSettings(), before);
        // The backdrop still stands although the wallpaper was switched off in the dialog: choices
        // take effect with Ok, not with the click.
        QVERIFY(m_shell->intro()->isVisible());
    }

    void cancelChangesNothing()
    {
        const Settings before = m_shell->app().settings();
        SetupWindow setup(m_shell->app());
        setup.type(u"5"_s);
        QTest::mouseClick(setup.option("optWallpaperOff"), Qt::LeftButton);
        setup.click("cmdCancel");
        QVERIFY(!setup.dialog.isVisible());
        QCOMPARE(m_shell->app().settings(), before);
        QCOMPARE(m_shell->storedSettings(), before);
    }

    void okAppliesAndStores_data()
    {
        QTest::addColumn<Settings>("before");
        QTest::addColumn<Settings>("chosen");
        QTest::newRow("wallpaper off, last name, 12") << Settings{true, true, 72} << Settings{false, false, 12};
        QTest::newRow("wallpaper on, first name, -3") << Settings{false, false, 72} << Settings{true, true, -3};
        QTest::newRow("nothing changed") << Settings{true, false, 72} << Settings{true, false, 72};
    }
    void okAppliesAndStores()
    {
        QFETCH(Settings, before);
        QFETCH(Settings, chosen);
        setSettings(before);
        // Brings the backdrop in line with the starting settings. In the row that turns the
        // wallpaper on it begins hidden, so Ok has to show it and the watcher gets its event.
        m_shell->intro()->setVisible(before.Wallpaper);

        // The backdrop must appear only after the window has gone.
        SetupWindow setup(m_shell->app());
        bool setupVisibleWhenBackdropShown = false;
        LowerCounter lowered(m_shell->intro());
        // Declared after setup, so the watcher is destroyed before the dialog its callback reads.
        ShowWatcher watcher(m_shell->intro(), [&] { setupVisibleWhenBackdropShown = setup.dialog.isVisible(); });

        QTest::mouseClick(setup.option(chosen.FirstNameSort ? "optSortByFirstName" : "optSortByLastName"),
                          Qt::LeftButton);
        QTest::mouseClick(setup.option(chosen.Wallpaper ? "optWallpaperOn" : "optWallpaperOff"), Qt::LeftButton);
        // A sign typed first would be read as 0 and lost. For -3 the digit goes in first, then
        // Home and the minus put the sign in front of it.
        setup.type(QString::number(std::abs(chosen.OpenActionLimitHours)));
        if (chosen.OpenActionLimitHours < 0) {
            QTest::keyClick(setup.text(), Qt::Key_Home);
            QTest::keyClick(setup.text(), Qt::Key_Minus);
        }
        QCOMPARE(setup.text()->text(), QString::number(chosen.OpenActionLimitHours));
        setup.click("cmdOk");

        QVERIFY(!setup.dialog.isVisible());
        QCOMPARE(setup.dialog.result(), int(QDialog::Accepted));
        QCOMPARE(m_shell->app().settings(), chosen);
        QCOMPARE(m_shell->intro()->isVisible(), chosen.Wallpaper);
        if (chosen.Wallpaper) {
            QVERIFY(lowered.count > 0);
            QVERIFY(!setupVisibleWhenBackdropShown);
        }
        // A second connection sees what a restart would load.
        QCOMPARE(m_shell->storedSettings(), chosen);
        QVERIFY(m_shell->dialogs.boxes().isEmpty());
    }

    void okRefusesALimitThatIsNoWholeNumber_data()
    {
        // clang-format off
        QTest::addColumn<QString>("typed");
        QTest::newRow("empty") << QString();
        QTest::newRow("letters") << u"x"_s;
        QTest::newRow("number and letters") << u"5h"_s;
        QTest::newRow("exponent beyond 16 bits") << u"9e9"_s;
        // clang-format on
    }
    void okRefusesALimitThatIsNoWholeNumber()
    {
        QFETCH(QString, typed);
        // A limit of 0 keeps the spinner still while an empty text or "x" reads as 0, so the text
        // stays as typed until Ok judges it.
        const Settings before{true, true, 0};
        setSettings(before);
        SetupWindow setup(m_shell->app());
        QTest::mouseClick(setup.option("optWallpaperOff"), Qt::LeftButton);
        setup.type(typed);
        QCOMPARE(setup.text()->text(), typed);
        setup.click("cmdOk");

        // Comparing the whole list also proves that just one message appeared.
        QCOMPARE(m_shell->dialogs.boxes(),
                 QStringList{u"The completion limit must be a whole number of hours from -32768 to 32767."_s});
        QVERIFY(setup.dialog.isVisible());
        QCOMPARE(m_shell->app().settings(), before);
        QCOMPARE(m_shell->storedSettings(), before);
        QVERIFY(m_shell->intro()->isVisible());

        // Corrected, Ok goes through.
        setup.type(u"48"_s);
        setup.click("cmdOk");
        QVERIFY(!setup.dialog.isVisible());
        QCOMPARE(m_shell->storedSettings().OpenActionLimitHours, qint16(48));
    }

    void limitTexts_data()
    {
        // clang-format off
        QTest::addColumn<QString>("text");
        // 99999 lies outside the 16-bit range, so it cannot be mistaken for a limit that was read.
        QTest::addColumn<int>("hours"); // 99999 for a text refused
        QTest::newRow("72") << u"72"_s << 72;
        QTest::newRow("with spaces") << u" 8 "_s << 8;
        QTest::newRow("half rounds to even") << u"2.5"_s << 2;
        QTest::newRow("lowest") << u"-32768"_s << -32768;
        QTest::newRow("highest") << u"32767"_s << 32767;
        QTest::newRow("too high") << u"32768"_s << 99999;
        // Halves go to the even neighbour: 2.5 gives 2, but 32767.5 gives 32768, which is one too
        // many.
        QTest::newRow("rounds past the highest") << u"32767.5"_s << 99999;
        QTest::newRow("sign alone") << u"-"_s << 99999;
        // 1e1 would be 10 and well within the range, so it is the notation that is refused and not
        // the size.
        QTest::newRow("exponent") << u"1e1"_s << 99999;
        // clang-format on
    }
    void limitTexts()
    {
        QFETCH(QString, text);
        QFETCH(int, hours);
        const std::optional<qint16> read = limitHoursFromText(text);
        QCOMPARE(read ? int(*read) : 99999, hours);
    }

    void storedLimitComesBackAfterARestart()
    {
        SetupWindow setup(m_shell->app());
        setup.type(u"240"_s);
        setup.click("cmdOk");
        // Closes the connection before the same file is opened again, and resets the settings in
        // memory, so that 240 can come back only from the file.
        m_shell->app().setDatabase(nullptr);
        m_shell->app().settings() = Settings{};

        m_shell->app().setDatabase(std::make_unique<Database>(m_shell->databasePath()));
        m_shell->app().settings() = LoadSettings(*m_shell->app().database());
        SetupWindow reopened(m_shell->app());
        QCOMPARE(reopened.text()->text(), u"240"_s);
    }

    void setupButtonShowsTheWindowModally()
    {
        MainWindow main(m_shell->app());
        main.show();
        // A modal window holds up the click until it is closed, so the guard and its callback must
        // be in place before the click.
        ModalGuard guard;
        bool modal = false;
        guard.inspect = [&](QWidget *dialog) { modal = dialog->isModal(); };
        QTest::mouseClick(main.findChild<QPushButton *>(u"cmdSetup"_s), Qt::LeftButton);
        QCOMPARE(guard.closed, QStringList{u"frmSetup"_s});
        QVERIFY(modal);
    }
};

QTEST_MAIN(TestSetupWindow)
#include "test_setup_window.moc"
