// Another program for the end-to-end tests: a window that a file manager's
// drags come from, or that takes drops as a file manager would.
//   tovaro_drop_peer source FILE...   drags the files, once pressed and moved
//   tovaro_drop_peer target FOLDER    copies the files dropped on it into FOLDER
//                                     and prints each path it was given
// The window is named "Drop Peer".
#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

class Peer : public QWidget
{
public:
    Peer(bool source, QStringList arguments)
        : m_source(source)
        , m_arguments(std::move(arguments))
    {
        setWindowTitle(u"Drop Peer"_s);
        setAcceptDrops(!source);
        resize(300, 200);
    }

protected:
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!m_source || !(event->buttons() & Qt::LeftButton))
            return;
        auto *files = new QMimeData;
        QList<QUrl> urls;
        for (const QString &file : m_arguments)
            urls << QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath());
        files->setUrls(urls);
        auto *drag = new QDrag(this);
        drag->setMimeData(files);
        // As file managers offer their files.
        const Qt::DropAction done = drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
        std::printf("drag ended: %d\n", int(done));
        std::fflush(stdout);
    }
    void dragEnterEvent(QDragEnterEvent *event) override
    {
        if (event->mimeData()->hasUrls()) {
            event->setDropAction(Qt::CopyAction);
            event->accept();
        }
    }
    void dragMoveEvent(QDragMoveEvent *event) override
    {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
    void dropEvent(QDropEvent *event) override
    {
        const QDir into(m_arguments.value(0));
        for (const QUrl &url : event->mimeData()->urls()) {
            const QString path = url.toLocalFile();
            QFile::copy(path, into.filePath(QFileInfo(path).fileName()));
            std::printf("dropped: %s\n", qPrintable(path));
        }
        std::fflush(stdout);
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }

private:
    bool m_source;
    QStringList m_arguments;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QStringList arguments = QApplication::arguments().mid(1);
    if (arguments.isEmpty() || (arguments.first() != u"source"_s && arguments.first() != u"target"_s))
        return 2;
    const bool source = arguments.takeFirst() == u"source"_s;
    Peer peer(source, arguments);
    peer.show();
    return QApplication::exec();
}
