#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>

using namespace Qt::StringLiterals;

// A print spooler of the test's own: cupsd with its configuration, spool, logs
// and socket in a temporary folder, nothing of the machine's. Its printers are
// PDF printers: a job's PDF file lands in the printer's output file.
class CupsServer
{
public:
    struct Queue
    {
        QString name;
        bool isDefault = false;
        bool accepting = true; // false: rejects jobs
        bool stopped = false;  // takes jobs and holds them
    };

    explicit CupsServer(const QList<Queue> &queues)
        : m_queues(queues)
    {
    }

    ~CupsServer()
    {
        if (m_cupsd.state() != QProcess::NotRunning) {
            m_cupsd.terminate();
            if (!m_cupsd.waitForFinished(10000))
                m_cupsd.kill();
        }
    }

    // The socket clients reach the spooler on; CUPS_SERVER names it.
    QString socket() const { return m_dir.filePath(u"cups.sock"_s); }
    // An empty folder for CUPS_SERVERROOT, so that no client.conf or lpoptions of the machine counts.
    QString clientRoot() const { return m_dir.filePath(u"client"_s); }
    QString output(const QString &queue) const { return m_dir.filePath(u"out/"_s + queue + ".pdf"); }

    // The jobs the spooler took, finished or not, as its log names them.
    int jobs() const
    {
        static const QRegularExpression queued(uR"(\[Job \d+\] Queued on ")"_s);
        return int(log().count(queued));
    }

    QString log() const
    {
        QFile file(m_dir.filePath(u"log/error_log"_s));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Writes the configuration without starting the spooler: the socket then
    // leads nowhere, as on a machine without a print system.
    bool prepare(QString &error)
    {
        if (!m_dir.isValid()) {
            error = u"no temporary folder"_s;
            return false;
        }
        // Run as root, cupsd runs the printers' filter as the user lp.
        QFile::setPermissions(m_dir.path(), ExecutableByAll);
        for (const char *folder : {"conf/ppd", "spool/tmp", "cache", "state", "log", "out", "client", "bin"})
            if (!QDir(m_dir.path()).mkpath(QString::fromLatin1(folder))) {
                error = u"cannot make "_s + folder;
                return false;
            }
        const QString filter = m_dir.filePath(u"bin/pdf-to-file"_s);
        // Everything the spooler writes stays in the folder; it may write to files: devices.
        bool ok = write(u"conf/cups-files.conf"_s, uR"(ServerRoot %1/conf
RequestRoot %1/spool
TempDir %1/spool/tmp
CacheDir %1/cache
StateDir %1/state
ServerBin /usr/lib/cups
DataDir /usr/share/cups
AccessLog %1/log/access_log
ErrorLog %1/log/error_log
PageLog %1/log/page_log
Printcap %1/state/printcap
FileDevice Yes
)"_s.arg(m_dir.path()))
                  && write(u"conf/cupsd.conf"_s, uR"(Listen %1
Browsing Off
WebInterface No
LogLevel info
<Location />
Order allow,deny
Allow all
</Location>
)"_s.arg(socket()))
                  // The job's PDF, as it came, into the file of the printer's device.
                  && write(u"bin/pdf-to-file"_s, u"#!/bin/sh\nexec cat \"${6:--}\"\n"_s)
                  && QFile::setPermissions(filter, ExecutableByAll);
        QString printers;
        for (const Queue &q : m_queues) {
            printers += u"<%1 %2>\nDeviceURI file://%3\nState %4\nAccepting %5\n</%1>\n"_s.arg(
                q.isDefault ? u"DefaultPrinter"_s : u"Printer"_s, q.name, output(q.name),
                q.stopped ? u"Stopped"_s : u"Idle"_s, q.accepting ? u"Yes"_s : u"No"_s);
            ok = ok && write(u"conf/ppd/"_s + q.name + u".ppd"_s, letterPdfPrinter(filter));
        }
        ok = ok && write(u"conf/printers.conf"_s, printers);
        if (!ok)
            error = u"cannot write the configuration in "_s + m_dir.path();
        return ok;
    }

    bool start(QString &error)
    {
        if (!prepare(error))
            return false;
        QString cupsd = QStandardPaths::findExecutable(u"cupsd"_s);
        if (cupsd.isEmpty())
            cupsd = QStandardPaths::findExecutable(u"cupsd"_s, {u"/usr/sbin"_s, u"/usr/local/sbin"_s});
        if (cupsd.isEmpty()) {
            error = u"cupsd is not installed (scripts/install-deps installs cups-daemon)"_s;
            return false;
        }
        m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
        m_cupsd.start(cupsd, {u"-f"_s, u"-c"_s, m_dir.filePath(u"conf/cupsd.conf"_s), u"-s"_s,
                              m_dir.filePath(u"conf/cups-files.conf"_s)});
        if (!m_cupsd.waitForStarted(10000)) {
            error = cupsd + u" did not start: "_s + m_cupsd.errorString();
            return false;
        }
        // It listens once it has read its printers.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!QFileInfo(socket()).exists()) {
            if (m_cupsd.state() == QProcess::NotRunning || std::chrono::steady_clock::now() > deadline) {
                error = u"cupsd did not come up: "_s + QString::fromLocal8Bit(m_cupsd.readAll()) + u"\n"_s + log();
                return false;
            }
            m_cupsd.waitForFinished(50);
        }
        return true;
    }

private:
    static constexpr QFileDevice::Permissions ExecutableByAll =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;

    bool write(const QString &name, const QString &text)
    {
        QFile file(m_dir.filePath(name));
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
               && file.write(text.toUtf8()) == text.toUtf8().size();
    }

    // A printer on Letter paper that takes PDF and hands it on unchanged.
    static QString letterPdfPrinter(const QString &filter)
    {
        return uR"ppd(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "PDFFILE.PPD"
*Manufacturer: "Test"
*Product: "(PDF file)"
*ModelName: "PDF file"
*ShortNickName: "PDF file"
*NickName: "PDF file"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsFilter: "application/pdf 0 %1"
*OpenUI *PageSize/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: Letter
*PageSize Letter/Letter: "<</PageSize[612 792]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: Letter
*PageRegion Letter/Letter: "<</PageSize[612 792]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: Letter
*ImageableArea Letter/Letter: "18 18 594 774"
*DefaultPaperDimension: Letter
*PaperDimension Letter/Letter: "612 792"
)ppd"_s.arg(filter);
    }

    QTemporaryDir m_dir;
    QList<Queue> m_queues;
    QProcess m_cupsd;
};
