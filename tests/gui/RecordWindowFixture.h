#pragma once

#include "ScriptedDialogs.h"
#include "app/WindowFactory.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "records/KindWindows.h"
#include "widgets/AppContext.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// A fresh database in a folder of its own, made the database of the
// fixture's context, and helpers to drive record windows as a user would.
class RecordWindowFixture
{
public:
    RecordWindowFixture()
    {
        using namespace tovaro;
        const QString path = m_dir.filePath(u"Tovaro.Mdb"_s);
        CreateDatabaseSchema(path);
        m_context.setPaths(AppPaths::fromStartDirectory(m_dir.path()));
        m_context.setDatabase(std::make_unique<Database>(path));
        useWindowFactory(m_context);
    }
    ~RecordWindowFixture()
    {
        for (QWidget *w : m_context.registry().openWindows())
            delete w;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == u"frmPopUp"_s)
                delete w;
        m_context.registry().reset();
        m_context.setDatabase(nullptr);
    }

    tovaro::AppContext &app() { return m_context; }
    tovaro::Database &db() { return *m_context.database(); }

    ScriptedDialogs dialogs;

    tovaro::RecordWindow *open(const QString &kind, const QString &recordId = {})
    {
        auto *w =
            static_cast<tovaro::RecordWindow *>(m_context.registry().OpenWindow(tovaro::WindowRef{kind, 0, recordId}));
        w->activateWindow();
        if (!QTest::qWaitForWindowActive(w))
            qWarning("window not active");
        return w;
    }

    // A Search window as the main window's kind button opens it.
    QWidget *openKindSearch(const QString &kind)
    {
        tovaro::WindowRegistry &registry = m_context.registry();
        registry.setCurrentRecord(tovaro::WindowRef{u"Search"_s, -1, kind});
        QWidget *w = registry.OpenWindow(registry.CurrentRecord());
        w->activateWindow();
        if (!QTest::qWaitForWindowActive(w))
            qWarning("window not active");
        return w;
    }

    static QLineEdit *box(QWidget *w, const QString &name) { return w->findChild<QLineEdit *>(name); }
    static QCheckBox *check(QWidget *w, const QString &name) { return w->findChild<QCheckBox *>(name); }

    // A click lands on the check box's indicator, as a user's would.
    static void tick(QWidget *w, const QString &name)
    {
        QCheckBox *box = check(w, name);
        QStyleOptionButton option;
        option.initFrom(box);
        const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        QTest::mouseClick(box, Qt::LeftButton, {}, indicator.center());
    }

    // Types into a box that has the focus, key by key.
    static void type(QLineEdit *box, const QString &text)
    {
        box->setFocus();
        for (QChar c : text) {
            if (c.unicode() < 0x80)
                QTest::keyClick(box, c.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }

private:
    QTemporaryDir m_dir;
    tovaro::AppContext m_context;
};
