#pragma once

#include "DatabaseFixture.h"

#include "data/Database.h"
#include "data/Schema.h"

#include <QRegularExpression>
#include <QStringList>

// Files of the layouts that came before 1.6, written with SQL of their own
// rather than by the upgrade under test. 1.3 is where the upgrades start;
// 1.4 and 1.5 are what the steps to them leave.
namespace fixture {

using namespace tovaro;

enum class OldLayout { V13, V14, V15 };

namespace old {

inline QString text(const QString &name, int size)
{
    return QStringLiteral("%1 TEXT CHECK (length(%1) <= %2)").arg(name).arg(size);
}
inline QString integer(const QString &name)
{
    return QStringLiteral("%1 INTEGER CHECK (%1 BETWEEN -32768 AND 32767)").arg(name);
}
inline QString longInt(const QString &name)
{
    return QStringLiteral("%1 INTEGER CHECK (%1 BETWEEN -2147483648 AND 2147483647)").arg(name);
}
inline QString boolean(const QString &name)
{
    return QStringLiteral("%1 INTEGER CHECK (%1 IN (0, 1))").arg(name);
}
// Date/Time and Memo columns.
inline QString plain(const QString &name)
{
    return name + QStringLiteral(" TEXT");
}
// Phone numbers were numbers, and pictures were kept in the record.
inline QString number(const QString &name)
{
    return name + QStringLiteral(" INTEGER");
}
inline QString oldPicture()
{
    return QStringLiteral("Picture BLOB");
}

inline QStringList audit()
{
    return {plain("LastRead"), text("LastReadBy", 50), plain("LastWrite"), text("LastWriteBy", 50)};
}

inline QStringList functionKeys()
{
    QStringList keys;
    for (int key = 4; key <= 12; ++key)
        keys << plain(QStringLiteral("F%1Function").arg(key));
    return keys;
}

inline QStringList kinds()
{
    return {QStringLiteral("Person"), QStringLiteral("Place"), QStringLiteral("Item"), QStringLiteral("Action")};
}

inline QStringList linkTables()
{
    QStringList tables;
    const QStringList all = kinds();
    for (int i = 0; i < all.size(); ++i)
        for (int j = i; j < all.size(); ++j)
            tables << all[i] + u'_' + all[j];
    return tables;
}

// The relations of 1.3: unnamed and without cascade; Item_Item had none.
inline QStringList relationsOf13(const QString &link)
{
    const QStringList kinds = link.split(u'_');
    if (link == QLatin1String("Item_Item"))
        return {};
    return {QStringLiteral("FOREIGN KEY (IDFrom) REFERENCES %1 (RecordID)").arg(kinds[0]),
            QStringLiteral("FOREIGN KEY (IDTo) REFERENCES %1 (RecordID)").arg(kinds[1])};
}

// The twenty relations 1.4 created: "PersonFrom" and "PersonTo" within a
// kind, "PersonPlace" and "PlacePerson" between two.
inline QStringList relationsOf14(const QString &link)
{
    const QStringList kinds = link.split(u'_');
    const bool same = kinds[0] == kinds[1];
    const QString from = kinds[0] + (same ? QStringLiteral("From") : kinds[1]);
    const QString to = kinds[1] + (same ? QStringLiteral("To") : kinds[0]);
    return {QStringLiteral("CONSTRAINT %1 FOREIGN KEY (IDFrom) REFERENCES %2 (RecordID) ON DELETE CASCADE")
                .arg(from, kinds[0]),
            QStringLiteral("CONSTRAINT %1 FOREIGN KEY (IDTo) REFERENCES %2 (RecordID) ON DELETE CASCADE")
                .arg(to, kinds[1])};
}

inline QString createTable(const QString &name, const QStringList &parts)
{
    return QStringLiteral("CREATE TABLE %1 (%2);\n").arg(name, parts.join(QStringLiteral(", ")));
}

inline QString layoutSql(OldLayout layout)
{
    const bool v13 = layout == OldLayout::V13;
    const bool v15 = layout == OldLayout::V15;
    const QString counter = QStringLiteral("RecordID INTEGER PRIMARY KEY AUTOINCREMENT");
    QString sql;

    QStringList init{text("ApplicationDrive", 1), text("ApplicationDirectory", 255), text("DataDrive", 1),
                     text("DataDirectory", 255), plain("LastRead"), plain("LastWrite")};
    if (!v13)
        init << text("Version", 10) << functionKeys() << text("LastReadBy", 50) << text("LastWriteBy", 50);
    sql += createTable(QStringLiteral("Initialization"), init);

    // Each record table: its own columns, then the common tail; what a step
    // appended follows at the end.
    const auto tail = [&] {
        QStringList parts{plain("Description")};
        if (!v15)
            parts << oldPicture();
        parts << integer("ParentChild") << audit();
        return parts;
    };
    const auto phones = [&](const QStringList &names) {
        QStringList parts;
        for (const QString &name : names)
            parts << (v13 ? number(name) : text(name, 40));
        return parts;
    };

    QStringList person{counter, text("FirstName", 15), text("MiddleName", 15), text("LastName", 15),
                       text("Alias", 50), plain("DateOfBirth")};
    QStringList place{counter,          text("Name", 50),    text("Street", 60), text("City", 30),
                      text("State", 2), text("ZipCode", 10)};
    QStringList item{counter, text("Name", 50), text("IDNumber", 50), plain("Date"), QStringLiteral("Cost INTEGER")};
    QStringList action{counter, text("Name", 50), integer("Priority"), plain("DateStarted"),
                       plain("DateCompletedEstimate"), plain("DateCompletedActual")};
    if (v13) {
        person << phones({"Phone1", "Phone2"}) << tail();
        place << phones({"VoiceNumber", "DataNumber", "FaxNumber", "OtherNumber"}) << tail();
    } else {
        person << tail() << phones({"Phone1", "Phone2"});
        place << tail() << phones({"VoiceNumber", "FaxNumber", "DataNumber", "OtherNumber"});
    }
    item << tail();
    action << tail();
    if (v15) {
        person << plain("Picture") << text("JobTitle", 50);
        place << plain("Picture") << text("GPSLocation", 30);
        item << plain("Picture") << integer("WarrantyDuration") << text("GPSLocation", 30);
        action << plain("Picture");
    }
    sql += createTable(QStringLiteral("Person"), person) + createTable(QStringLiteral("Place"), place)
           + createTable(QStringLiteral("Item"), item) + createTable(QStringLiteral("Action"), action);

    for (const QString &link : linkTables()) {
        QStringList parts{longInt("IDFrom"), longInt("IDTo"), text("Relation", 50)};
        if (v15)
            parts << audit();
        parts << (v13 ? relationsOf13(link) : relationsOf14(link));
        sql += createTable(link, parts);
    }
    return sql;
}

} // namespace old

inline QString VersionText(OldLayout layout)
{
    switch (layout) {
    case OldLayout::V13:
        return QStringLiteral("1.3");
    case OldLayout::V14:
        return QStringLiteral("1.4");
    case OldLayout::V15:
        break;
    }
    return QStringLiteral("1.5");
}

// Gives every column that the rows written above left empty a value at its
// limits (SampleValue, by the column of the same name in the current
// layout, which keeps the old sizes), but for the columns whose conversion
// those rows show by their values and their Nulls.
inline void FillEmptyColumns(Database &db)
{
    static const QStringList shown{"RecordID",  "Phone1",      "Phone2",      "VoiceNumber", "DataNumber",
                                   "FaxNumber", "OtherNumber", "ParentChild", "Picture",     "IDFrom",
                                   "IDTo",      "Relation",    "Version"};
    QStringList tables;
    {
        Statement list = db.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                                   "AND name NOT LIKE 'sqlite%'"));
        while (list.next())
            tables << list.value(0).toString();
    }
    for (const QString &table : std::as_const(tables)) {
        const QStringList columns = db.columnNames(table);
        for (qsizetype i = 0; i < columns.size(); ++i) {
            if (shown.contains(columns.at(i)))
                continue;
            const ColumnDef *def = nullptr;
            for (const ColumnDef &c : FindTable(table)->columns)
                if (c.name == columns.at(i))
                    def = &c;
            if (!def)
                qFatal("%s.%s has no column of the current layout", qPrintable(table), qPrintable(columns.at(i)));
            QList<qint64> empty;
            {
                Statement stmt = db.prepare(
                    QStringLiteral("SELECT rowid FROM %1 WHERE %2 IS NULL").arg(table, columns.at(i)));
                while (stmt.next())
                    empty << stmt.value(0).toLongLong();
            }
            for (const qint64 row : std::as_const(empty))
                db.execute(QStringLiteral("UPDATE %1 SET %2 = ?1 WHERE rowid = ?2").arg(table, columns.at(i)),
                           {SampleValue(*def, row * 32 + i), row});
        }
    }
}

// A file of that layout with its settings row and records that show each
// conversion:
// - Persons 1, 2, 3 and 5 (4 and 6 to 9 were deleted, so the counter stands
//   at 9). In 1.3 their ParentChild is 1, 0, 2 and Null, later 0, 1, 1, 1;
//   Person 1's phones are 5551 and Null (later "5551" and the empty text),
//   and until 1.5 the two first persons carry an old picture.
// - Place 1 with the numbers 5552, Null, 12345678901 and 0.
// - Item 1 and Action 1.
// - Links whose relations are 12 and 7.5 (old parent relations), "Home",
//   the empty text and Null.
// Every other column of these rows is filled (FillEmptyColumns).
inline void WriteOldDatabase(const QString &path, OldLayout layout)
{
    Database db(path, Database::OpenMode::Create);
    // A scratch file: its layout's many statements need not wait for the disk.
    db.exec(QStringLiteral("PRAGMA synchronous = OFF"));
    db.exec(old::layoutSql(layout));
    const bool v13 = layout == OldLayout::V13;
    Transaction transaction(db);
    if (v13)
        db.exec(QStringLiteral("INSERT INTO Initialization (ApplicationDrive, ApplicationDirectory) "
                               "VALUES ('C', '\\TOVARO')"));
    else
        db.execute(QStringLiteral("INSERT INTO Initialization (ApplicationDrive, ApplicationDirectory, Version) "
                                  "VALUES ('C', '\\TOVARO', ?1)"),
                   {VersionText(layout)});

    const QVariant null;
    const QVariant picture = layout == OldLayout::V15 ? QVariant(QStringLiteral("ann.bmp"))
                                                      : QVariant(QByteArray("BM\x36\x00\x00\x00", 6));
    const QVariantList parentChild = v13 ? QVariantList{1, 0, 2, null} : QVariantList{0, 1, 1, 1};
    const QVariant phone = v13 ? QVariant(5551) : QVariant(QStringLiteral("5551"));
    const QVariant noPhone = v13 ? null : QVariant(QString());
    Statement person = db.prepare(QStringLiteral("INSERT INTO Person (RecordID, FirstName, LastName, Phone1, Phone2, "
                                                 "ParentChild, Picture) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"));
    const QList<QVariantList> persons{{1, "Ann", "Archer", phone, noPhone, parentChild[0], picture},
                                      {2, "Ben", "Baker", noPhone, noPhone, parentChild[1], picture},
                                      {3, "Cat", "Carter", noPhone, noPhone, parentChild[2], null},
                                      {5, "Dan", "Dyer", noPhone, noPhone, parentChild[3], null}};
    for (const QVariantList &row : persons) {
        person.bindAll(row).execute();
        person.reset();
    }
    db.exec(QStringLiteral("UPDATE sqlite_sequence SET seq = 9 WHERE name = 'Person'"));

    const QVariantList numbers = v13 ? QVariantList{5552, null, 12345678901LL, 0}
                                     : QVariantList{QStringLiteral("5552"), QString(), QStringLiteral("12345678901"),
                                                    QStringLiteral("0")};
    db.execute(QStringLiteral("INSERT INTO Place (RecordID, Name, City, VoiceNumber, DataNumber, FaxNumber, "
                              "OtherNumber, ParentChild) VALUES (1, 'Harbour House', 'Leith', ?1, ?2, ?3, ?4, ?5)"),
               QVariantList{numbers[0], numbers[1], numbers[2], numbers[3], parentChild[0]});
    db.execute(QStringLiteral("INSERT INTO Item (RecordID, Name, ParentChild) VALUES (1, 'Lamp', ?1)"),
               {parentChild[0]});
    db.execute(QStringLiteral("INSERT INTO Action (RecordID, Name, ParentChild) VALUES (1, 'Call', ?1)"),
               {parentChild[0]});
    db.exec(QStringLiteral("INSERT INTO Person_Person (IDFrom, IDTo, Relation) VALUES (1, 2, '12'), (2, 3, '7.5');"
                           "INSERT INTO Person_Place (IDFrom, IDTo, Relation) VALUES (1, 1, 'Home'), (2, 1, '');"
                           "INSERT INTO Person_Item (IDFrom, IDTo, Relation) VALUES (3, 1, NULL);"
                           "INSERT INTO Item_Action (IDFrom, IDTo, Relation) VALUES (1, 1, '12');"));
    FillEmptyColumns(db);
    transaction.commit();
}

// A file of the current layout whose settings row holds the given version.
inline void WriteCurrentDatabase(const QString &path, const QString &version)
{
    CreateDatabaseSchema(path);
    Database db(path);
    db.execute(QStringLiteral("INSERT INTO Initialization (Version, Wallpaper, FirstNameSort, OpenActionLimitHours) "
                              "VALUES (?1, 0, 0, 12)"),
               {version});
    db.exec(QStringLiteral("INSERT INTO Person (FirstName) VALUES ('Ann'); INSERT INTO Place (Name) VALUES ('Home');"
                           "INSERT INTO Person_Place (IDFrom, IDTo, Relation) VALUES (1, 1, '12')"));
}

// Takes every CHECK and FOREIGN KEY out of the file's tables, as a file
// written with other rules, or none, would be.
inline void StripRules(const QString &path)
{
    static const QRegularExpression rules(QStringLiteral(
        " CHECK \\([^()]*(\\([^()]*\\)[^()]*)*\\)|, (CONSTRAINT \\w+ )?FOREIGN KEY \\(\\w+\\) REFERENCES \\w+ "
        "\\(RecordID\\)( ON DELETE CASCADE)?"));
    Database db(path);
    db.exec(QStringLiteral("PRAGMA synchronous = OFF"));
    QList<std::pair<QString, QString>> tables;
    {
        Statement stmt = db.prepare(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'table'"));
        while (stmt.next())
            tables.append({stmt.value(0).toString(), stmt.value(1).toString().replace(rules, QString())});
    }
    db.exec(QStringLiteral("PRAGMA writable_schema = ON"));
    for (const auto &[name, sql] : std::as_const(tables))
        db.execute(QStringLiteral("UPDATE sqlite_master SET sql = ?1 WHERE name = ?2"), {sql, name});
    db.exec(QStringLiteral("PRAGMA writable_schema = OFF"));
}

// Runs SQL with the referential rules off, to plant rows that break them.
inline void ExecWithoutRules(const QString &path, const QString &sql)
{
    Database db(path);
    db.exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
    db.exec(sql);
}

// The layout and every row: what a file holds, whatever its bytes.
inline QStringList Contents(const QString &path)
{
    QStringList contents;
    {
        Database db(path, Database::OpenMode::ReadOnly);
        Statement schema = db.prepare(QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY name"));
        while (schema.next())
            contents << QStringLiteral("%1 %2: %3").arg(schema.value(0).toString(), schema.value(1).toString(),
                                                         schema.value(2).toString());
    }
    const Rows rows = ReadRows(path);
    for (auto table = rows.cbegin(); table != rows.cend(); ++table)
        for (auto row = table->cbegin(); row != table->cend(); ++row)
            contents << QStringLiteral("%1 %2: %3").arg(table.key()).arg(row.key()).arg(row.value());
    return contents;
}

} // namespace fixture
