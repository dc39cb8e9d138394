#include "exchange/BatchStore.h"

#include "data/Database.h"
#include "data/DbError.h"
#include "data/RecordIdentity.h"
#include "fields/PictureFiles.h"
#include "fields/Tables.h"
#include "fields/TextFunctions.h"
#include "fields/Values.h"
#include "relations/RelationStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>

namespace tovaro {

using namespace Qt::StringLiterals;

namespace {

// How often, in records or links, the user is asked whether to go on.
constexpr int ProgressStep = 256;

void checkGoOn(ExchangeProgress *progress, qint64 done, qint64 total)
{
    if (progress && !progress->advance(done, total))
        throw ExchangeError(u"Cancelled"_s, true);
}

int kindIndex(RecordKind kind)
{
    return static_cast<int>(kind);
}

quint64 refKey(const RecordRef &ref)
{
    return (quint64(kindIndex(ref.kind)) << 32) | quint32(ref.id);
}

// The kind's own columns: those between RecordID and Description.
const QStringList &ownColumns(RecordKind kind)
{
    static const std::array<QStringList, 4> columns = [] {
        std::array<QStringList, 4> all;
        for (RecordKind k : allRecordKinds()) {
            for (const ColumnDef &c : findTable(kindName(k))->columns) {
                if (c.name == u"Description"_s)
                    break;
                if (c.type != ColumnType::Counter)
                    all[kindIndex(k)] << c.name;
            }
        }
        return all;
    }();
    return columns[kindIndex(kind)];
}

QString listText(const QString &file, int line)
{
    if (file.isEmpty())
        return u"line %1"_s.arg(line);
    return u"%1 line %2"_s.arg(file).arg(line);
}

// A value in a form that tells a number from a text and both from Null.
void appendValueKey(QString &key, const QVariant &value)
{
    if (value.isNull())
        key += u"\x1fN"_s;
    else if (value.typeId() == QMetaType::QString)
        key += u"\x1fT"_s + value.toString();
    else if (value.typeId() == QMetaType::Double)
        key += u"\x1fR"_s + QString::number(value.toDouble(), 'g', 17);
    else if (value.typeId() == QMetaType::QByteArray)
        key += u"\x1f"_s + u"B"_s + QString::fromLatin1(value.toByteArray().toHex());
    else
        key += u"\x1fI"_s + QString::number(value.toLongLong());
}

bool refusedByEngine(const DbError &e)
{
    switch (e.code()) {
    case 0: // the data layer's own refusal
    case SQLITE_CONSTRAINT:
    case SQLITE_TOOBIG:
    case SQLITE_MISMATCH:
    case SQLITE_RANGE:
        return true;
    default:
        return false;
    }
}

QString suffixForMediaType(const QString &mediaType)
{
    static const QHash<QString, QString> known{{u"image/jpeg"_s, u"jpg"_s},     {u"image/jpg"_s, u"jpg"_s},
                                               {u"image/pjpeg"_s, u"jpg"_s},    {u"image/png"_s, u"png"_s},
                                               {u"image/gif"_s, u"gif"_s},      {u"image/bmp"_s, u"bmp"_s},
                                               {u"image/x-ms-bmp"_s, u"bmp"_s}, {u"image/webp"_s, u"webp"_s},
                                               {u"image/tiff"_s, u"tif"_s},     {u"image/svg+xml"_s, u"svg"_s}};
    const QString type = mediaType.trimmed().toLower().section(u';', 0, 0).trimmed();
    if (const auto it = known.constFind(type); it != known.constEnd())
        return *it;
    static const QRegularExpression safe(u"^[a-z0-9]{1,5}$"_s);
    const QString fromDatabase = QMimeDatabase().mimeTypeForName(type).preferredSuffix().toLower();
    if (safe.match(fromDatabase).hasMatch())
        return fromDatabase;
    const QString subtype = type.section(u'/', 1, 1);
    return safe.match(subtype).hasMatch() ? subtype : u"bin"_s;
}

QString mediaTypeForFile(const QString &fileName)
{
    static const QHash<QString, QString> known{
        {u"jpg"_s, u"image/jpeg"_s}, {u"jpeg"_s, u"image/jpeg"_s}, {u"png"_s, u"image/png"_s},
        {u"gif"_s, u"image/gif"_s},  {u"bmp"_s, u"image/bmp"_s},   {u"webp"_s, u"image/webp"_s},
        {u"tif"_s, u"image/tiff"_s}, {u"tiff"_s, u"image/tiff"_s}, {u"svg"_s, u"image/svg+xml"_s}};
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (const auto it = known.constFind(suffix); it != known.constEnd())
        return *it;
    return QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension).name();
}

// The picture files an import wrote; they go again unless it is committed.
class WrittenPictures
{
public:
    explicit WrittenPictures(QString pictureDir)
        : m_dir(std::move(pictureDir))
    {
    }
    ~WrittenPictures()
    {
        if (!m_kept)
            for (const QString &path : std::as_const(m_paths))
                QFile::remove(path);
    }
    WrittenPictures(const WrittenPictures &) = delete;
    WrittenPictures &operator=(const WrittenPictures &) = delete;

    // Writes the bytes into a file of a new name and gives the name to store.
    // Throws ExchangeError when no file can be written.
    QString write(const RecordRef &record, const QByteArray &bytes, const QString &mediaType)
    {
        const QString suffix = suffixForMediaType(mediaType);
        if (!QDir().mkpath(m_dir))
            throw ExchangeError(u"The picture folder %1 cannot be made"_s.arg(QDir::toNativeSeparators(m_dir)));
        const QString base = u"%1 %2"_s.arg(kindName(record.kind)).arg(record.id);
        QString error;
        for (int n = 1; n < 1000; ++n) {
            const QString fileName = n == 1 ? u"%1.%2"_s.arg(base, suffix) : u"%1-%2.%3"_s.arg(base).arg(n).arg(suffix);
            const QString name = pictureNameFor(fileName);
            const std::optional<QString> path = PictureFilePath(m_dir, name);
            if (!path || QFileInfo::exists(*path) || QFileInfo(*path).isSymLink())
                continue;
            QFile file(*path);
            if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
                error = file.errorString();
                if (QFileInfo::exists(*path))
                    continue;
                break;
            }
            m_paths << *path;
            if (file.write(bytes) != bytes.size() || !file.flush()) {
                error = file.errorString();
                break;
            }
            return name;
        }
        throw ExchangeError(
            u"No picture file could be written in %1: %2"_s.arg(QDir::toNativeSeparators(m_dir), error));
    }

    // Forgets the files written since mark, removing them.
    qsizetype mark() const { return m_paths.size(); }
    void removeSince(qsizetype mark)
    {
        while (m_paths.size() > mark)
            QFile::remove(m_paths.takeLast());
    }

    void keep() { m_kept = true; }

private:
    QString m_dir;
    QStringList m_paths;
    bool m_kept = false;
};

// What the records of one kind are matched by, read once and kept up to date
// as the batch writes them.
struct KindIndex
{
    bool loaded = false;
    QHash<QString, qint32> byValues;
    QHash<qint32, QString> valuesOf;
    // Persons only.
    QHash<QString, qint32> byNameAndBirth;
    QHash<qint32, QString> nameAndBirthOf;
    QHash<QString, QList<qint32>> byName;
    QHash<qint32, QString> nameOf;
};

class BatchWriter
{
public:
    BatchWriter(Database &db, const ExchangeBatch &batch, const QString &pictureDir, ExchangeProgress *progress)
        : m_db(db)
        , m_batch(batch)
        , m_pictureDir(pictureDir)
        , m_pictures(pictureDir)
        , m_progress(progress)
    {
    }

    ImportReport run()
    {
        m_report.skipped = m_batch.skipped;
        m_report.notes = m_batch.notes;
        m_total = m_batch.records.size() + m_batch.links.size();
        Transaction transaction(m_db);
        m_written.resize(m_batch.records.size());
        for (qsizetype i = 0; i < m_batch.records.size(); ++i) {
            step();
            writeRecord(i);
        }
        for (const ExchangeLink &link : m_batch.links) {
            step();
            writeLink(link);
        }
        checkGoOn(m_progress, m_total, m_total);
        transaction.commit();
        m_pictures.keep();
        m_report.links = int(m_linkedPairs.size());
        return m_report;
    }

private:
    void step()
    {
        if (m_done % ProgressStep == 0)
            checkGoOn(m_progress, m_done, m_total);
        ++m_done;
    }

    static QString valuesKey(RecordKind kind, const std::function<QVariant(const QString &)> &value)
    {
        QString key;
        bool any = false;
        for (const QString &column : ownColumns(kind)) {
            const QVariant v = value(column);
            any = any || !(v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty()));
            appendValueKey(key, v);
        }
        return any ? key : QString();
    }

    static QString nameAndBirthKey(const QString &fullName, const QVariant &birth)
    {
        if (fullName.isEmpty())
            return {};
        QString key = fullName;
        appendValueKey(key, birth);
        return key;
    }

    KindIndex &index(RecordKind kind)
    {
        KindIndex &index = m_indexes[kindIndex(kind)];
        if (index.loaded)
            return index;
        index.loaded = true;
        const QStringList &columns = ownColumns(kind);
        Statement stmt =
            m_db.prepare(u"SELECT RecordID, %1 FROM %2 ORDER BY RecordID"_s.arg(columns.join(u", "_s), kindName(kind)));
        const bool person = kind == RecordKind::Person;
        const qsizetype first = columns.indexOf(u"FirstName"_s) + 1;
        const qsizetype middle = columns.indexOf(u"MiddleName"_s) + 1;
        const qsizetype last = columns.indexOf(u"LastName"_s) + 1;
        const qsizetype birth = columns.indexOf(u"DateOfBirth"_s) + 1;
        while (stmt.next()) {
            const qint32 id = static_cast<qint32>(stmt.integer(0));
            QVariantList row;
            for (qsizetype i = 0; i < columns.size(); ++i)
                row << stmt.value(int(i + 1));
            remember(kind, index, id, [&](const QString &column) { return row.value(columns.indexOf(column)); });
            if (person) {
                QMap<QString, QVariant> names{{u"FirstName"_s, stmt.value(int(first))},
                                              {u"MiddleName"_s, stmt.value(int(middle))},
                                              {u"LastName"_s, stmt.value(int(last))}};
                rememberName(index, id, personFullName(names), stmt.value(int(birth)));
            }
        }
        return index;
    }

    static void remember(RecordKind kind, KindIndex &index, qint32 id,
                         const std::function<QVariant(const QString &)> &value)
    {
        const QString key = valuesKey(kind, value);
        if (key.isEmpty())
            return;
        index.valuesOf.insert(id, key);
        if (!index.byValues.contains(key))
            index.byValues.insert(key, id);
    }

    static void rememberName(KindIndex &index, qint32 id, const QString &fullName, const QVariant &birth)
    {
        index.nameOf.insert(id, fullName);
        index.byName[fullName] << id;
        const QString key = nameAndBirthKey(fullName, birth);
        if (key.isEmpty())
            return;
        index.nameAndBirthOf.insert(id, key);
        if (!index.byNameAndBirth.contains(key))
            index.byNameAndBirth.insert(key, id);
    }

    static void forget(KindIndex &index, qint32 id)
    {
        if (const auto it = index.valuesOf.constFind(id); it != index.valuesOf.constEnd()) {
            if (index.byValues.value(*it) == id)
                index.byValues.remove(*it);
            index.valuesOf.erase(it);
        }
        if (const auto it = index.nameAndBirthOf.constFind(id); it != index.nameAndBirthOf.constEnd()) {
            if (index.byNameAndBirth.value(*it) == id)
                index.byNameAndBirth.remove(*it);
            index.nameAndBirthOf.erase(it);
        }
        if (const auto it = index.nameOf.constFind(id); it != index.nameOf.constEnd()) {
            index.byName[*it].removeAll(id);
            index.nameOf.erase(it);
        }
    }

    // The stored record the batch's record stands for, if any.
    std::optional<qint32> match(const ExchangeRecord &record)
    {
        if (!record.uid.isEmpty())
            return recordWithUid(m_db, record.kind, record.uid);
        KindIndex &known = index(record.kind);
        if (record.kind == RecordKind::Person) {
            const QString key = nameAndBirthKey(personFullName(record.values), record.values.value(u"DateOfBirth"_s));
            if (const auto it = known.byNameAndBirth.constFind(key);
                !key.isEmpty() && it != known.byNameAndBirth.constEnd())
                return *it;
        }
        const QString key = valuesKey(record.kind, [&](const QString &column) { return record.values.value(column); });
        if (const auto it = known.byValues.constFind(key); !key.isEmpty() && it != known.byValues.constEnd())
            return *it;
        return std::nullopt;
    }

    // The record's identity, when another kind's record does not hold it
    // already and it fits its column.
    QString storableUid(const ExchangeRecord &record)
    {
        if (record.uid.isEmpty())
            return {};
        const QString where = listText(record.file, record.line);
        if (record.uid.toUcs4().size() > UidSize) {
            m_report.notes << u"%1: the identity is longer than %2 characters and was not kept"_s.arg(where).arg(
                UidSize);
            return {};
        }
        const QVariant holder =
            m_db.scalar(u"SELECT CASE WHEN PersonID IS NOT NULL THEN 'Person' WHEN PlaceID IS NOT NULL THEN 'Place' "
                        u"WHEN ItemID IS NOT NULL THEN 'Item' ELSE 'Action' END FROM RecordIdentity WHERE UID = ?1"_s,
                        {record.uid});
        if (!holder.isNull()) {
            m_report.notes << u"%1: the identity %2 belongs to a %3 already; this %4 was imported without it"_s.arg(
                where, record.uid, holder.toString(), kindName(record.kind));
            return {};
        }
        return record.uid;
    }

    void writeRecord(qsizetype i)
    {
        const ExchangeRecord &record = m_batch.records.at(i);
        const qsizetype picturesBefore = m_pictures.mark();
        try {
            Transaction savepoint(m_db);
            const std::optional<qint32> existing = match(record);
            const qint32 id = store(record, existing);
            const RecordRef ref{record.kind, id};
            if (!existing) {
                if (const QString uid = storableUid(record); !uid.isEmpty())
                    setRecordUid(m_db, ref, uid);
            }
            storePicture(record, ref, existing.has_value());
            savepoint.commit();
            m_written[i] = ref;
            if (m_counted.contains(refKey(ref))) {
                // Written earlier in this batch already.
            } else if (existing) {
                ++m_report.updated[record.kind];
            } else {
                ++m_report.added[record.kind];
            }
            m_counted.insert(refKey(ref));
            update(record, id);
        } catch (const DbError &e) {
            m_pictures.removeSince(picturesBefore);
            if (!refusedByEngine(e))
                throw;
            m_report.skipped << u"%1: %2"_s.arg(listText(record.file, record.line), e.message());
        }
    }

    // Keeps the matching indexes as the record now is.
    void update(const ExchangeRecord &record, qint32 id)
    {
        KindIndex &known = m_indexes[kindIndex(record.kind)];
        if (!known.loaded)
            return;
        forget(known, id);
        remember(record.kind, known, id, [&](const QString &column) { return record.values.value(column); });
        if (record.kind == RecordKind::Person)
            rememberName(known, id, personFullName(record.values), record.values.value(u"DateOfBirth"_s));
    }

    qint32 store(const ExchangeRecord &record, std::optional<qint32> existing)
    {
        const QString table = kindName(record.kind);
        QStringList columns = ownColumns(record.kind);
        columns << u"Description"_s;
        QVariantList params;
        for (const QString &column : std::as_const(columns))
            params << record.values.value(column);
        params << nowForDb() << CurrentUserName();
        if (existing) {
            QStringList assignments;
            for (qsizetype c = 0; c < columns.size(); ++c)
                assignments << u"%1 = ?%2"_s.arg(columns.at(c)).arg(c + 1);
            assignments << u"LastWrite = ?%1"_s.arg(columns.size() + 1)
                        << u"LastWriteBy = ?%1"_s.arg(columns.size() + 2);
            params << *existing;
            m_db.execute(u"UPDATE %1 SET %2 WHERE RecordID = ?%3"_s.arg(table, assignments.join(u", "_s))
                             .arg(columns.size() + 3),
                         params);
            return *existing;
        }
        QStringList placeholders;
        for (qsizetype c = 1; c <= params.size(); ++c)
            placeholders << u"?%1"_s.arg(c);
        m_db.execute(u"INSERT INTO %1 (%2, LastWrite, LastWriteBy, ParentChild) VALUES (%3, 0)"_s.arg(
                         table, columns.join(u", "_s), placeholders.join(u", "_s)),
                     params);
        return static_cast<qint32>(m_db.lastInsertRowId());
    }

    void storePicture(const ExchangeRecord &record, const RecordRef &ref, bool existing)
    {
        const QString table = kindName(ref.kind);
        QString name;
        if (!record.pictureBytes.isEmpty()) {
            // A record imported again keeps its file when the picture is the same.
            if (existing) {
                const QString stored =
                    m_db.scalar(u"SELECT Picture FROM %1 WHERE RecordID = ?1"_s.arg(table), {ref.id}).toString();
                if (const std::optional<QString> path = PictureFilePath(m_pictureDir, stored);
                    path && QFileInfo(*path).isFile()) {
                    QFile file(*path);
                    if (file.open(QIODevice::ReadOnly) && file.size() == record.pictureBytes.size()
                        && file.readAll() == record.pictureBytes)
                        return;
                }
            }
            try {
                name = m_pictures.write(ref, record.pictureBytes, record.pictureType);
            } catch (const ExchangeError &e) {
                m_report.notes << u"%1: the picture was not kept: %2"_s.arg(listText(record.file, record.line),
                                                                            e.message());
                return;
            }
        } else if (!record.pictureName.isEmpty()) {
            name = record.pictureName;
        } else {
            return;
        }
        m_db.execute(u"UPDATE %1 SET Picture = ?1 WHERE RecordID = ?2"_s.arg(table), {name, ref.id});
    }

    std::optional<RecordRef> outsideRecord(const ExchangeLink &link)
    {
        if (!link.toUid.isEmpty())
            if (const std::optional<qint32> id = recordWithUid(m_db, link.toKind, link.toUid))
                return RecordRef{link.toKind, *id};
        if (link.toName.isEmpty())
            return std::nullopt;
        const QList<qint32> named = index(RecordKind::Person).byName.value(link.toName);
        if (named.size() != 1)
            return std::nullopt;
        return RecordRef{RecordKind::Person, named.first()};
    }

    void keepInDescription(const RecordRef &from, const ExchangeLink &link)
    {
        QString label;
        switch (link.type) {
        case ExchangeLink::Type::Child:
            label = u"Parent"_s;
            break;
        case ExchangeLink::Type::Employee:
            label = u"Boss"_s;
            break;
        case ExchangeLink::Type::Plain:
            label = link.relation;
            break;
        }
        const QString named = link.toName.isEmpty() ? link.toUid : link.toName;
        const QString line = label.isEmpty() ? u"Related: "_s + named : u"Related (%1): %2"_s.arg(label, named);
        const QString table = kindName(from.kind);
        const QString description =
            m_db.scalar(u"SELECT Description FROM %1 WHERE RecordID = ?1"_s.arg(table), {from.id}).toString();
        QString plain = description;
        plain.replace(u"\r\n"_s, u"\n"_s);
        if (plain.split(u'\n').contains(line))
            return;
        const QString breakText = description.contains(u"\r\n"_s) ? u"\r\n"_s : u"\n"_s;
        const QString text = description.isEmpty() ? line : description + breakText + line;
        m_db.execute(u"UPDATE %1 SET Description = ?1 WHERE RecordID = ?2"_s.arg(table), {text, from.id});
    }

    void writeLink(const ExchangeLink &link)
    {
        const QString where = listText(link.file, link.line);
        const std::optional<RecordRef> from = m_written.value(link.from);
        if (!from) {
            m_report.notes << u"%1: a link of a skipped record was left out"_s.arg(where);
            return;
        }
        std::optional<RecordRef> to;
        if (link.to >= 0) {
            to = m_written.value(link.to);
            if (!to) {
                m_report.notes << u"%1: a link to a skipped record was left out"_s.arg(where);
                return;
            }
        } else {
            to = outsideRecord(link);
            if (!to) {
                keepInDescription(*from, link);
                return;
            }
        }
        QString relation;
        switch (link.type) {
        case ExchangeLink::Type::Child:
            relation = childRelation(to->id);
            break;
        case ExchangeLink::Type::Employee:
            relation = u"Boss - "_s + QString::number(to->id);
            break;
        case ExchangeLink::Type::Plain:
            relation = link.relation;
            break;
        }
        try {
            CreateLink(m_db, *from, *to, relation);
        } catch (const DbError &e) {
            if (!refusedByEngine(e))
                throw;
            m_report.skipped << u"%1: %2"_s.arg(where, e.message());
            return;
        }
        const quint64 a = refKey(*from);
        const quint64 b = refKey(*to);
        m_linkedPairs.insert({std::min(a, b), std::max(a, b)});
    }

    Database &m_db;
    const ExchangeBatch &m_batch;
    QString m_pictureDir;
    WrittenPictures m_pictures;
    ExchangeProgress *m_progress;
    ImportReport m_report;
    qint64 m_total = 0;
    qint64 m_done = 0;
    QList<std::optional<RecordRef>> m_written;
    QSet<quint64> m_counted;
    QSet<std::pair<quint64, quint64>> m_linkedPairs;
    std::array<KindIndex, 4> m_indexes;
};

} // namespace

namespace {

QString idList(const QList<qint32> &ids)
{
    QString json;
    json.reserve(ids.size() * 8 + 2);
    json += u'[';
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (i > 0)
            json += u',';
        json += QString::number(ids.at(i));
    }
    json += u']';
    return json;
}

const QString InList = u"IN (SELECT value FROM json_each(?%1))"_s;

class BatchReader
{
public:
    BatchReader(Database &db, const QString &pictureDir, ExchangeProgress *progress)
        : m_db(db)
        , m_pictureDir(pictureDir)
        , m_progress(progress)
    {
    }

    ExchangeBatch run(const QList<RecordRef> &asked)
    {
        QSet<quint64> listed;
        std::array<QList<qint32>, 4> listedIds;
        QList<RecordRef> order;
        for (const RecordRef &ref : asked) {
            if (listed.contains(refKey(ref)))
                continue;
            listed.insert(refKey(ref));
            listedIds[kindIndex(ref.kind)] << ref.id;
            order << ref;
        }
        checkGoOn(m_progress, 0, order.size());

        struct StoredLink
        {
            RecordRef a;
            RecordRef b;
            QString relation;
        };
        QList<StoredLink> links;
        std::array<QList<qint32>, 4> needed = listedIds;
        std::array<QSet<qint32>, 4> neededSet;
        for (RecordKind kind : allRecordKinds())
            neededSet[kindIndex(kind)] =
                QSet<qint32>(listedIds[kindIndex(kind)].cbegin(), listedIds[kindIndex(kind)].cend());
        for (RecordKind first : allRecordKinds()) {
            for (RecordKind second : allRecordKinds()) {
                if (second < first)
                    continue;
                const QList<qint32> &fromIds = listedIds[kindIndex(first)];
                const QList<qint32> &toIds = listedIds[kindIndex(second)];
                if (fromIds.isEmpty() && toIds.isEmpty())
                    continue;
                Statement stmt = m_db.prepare(u"SELECT IDFrom, IDTo, Relation FROM %1 WHERE IDFrom %2 OR IDTo %3"_s.arg(
                    linkTableName(first, second), InList.arg(1), InList.arg(2)));
                stmt.bind(1, idList(fromIds)).bind(2, idList(toIds));
                while (stmt.next()) {
                    const RecordRef a{first, static_cast<qint32>(stmt.integer(0))};
                    const RecordRef b{second, static_cast<qint32>(stmt.integer(1))};
                    links.append({a, b, stmt.value(2).toString()});
                    for (const RecordRef &end : {a, b}) {
                        QSet<qint32> &known = neededSet[kindIndex(end.kind)];
                        if (!known.contains(end.id)) {
                            known.insert(end.id);
                            needed[kindIndex(end.kind)] << end.id;
                        }
                    }
                }
            }
        }

        // Every record wanted, by kind and number.
        QHash<quint64, ExchangeRecord> found;
        for (const QList<qint32> &ids : needed)
            m_total += ids.size();
        found.reserve(m_total);
        m_total += order.size(); // and their identities
        for (RecordKind kind : allRecordKinds()) {
            const QList<qint32> &ids = needed[kindIndex(kind)];
            if (ids.isEmpty())
                continue;
            QStringList columns = ownColumns(kind);
            columns << u"Description"_s;
            Statement stmt = m_db.prepare(u"SELECT RecordID, Picture, %1 FROM %2 WHERE RecordID %3"_s.arg(
                columns.join(u", "_s), kindName(kind), InList.arg(1)));
            stmt.bind(1, idList(ids));
            while (stmt.next()) {
                step();
                ExchangeRecord record;
                record.kind = kind;
                record.number = static_cast<qint32>(stmt.integer(0));
                record.pictureName = stmt.value(1).toString();
                for (qsizetype c = 0; c < columns.size(); ++c)
                    if (!stmt.isNull(int(c + 2)))
                        record.values.insert(columns.at(c), stmt.value(int(c + 2)));
                record.listed = listed.contains(refKey(RecordRef{kind, record.number}));
                found.insert(refKey(RecordRef{kind, record.number}), std::move(record));
            }
            Statement uids = m_db.prepare(
                u"SELECT %1, UID FROM RecordIdentity WHERE %1 %2"_s.arg(identityColumn(kind), InList.arg(1)));
            uids.bind(1, idList(ids));
            while (uids.next()) {
                const auto it = found.find(refKey(RecordRef{kind, static_cast<qint32>(uids.integer(0))}));
                if (it != found.end())
                    it->uid = uids.value(1).toString();
            }
        }

        ExchangeBatch batch;
        QHash<quint64, int> indexOf;
        const auto take = [&](const RecordRef &ref) {
            const auto it = found.find(refKey(ref));
            if (it == found.end())
                return;
            indexOf.insert(refKey(ref), int(batch.records.size()));
            batch.records.append(std::move(*it));
            found.erase(it);
        };
        for (const RecordRef &ref : std::as_const(order))
            take(ref);
        for (RecordKind kind : allRecordKinds()) {
            QList<qint32> ids = needed[kindIndex(kind)];
            std::sort(ids.begin(), ids.end());
            for (qint32 id : std::as_const(ids))
                take(RecordRef{kind, id});
        }

        for (const StoredLink &stored : std::as_const(links)) {
            const auto a = indexOf.constFind(refKey(stored.a));
            const auto b = indexOf.constFind(refKey(stored.b));
            if (a == indexOf.constEnd() || b == indexOf.constEnd())
                continue;
            ExchangeLink link;
            link.from = *a;
            link.to = *b;
            const QString relation = trimSpaces(stored.relation);
            const auto hierarchy = [&](const QString &prefix, ExchangeLink::Type type) {
                if (!relation.startsWith(prefix))
                    return false;
                const QStringView number = QStringView(relation).sliced(prefix.size());
                // The end the number names is the parent, or the boss.
                if (number == QString::number(stored.b.id)) {
                    link.type = type;
                } else if (number == QString::number(stored.a.id)) {
                    link.type = type;
                    std::swap(link.from, link.to);
                } else {
                    return false;
                }
                return true;
            };
            if (!hierarchy(u"Parent - "_s, ExchangeLink::Type::Child)
                && !hierarchy(u"Boss - "_s, ExchangeLink::Type::Employee))
                link.relation = stored.relation;
            batch.links.append(link);
        }

        readPictures(batch);
        giveIdentities(batch);
        checkGoOn(m_progress, m_total, m_total);
        return batch;
    }

private:
    void step()
    {
        if (++m_done % (ProgressStep * 4) == 0)
            checkGoOn(m_progress, m_done, m_total);
    }

    void readPictures(ExchangeBatch &batch)
    {
        if (m_pictureDir.isEmpty() || !QFileInfo(m_pictureDir).isDir())
            return;
        for (ExchangeRecord &record : batch.records) {
            if (!record.listed || record.pictureName.isEmpty())
                continue;
            const std::optional<QString> path = PictureFilePath(m_pictureDir, record.pictureName);
            if (!path || !QFileInfo(*path).isFile())
                continue;
            QFile file(*path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            record.pictureBytes = file.readAll();
            record.pictureType = mediaTypeForFile(*path);
        }
    }

    // A record gets its identity on its first export, so that a later
    // import of the file finds it again.
    void giveIdentities(ExchangeBatch &batch)
    {
        Transaction transaction(m_db);
        std::array<std::optional<Statement>, 4> inserts;
        for (ExchangeRecord &record : batch.records) {
            if (!record.listed || !record.uid.isEmpty())
                continue;
            std::optional<Statement> &insert = inserts[kindIndex(record.kind)];
            if (!insert)
                insert.emplace(m_db.prepare(
                    u"INSERT INTO RecordIdentity (UID, %1) VALUES (?1, ?2)"_s.arg(identityColumn(record.kind))));
            record.uid = newUid();
            insert->bind(1, record.uid).bind(2, record.number);
            insert->execute();
            insert->reset();
            step();
        }
        inserts = {};
        transaction.commit();
    }

    Database &m_db;
    QString m_pictureDir;
    ExchangeProgress *m_progress;
    qint64 m_total = 0;
    qint64 m_done = 0;
};

} // namespace

ExchangeBatch readBatch(Database &db, const QList<RecordRef> &records, const QString &pictureDir,
                        ExchangeProgress *progress)
{
    try {
        return BatchReader(db, pictureDir, progress).run(records);
    } catch (const DbError &e) {
        throw ExchangeError(e.message());
    }
}

ImportReport writeBatch(Database &db, const ExchangeBatch &batch, const QString &pictureDir, ExchangeProgress *progress)
{
    try {
        BatchWriter writer(db, batch, pictureDir, progress);
        return writer.run();
    } catch (const DbError &e) {
        throw ExchangeError(e.message());
    }
}

} // namespace tovaro
