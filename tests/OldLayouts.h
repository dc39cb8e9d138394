#pragma once

#include "DatabaseFixture.h"

#include "data/Database.h"
#include "data/Schema.h"

#include <QRegularExpression>
#include <QStringList>

using namespace Qt::StringLiterals;

// Files of the layouts that came before 1.6, written with SQL of their own
// rather than by the upgrade under test. 1.3 is where the upgrades start;
// 1.4 and 1.5 are what the steps to them leave.
namespace fixture {

using namespace tovaro;

enum class OldLayout { V13, V14, V15 };

namespace old {

inline QString text(const QString &name, int size)
{
    return u"%1 TEXT CHECK (length(%1) <= %2)"_s.arg(name).arg(size);
}
inline QString integer(const QString &name)
{
    return u"%1 INTEGER CHECK (%1 BETWEEN -32768 AND 32767)"_s.arg(name);
}
inline QString longInt(const QString &name)
{
    return u"%1 INTEGER CHECK (%1 BETWEEN -2147483648 AND 2147483647)"_s.arg(name);
}
inline QString boolean(const QString &name)
{
    return u"%1 INTEGER CHECK (%1 IN (0, 1))"_s.arg(name);
}
// Date/Time and Memo columns.
inline QString plain(const QString &name)
{
    return name + u" TEXT"_s;
}
// Phone numbers were numbers, and pictures were kept in the record.
inline QString number(const QString &name)
{
    return name + u" INTEGER"_s;
}
inline QString oldPicture()
{
    return u"Picture BLOB"_s;
}

inline QStringList audit()
{
    return {plain("LastRead"), text("LastReadBy", 50), plain("LastWrite"), text("LastWriteBy", 50)};
}

inline QStringList functionKeys()
{
    QStringList keys;
    for (int key = 4; key <= 12; ++key)
        keys << plain(u"F%1Function"_s.arg(key));
    return keys;
}

inline QStringList kinds()
{
    return {u"Person"_s, u"Place"_s, u"Item"_s, u"Action"_s};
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
    if (link == u"Item_Item"_s)
        return {};
    return {u"FOREIGN KEY (IDFrom) REFERENCES %1 (RecordID)"_s.arg(kinds[0]),
            u"FOREIGN KEY (IDTo) REFERENCES %1 (RecordID)"_s.arg(kinds[1])};
}

// The twenty relations 1.4 created: "PersonFrom" and "PersonTo" within a
// kind, "PersonPlace" and "PlacePerson" between two.
inline QStringList relationsOf14(const QString &link)
{
    const QStringList kinds = link.split(u'_');
    const bool same = kinds[0] == kinds[1];
    const QString from = kinds[0] + (same ? u"From"_s : kinds[1]);
    const QString to = kinds[1] + (same ? u"To"_s : kinds[0]);
    return {u"CONSTRAINT %1 FOREIGN KEY (IDFrom) REFERENCES %2 (RecordID) ON DELETE CASCADE"_s.arg(from, kinds[0]),
            u"CONSTRAINT %1 FOREIGN KEY (IDTo) REFERENCES %2 (RecordID) ON DELETE CASCADE"_s.arg(to, kinds[1])};
}

inline QString createTable(const QString &name, const QStringList &parts)
{
    return u"CREATE TABLE %1 (%2);\n"_s.arg(name, parts.join(u", "_s));
}

inline QString layoutSql(OldLayout layout)
{
    const bool v13 = layout == OldLayout::V13;
    const bool v15 = layout == OldLayout::V15;
    const QString counter = u"RecordID INTEGER PRIMARY KEY AUTOINCREMENT"_s;
    QString sql;

    QStringList init{text("ApplicationDrive", 1), text("ApplicationDirectory", 255),
                     text("DataDrive", 1),        text("DataDirectory", 255),
                     plain("LastRead"),           plain("LastWrite")};
    if (!v13)
        init << text("Version", 10) << functionKeys() << text("LastReadBy", 50) << text("LastWriteBy", 50);
    sql += createTable(u"Initialization"_s, init);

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

    QStringList person{counter,           text("FirstName", 15), text("MiddleName", 15), text("LastName", 15),
                       text("Alias", 50), plain("DateOfBirth")};
    QStringList place{counter,          text("Name", 50), text("Street", 60),
                      text("City", 30), text("State", 2), text("ZipCode", 10)};
    QStringList item{counter, text("Name", 50), text("IDNumber", 50), plain("Date"), u"Cost INTEGER"_s};
    QStringList action{counter,
                       text("Name", 50),
                       integer("Priority"),
                       plain("DateStarted"),
                       plain("DateCompletedEstimate"),
                       plain("DateCompletedActual")};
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
    sql += createTable(u"Person"_s, person) + createTable(u"Place"_s, place) + createTable(u"Item"_s, item)
           + createTable(u"Action"_s, action);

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

inline QString versionText(OldLayout layout)
{
    switch (layout) {
    case OldLayout::V13:
        return u"1.3"_s;
    case OldLayout::V14:
        return u"1.4"_s;
    case OldLayout::V15:
        break;
    }
    return u"1.5"_s;
}

// Gives every column that the rows written above left empty a value at its
// limits (sampleValue, by the column of the same name in the current
// layout, which keeps the old sizes), but for the columns whose conversion
// those rows show by their values and their Nulls.
inline void fillEmptyColumns(Database &db)
{
    static const QStringList shown{"RecordID",  "Phone1",      "Phone2",      "VoiceNumber", "DataNumber",
                                   "FaxNumber", "OtherNumber", "ParentChild", "Picture",     "IDFrom",
                                   "IDTo",      "Relation",    "Version"};
    QStringList tables;
    {
        Statement list = db.prepare(u"SELECT name FROM sqlite_master WHERE type = 'table' "
                                    u"AND name NOT LIKE 'sqlite%'"_s);
        while (list.next())
            tables << list.value(0).toString();
    }
    for (const QString &table : std::as_const(tables)) {
        const QStringList columns = db.columnNames(table);
        for (qsizetype i = 0; i < columns.size(); ++i) {
            if (shown.contains(columns.at(i)))
                continue;
            const ColumnDef *def = nullptr;
            for (const ColumnDef &c : findTable(table)->columns)
                if (c.name == columns.at(i))
                    def = &c;
            if (!def)
                qFatal("%s.%s has no column of the current layout", qPrintable(table), qPrintable(columns.at(i)));
            QList<qint64> empty;
            {
                Statement stmt = db.prepare(u"SELECT rowid FROM %1 WHERE %2 IS NULL"_s.arg(table, columns.at(i)));
                while (stmt.next())
                    empty << stmt.value(0).toLongLong();
            }
            for (const qint64 row : std::as_const(empty))
                db.execute(u"UPDATE %1 SET %2 = ?1 WHERE rowid = ?2"_s.arg(table, columns.at(i)),
                           {sampleValue(*def, row * 32 + i), row});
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
// Every other column of these rows is filled (fillEmptyColumns).
inline void writeOldDatabase(const QString &path, OldLayout layout)
{
    Database db(path, Database::OpenMode::Create);
    // A scratch file: its layout's many statements need not wait for the disk.
    db.exec(u"PRAGMA synchronous = OFF"_s);
    db.exec(old::layoutSql(layout));
    const bool v13 = layout == OldLayout::V13;
    Transaction transaction(db);
    if (v13)
        db.exec(u"INSERT INTO Initialization (ApplicationDrive, ApplicationDirectory) "
                u"VALUES ('C', '\\TOVARO')"_s);
    else
        db.execute(u"INSERT INTO Initialization (ApplicationDrive, ApplicationDirectory, Version) "
                   u"VALUES ('C', '\\TOVARO', ?1)"_s,
                   {versionText(layout)});

    const QVariant null;
    const QVariant picture = layout == OldLayout::V15 ? QVariant(u"ann.bmp"_s)
                                                      : QVariant(QByteArray("BM\x36\x00\x00\x00", 6));
    const QVariantList parentChild = v13 ? QVariantList{1, 0, 2, null} : QVariantList{0, 1, 1, 1};
    const QVariant phone = v13 ? QVariant(5551) : QVariant(u"5551"_s);
    const QVariant noPhone = v13 ? null : QVariant(QString());
    Statement person = db.prepare(u"INSERT INTO Person (RecordID, FirstName, LastName, Phone1, Phone2, "
                                  u"ParentChild, Picture) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"_s);
    const QList<QVariantList> persons{{1, "Ann", "Archer", phone, noPhone, parentChild[0], picture},
                                      {2, "Ben", "Baker", noPhone, noPhone, parentChild[1], picture},
                                      {3, "Cat", "Carter", noPhone, noPhone, parentChild[2], null},
                                      {5, "Dan", "Dyer", noPhone, noPhone, parentChild[3], null}};
    for (const QVariantList &row : persons) {
        person.bindAll(row).execute();
        person.reset();
    }
    db.exec(u"UPDATE sqlite_sequence SET seq = 9 WHERE name = 'Person'"_s);

    const QVariantList numbers = v13 ? QVariantList{5552, null, 12345678901LL, 0}
                                     : QVariantList{u"5552"_s, QString(), u"12345678901"_s, u"0"_s};
    db.execute(u"INSERT INTO Place (RecordID, Name, City, VoiceNumber, DataNumber, FaxNumber, "
               u"OtherNumber, ParentChild) VALUES (1, 'Harbour House', 'Leith', ?1, ?2, ?3, ?4, ?5)"_s,
               QVariantList{numbers[0], numbers[1], numbers[2], numbers[3], parentChild[0]});
    db.execute(u"INSERT INTO Item (RecordID, Name, ParentChild) VALUES (1, 'Lamp', ?1)"_s, {parentChild[0]});
    db.execute(u"INSERT INTO Action (RecordID, Name, ParentChild) VALUES (1, 'Call', ?1)"_s, {parentChild[0]});
    db.exec(u"INSERT INTO Person_Person (IDFrom, IDTo, Relation) VALUES (1, 2, '12'), (2, 3, '7.5');"
            u"INSERT INTO Person_Place (IDFrom, IDTo, Relation) VALUES (1, 1, 'Home'), (2, 1, '');"
            u"INSERT INTO Person_Item (IDFrom, IDTo, Relation) VALUES (3, 1, NULL);"
            u"INSERT INTO Item_Action (IDFrom, IDTo, Relation) VALUES (1, 1, '12');"_s);
    fillEmptyColumns(db);
    transaction.commit();
}

// A file of the current layout whose settings row holds the given version.
inline void writeCurrentDatabase(const QString &path, const QString &version)
{
    CreateDatabaseSchema(path);
    Database db(path);
    db.execute(u"INSERT INTO Initialization (Version, Wallpaper, FirstNameSort, OpenActionLimitHours) "
               u"VALUES (?1, 0, 0, 12)"_s,
               {version});
    db.exec(u"INSERT INTO Person (FirstName) VALUES ('Ann'); INSERT INTO Place (Name) VALUES ('Home');"
            u"INSERT INTO Person_Place (IDFrom, IDTo, Relation) VALUES (1, 1, '12')"_s);
}

// A file of layout 1.6: the current one without the records' identities.
inline void writeVersion16Database(const QString &path)
{
    writeCurrentDatabase(path, u"1.6"_s);
    Database db(path);
    db.exec(u"DROP TABLE RecordIdentity"_s);
}

// Takes every CHECK and FOREIGN KEY out of the file's tables, as a file
// written with other rules, or none, would be.
inline void stripRules(const QString &path)
{
    static const QRegularExpression rules(
        u" CHECK \\([^()]*(\\([^()]*\\)[^()]*)*\\)|, (CONSTRAINT \\w+ )?FOREIGN KEY \\(\\w+\\) REFERENCES \\w+ "
        u"\\(RecordID\\)( ON DELETE CASCADE)?"_s);
    Database db(path);
    db.exec(u"PRAGMA synchronous = OFF"_s);
    QList<std::pair<QString, QString>> tables;
    {
        Statement stmt = db.prepare(u"SELECT name, sql FROM sqlite_master WHERE type = 'table'"_s);
        while (stmt.next())
            tables.append({stmt.value(0).toString(), stmt.value(1).toString().replace(rules, QString())});
    }
    db.exec(u"PRAGMA writable_schema = ON"_s);
    for (const auto &[name, sql] : std::as_const(tables))
        db.execute(u"UPDATE sqlite_master SET sql = ?1 WHERE name = ?2"_s, {sql, name});
    db.exec(u"PRAGMA writable_schema = OFF"_s);
}

// Runs SQL with the referential rules off, to plant rows that break them.
inline void execWithoutRules(const QString &path, const QString &sql)
{
    Database db(path);
    db.exec(u"PRAGMA foreign_keys = OFF"_s);
    db.exec(sql);
}

// The layout and every row: what a file holds, whatever its bytes.
inline QStringList Contents(const QString &path)
{
    QStringList contents;
    {
        Database db(path, Database::OpenMode::ReadOnly);
        Statement schema = db.prepare(u"SELECT type, name, sql FROM sqlite_master ORDER BY name"_s);
        while (schema.next())
            contents << u"%1 %2: %3"_s.arg(schema.value(0).toString(), schema.value(1).toString(),
                                           schema.value(2).toString());
    }
    const Rows rows = readRows(path);
    for (auto table = rows.cbegin(); table != rows.cend(); ++table)
        for (auto row = table->cbegin(); row != table->cend(); ++row)
            contents << u"%1 %2: %3"_s.arg(table.key()).arg(row.key()).arg(row.value());
    return contents;
}

} // namespace fixture
