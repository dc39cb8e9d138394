/*
 * Checks that opening the help hands the page to an external viewer, and that the program shows
 * its own window when the viewer fails. A stub xdg-open, first in PATH for the whole run, takes
 * the place of the real one, and its exit code picks the case.
 */
#include "app/Help.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

using namespace tovaro;

namespace {

QWidget *helpWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("frmHelp") && w->isVisible())
            return w;
    return nullptr;
}

} // namespace

class TestHelp : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_bin;
    QByteArray m_path;

    // An xdg-open of our own that ends with the given code.
    void fakeOpener(int exitCode)
    {
        QFile script(m_bin.filePath("xdg-open"));
        QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write(QStringLiteral("#!/bin/sh\necho \"$1\" > '%1/opened'\nexit %2\n")
                         .arg(m_bin.path())
                         .arg(exitCode)
                         .toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // A file left by an earlier test would end the wait for "opened" before the new script has
        // run.
        QFile::remove(m_bin.filePath("opened"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_path = qgetenv("PATH");
        qputenv("PATH", m_bin.path().toUtf8() + ':' + m_path);
        SetHelpLauncher({});
    }
    void cleanupTestCase() { qputenv("PATH", m_path); }
    void cleanup()
    {
        // helpWindow() returns null once no visible help window is left, which ends the loop.
        while (QWidget *w = helpWindow())
            delete w;
    }

    void aViewerShowsThePage()
    {
        fakeOpener(0);
        OpenHelp();
        QTRY_VERIFY(QFile::exists(m_bin.filePath("opened")));
        QFile opened(m_bin.filePath("opened"));
        QVERIFY(opened.open(QIODevice::ReadOnly));
        QVERIFY(opened.readAll().trimmed().endsWith("Tovaro.html"));
        // The script writes its file before it exits, so a window opened because of the exit code
        // would come later than the file.
        QTest::qWait(200);
        QVERIFY(!helpWindow());
    }

    void withoutAViewerTheProgramShowsIt()
    {
        fakeOpener(3);
        OpenHelp();
        QTRY_VERIFY(helpWindow());
        QVERIFY(helpWindow()->findChild<QTextBrowser *>("txtHelp")->toPlainText().contains("Record windows"));
    }
};

QTEST_MAIN(TestHelp)
#include "test_help.moc"
