#include "CupsServer.h"
#include "RecordWindowFixture.h"

#include "print/PrintSpooler.h"
#include "print/Printing.h"
#include "widgets/PopUp.h"

#include <QRegularExpression>

using namespace tovaro;
using namespace Qt::StringLiterals;

namespace {

QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString pdfText(const QString &pdf)
{
    return run(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s}).simplified();
}

QSizeF pageSize(const QString &pdf)
{
    static const QRegularExpression size(uR"(Page size:\s+([\d.]+) x ([\d.]+))"_s);
    const QRegularExpressionMatch m = size.match(run(u"pdfinfo"_s, {pdf}));
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

// The spooler writes the file while the filter runs; a PDF ends with its trailer.
bool wholePdf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.readAll();
    return data.startsWith("%PDF-") && data.trimmed().endsWith("%%EOF");
}

QStringList notices()
{
    QStringList texts;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *popUp = qobject_cast<PopUp *>(w); popUp && popUp->isVisible())
            texts << popUp->message();
    return texts;
}

} // namespace

// Printing against a real spooler: success is told only for a job it took.
class TestPrintSpooler : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<RecordWindowFixture> f;
    QTemporaryDir m_home;

    QString printouts() const { return f->app().paths().AppDir + u"Printouts"_s; }
    QStringList savedPdfs() const { return QDir(printouts()).entryList({u"*.pdf"_s}, QDir::Files); }

    // Points this process's print system at the server, started or not.
    static void useServer(const CupsServer &server)
    {
        qputenv("CUPS_SERVER", QFile::encodeName(server.socket()));
        qputenv("CUPS_SERVERROOT", QFile::encodeName(server.clientRoot()));
    }

    void addAnnLee()
    {
        f->db().execute(u"INSERT INTO Person (RecordID, FirstName, LastName, Description) "
                        "VALUES (1, 'Ann', 'Lee', 'Likes long walks.')"_s);
    }

    void print(bool list)
    {
        if (list)
            printSearchSelection(f->app(), u"Persons"_s, {upEntry(), {u"Person - Lee Ann"_s, 1}});
        else
            printRecordWindow(f->app(), WindowRef{u"Person"_s, 0, u"1"_s}, QImage());
    }

private Q_SLOTS:
    void initTestCase()
    {
        for (const QString &tool : {u"pdftotext"_s, u"pdfinfo"_s})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                QFAIL(qPrintable(tool + u" is not installed (scripts/install-deps installs poppler-utils)"_s));
        // Only the test's own spooler and its default count, not the user's choices.
        QVERIFY(m_home.isValid());
        qputenv("HOME", QFile::encodeName(m_home.path()));
        qunsetenv("LPDEST");
        qunsetenv("PRINTER");
    }

    void init()
    {
        f = std::make_unique<RecordWindowFixture>();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        // To the print system, which the test's own print server stands in for.
        f->dialogs.printTo(std::nullopt);
        addAnnLee();
    }

    void cleanup()
    {
        f.reset();
        QLocale::setDefault(QLocale::c());
    }

    void route_data()
    {
        // clang-format off
        QTest::addColumn<bool>("list");
        QTest::addColumn<QString>("printer"); // the default printer, or why there is none
        QTest::addColumn<QString>("notice");

        for (const bool list : { false, true }) {
            const QString what = list ? u"Records"_s : u"Record"_s;
            const char *route = list ? "list" : "record";
            QTest::addRow("%s, printer takes the job", route)
                << list << u"accepts"_s << what + u" Printed Successfully"_s;
            QTest::addRow("%s, printer rejects jobs", route)
                << list << u"rejects"_s << u"Printer Failed: Saved in Printouts"_s;
            QTest::addRow("%s, printer stopped", route)
                << list << u"stopped"_s << u"Printer Failed: Saved in Printouts"_s;
            QTest::addRow("%s, no default printer", route)
                << list << u"no default"_s << what + u" Saved in Printouts"_s;
            QTest::addRow("%s, no print system", route) << list << u"no spooler"_s << what + u" Saved in Printouts"_s;
        }
        // clang-format on
    }

    void route()
    {
        QFETCH(bool, list);
        QFETCH(QString, printer);
        QFETCH(QString, notice);

        // Every server has a printer that takes jobs, so that a job sent to
        // the wrong one would show.
        QList<CupsServer::Queue> queues{{u"Office"_s, printer == u"accepts", true, false}};
        if (printer == u"rejects")
            queues << CupsServer::Queue{u"Closed"_s, true, false, false};
        if (printer == u"stopped")
            queues << CupsServer::Queue{u"Paused"_s, true, true, true};
        CupsServer server(queues);
        QString error;
        if (printer == u"no spooler")
            QVERIFY2(server.prepare(error), qPrintable(error));
        else
            QVERIFY2(server.start(error), qPrintable(error));
        useServer(server);

        print(list);
        QCOMPARE(notices(), QStringList{notice});
        QCOMPARE(f->dialogs.boxes(), QStringList());

        const QString expected = list ? u"Records of type Person"_s : u"Name: Ann Lee"_s;
        if (printer == u"accepts") {
            QCOMPARE(server.jobs(), 1);
            QTRY_VERIFY2_WITH_TIMEOUT(wholePdf(server.output(u"Office"_s)), qPrintable(server.log()), 30000);
            QVERIFY(pdfText(server.output(u"Office"_s)).contains(expected));
            // On the printer's own paper, Letter, in the printout's orientation.
            const QSizeF page = pageSize(server.output(u"Office"_s));
            QCOMPARE(page, list ? QSizeF(792, 612) : QSizeF(612, 792));
            QCOMPARE(savedPdfs(), QStringList());
            return;
        }
        // Nothing reached a printer, not even one held back for later.
        QCOMPARE(server.jobs(), 0);
        for (const CupsServer::Queue &q : queues)
            QVERIFY2(!QFile::exists(server.output(q.name)), qPrintable(q.name));
        const QStringList saved = savedPdfs();
        QCOMPARE(saved.size(), 1);
        QVERIFY(pdfText(printouts() + u'/' + saved.first()).contains(expected));
    }

    // When the PDF cannot be saved either, the message box gives the print
    // system's own reason.
    void refusalIsExplained()
    {
        CupsServer server({{u"Closed"_s, true, false, false}});
        QString error;
        QVERIFY2(server.start(error), qPrintable(error));
        useServer(server);
        QFile blocker(printouts()); // a file where the folder would go
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        print(false);
        QCOMPARE(notices(), QStringList());
        QCOMPARE(f->dialogs.boxes().size(), 1);
        const QString message = f->dialogs.boxes().first();
        QVERIFY2(message.startsWith(u"The printer did not take the job, and the printout could not be saved"_s),
                 qPrintable(message));
        QVERIFY2(message.contains(u"Closed"_s) && message.contains(u"accepting"_s), qPrintable(message));
        QCOMPARE(server.jobs(), 0);
    }

    // The printer the user's print dialogs would offer first: theirs before the spooler's.
    void defaultPrinter()
    {
        CupsServer server({{u"Office"_s, true, true, false}, {u"Paused"_s, false, true, true}});
        QString error;
        QVERIFY2(server.start(error), qPrintable(error));
        useServer(server);

        std::optional<PrintSpooler::Printer> printer = PrintSpooler::defaultPrinter();
        QVERIFY(printer);
        QCOMPARE(printer->name, u"Office"_s);
        QVERIFY(!printer->stopped);
        QCOMPARE(printer->paperMillimetres.toSize(), QSize(216, 279));

        qputenv("LPDEST", "Paused");
        printer = PrintSpooler::defaultPrinter();
        QVERIFY(printer);
        QCOMPARE(printer->name, u"Paused"_s);
        QVERIFY(printer->stopped);

        qputenv("LPDEST", "Gone");
        printer = PrintSpooler::defaultPrinter();
        qunsetenv("LPDEST");
        QVERIFY2(!printer, qPrintable(printer ? printer->name : QString()));

        // A printer removed after it was chosen refuses the job with the spooler's reason.
        const PrintSpooler::Submission gone =
            PrintSpooler::submitPdf(u"Gone"_s, m_home.filePath(u"none.pdf"_s), u"Person 1"_s);
        QCOMPARE(gone.job, 0);
        QVERIFY(!gone.refusal.isEmpty());
    }
};

QTEST_MAIN(TestPrintSpooler)
#include "test_print_spooler.moc"
