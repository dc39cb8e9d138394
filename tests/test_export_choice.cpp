/*
 * Data-driven Qt tests of how a set of records gets its export format and file name, how free text
 * becomes a file name, how a typed path gets its suffix, and which dropped URLs count as
 * importable files. Qt Test runs each slot once for every row that its matching _data slot adds,
 * and QFETCH finds columns by name and type, so the two slots of a pair must be changed together.
 * The drop test needs real files, because a folder and a missing file have to be told apart from a
 * readable one.
 */
#include "browse/ExportChoice.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tovaro;
using namespace Qt::StringLiterals;

// The macro specialises a template, so it has to stand outside any namespace and name the enum in
// full.
Q_DECLARE_METATYPE(tovaro::ExchangeFormat)

namespace {

// Ids count up from 1 in the order given, so "Place Person" yields place 1 and person 2. The kind
// names must be known ones, as the lookup result is dereferenced directly.
QList<RecordRef> refs(const QString &kinds)
{
    QList<RecordRef> records;
    qint32 id = 1;
    // SkipEmptyParts makes an empty string give an empty list instead of one nameless kind.
    for (const QString &kind : kinds.split(u' ', Qt::SkipEmptyParts))
        records << RecordRef{*recordKindFromName(kind), id++};
    return records;
}

} // namespace

class TestExportChoice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formatAndName_data()
    {
        QTest::addColumn<QString>("kinds");
        QTest::addColumn<QString>("recordName");
        QTest::addColumn<ExchangeFormat>("format");
        QTest::addColumn<QString>("name");
        QTest::newRow("one person") << u"Person"_s << u"Marten Okonkwo-Hale"_s << ExchangeFormat::VCard
                                    << u"Marten Okonkwo-Hale.vcf"_s;
        QTest::newRow("persons") << u"Person Person"_s << QString() << ExchangeFormat::VCard << u"Persons.vcf"_s;
        // The order of the records does not matter: Place comes first here and twice, yet the name
        // says Persons first and each kind once.
        QTest::newRow("persons and places")
            << u"Place Person Place"_s << QString() << ExchangeFormat::VCard << u"Persons and Places.vcf"_s;
        QTest::newRow("one place") << u"Place"_s << u"Home"_s << ExchangeFormat::VCard << u"Home.vcf"_s;
        QTest::newRow("actions") << u"Action Action"_s << QString() << ExchangeFormat::ICalendar << u"Actions.ics"_s;
        // The slash and the question mark go, and the blanks left around the slash shrink to one.
        QTest::newRow("one action") << u"Action"_s << u"Buy milk / eggs?"_s << ExchangeFormat::ICalendar
                                    << u"Buy milk eggs.ics"_s;
        QTest::newRow("items") << u"Item"_s << u"Laptop"_s << ExchangeFormat::Csv << u"Laptop.csv"_s;
        QTest::newRow("person and action")
            << u"Action Person"_s << QString() << ExchangeFormat::Csv << u"Persons and Actions.csv"_s;
        QTest::newRow("every kind") << u"Action Item Place Person"_s << QString() << ExchangeFormat::Csv
                                    << u"Persons, Places, Items and Actions.csv"_s;
        // Nothing usable is left of this name, so even a single person falls back to the plural
        // kind name.
        QTest::newRow("a name that is no file name")
            << u"Person"_s << u" ../ "_s << ExchangeFormat::VCard << u"Persons.vcf"_s;
        QTest::newRow("nothing") << QString() << QString() << ExchangeFormat::Csv << u"Tovaro.csv"_s;
    }
    void formatAndName()
    {
        QFETCH(QString, kinds);
        QFETCH(QString, recordName);
        QFETCH(ExchangeFormat, format);
        QFETCH(QString, name);
        const QList<RecordRef> records = refs(kinds);
        QCOMPARE(exportFormatFor(records), format);
        QCOMPARE(suggestedExportName(records, format, recordName), name);
        // The suggested suffix must lead back to the same format, or a saved file would be taken
        // for another type.
        QCOMPARE(exchangeFormatOf(name), format);
    }

    void fileNames_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << u"Anna Grün"_s << u"Anna Grün"_s;
        QTest::newRow("separators") << u"a/b\\c:d"_s << u"a b c d"_s;
        // Leading dots go, since they would hide the file on Unix systems.
        QTest::newRow("hidden") << u"..profile"_s << u"profile"_s;
        QTest::newRow("line break") << u"two\nlines\t"_s << u"two lines"_s;
        QTest::newRow("only refused") << u"*?<>|"_s << QString();
        QTest::newRow("long") << QString(300, u'x') << QString(100, u'x');
    }
    void fileNames()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QCOMPARE(fileNameFrom(text), name);
    }

    void typedExportNames_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<ExchangeFormat>("filter");
        QTest::addColumn<QString>("file");
        QTest::newRow("suffix of the filter") << u"/x/a"_s << ExchangeFormat::VCard << u"/x/a.vcf"_s;
        // The text after the dot is no export suffix, so the filter's suffix is added and nothing
        // is replaced.
        QTest::newRow("a dot in the name") << u"/x/Dr. Who"_s << ExchangeFormat::Csv << u"/x/Dr. Who.csv"_s;
        QTest::newRow("typed suffix wins") << u"/x/a.ics"_s << ExchangeFormat::VCard << u"/x/a.ics"_s;
        QTest::newRow("any case") << u"/x/a.VCF"_s << ExchangeFormat::Csv << u"/x/a.VCF"_s;
    }
    void typedExportNames()
    {
        QFETCH(QString, typed);
        QFETCH(ExchangeFormat, filter);
        QFETCH(QString, file);
        QCOMPARE(exportFileName(typed, filter), file);
    }

    // Only local files an import reads, each once; folders are left out even
    // when their names end like such a file.
    void droppedFiles()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (const QString &name : {u"a.vcf"_s, u"b.ICS"_s, u"c.csv"_s, u"d.txt"_s}) {
            QFile file(dir.filePath(name));
            // Opening for writing creates the empty file; the QFile closes it when the loop body
            // ends.
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVERIFY(QDir(dir.path()).mkdir(u"folder.vcf"_s));
        const QList<QUrl> urls{
            QUrl::fromLocalFile(dir.filePath(u"a.vcf"_s)),       QUrl::fromLocalFile(dir.filePath(u"d.txt"_s)),
            QUrl::fromLocalFile(dir.filePath(u"folder.vcf"_s)),  QUrl(u"https://example.org/e.vcf"_s),
            QUrl::fromLocalFile(dir.filePath(u"missing.vcf"_s)), QUrl::fromLocalFile(dir.filePath(u"b.ICS"_s)),
            QUrl::fromLocalFile(dir.filePath(u"a.vcf"_s)),       QUrl::fromLocalFile(dir.filePath(u"c.csv"_s))};
        // The order of the drop is kept: a.vcf counts at its first place, then b.ICS and c.csv
        // follow.
        QCOMPARE(importableFiles(urls),
                 QStringList({dir.filePath(u"a.vcf"_s), dir.filePath(u"b.ICS"_s), dir.filePath(u"c.csv"_s)}));
    }
};

QTEST_GUILESS_MAIN(TestExportChoice)
#include "test_export_choice.moc"
