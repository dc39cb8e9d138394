#pragma once

#include "ScriptedDialogs.h"
#include "app/AboutBox.h"
#include "app/IntroWindow.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "data/Settings.h"
#include "data/StarterRecords.h"
#include "widgets/AppContext.h"
#include "widgets/FunctionKeys.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

// A seeded database in a folder of its own, made the database of the
// fixture's context, with the settings loaded from it and the splash window
// as the backdrop.
class ShellFixture
{
public:
    ShellFixture()
    {
        using namespace tovaro;
        CreateDatabaseSchema(databasePath());
        SeedStarterRecords(databasePath());
        m_context.setPaths(AppPaths::fromStartDirectory(m_dir.path()));
        m_context.setDatabase(std::make_unique<Database>(databasePath()));
        m_context.settings() = LoadSettings(*m_context.database());
        m_context.setAboutBox([this] { AboutBox::showModal(m_context); });
        m_intro = std::make_unique<IntroWindow>(m_context, 60 * 60 * 1000);
        m_context.setIntro(m_intro.get());
        m_intro->show();
    }
    ~ShellFixture()
    {
        m_intro.reset();
        m_context.setDatabase(nullptr);
    }

    QString databasePath() const { return m_dir.filePath(u"Tovaro.Mdb"_s); }
    QString file(const QString &name) const { return m_dir.filePath(name); }
    tovaro::AppContext &app() { return m_context; }
    tovaro::Database &db() { return *m_context.database(); }
    tovaro::IntroWindow *intro() { return m_intro.get(); }

    ScriptedDialogs dialogs;

    // The three settings as a second connection reads them from the file.
    tovaro::Settings storedSettings() const
    {
        tovaro::Database reopened(databasePath());
        return tovaro::LoadSettings(reopened);
    }

private:
    QTemporaryDir m_dir;
    tovaro::AppContext m_context;
    std::unique_ptr<tovaro::IntroWindow> m_intro;
};

// Closes every modal dialog as soon as it runs and notes its name, so that
// no test waits on one; a test reads what was opened.
class ModalGuard : public QObject
{
public:
    ModalGuard()
    {
        connect(&m_timer, &QTimer::timeout, this, &ModalGuard::closeModal);
        m_timer.start(10);
    }

    QStringList closed;
    // Runs on the dialog before it is closed.
    std::function<void(QWidget *)> inspect;

private:
    void closeModal()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        closed << (modal->objectName().isEmpty() ? QString::fromLatin1(modal->metaObject()->className())
                                                 : modal->objectName());
        if (inspect)
            inspect(modal);
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
    }

    QTimer m_timer;
};

// Counts how often a window was sent to the bottom of the window order.
// Raising would count too; nothing in the program raises the backdrop.
class LowerCounter : public QObject
{
public:
    explicit LowerCounter(QWidget *window) { window->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::ZOrderChange)
            ++count;
        return false;
    }
};
