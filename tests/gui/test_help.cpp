/*
 * Checks that help opens in a window of the program itself, that F1 brings it up from several
 * kinds of control, and that an outside browser starts only on request. The tests call openHelp
 * directly or go through the HelpKey event filter, then look for the result with helpWindows(). A
 * script named xdg-open stands first in PATH and writes its argument to a file, whose presence
 * tells whether a browser would have started.
 */
#include "widgets/Help.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWindow>

using namespace Qt::StringLiterals;

using namespace tovaro;

namespace {

// Hidden windows are left out, so an empty list means that no help is open.
QList<QWidget *> helpWindows()
{
    QList<QWidget *> windows;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == u"frmHelp"_s && w->isVisible())
            windows << w;
    return windows;
}

} // namespace

class TestHelp : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_bin;
    // PATH as it was before the tests, put back at the end.
    QByteArray m_path;

    QString opened() const { return m_bin.filePath("opened"); }

    // An xdg-open of our own: it notes the page, then ends with the code, or
    // never ends, as one that started a console browser without a terminal.
    void fakeOpener(const QString &end)
    {
        QFile script(m_bin.filePath("xdg-open"));
        QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // %1 becomes the path of the note file and %2 the script's last line, such as "exit 0"; $1
        // is left for the shell to fill in.
        script.write(u"#!/bin/sh\necho \"$1\" > '%1'\n%2\n"_s.arg(opened(), end).toUtf8());
        script.close();
        // Without the execute right, the script could not be started.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // A note left by an earlier test would look like a start in this one.
        QFile::remove(opened());
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_path = qgetenv("PATH");
        // In front of the old PATH, so our xdg-open is found before the system's while sleep can
        // still be found.
        qputenv("PATH", m_bin.path().toUtf8() + ':' + m_path);
    }
    void cleanupTestCase() { qputenv("PATH", m_path); }
    void cleanup()
    {
        // The loop walks a list of its own, so deleting the windows does not disturb it.
        for (QWidget *w : helpWindows())
            delete w;
    }

    void helpShowsTheProgramsOwnWindowAtOnce()
    {
        fakeOpener(u"exec sleep 30"_s);
        openHelp();
        // Shown before openHelp returns: nothing outside the program is waited for.
        QCOMPARE(helpWindows().size(), 1);
        QWidget *window = helpWindows().first();
        QCOMPARE(window->windowTitle(), u"Tovaro Help"_s);
        QVERIFY(window->findChild<QTextBrowser *>("txtHelp")->toPlainText().contains("Record windows"));
        // Gives a script started by mistake time to write its note before its absence is checked.
        QTest::qWait(100);
        QVERIFY(!QFile::exists(opened()));
    }

    void helpAgainBringsTheSameWindow()
    {
        openHelp();
        // value(0) gives a null pointer for an empty list, so the next line reports a failure
        // instead of a crash.
        QWidget *first = helpWindows().value(0);
        QVERIFY(first);
        openHelp();
        QCOMPARE(helpWindows(), QList<QWidget *>{first});
    }

    void f1OpensTheHelpFromAnyControl_data()
    {
        // clang-format off
        QTest::addColumn<QString>("control");
        QTest::newRow("text box") << u"line"_s;
        QTest::newRow("multi-line box") << u"memo"_s;
        QTest::newRow("button") << u"button"_s;
        // clang-format on
    }
    void f1OpensTheHelpFromAnyControl()
    {
        QFETCH(QString, control);
        HelpKey helpKey;
        // Installed on the application, the filter sees F1 before the focused control does. Qt
        // drops it when helpKey goes out of scope.
        qApp->installEventFilter(&helpKey);
        QDialog window;
        auto *line = new QLineEdit(&window);
        auto *memo = new QPlainTextEdit(&window);
        auto *button = new QPushButton(u"&OK"_s, &window);
        line->setObjectName("line");
        memo->setObjectName("memo");
        button->setObjectName("button");
        new QVBoxLayout(&window);
        for (QWidget *w : {static_cast<QWidget *>(line), static_cast<QWidget *>(memo), static_cast<QWidget *>(button)})
            window.layout()->addWidget(w);
        window.show();
        QWidget *target = window.findChild<QWidget *>(control);
        target->setFocus();
        QTest::keyClick(target, Qt::Key_F1);
        QCOMPARE(helpWindows().size(), 1);
        QCOMPARE(helpWindows().first()->windowTitle(), u"Tovaro Help"_s);
        // The key left no text in either box and did not close the dialog.
        QVERIFY(line->text().isEmpty());
        QVERIFY(memo->toPlainText().isEmpty());
        QVERIFY(window.isVisible());
    }

    // A modal dialog blocks every other window; help opened from it must
    // still take clicks, or it could not even be closed.
    void helpFromAModalDialogCanBeUsed()
    {
        QDialog dialog;
        dialog.setModal(true);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(QApplication::activeModalWidget(), &dialog);
        openHelp(&dialog);
        QWidget *help = helpWindows().value(0);
        QVERIFY(help);
        QVERIFY(QTest::qWaitForWindowExposed(help));
        auto *buttons = help->findChild<QDialogButtonBox *>("cmdClose");
        QVERIFY(buttons && !buttons->buttons().isEmpty());
        // Through the window system, which drops the input of blocked windows.
        QAbstractButton *close = buttons->buttons().first();
        // The click goes to the window handle, which counts from the corner of the whole help
        // window, so the button's centre is mapped to that.
        const QPoint at = close->mapTo(help, close->rect().center());
        QTest::mouseClick(help->windowHandle(), Qt::LeftButton, {}, at);
        QTRY_VERIFY(helpWindows().isEmpty());
        QVERIFY(dialog.isVisible());
    }

    void theBrowserIsOfferedFromTheWindow()
    {
        fakeOpener(u"exit 0"_s);
        openHelp();
        QWidget *window = helpWindows().value(0);
        QVERIFY(window);
        QTest::mouseClick(window->findChild<QPushButton *>("cmdBrowser"), Qt::LeftButton);
        // The script is a separate process, so its note may take a moment.
        QTRY_VERIFY(QFile::exists(opened()));
        QFile page(opened());
        QVERIFY(page.open(QIODevice::ReadOnly));
        // echo ends the note with a newline, which has to go before the name is compared.
        QVERIFY(page.readAll().trimmed().endsWith("Tovaro.html"));
        QCOMPARE(helpWindows(), QList<QWidget *>{window});
    }
};

QTEST_MAIN(TestHelp)
#include "test_help.moc"
