#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

class QKeyEvent;
class QWidget;

namespace tovaro {

// A key released in a window whose press went elsewhere is dropped before
// any widget sees it. A dialog closed by a key press leaves that key's
// release to the window beneath, which would otherwise act on a key the
// user never pressed there (Esc would empty a record window). Installed on
// the application, so every window and dialog follows the one rule.
//
// An input method (dead keys, compose, the input of other scripts) takes
// the presses and hands the window the text they made; the releases of such
// keys count as the window's own while it stays active.
class KeyReleaseRule : public QObject
{
    Q_OBJECT

public:
    explicit KeyReleaseRule(QObject *parent = nullptr);

    bool eventFilter(QObject *watched, QEvent *event) override;

    // The window a key's press went to, as the rule sees it: a popup
    // counts as part of the window it drops from.
    static QWidget *owningWindow(QWidget *widget);

private:
    struct Press
    {
        QPointer<QWidget> window;
        quint64 serial = 0;
    };

    static quint64 keyOf(const QKeyEvent &event);
    void pressed(QWidget *receiver, const QKeyEvent &event);
    bool releaseBelongsTo(QWidget *receiver, const QKeyEvent &event);

    QHash<quint64, Press> m_presses;
    QPointer<QWidget> m_composedIn;
    quint64 m_serial = 0;
};

} // namespace tovaro
