#include "widgets/KeyReleaseRule.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

using namespace tovaro;

namespace {

// A window that counts the key releases reaching it from its control.
class Window : public QWidget
{
public:
    Window()
        : control(new QWidget(this))
        , popup(new QWidget(control, Qt::Popup))
    {
    }

    QWidget *control;
    QWidget *popup;
    QList<int> released;

protected:
    void keyReleaseEvent(QKeyEvent *event) override { released << event->key(); }
};

} // namespace

class TestKeyReleaseRule : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<KeyReleaseRule> m_rule;
    std::unique_ptr<Window> m_a;
    std::unique_ptr<Window> m_b;

    // A step is a letter for what happens, the window (A or B, U for A's
    // popup) and optionally the key, Esc unless told (x: X):
    // p press, P a held key's repeated press, s an access key's press,
    // r release, R a held key's repeated release, i an input method hands
    // over text, a the window is no longer active, d the window closes,
    // e the event loop runs.
    void run(const QString &step)
    {
        if (step == u"e") {
            QCoreApplication::processEvents();
            return;
        }
        const QChar what = step.at(0);
        const QChar where = step.at(1);
        if (what == u'd') {
            (where == u'A' ? m_a : m_b).reset();
            return;
        }
        if (what == u'a') {
            QEvent event(QEvent::WindowDeactivate);
            QApplication::sendEvent((where == u'A' ? m_a : m_b).get(), &event);
            return;
        }
        if (what == u'i') {
            QInputMethodEvent event;
            event.setCommitString(u"é"_s);
            QApplication::sendEvent((where == u'A' ? m_a : m_b)->control, &event);
            return;
        }
        const int key = step.size() > 2 ? Qt::Key_X : Qt::Key_Escape;
        QWidget *target = where == u'U' ? m_a->popup : (where == u'A' ? m_a : m_b)->control;
        QEvent::Type type = QEvent::KeyPress;
        if (what == u's')
            type = QEvent::ShortcutOverride;
        else if (what == u'r' || what == u'R')
            type = QEvent::KeyRelease;
        const bool repeat = what == u'P' || what == u'R';
        QKeyEvent event(type, key, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(target, &event);
    }

private Q_SLOTS:
    void init()
    {
        m_rule = std::make_unique<KeyReleaseRule>();
        qApp->installEventFilter(m_rule.get());
        m_a = std::make_unique<Window>();
        m_b = std::make_unique<Window>();
    }

    void cleanup()
    {
        m_a.reset();
        m_b.reset();
        m_rule.reset();
    }

    void releaseReachesOnlyTheWindowOfItsPress_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("releasesInA");

        QTest::newRow("pressed and released in one window") << QStringList{"pA", "rA"} << 1;
        QTest::newRow("a dialog closed on the press") << QStringList{"pB", "rA"} << 0;
        QTest::newRow("the dialog is gone") << QStringList{"pB", "dB", "rA"} << 0;
        QTest::newRow("pressed outside the program") << QStringList{"rA"} << 0;
        QTest::newRow("an access key is a press") << QStringList{"sA", "rA"} << 1;
        QTest::newRow("an access key of a dialog") << QStringList{"sB", "rA"} << 0;
        QTest::newRow("a popup is part of its window") << QStringList{"pU", "rA"} << 1;
        QTest::newRow("held where pressed") << QStringList{"pA", "RA", "PA", "RA", "PA", "rA"} << 3;
        QTest::newRow("held after the dialog closed") << QStringList{"pB", "RA", "PA", "rA"} << 0;
        QTest::newRow("a release is used once") << QStringList{"pA", "rA", "e", "rA"} << 1;
        QTest::newRow("pressed again") << QStringList{"pA", "rA", "pA", "rA"} << 2;
        QTest::newRow("keys are told apart") << QStringList{"pB", "pAx", "rAx", "rA"} << 1;
        QTest::newRow("composed by an input method") << QStringList{"iA", "rA"} << 1;
        QTest::newRow("composed in a dialog") << QStringList{"iB", "rA"} << 0;
        QTest::newRow("composed, then the window was left") << QStringList{"iA", "aA", "rA"} << 0;
        QTest::newRow("composed, but pressed in a dialog") << QStringList{"iA", "pB", "rA"} << 0;
    }

    void releaseReachesOnlyTheWindowOfItsPress()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, releasesInA);
        for (const QString &step : steps)
            run(step);
        QCOMPARE(m_a->released.size(), releasesInA);
    }
};

QTEST_MAIN(TestKeyReleaseRule)
#include "test_key_release_rule.moc"
