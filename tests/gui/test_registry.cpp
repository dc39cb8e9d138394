/*
 * Checks how the registry numbers, places and fills the windows it opens, and how the main
 * window's buttons, tab order and minimising work with them. init() installs a factory that builds
 * FakeWindow objects; an open then runs from the test or a MainWindow button through the registry
 * to that factory, and the test reads the result from the fake's fields. The tests share one
 * AppContext, so cleanup() destroys leftover windows and resets the registry before the next test.
 */
#include "app/MainWindow.h"
#include "widgets/AppContext.h"
#include "widgets/Twips.h"
#include "widgets/WindowRegistry.h"

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace tovaro;

namespace {

// Stands in for a record or Search window: fixed size, the record-number
// pair a registry fills, and a note of what it saw while it was made.
class FakeWindow : public QWidget
{
public:
    FakeWindow(const WindowRegistry &registry, const QString &madeFor, qint16 madeIn)
        : kind(madeFor)
        , slot(madeIn)
        , seen(registry.CurrentRecord())
    {
        // A closed window deletes itself, so a test must not use its pointer after close().
        setAttribute(Qt::WA_DeleteOnClose);
        setFixedSize(TwipsToPixels(QSize(3675, 4035)));
        recordId = new QLineEdit(this);
        recordId->setObjectName("txtRecordID");
        query = new QCheckBox(this);
        query->setObjectName("chkRecordID");
        // clicked fires on a real click or click(), not on setChecked(). lookedUp therefore holds
        // the number only if the box was filled before the query was clicked.
        connect(query, &QCheckBox::clicked, this, [this] { lookedUp = recordId->text(); });
    }
    QString kind;
    qint16 slot;
    WindowRef seen;
    QLineEdit *recordId;
    QCheckBox *query;
    QString lookedUp;
};

} // namespace

class TestRegistry : public QObject
{
    Q_OBJECT

private:
    AppContext m_context;

    WindowRegistry &registry() { return m_context.registry(); }
    FakeWindow *open(const QString &kind, const QString &recordId = {})
    {
        // The cast holds only while the factory from init() is installed. The 0 passed here does
        // not decide the slot: a second open gets slot 1.
        return static_cast<FakeWindow *>(registry().OpenWindow(WindowRef{kind, 0, recordId}));
    }

private Q_SLOTS:
    void init()
    {
        registry().reset();
        registry().setWindowFactory(
            [this](const QString &kind, qint16 slot) { return new FakeWindow(registry(), kind, slot); });
    }
    void cleanup()
    {
        // Direct deletion takes effect at once, whereas WA_DeleteOnClose would leave it to the
        // event loop and let windows reach the next test.
        for (QWidget *w : registry().openWindows())
            delete w;
        registry().reset();
    }

    void slotsCascadeAndAreReused()
    {
        FakeWindow *first = open("Person");
        QCOMPARE(first->slot, 0);
        QCOMPARE(first->pos(), TwipsToPixels(QPoint(1480, 0)));
        FakeWindow *second = open("Place");
        QCOMPARE(second->slot, 1);
        // Each slot shifts by 300 twips both ways: 1480 + 300 = 1780 and 0 + 300 = 300.
        QCOMPARE(second->pos(), TwipsToPixels(QPoint(1780, 300)));
        QCOMPARE(registry().WindowCount(), 2);
        // The table ends in an empty entry even while both windows are open.
        QVERIFY(!registry().WindowTable().last());

        delete first;
        QVERIFY(!registry().window(0));
        // The count stays 2 with one window left, so it is no count of live windows.
        QCOMPARE(registry().WindowCount(), 2);
        FakeWindow *third = open("Item");
        QCOMPARE(third->slot, 0);
        QCOMPARE(third->pos(), TwipsToPixels(QPoint(1480, 0)));
        QCOMPARE(registry().WindowCount(), 2);
        QVERIFY(!registry().WindowTable().last());
    }

    void recordNumberIsLookedUp()
    {
        FakeWindow *w = open("Person", "7");
        QCOMPARE(w->recordId->text(), u"7"_s);
        QVERIFY(w->query->isChecked());
        // Proves the order: the number was already in the box when the query was clicked.
        QCOMPARE(w->lookedUp, u"7"_s);
        FakeWindow *empty = open("Person");
        QVERIFY(!empty->query->isChecked());
    }

    void kindSearchOpensAtTheSamePlace()
    {
        open("Person");
        open("Person");
        // For a kind search the third field carries the kind to list, not a record number. The
        // registry turns it into the current record's Kind before it calls the factory.
        registry().setCurrentRecord(WindowRef{"Search", 1, "Place"});
        FakeWindow *search = static_cast<FakeWindow *>(registry().OpenWindow(registry().CurrentRecord()));
        QCOMPARE(search->kind, u"Search"_s);
        // Two windows are open, so another cascade step would give 2080, 600; a kind search
        // ignores the cascade.
        QCOMPARE(search->pos(), TwipsToPixels(QPoint(1500, 0)));
        // The window saw the kind to list while it was made.
        QCOMPARE(search->seen.Kind, u"Place"_s);
        QVERIFY(search->seen.RecordID.isEmpty());
        QCOMPARE(search->seen.Slot, 1);
    }

    void searchForARecordSitsBesideIt()
    {
        FakeWindow *person = open("Person");
        person->move(TwipsToPixels(QPoint(3000, 1500)));
        registry().setCurrentRecord(WindowRef{"Person", person->slot, "3"});
        FakeWindow *search = static_cast<FakeWindow *>(registry().OpenSearchWindow());
        QVERIFY(search);
        // The offset is taken from where the record window stands now: 3000 + 300 and 1500 + 300.
        QCOMPARE(search->pos(), TwipsToPixels(QPoint(3300, 1800)));
        QCOMPARE(search->seen.RecordID, u"3"_s);
    }

    void searchForAnEmptyRecordOpensNothing()
    {
        open("Person");
        registry().setCurrentRecord(WindowRef{"Person", 0, QString()});
        // No window comes back, so callers of OpenSearchWindow() must be ready for null.
        QVERIFY(!registry().OpenSearchWindow());
        QCOMPARE(registry().openWindows().size(), 1);
    }

    void kindButtons_data()
    {
        // clang-format off
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("mouse");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("seenKind");
        // Right and middle buttons open a record window of the button's kind. The left button
        // opens a Search window, which finds that kind in the current record.
        QTest::newRow("right on Person") << "cmdPerson" << int(Qt::RightButton) << "Person" << "Person";
        QTest::newRow("middle on Action") << "cmdAction" << int(Qt::MiddleButton) << "Action" << "Action";
        QTest::newRow("left on Place") << "cmdPlace" << int(Qt::LeftButton) << "Search" << "Place";
        QTest::newRow("left on Item") << "cmdItem" << int(Qt::LeftButton) << "Search" << "Item";
        // clang-format on
    }
    void kindButtons()
    {
        QFETCH(QString, button);
        QFETCH(int, mouse);
        QFETCH(QString, kind);
        QFETCH(QString, seenKind);
        MainWindow main(m_context);
        main.show();
        auto *target = main.findChild<QPushButton *>(button);
        QTest::mouseClick(target, Qt::MouseButton(mouse));
        // The main window itself is not among the registry's open windows, hence 1.
        const QList<QWidget *> windows = registry().openWindows();
        QCOMPARE(windows.size(), 1);
        auto *opened = static_cast<FakeWindow *>(windows.first());
        QCOMPARE(opened->kind, kind);
        QCOMPARE(opened->seen.Kind, seenKind);
        QVERIFY(opened->seen.RecordID.isEmpty());
        // Every release opens a further window.
        QTest::mouseClick(target, Qt::MouseButton(mouse));
        QCOMPARE(registry().openWindows().size(), 2);
    }

    // Tab walks the buttons in reading order: Help lies left of Setup.
    void tabFollowsTheLayout()
    {
        MainWindow main(m_context);
        main.show();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        QCOMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), u"cmdPerson"_s);
        QStringList order;
        // Focus is noted before each Tab, so six rounds record six buttons and the last Tab must
        // wrap round to the first.
        for (int i = 0; i < 6; ++i) {
            order << QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(order, (QStringList{"cmdPerson", "cmdPlace", "cmdItem", "cmdAction", "cmdHelp", "cmdSetup"}));
        QCOMPARE(QApplication::focusWidget()->objectName(), u"cmdPerson"_s);
    }

    void minimisingTheMainWindowMinimisesAll()
    {
        MainWindow main(m_context);
        main.show();
        FakeWindow *a = open("Person");
        FakeWindow *b = open("Place");
        // The checks follow without waiting, so the state has to reach the other windows within
        // this call.
        main.setWindowState(Qt::WindowMinimized);
        QVERIFY(a->isMinimized());
        QVERIFY(b->isMinimized());
        main.setWindowState(Qt::WindowNoState);
        QVERIFY(!a->isMinimized());
        QVERIFY(!b->isMinimized());
    }
};

// Supplies main() with a QApplication. The class has Q_OBJECT in a source file, so its moc output
// must be included below it.
QTEST_MAIN(TestRegistry)
#include "test_registry.moc"
