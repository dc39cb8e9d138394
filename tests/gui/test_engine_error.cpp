/*
 * Checks that a database failure reaches the user and the log in two different forms, and that the
 * logging categories start out at warning level. A scripted dialog object, installed for as long
 * as the test object lives, stands in for the message boxes, while a log capture collects what is
 * written. Both tests are table driven, and each row names its logging category by the function
 * that returns it.
 */
#include "LogCapture.h"
#include "ScriptedDialogs.h"

#include "data/DbError.h"
#include "data/Logging.h"
#include "widgets/EngineError.h"
#include "widgets/Logging.h"

#include <sqlite3.h>

#include <QTest>

using namespace Qt::StringLiterals;

using namespace tovaro;

using CategoryOf = const QLoggingCategory &(*)();
// A column of a test table needs a copyable type known to Qt's meta type system. QLoggingCategory
// cannot be copied, so a row carries the function's address and calls it when the category is
// needed.
Q_DECLARE_METATYPE(CategoryOf)

class EngineErrorTest : public QObject
{
    Q_OBJECT

    ScriptedDialogs m_dialogs;

private Q_SLOTS:
    // m_dialogs outlives the rows, and boxes() is compared as a whole list, so the boxes of the
    // row before have to go first.
    void init() { m_dialogs.clear(); }

    void showsWhatFailedThenTheEngineAndLogsTheCodes_data()
    {
        // clang-format off
        QTest::addColumn<CategoryOf>("category");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("extendedCode");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("logged");
        // SQLite keeps the primary code in the low byte of the extended one: 1032 is 8 + 4 * 256,
        // so both numbers in the logged text belong to one failure.
        QTest::newRow("engine's codes") << CategoryOf(&lcRecords) << "Person" << "The record could not be saved."
                                        << SQLITE_READONLY << SQLITE_READONLY_DBMOVED
                                        << "attempt to write a readonly database"
                                        << "warning: Person: The record could not be saved. attempt to write a "
                                           "readonly database (engine code 8, extended 1032)";
        // With both codes 0 the log line ends after the message, with no engine codes in brackets.
        QTest::newRow("the data layer's own") << CategoryOf(&lcUi) << "Setup" << "The settings could not be stored."
                                              << 0 << 0 << "Not a record kind: Setup"
                                              << "warning: Setup: The settings could not be stored. Not a record "
                                                 "kind: Setup";
        // clang-format on
    }
    void showsWhatFailedThenTheEngineAndLogsTheCodes()
    {
        QFETCH(CategoryOf, category);
        QFETCH(QString, title);
        QFETCH(QString, what);
        QFETCH(int, code);
        QFETCH(int, extendedCode);
        QFETCH(QString, message);
        QFETCH(QString, logged);
        const LogCapture log;

        showEngineError(category(), nullptr, title, what, DbError(code, extendedCode, message));

        // Comparing whole lists also catches a second box or a second log line. The codes must
        // appear in the log alone.
        QCOMPARE(m_dialogs.boxes(), QStringList{what + u"\n\n"_s + message});
        const QString name = QString::fromUtf8(category().categoryName());
        QCOMPARE(log.of(name), QStringList{logged});
    }

    // Warnings print unless QT_LOGGING_RULES says otherwise; the rest is asked for.
    void categoriesPrintWarningsAndAboveByDefault_data()
    {
        // clang-format off
        QTest::addColumn<CategoryOf>("category");
        QTest::addColumn<QString>("name");
        QTest::newRow("data") << CategoryOf(&lcData) << "tovaro.data";
        QTest::newRow("files") << CategoryOf(&lcFiles) << "tovaro.files";
        QTest::newRow("records") << CategoryOf(&lcRecords) << "tovaro.records";
        QTest::newRow("relations") << CategoryOf(&lcRelations) << "tovaro.relations";
        QTest::newRow("browse") << CategoryOf(&lcBrowse) << "tovaro.browse";
        QTest::newRow("print") << CategoryOf(&lcPrint) << "tovaro.print";
        QTest::newRow("ui") << CategoryOf(&lcUi) << "tovaro.ui";
        // clang-format on
    }
    void categoriesPrintWarningsAndAboveByDefault()
    {
        QFETCH(CategoryOf, category);
        QFETCH(QString, name);
        if (qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
            QSKIP("QT_LOGGING_RULES sets the categories");
        QCOMPARE(QString::fromUtf8(category().categoryName()), name);
        QVERIFY(category().isWarningEnabled());
        QVERIFY(!category().isInfoEnabled());
        QVERIFY(!category().isDebugEnabled());
        QLoggingCategory::setFilterRules(name + u".info=true"_s);
        QVERIFY(category().isInfoEnabled());
        // Filter rules hold for the whole process; an empty set takes the rule back before the
        // next row checks the defaults.
        QLoggingCategory::setFilterRules(QString());
    }
};

QTEST_MAIN(EngineErrorTest)
#include "test_engine_error.moc"
