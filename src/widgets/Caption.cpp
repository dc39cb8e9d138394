#include "widgets/Caption.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

namespace tovaro {

namespace {

#if QT_CONFIG(xcb)
xcb_atom_t atomNamed(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}
#endif

// Qt names the native window with the application's name when the title is
// empty, at every setting of the title and when the window is made.
void emptyNativeName(QWidget *window)
{
#if QT_CONFIG(xcb)
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection() || !window->testAttribute(Qt::WA_WState_Created))
        return;
    xcb_connection_t *connection = x11->connection();
    const auto id = static_cast<xcb_window_t>(window->winId());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atomNamed(connection, "_NET_WM_NAME"),
                        atomNamed(connection, "UTF8_STRING"), 8, 0, nullptr);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(connection);
#else
    Q_UNUSED(window);
#endif
}

// Empties the native name again when the window is shown for the first time.
class EmptyCaptionKeeper : public QObject
{
public:
    explicit EmptyCaptionKeeper(QWidget *window)
        : QObject(window)
        , m_window(window)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Show && m_window->windowTitle().isEmpty())
            emptyNativeName(m_window);
        return false;
    }

private:
    QWidget *m_window;
};

} // namespace

void SetCaption(QWidget *window, const QString &caption)
{
    window->setWindowTitle(caption);
    if (!caption.isEmpty())
        return;
    static const char *const kept = "tovaroEmptyCaptionKept";
    if (!window->property(kept).toBool()) {
        window->setProperty(kept, true);
        new EmptyCaptionKeeper(window);
    }
    emptyNativeName(window);
}

} // namespace tovaro
