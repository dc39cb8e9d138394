/*
 * Moves records, links and pictures between the database and an ExchangeBatch in memory. Writing
 * matches a batch record to a stored one or inserts it, and turns to the links once the records
 * have their numbers; one transaction holds it all, and the picture files written are removed when
 * it is not committed. Reading starts with the links, since they decide which neighbours join the
 * batch, and goes on to records, pictures and new identities. In both directions a record's place
 * in the batch is what links refer to. Engine errors leave readBatch and writeBatch as
 * ExchangeError.
 */
#include "exchange/BatchStore.h"

#include "data/Database.h"
#include "data/DbError.h"
#include "data/RecordIdentity.h"
#include "fields/InParts.h"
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
#include <map>
#include <optional>
#include <vector>

namespace tovaro {

using namespace Qt::StringLiterals;

namespace {

// How often, in records or links, the user is asked whether to go on.
constexpr int ProgressStep = 256;
// Records written under one savepoint.
constexpr qsizetype ChunkSize = 256;

// Cancelling works by throwing, so that one call leaves all the nested loops and open savepoints
// at once. Without a progress object nothing is asked.
void checkGoOn(ExchangeProgress *progress, qint64 done, qint64 total)
{
    if (progress && !progress->advance(done, total))
        throw ExchangeError(u"Cancelled"_s, true);
}

// The enum's value is used directly as the index into the arrays of four kept per kind, so the
// values have to run from 0 to 3.
int kindIndex(RecordKind kind)
{
    return static_cast<int>(kind);
}

// Kind in the upper 32 bits, number in the lower: kind index 2 with number 5 gives 0x200000005.
// The cast through quint32 keeps the sign bits of a negative number out of the kind's half.
quint64 refKey(const RecordRef &ref)
{
    return (quint64(kindIndex(ref.kind)) << 32) | quint32(ref.id);
}

// The kind's own columns: those between RecordID and Description.
const QStringList &ownColumns(RecordKind kind)
{
    // Built once from the table definitions. The inner loop ends at Description, so columns
    // defined after it are left out here. The order of this list is also the order of the
    // parameters in storeSql and store, and of the parts of a valuesKey.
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
    // Each value starts with a separator and a letter for its type, so the number 7 (I7) and the
    // text "7" (T7) give different keys. Seventeen significant digits tell any two doubles apart.
    // The B has a literal of its own because it is a hex digit and would be read as part of the
    // \x1f escape.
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

// Separates a fault of one record's data from a fault of the import. On true the callers skip the
// record or link and go on; other codes are thrown further and end the import.
bool refusedByEngine(const DbError &e)
{
    // The case labels are the engine's primary result codes; 0 can stand among them because the
    // engine uses it for success and would not report it as an error.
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
    // Common types are listed so that their suffix is the same on every platform, whatever its
    // MIME database prefers.
    static const QHash<QString, QString> known{{u"image/jpeg"_s, u"jpg"_s},     {u"image/jpg"_s, u"jpg"_s},
                                               {u"image/pjpeg"_s, u"jpg"_s},    {u"image/png"_s, u"png"_s},
                                               {u"image/gif"_s, u"gif"_s},      {u"image/bmp"_s, u"bmp"_s},
                                               {u"image/x-ms-bmp"_s, u"bmp"_s}, {u"image/webp"_s, u"webp"_s},
                                               {u"image/tiff"_s, u"tif"_s},     {u"image/svg+xml"_s, u"svg"_s}};
    // Cuts parameters and case away: "Image/JPEG; name=x" becomes "image/jpeg" and gives "jpg".
    const QString type = mediaType.trimmed().toLower().section(u';', 0, 0).trimmed();
    if (const auto it = known.constFind(type); it != known.constEnd())
        return *it;
    // The suffix becomes part of a file name, so one that is not in the table has to match this
    // pattern. An unknown type gives an empty suffix from the MIME database, which fails it; then
    // the subtype is tried, and "x-foo" fails because of its hyphen and ends as "bin".
    static const QRegularExpression safe(u"^[a-z0-9]{1,5}$"_s);
    const QString fromDatabase = QMimeDatabase().mimeTypeForName(type).preferredSuffix().toLower();
    if (safe.match(fromDatabase).hasMatch())
        return fromDatabase;
    const QString subtype = type.section(u'/', 1, 1);
    return safe.match(subtype).hasMatch() ? subtype : u"bin"_s;
}

QString mediaTypeForFile(const QString &fileName)
{
    // Several suffixes lead to one type here (jpg and jpeg, tif and tiff), so this is not the
    // exact reverse of suffixForMediaType.
    static const QHash<QString, QString> known{
        {u"jpg"_s, u"image/jpeg"_s}, {u"jpeg"_s, u"image/jpeg"_s}, {u"png"_s, u"image/png"_s},
        {u"gif"_s, u"image/gif"_s},  {u"bmp"_s, u"image/bmp"_s},   {u"webp"_s, u"image/webp"_s},
        {u"tif"_s, u"image/tiff"_s}, {u"tiff"_s, u"image/tiff"_s}, {u"svg"_s, u"image/svg+xml"_s}};
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (const auto it = known.constFind(suffix); it != known.constEnd())
        return *it;
    // Goes by the name alone, without opening the file; an unknown suffix gives
    // application/octet-stream.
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
    // Runs also when an exception ends the import, so that the files go together with the rows
    // that named them.
    ~WrittenPictures()
    {
        if (!m_kept)
            for (const QString &path : std::as_const(m_paths))
                QFile::remove(path);
    }
    // A copy would hold the same paths, and its destructor would remove files that the first
    // object was told to keep.
    WrittenPictures(const WrittenPictures &) = delete;
    WrittenPictures &operator=(const WrittenPictures &) = delete;

    // Writes the bytes into a file of a new name and gives the name to store.
    // Throws ExchangeError when no file can be written.
    QString write(const RecordRef &record, const QByteArray &bytes, const QString &mediaType)
    {
        const QString suffix = suffixForMediaType(mediaType);
        if (!QDir().mkpath(m_dir))
            throw ExchangeError(u"The picture folder %1 cannot be made"_s.arg(QDir::toNativeSeparators(m_dir)));
        // The record's number is part of the file name, so the row has to be stored before its
        // picture.
        const QString base = u"%1 %2"_s.arg(kindName(record.kind)).arg(record.id);
        QString error;
        // Looks for a free name: "Person 12.jpg" first, then "Person 12-2.jpg", "Person 12-3.jpg"
        // and so on up to 999.
        for (int n = 1; n < 1000; ++n) {
            const QString fileName = n == 1 ? u"%1.%2"_s.arg(base, suffix) : u"%1-%2.%3"_s.arg(base).arg(n).arg(suffix);
            const QString name = pictureNameFor(fileName);
            const std::optional<QString> path = PictureFilePath(m_dir, name);
            // exists() follows a symbolic link and says false when its target is gone; the extra
            // test keeps such a name from being taken as free.
            if (!path || QFileInfo::exists(*path) || QFileInfo(*path).isSymLink())
                continue;
            QFile file(*path);
            // NewOnly makes the opening fail when a file of that name has appeared since the test
            // above. If one is there now, the next number is tried; if not, the folder itself
            // refuses and further numbers would not help.
            if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
                error = file.errorString();
                if (QFileInfo::exists(*path))
                    continue;
                break;
            }
            // Noted before the first byte is written, so that a file cut short by a full disk is
            // removed as well.
            m_paths << *path;
            if (file.write(bytes) != bytes.size() || !file.flush()) {
                error = file.errorString();
                break;
            }
            // The caller stores this name in the Picture column; the full path stays in m_paths
            // for the removal.
            return name;
        }
        throw ExchangeError(
            u"No picture file could be written in %1: %2"_s.arg(QDir::toNativeSeparators(m_dir), error));
    }

    // Forgets the files written since mark, removing them.
    qsizetype mark() const { return m_paths.size(); }
    // A mark is the length of the list at some moment. New paths are added at the end, so taking
    // from the end until that length is reached removes the later files and leaves the earlier
    // ones.
    void removeSince(qsizetype mark)
    {
        while (m_paths.size() > mark)
            QFile::remove(m_paths.takeLast());
    }

    // To be called once the commit has succeeded: from then on stored rows name these files, and
    // the destructor must leave them.
    void keep() { m_kept = true; }

private:
    QString m_dir;
    QStringList m_paths;
    bool m_kept = false;
};

// An import changes more pages than the engine keeps by default; spilling
// them to the file before the commit costs a write and a sync each time.
class LargerCache
{
public:
    // The old size is read in the initialiser list, before the body changes it, so that the
    // destructor can put it back.
    explicit LargerCache(Database &db)
        : m_db(db)
        , m_before(db.scalar(u"PRAGMA cache_size"_s).toLongLong())
    {
        // A negative cache size counts KiB rather than pages: 65536 KiB are 64 MiB, whatever the
        // page size.
        m_db.exec(u"PRAGMA cache_size = -65536"_s);
    }
    // May run while another exception is on its way, when a second one leaving a destructor would
    // end the program; hence the catch.
    ~LargerCache()
    {
        try {
            m_db.exec(u"PRAGMA cache_size = %1"_s.arg(m_before));
        } catch (const DbError &) {
            // The connection keeps the larger cache; nothing else changes.
        }
    }
    LargerCache(const LargerCache &) = delete;
    LargerCache &operator=(const LargerCache &) = delete;

private:
    Database &m_db;
    qint64 m_before;
};

// What the records of one kind are matched by, read once and kept up to date
// as the batch writes them.
struct KindIndex
{
    // Set by BatchWriter::index on first use. While it is false the maps are empty and the writer
    // does not keep them up to date.
    bool loaded = false;
    // A key made from all own columns leads to one record, the first one remembered with it.
    // valuesOf is the way back, from which forget learns the key a record was filed under before
    // it changed.
    QHash<QString, qint32> byValues;
    QHash<qint32, QString> valuesOf;
    // Persons only.
    QHash<QString, qint32> byNameAndBirth;
    // The way back for byNameAndBirth, needed by forget in the same manner as valuesOf.
    QHash<qint32, QString> nameAndBirthOf;
    // Holds a list because persons may share a name; outsideRecord needs to know whether a name
    // belongs to exactly one of them.
    QHash<QString, QList<qint32>> byName;
    QHash<qint32, QString> nameOf;
};

// Writes one batch into the database. An object serves for a single run(): the counts, places and
// report gathered in its members are not reset for another.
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
        // Time and user are taken once, so that the rows of one import carry the same stamp
        // however long it runs.
        m_stamp = nowForDb();
        m_user = CurrentUserName();
        m_report.skipped = m_batch.skipped;
        m_report.notes = m_batch.notes;
        m_total = m_batch.records.size() + m_batch.links.size();
        // Made before the transaction and therefore destroyed after it: the old cache size comes
        // back when the transaction has ended.
        const LargerCache cache(m_db);
        Transaction transaction(m_db);
        m_written.resize(m_batch.records.size());
        // With 600 records the chunks are 0 to 256, 256 to 512 and 512 to 600; end is one past the
        // last.
        for (qsizetype start = 0; start < m_batch.records.size(); start += ChunkSize) {
            const qsizetype end = std::min(m_batch.records.size(), start + ChunkSize);
            if (writeChunk(start, end))
                continue;
            // The chunk was refused and undone as a whole. Its records are written again one by
            // one, so that just the ones at fault are skipped and the others still get in.
            for (qsizetype i = start; i < end; ++i) {
                step();
                writeRecord(i);
            }
        }
        // Links come after the last record, as one may point forward in the batch and needs the
        // stored numbers of both its ends.
        m_linkWriter.emplace(m_db, m_stamp, m_user);
        for (const ExchangeLink &link : m_batch.links) {
            step();
            writeLink(link);
        }
        // The last chance to cancel; after the commit there is nothing left to roll back.
        checkGoOn(m_progress, m_total, m_total);
        // The link writer and the prepared statements are released while the transaction is still
        // open, ahead of the commit.
        m_linkWriter.reset();
        m_statements.clear();
        transaction.commit();
        // Follows the commit on purpose: if the commit throws, the files are still unkept and the
        // destructor removes them.
        m_pictures.keep();
        // Counts pairs of records rather than links written, so two links between the same two
        // records count as one.
        m_report.links = int(m_linkedPairs.size());
        return m_report;
    }

private:
    // Each statement is made once for the whole batch: making one costs more
    // than running it, for a table with many rules and indexes.
    Statement &cached(const QString &sql)
    {
        // A std::map does not move its elements, so the reference given out stays valid when
        // further statements are added, until the map is cleared.
        auto it = m_statements.find(sql);
        if (it == m_statements.end())
            it = m_statements.emplace(sql, m_db.prepare(sql)).first;
        return it->second;
    }

    // Runs a cached statement; gives the first column of its first row.
    QVariant valueOf(const QString &sql, const QVariantList &params, int *changed = nullptr)
    {
        // With changed given, the statement is run for its effect and the result is an empty
        // value. Without it one row is fetched, and a query that finds no row gives an empty value
        // too, which callers cannot tell from a stored Null.
        Statement &stmt = cached(sql);
        try {
            stmt.bindAll(params);
            QVariant value;
            if (changed)
                *changed = stmt.execute();
            else if (stmt.next())
                value = stmt.value(0);
            // Only the first row was fetched, so the statement may still be in the middle of its
            // result. The reset ends that and makes it ready for the next call.
            stmt.reset();
            return value;
        } catch (const DbError &) {
            // Resetting a failed statement reports its error again. That second error is dropped
            // here, so that the throw below passes on the first one, which writeChunk and
            // writeRecord examine.
            try {
                stmt.reset();
            } catch (const DbError &) {
                // The same failure once more.
            }
            throw;
        }
    }
    // Handing over a counter is what makes valueOf run the statement instead of fetching a row;
    // the count itself is not used.
    void execute(const QString &sql, const QVariantList &params)
    {
        int changed = 0;
        valueOf(sql, params, &changed);
    }

    // An identity that a record of another kind holds finds no row here. match then takes the
    // batch's record for a new one, and storableUid reports the conflict.
    std::optional<qint32> withUid(RecordKind kind, const QString &uid)
    {
        static const std::array<QString, 4> texts = [] {
            std::array<QString, 4> all;
            for (RecordKind k : allRecordKinds())
                all[kindIndex(k)] =
                    u"SELECT %2 FROM %1 WHERE UID = ?1 AND %2 IS NOT NULL"_s.arg(IdentityTable, identityColumn(k));
            return all;
        }();
        const QVariant id = valueOf(texts[kindIndex(kind)], {uid});
        if (id.isNull())
            return std::nullopt;
        return static_cast<qint32>(id.toLongLong());
    }

    // Asks before the work, at 0, 256, 512 and so on. writeChunk sets m_done back when a chunk is
    // undone, so its records are not counted twice.
    void step()
    {
        if (m_done % ProgressStep == 0)
            checkGoOn(m_progress, m_done, m_total);
        ++m_done;
    }

    // The value function lets the same code make the key of a stored row and of a batch record;
    // the two match only if built in the same way. Description is not part of it, so records that
    // differ in nothing else are taken for the same one.
    static QString valuesKey(RecordKind kind, const std::function<QVariant(const QString &)> &value)
    {
        QString key;
        bool any = false;
        for (const QString &column : ownColumns(kind)) {
            const QVariant v = value(column);
            // Null and the empty text count as no value. A record without any value gets an empty
            // key, which callers do not look up; otherwise all blank records would match each
            // other.
            any = any || !(v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty()));
            appendValueKey(key, v);
        }
        return any ? key : QString();
    }

    // A missing birth date is marked in the key as Null instead of being left out: two persons of
    // the same name, both without a date, match, while one with a date and one without do not.
    static QString nameAndBirthKey(const QString &fullName, const QVariant &birth)
    {
        if (fullName.isEmpty())
            return {};
        QString key = fullName;
        appendValueKey(key, birth);
        return key;
    }

    // The table is read on first need. Records with an identity are matched without it, so an
    // import where all have one loads no index, unless a link has to be resolved by a person's
    // name.
    KindIndex &index(RecordKind kind)
    {
        KindIndex &index = m_indexes[kindIndex(kind)];
        if (index.loaded)
            return index;
        index.loaded = true;
        load(kind, index, std::nullopt);
        return index;
    }

    // Reads every record of the kind into its index, or only the one given.
    void load(RecordKind kind, KindIndex &index, std::optional<qint32> only)
    {
        const QStringList &columns = ownColumns(kind);
        const QString select = u"SELECT RecordID, %1 FROM %2"_s.arg(columns.join(u", "_s), kindName(kind));
        // The order matters: remember and rememberName keep the first record for a key, so of
        // several equal records the one with the lowest number is matched.
        Statement stmt = m_db.prepare(only ? select + u" WHERE RecordID = ?1"_s : select + u" ORDER BY RecordID"_s);
        if (only)
            stmt.bind(1, *only);
        // The positions below are shifted by one because RecordID is column 0 of the row. They
        // have a meaning for persons only and are not used for other kinds.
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
    }

    // A key already taken stays with its record, yet this record's key is noted in valuesOf all
    // the same. A record without any value is not filed at all.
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

    // Name and birth date together lead to the first such person, while byName gathers all persons
    // of that name. Calling this twice for one id without forget in between would list it twice.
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

    // Takes a record out under the keys it was filed with, not those of its present values; it has
    // to run before the record is remembered anew.
    static void forget(KindIndex &index, qint32 id)
    {
        if (const auto it = index.valuesOf.constFind(id); it != index.valuesOf.constEnd()) {
            // The key may belong to an equal record that was remembered earlier; its entry has to
            // stay, so it is removed only when it points to this id.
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
            // The list may be left empty under its name; outsideRecord looks at its size and
            // treats that like an unknown name.
            index.byName[*it].removeAll(id);
            index.nameOf.erase(it);
        }
    }

    // The stored record the batch's record stands for, if any.
    std::optional<qint32> match(const ExchangeRecord &record)
    {
        // Where an identity is given, it alone decides: if it is not stored, the record is new,
        // even when one with equal values exists.
        if (!record.uid.isEmpty())
            return withUid(record.kind, record.uid);
        KindIndex &known = index(record.kind);
        // For persons, name and birth date come first, so that a person whose other columns differ
        // is still recognised and updated. If that finds nobody, all own columns are compared, as
        // for the other kinds.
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
        // Called for new records only, after match has found no record of this kind with the
        // identity. A refused identity costs a note, not the record: it is imported without one.
        if (record.uid.isEmpty())
            return {};
        const QString where = listText(record.file, record.line);
        // Counts characters, not UTF-16 units: an emoji outside the basic plane counts once here
        // but twice in QString::size().
        if (record.uid.toUcs4().size() > UidSize) {
            m_report.notes << u"%1: the identity is longer than %2 characters and was not kept"_s.arg(where).arg(
                UidSize);
            return {};
        }
        // A row at this point belongs to a record of a different kind. The query turns the filled
        // column into the kind's name for the note; no row gives Null, and the identity is free.
        const QVariant holder =
            valueOf(u"SELECT CASE WHEN PersonID IS NOT NULL THEN 'Person' WHEN PlaceID IS NOT NULL THEN 'Place' "
                    u"WHEN ItemID IS NOT NULL THEN 'Item' ELSE 'Action' END FROM RecordIdentity WHERE UID = ?1"_s,
                    {record.uid});
        if (!holder.isNull()) {
            m_report.notes << u"%1: the identity %2 belongs to a %3 already; this %4 was imported without it"_s.arg(
                where, record.uid, holder.toString(), kindName(record.kind));
            return {};
        }
        return record.uid;
    }

    // What a chunk changed outside the database, to be undone with it.
    struct ChunkUndo
    {
        struct Touched
        {
            // One entry per record written; a stored record that two batch records match appears
            // twice.
            RecordRef ref;
            bool existed = false;
        };
        // Tells the undo which index entries to correct: inserted records (existed false) are just
        // forgotten, matched ones are read again from the database.
        QList<Touched> touched;
        // Keys that this chunk itself added to m_counted. Those counted by earlier chunks are not
        // listed, as they have to survive the undo.
        QList<quint64> counted;
    };

    // Writes the records from start to end under one savepoint: one per
    // record costs a copy of every page each record touches. False, with
    // nothing written, when the engine refused one of them.
    bool writeChunk(qsizetype start, qsizetype end)
    {
        // The database undoes itself with the savepoint, but report, progress, pictures and
        // indexes live in memory. What is noted here and in undo is enough to bring them back to
        // the state before the chunk.
        const qsizetype picturesBefore = m_pictures.mark();
        const ImportReport reportBefore = m_report;
        const qint64 doneBefore = m_done;
        // An index loaded during the chunk may contain rows that are about to be undone, and is
        // thrown away whole. One loaded earlier is worth repairing.
        std::array<bool, 4> loadedBefore{};
        for (RecordKind kind : allRecordKinds())
            loadedBefore[kindIndex(kind)] = m_indexes[kindIndex(kind)].loaded;
        ChunkUndo undo;
        try {
            // Lies inside the try block, so when a statement throws, the savepoint is closed
            // before the handler below runs.
            Transaction savepoint(m_db);
            for (qsizetype i = start; i < end; ++i) {
                step();
                writeOne(i, &undo);
            }
            savepoint.commit();
            return true;
        } catch (const DbError &e) {
            // Done for each engine error, also for those passed on. Files written for earlier
            // chunks lie before the mark and stay.
            m_pictures.removeSince(picturesBefore);
            if (!refusedByEngine(e))
                throw;
        }
        // The report goes back as a whole, including its notes; the second attempt, record by
        // record, produces them again.
        m_report = reportBefore;
        m_done = doneBefore;
        for (qsizetype i = start; i < end; ++i)
            m_written[i].reset();
        for (quint64 key : std::as_const(undo.counted))
            m_counted.remove(key);
        for (RecordKind kind : allRecordKinds()) {
            // A reset index is loaded again by the next match that needs it, from the table as it
            // then is.
            KindIndex &known = m_indexes[kindIndex(kind)];
            if (known.loaded && !loadedBefore[kindIndex(kind)])
                known = KindIndex();
        }
        // The records matched keep what the database holds for them again.
        for (const ChunkUndo::Touched &touched : std::as_const(undo.touched)) {
            KindIndex &known = m_indexes[kindIndex(touched.ref.kind)];
            if (known.loaded)
                forget(known, touched.ref.id);
        }
        // A second pass, after all touched records have been forgotten: a key that one of them had
        // taken over from another is free again by the time the rows are read.
        for (const ChunkUndo::Touched &touched : std::as_const(undo.touched)) {
            KindIndex &known = m_indexes[kindIndex(touched.ref.kind)];
            if (known.loaded && touched.existed) {
                // A record matched twice in the chunk comes by twice here. Without forgetting it
                // again its id would stand twice in byName, and outsideRecord would take the name
                // for that of two persons.
                forget(known, touched.ref.id);
                load(touched.ref.kind, known, touched.ref.id);
            }
        }
        return false;
    }

    // A record on its own, skipped alone when the engine refuses it.
    void writeRecord(qsizetype i)
    {
        // No undo list is needed here: writeOne changes counts and indexes after its last
        // statement, so a refused statement has not reached them.
        const ExchangeRecord &record = m_batch.records.at(i);
        const qsizetype picturesBefore = m_pictures.mark();
        try {
            Transaction savepoint(m_db);
            writeOne(i, nullptr);
            savepoint.commit();
        } catch (const DbError &e) {
            m_pictures.removeSince(picturesBefore);
            if (!refusedByEngine(e))
                throw;
            // An empty place marks the record as skipped; writeLink then leaves out the links from
            // and to it.
            m_written[i].reset();
            m_report.skipped << u"%1: %2"_s.arg(listText(record.file, record.line), e.message());
        }
    }

    // Order matters: match looks before the row is written, the picture needs the row's number,
    // and the index is updated last, when no statement can fail any more.
    void writeOne(qsizetype i, ChunkUndo *undo)
    {
        const ExchangeRecord &record = m_batch.records.at(i);
        const std::optional<qint32> existing = match(record);
        const qint32 id = store(record, existing);
        const RecordRef ref{record.kind, id};
        // A matched record gets no identity here: either it was found by its identity, or the
        // batch gave none.
        if (!existing) {
            if (const QString uid = storableUid(record); !uid.isEmpty())
                execute(u"INSERT INTO %1 (UID, %2) VALUES (?1, ?2)"_s.arg(IdentityTable, identityColumn(ref.kind)),
                        {uid, ref.id});
        }
        storePicture(record, ref, existing.has_value());
        m_written[i] = ref;
        // Several batch records can end in one stored record. It counts once, by its first
        // writing: a record added and then matched again in the same batch is one added and none
        // updated.
        if (m_counted.contains(refKey(ref))) {
            // Written earlier in this batch already.
        } else if (existing) {
            ++m_report.updated[record.kind];
        } else {
            ++m_report.added[record.kind];
        }
        if (undo) {
            // Has to be tested before the insertion below, which would make each key look counted
            // already.
            if (!m_counted.contains(refKey(ref)))
                undo->counted << refKey(ref);
            undo->touched.append({ref, existing.has_value()});
        }
        m_counted.insert(refKey(ref));
        update(record, id);
    }

    // Keeps the matching indexes as the record now is.
    void update(const ExchangeRecord &record, qint32 id)
    {
        // An index that is not loaded can be left alone: when it is, it reads this row from the
        // table. A loaded one would go on matching the old values without this.
        KindIndex &known = m_indexes[kindIndex(record.kind)];
        if (!known.loaded)
            return;
        forget(known, id);
        remember(record.kind, known, id, [&](const QString &column) { return record.values.value(column); });
        if (record.kind == RecordKind::Person)
            rememberName(known, id, personFullName(record.values), record.values.value(u"DateOfBirth"_s));
    }

    // The statements that write a record's columns, made up once per kind.
    static const QString &storeSql(RecordKind kind, bool update)
    {
        // Parameters are numbered by position. With own columns A and B, the list with Description
        // has three: ?1 to ?3 are the values, ?4 is LastWrite, ?5 LastWriteBy, and in the UPDATE
        // ?6 is the RecordID. ParentChild is set to 0 for a new row and left as it is by an
        // update.
        static const std::array<std::array<QString, 2>, 4> texts = [] {
            std::array<std::array<QString, 2>, 4> all;
            for (RecordKind k : allRecordKinds()) {
                QStringList columns = ownColumns(k);
                columns << u"Description"_s;
                QStringList assignments;
                QStringList placeholders;
                for (qsizetype c = 0; c < columns.size(); ++c) {
                    assignments << u"%1 = ?%2"_s.arg(columns.at(c)).arg(c + 1);
                    placeholders << u"?%1"_s.arg(c + 1);
                }
                assignments << u"LastWrite = ?%1"_s.arg(columns.size() + 1)
                            << u"LastWriteBy = ?%1"_s.arg(columns.size() + 2);
                placeholders << u"?%1"_s.arg(columns.size() + 1) << u"?%1"_s.arg(columns.size() + 2);
                all[kindIndex(k)][0] = u"INSERT INTO %1 (%2, LastWrite, LastWriteBy, ParentChild) VALUES (%3, 0)"_s.arg(
                    kindName(k), columns.join(u", "_s), placeholders.join(u", "_s));
                all[kindIndex(k)][1] =
                    u"UPDATE %1 SET %2 WHERE RecordID = ?%3"_s.arg(kindName(k), assignments.join(u", "_s))
                        .arg(columns.size() + 3);
            }
            return all;
        }();
        return texts[kindIndex(kind)][update ? 1 : 0];
    }

    // The parameters follow the numbering of storeSql: own columns, Description, stamp, user and,
    // for an update, the id. An update sets all these columns, also those for which the batch has
    // no value; it replaces the record rather than merging into it.
    qint32 store(const ExchangeRecord &record, std::optional<qint32> existing)
    {
        const QStringList &columns = ownColumns(record.kind);
        QVariantList params;
        params.reserve(columns.size() + 4);
        for (const QString &column : columns)
            params << record.values.value(column);
        params << record.values.value(u"Description"_s) << m_stamp << m_user;
        if (existing) {
            params << *existing;
            execute(storeSql(record.kind, true), params);
            return *existing;
        }
        execute(storeSql(record.kind, false), params);
        // To be read before the next insertion on this connection: the row for the identity would
        // change it.
        return static_cast<qint32>(m_db.lastInsertRowId());
    }

    // Picture bytes take precedence over a bare picture name. With neither, the method returns
    // early and a stored picture stays as it is.
    void storePicture(const ExchangeRecord &record, const RecordRef &ref, bool existing)
    {
        const QString table = kindName(ref.kind);
        QString name;
        if (!record.pictureBytes.isEmpty()) {
            // A record imported again keeps its file when the picture is the same.
            if (existing) {
                // The name is asked from the row, since store does not write the Picture column
                // and it still holds the value from before the import.
                const QString stored =
                    valueOf(u"SELECT Picture FROM %1 WHERE RecordID = ?1"_s.arg(table), {ref.id}).toString();
                if (const std::optional<QString> path = PictureFilePath(m_pictureDir, stored);
                    path && QFileInfo(*path).isFile()) {
                    QFile file(*path);
                    // The sizes are compared first, so that a file of another length is not read.
                    // On equal bytes the row keeps its name and no second copy is written.
                    if (file.open(QIODevice::ReadOnly) && file.size() == record.pictureBytes.size()
                        && file.readAll() == record.pictureBytes)
                        return;
                }
            }
            // A picture that cannot be written becomes a note, and the record stays; write throws
            // ExchangeError, which the skipping of refused records does not deal with.
            try {
                name = m_pictures.write(ref, record.pictureBytes, record.pictureType);
            } catch (const ExchangeError &e) {
                m_report.notes << u"%1: the picture was not kept: %2"_s.arg(listText(record.file, record.line),
                                                                            e.message());
                return;
            }
        } else if (!record.pictureName.isEmpty()) {
            // Without bytes the name is stored as given and no file is made.
            name = record.pictureName;
        } else {
            return;
        }
        execute(u"UPDATE %1 SET Picture = ?1 WHERE RecordID = ?2"_s.arg(table), {name, ref.id});
    }

    // The identity is tried first and the name second, also when an identity was given but is not
    // stored. A name is looked up among persons only, whatever kind the link asks for.
    std::optional<RecordRef> outsideRecord(const ExchangeLink &link)
    {
        if (!link.toUid.isEmpty())
            if (const std::optional<qint32> id = withUid(link.toKind, link.toUid))
                return RecordRef{link.toKind, *id};
        if (link.toName.isEmpty())
            return std::nullopt;
        const QList<qint32> named = index(RecordKind::Person).byName.value(link.toName);
        // Exactly one person has to bear the name. With two of the same name the link would be a
        // guess, so it goes into the description instead.
        if (named.size() != 1)
            return std::nullopt;
        return RecordRef{RecordKind::Person, named.first()};
    }

    // Saves a link whose other end is not found as a line of text, such as "Related (Boss): Ann
    // Lee", or "Related: Ann Lee" for a plain link without a relation.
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
            valueOf(u"SELECT Description FROM %1 WHERE RecordID = ?1"_s.arg(table), {from.id}).toString();
        QString plain = description;
        // Line ends are made alike for the comparison only. A line that is already there is not
        // added again.
        plain.replace(u"\r\n"_s, u"\n"_s);
        if (plain.split(u'\n').contains(line))
            return;
        // The new line follows the break the text already uses; a text without any CRLF gets a
        // plain line feed.
        const QString breakText = description.contains(u"\r\n"_s) ? u"\r\n"_s : u"\n"_s;
        const QString text = description.isEmpty() ? line : description + breakText + line;
        execute(u"UPDATE %1 SET Description = ?1 WHERE RecordID = ?2"_s.arg(table), {text, from.id});
    }

    void writeLink(const ExchangeLink &link)
    {
        const QString where = listText(link.file, link.line);
        // An empty place means that the record was refused by the engine and skipped.
        const std::optional<RecordRef> from = m_written.value(link.from);
        if (!from) {
            m_report.notes << u"%1: a link of a skipped record was left out"_s.arg(where);
            return;
        }
        std::optional<RecordRef> to;
        // A place of 0 or more is a record of this batch, a negative one a record outside it, to
        // be looked for by identity or name.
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
        // For a child or an employee, the end in to is the parent or the boss, and the relation
        // text carries that record's stored number, as in "Boss - 17". BatchReader recognises the
        // direction by this number.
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
            // A refused link is reported and the import goes on; the records it would have joined
            // stay.
            m_linkWriter->create(*from, *to, relation);
        } catch (const DbError &e) {
            if (!refusedByEngine(e))
                throw;
            m_report.skipped << u"%1: %2"_s.arg(where, e.message());
            return;
        }
        // The smaller key goes first, so that a link from A to B and one from B to A make the same
        // pair.
        const quint64 a = refKey(*from);
        const quint64 b = refKey(*to);
        m_linkedPairs.insert({std::min(a, b), std::max(a, b)});
    }

    Database &m_db;
    const ExchangeBatch &m_batch;
    QString m_pictureDir;
    WrittenPictures m_pictures;
    ExchangeProgress *m_progress;
    // Statements by their SQL text, filled by cached and emptied before the commit.
    std::map<QString, Statement> m_statements;
    // Empty until the records are written, and empty again before the commit.
    std::optional<LinkWriter> m_linkWriter;
    QString m_stamp;
    QString m_user;
    ImportReport m_report;
    qint64 m_total = 0;
    qint64 m_done = 0;
    // The stored record for each place in the batch, empty while it is not written or when it was
    // skipped; writeLink turns places into records with it.
    QList<std::optional<RecordRef>> m_written;
    // Records already counted as added or updated, by refKey.
    QSet<quint64> m_counted;
    QSet<std::pair<quint64, quint64>> m_linkedPairs;
    std::array<KindIndex, 4> m_indexes;
};

} // namespace

namespace {

// Gives text such as "[3,8]", so that one parameter can carry any number of ids and the statement
// does not grow with them. No ids give "[]", which matches no row.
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

// The %1 is the number of the parameter: InList.arg(2) reads its list from ?2.
const QString InList = u"IN (SELECT value FROM json_each(?%1))"_s;

// A lookup by key pays off for a few records; for many, a scan of the whole
// table in its stored order is much cheaper than a seek per row.
bool worthAScan(Database &db, const QString &table, qsizetype wanted)
{
    // The largest rowid stands in for the number of rows, as it is found without counting them;
    // gaps make it too high. With 1000 rows, 62 wanted records (992) are looked up by key, 63
    // (1008) lead to a scan.
    const qint64 rows = db.scalar(u"SELECT max(rowid) FROM %1"_s.arg(table)).toLongLong();
    return wanted * 16 > rows;
}

// A number for each record met, looked up by kind and number: a record of a
// number up to the largest stored is found in an array, others by hashing.
class RecordNumbers
{
public:
    // Differs from BatchReader's Unplaced (-1) and from any place, which starts at 0, so that "not
    // met" and "met but without a place" stay apart.
    static constexpr int Absent = -2;

    explicit RecordNumbers(Database &db)
    {
        // An empty table, or one whose largest number is above the limit, gets no array; its
        // records go through the hash.
        for (RecordKind kind : allRecordKinds()) {
            const qint64 largest = db.scalar(u"SELECT max(rowid) FROM %1"_s.arg(kindName(kind))).toLongLong();
            if (largest > 0 && largest <= DenseLimit)
                m_dense[kindIndex(kind)].assign(std::size_t(largest) + 1, Absent);
        }
    }

    // The record's number, Absent when it has none yet, to be set.
    int &slot(const RecordRef &ref)
    {
        // Meant for setting: a record not met before is entered as Absent. The reference must be
        // used before the next call, since a new entry can move the hash's others.
        std::vector<int> &dense = m_dense[kindIndex(ref.kind)];
        if (ref.id >= 0 && std::size_t(ref.id) < dense.size())
            return dense[std::size_t(ref.id)];
        auto it = m_sparse.find(refKey(ref));
        if (it == m_sparse.end())
            it = m_sparse.insert(refKey(ref), Absent);
        return *it;
    }

    int value(const RecordRef &ref) const
    {
        // Unlike slot this adds nothing, so asking about unknown records does not fill the hash.
        const std::vector<int> &dense = m_dense[kindIndex(ref.kind)];
        if (ref.id >= 0 && std::size_t(ref.id) < dense.size())
            return dense[std::size_t(ref.id)];
        return m_sparse.value(refKey(ref), Absent);
    }

private:
    // 16 MB for a kind at most.
    static constexpr qint64 DenseLimit = 1 << 22;
    std::array<std::vector<int>, 4> m_dense;
    QHash<quint64, int> m_sparse;
};

// Reads the records asked for, and the neighbours their links lead to, into one batch. m_position
// ties the steps together: it tells listed records from neighbours while links are read and later
// turns a link's ends into places in the batch.
class BatchReader
{
public:
    BatchReader(Database &db, const QString &pictureDir, ExchangeProgress *progress, const LinkKinds &linkKinds,
                NewIdentities *unstored)
        : m_db(db)
        , m_pictureDir(pictureDir)
        , m_progress(progress)
        , m_linkKinds(linkKinds)
        , m_unstored(unstored)
        , m_position(db)
    {
    }

    // Listed records take the first places in the order asked for, neighbours the places after
    // them. The steps depend on each other: links find the neighbours, records need all places,
    // and missing records are dropped after the links have been made.
    ExchangeBatch run(const QList<RecordRef> &asked)
    {
        std::array<QList<qint32>, 4> listedIds;
        QList<RecordRef> order;
        for (const RecordRef &ref : asked) {
            int &position = m_position.slot(ref);
            // A record asked for twice keeps its first place: 5, 9, 5 gives 5 the place 0 and 9
            // the place 1.
            if (position != RecordNumbers::Absent)
                continue;
            position = int(order.size());
            listedIds[kindIndex(ref.kind)] << ref.id;
            order << ref;
        }
        // From here on a place below this number means a record that was asked for.
        m_listed = int(order.size());
        checkGoOn(m_progress, 0, order.size());

        // A pair of kinds shares one link table, so each pair is taken once, with the lower kind
        // first: ten pairs for four kinds.
        for (RecordKind first : allRecordKinds())
            for (RecordKind second : allRecordKinds())
                if (first <= second)
                    readLinks(first, second, listedIds);

        // The neighbours follow the records asked for, by kind and number.
        int next = int(order.size());
        // With two records listed and persons 30 and 7 as neighbours, 7 gets place 2 and 30 place
        // 3. Sorting makes the places independent of the order in which links were read.
        for (RecordKind kind : allRecordKinds()) {
            QList<qint32> &ids = m_unlisted[kindIndex(kind)];
            std::sort(ids.begin(), ids.end());
            for (qint32 id : std::as_const(ids))
                m_position.slot(RecordRef{kind, id}) = next++;
        }
        // One step for each record read and one for each listed record that may need a new
        // identity. Records that are missing or already have one make the count end lower.
        m_total = qint64(next) + order.size();
        ExchangeBatch batch;
        // Brought to full size beforehand, so that the threads of readRecords can each fill their
        // own places without the list being moved.
        batch.records.resize(next);
        // Says which places were filled. Each bool is an object of its own in a QList, so several
        // threads can set different ones at once.
        QList<bool> present(next, false);
        for (RecordKind kind : allRecordKinds()) {
            // Each record wanted with its place in the batch, by number.
            QList<std::pair<qint32, int>> wanted;
            for (qsizetype i = 0; i < order.size(); ++i)
                if (order.at(i).kind == kind)
                    wanted.append({order.at(i).id, int(i)});
            for (qint32 id : std::as_const(m_unlisted[kindIndex(kind)]))
                wanted.append({id, m_position.value(RecordRef{kind, id})});
            if (wanted.isEmpty())
                continue;
            // Sorted by number, as readRecords walks the list alongside rows in that order; the
            // second value remembers the place in the batch.
            std::sort(wanted.begin(), wanted.end());
            readRecords(kind, wanted, batch, present);
        }

        batch.links.reserve(m_links.size());
        for (const StoredLink &stored : std::as_const(m_links)) {
            ExchangeLink link;
            link.from = m_position.value(stored.a);
            link.to = m_position.value(stored.b);
            // A link can name a record that is not stored; it is left out, since that end will
            // have no place.
            if (!present.at(link.from) || !present.at(link.to))
                continue;
            const QString relation = trimSpaces(stored.relation);
            // Recognises a parent or boss relation and turns the link so that to is the parent or
            // boss. "Parent - 12" between 5 and 12 stays as it is when 12 is the second end, and
            // is swapped when it is the first. A number that fits neither end gives false, and the
            // link remains a plain one.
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
            // The second prefix is tried only when the first does not fit. The relation text is
            // carried for plain links alone; for the others the type and direction say it all.
            if (!hierarchy(u"Parent - "_s, ExchangeLink::Type::Child)
                && !hierarchy(u"Boss - "_s, ExchangeLink::Type::Employee))
                link.relation = stored.relation;
            batch.links.append(link);
        }
        // The links read are no longer needed; this frees them before pictures are loaded into
        // memory.
        m_links = {};
        dropMissing(batch, present);

        readPictures(batch);
        NewIdentities given;
        // If the caller passed a NewIdentities, the new ones are left there for it to store.
        // Otherwise they are stored here, before the batch is returned.
        giveIdentities(batch, m_unstored ? *m_unstored : given);
        if (!m_unstored)
            given.store(m_db);
        checkGoOn(m_progress, m_total, m_total);
        return batch;
    }

private:
    struct StoredLink
    {
        RecordRef a;
        RecordRef b;
        QString relation;
    };

    void step()
    {
        // Asks every 1024 steps, four times less often than an import.
        if (++m_done % (ProgressStep * 4) == 0)
            checkGoOn(m_progress, m_done, m_total);
    }

    // A record not met before becomes a neighbour, whose place is given once
    // all links are read.
    void addNeighbour(const RecordRef &ref)
    {
        // Unplaced marks the record as met, so that a neighbour reached through many links enters
        // the list once.
        int &position = m_position.slot(ref);
        if (position != RecordNumbers::Absent)
            return;
        position = Unplaced;
        m_unlisted[kindIndex(ref.kind)] << ref.id;
    }

    // Holds during the reading of links only, when neighbours are still at -1; once they have
    // places this would be true for them too.
    bool isListed(const RecordRef &ref) const { return m_position.value(ref) >= 0; }

    // The links of one table that touch a record asked for.
    void readLinks(RecordKind first, RecordKind second, const std::array<QList<qint32>, 4> &listedIds)
    {
        // Nothing is read when neither kind has a listed record, or when the caller's filter
        // refuses the pair. An empty filter lets all pairs through.
        const QList<qint32> &fromIds = listedIds[kindIndex(first)];
        const QList<qint32> &toIds = listedIds[kindIndex(second)];
        if ((fromIds.isEmpty() && toIds.isEmpty()) || (m_linkKinds && !m_linkKinds(first, second)))
            return;
        const QString table = linkTableName(first, second);
        const bool scan = worthAScan(m_db, table, fromIds.size() + toIds.size());
        Statement stmt = scan ? m_db.prepare(u"SELECT IDFrom, IDTo, Relation FROM %1"_s.arg(table))
                              : m_db.prepare(u"SELECT IDFrom, IDTo, Relation FROM %1 WHERE IDFrom %2 OR IDTo %3"_s.arg(
                                  table, InList.arg(1), InList.arg(2)));
        if (!scan)
            stmt.bind(1, idList(fromIds)).bind(2, idList(toIds));
        while (stmt.next()) {
            const RecordRef a{first, static_cast<qint32>(stmt.integer(0))};
            const RecordRef b{second, static_cast<qint32>(stmt.integer(1))};
            const bool aListed = isListed(a);
            const bool bListed = isListed(b);
            // A scan also brings links that touch no listed record. Links between two neighbours
            // are left out here as well, so the batch reaches one step from the records asked for.
            if (!aListed && !bListed)
                continue;
            m_links.append({a, b, stmt.value(2).toString()});
            if (!aListed)
                addNeighbour(a);
            if (!bListed)
                addNeighbour(b);
        }
    }

    // Both the rows and the records wanted come by number: they are matched
    // by walking the two together.
    void readRecords(RecordKind kind, const QList<std::pair<qint32, int>> &wanted, ExchangeBatch &batch,
                     QList<bool> &present)
    {
        // Works in two passes: the rows first, in parts that may run at once, and then the
        // identities on this connection for the records found.
        QStringList columns = ownColumns(kind);
        columns << u"Description"_s;
        // The columns by name, as the records' values are ordered.
        std::vector<std::pair<QString, int>> byName;
        // Columns 0 and 1 of the row are RecordID and Picture, so the first of these has index 2.
        for (qsizetype c = 0; c < columns.size(); ++c)
            byName.emplace_back(columns.at(c), int(c + 2));
        std::sort(byName.begin(), byName.end());
        // No file carries the Description of an item or a todo outside the
        // export, and a large export has many of them.
        const bool bare = kind == RecordKind::Item || kind == RecordKind::Action;
        // Description was added last: with six names in columns it has index 7. The -1 fits no
        // column, so nothing is skipped.
        const int unlistedSkip = bare ? int(columns.size() + 1) : -1;
        const QString table = kindName(kind);
        const QString select = u"SELECT RecordID, Picture, %1 FROM %2"_s.arg(columns.join(u", "_s), table);
        const bool scan = worthAScan(m_db, table, wanted.size());
        // Many records are read in parts at once, each on a connection of its
        // own but the first, which is read on this one. Those connections see
        // only what is committed.
        const int parts = m_db.inTransaction() ? 1 : partsOf(wanted.size(), RecordsPerPart);
        // The pointers are taken before the parts start. Going through the lists inside the
        // threads could make them detach their shared data at the same time.
        ExchangeRecord *records = batch.records.data();
        bool *found = present.data();
        // step() changes m_done and calls the progress object, so part 0 alone uses it. The other
        // parts count in a slot of their own, added up after all have ended.
        std::vector<qint64> counted(static_cast<std::size_t>(parts), 0);
        const QString path = m_db.path();
        runOverItems(wanted.size(), parts, [&](int part, qsizetype begin, qsizetype end) {
            if (begin == end)
                return;
            std::optional<Database> own;
            if (part > 0)
                own.emplace(path, Database::OpenMode::ReadOnlyOnOneThread);
            Database &db = part == 0 ? m_db : *own;
            // A scan reads the numbers of its part, in their stored order.
            Statement stmt = scan
                                 ? db.prepare(select + u" WHERE RecordID BETWEEN ?1 AND ?2 ORDER BY RecordID"_s)
                                 : db.prepare(select + u" WHERE RecordID "_s + InList.arg(1) + u" ORDER BY RecordID"_s);
            if (scan) {
                // The list is sorted, so its first and last entries bound the part. Rows in
                // between that nobody asked for are passed over below.
                stmt.bind(1, wanted.at(begin).first).bind(2, wanted.at(end - 1).first);
            } else {
                QList<qint32> ids;
                ids.reserve(end - begin);
                for (qsizetype i = begin; i < end; ++i)
                    ids << wanted.at(i).first;
                stmt.bind(1, idList(ids));
            }
            qsizetype at = begin;
            // With 3, 8 and 9 wanted and rows 3, 5 and 9, row 5 is skipped, 8 is passed when row 9
            // comes, and its place stays marked as not found.
            while (at < end && stmt.next()) {
                const qint32 id = static_cast<qint32>(stmt.integer(0));
                while (at < end && wanted.at(at).first < id)
                    ++at;
                if (at == end || wanted.at(at).first != id)
                    continue;
                const int position = wanted.at(at).second;
                if (part == 0)
                    step();
                else
                    ++counted[std::size_t(part)];
                // No two parts share a place, so these writes need no lock.
                found[position] = true;
                readRecord(stmt, kind, id, position, byName, unlistedSkip, records[position]);
            }
        });
        for (qint64 n : counted)
            m_done += n;
        checkGoOn(m_progress, m_done, m_total);

        // The whole table is read in its own order rather than through the
        // index, which would look up each row.
        const QString column = identityColumn(kind);
        // The two forms differ in the end of the condition: the scan takes all identities of the
        // kind, the other those in the list.
        const QString uids = u"SELECT %1, UID FROM RecordIdentity%2 WHERE %1 "_s;
        const bool scanIdentities = worthAScan(m_db, IdentityTable, wanted.size());
        Statement identities = m_db.prepare(scanIdentities ? uids.arg(column, u" NOT INDEXED"_s) + u"IS NOT NULL"_s
                                                           : uids.arg(column, QString()) + InList.arg(1));
        if (!scanIdentities) {
            QList<qint32> ids;
            ids.reserve(wanted.size());
            for (const auto &[id, position] : wanted)
                ids << id;
            identities.bind(1, idList(ids));
        }
        // The scan also meets identities of records outside the batch; they have no place and are
        // passed over. Neighbours get the identity they already have.
        while (identities.next()) {
            const RecordRef ref{kind, static_cast<qint32>(identities.integer(0))};
            const int position = m_position.value(ref);
            if (position >= 0 && present.at(position))
                batch.records[position].uid = identities.value(1).toString();
        }
    }

    static constexpr qsizetype RecordsPerPart = 4096;

    // The record of the statement's row, whose columns are RecordID, Picture
    // and the others, each named with its index in byName. An unlisted
    // record leaves out the column unlistedSkip (-1 for none).
    void readRecord(const Statement &stmt, RecordKind kind, qint32 id, int position,
                    const std::vector<std::pair<QString, int>> &byName, int unlistedSkip, ExchangeRecord &record) const
    {
        // Runs on several threads at once: it is const, reads m_listed, which no longer changes,
        // and writes to the one record handed in.
        record.kind = kind;
        record.number = id;
        record.listed = position < m_listed;
        record.pictureName = stmt.value(1).toString();
        // In the map's order, each value goes in at its end; the map is
        // built whole and handed over, which copies no value.
        std::map<QString, QVariant> values;
        // A Null value is left out of the map, so a missing name and a Null column mean the same
        // to users of the batch.
        for (const auto &[name, column] : byName)
            if (record.listed || column != unlistedSkip)
                if (QVariant value = stmt.value(column); !value.isNull())
                    values.emplace_hint(values.cend(), name, std::move(value));
        record.values = QMap<QString, QVariant>(std::move(values));
    }

    // A record asked for that is not stored leaves no gap.
    static void dropMissing(ExchangeBatch &batch, const QList<bool> &present)
    {
        if (!present.contains(false))
            return;
        // Maps old places to new ones: found, missing, found gives 0, -1, 1, and a link from 0 to
        // 2 then goes from 0 to 1. Links to missing records were left out before, so no link meets
        // a -1.
        QList<int> moved(present.size(), -1);
        QList<ExchangeRecord> kept;
        for (qsizetype i = 0; i < present.size(); ++i) {
            if (!present.at(i))
                continue;
            moved[i] = int(kept.size());
            kept.append(std::move(batch.records[i]));
        }
        batch.records = std::move(kept);
        for (ExchangeLink &link : batch.links) {
            link.from = moved.at(link.from);
            link.to = moved.at(link.to);
        }
    }

    // Loads the picture files of listed records. A file that is absent or cannot be opened leaves
    // the bytes empty, while the record keeps its picture's name.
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
    void giveIdentities(ExchangeBatch &batch, NewIdentities &given)
    {
        // Neighbours without an identity stay without one; they were not asked for themselves.
        for (ExchangeRecord &record : batch.records) {
            if (!record.listed || !record.uid.isEmpty())
                continue;
            record.uid = newUid();
            given.add(record.kind, record.uid, record.number);
            step();
        }
        checkGoOn(m_progress, m_done, m_total);
    }

    Database &m_db;
    QString m_pictureDir;
    ExchangeProgress *m_progress;
    // A reference: the caller's filter has to live as long as the reader, which readBatch ensures
    // by using the reader within one expression.
    const LinkKinds &m_linkKinds;
    NewIdentities *m_unstored;
    // Where each record goes in the batch: those asked for first. A
    // neighbour is Unplaced while the links are read.
    static constexpr int Unplaced = -1;
    RecordNumbers m_position;
    // The number of distinct records asked for, also those that turn out not to be stored.
    int m_listed = 0;
    std::array<QList<qint32>, 4> m_unlisted;
    QList<StoredLink> m_links;
    qint64 m_total = 0;
    qint64 m_done = 0;
};

} // namespace

void NewIdentities::add(RecordKind kind, const QString &uid, qint32 number)
{
    m_byKind[kindIndex(kind)].append({uid, number});
}

void NewIdentities::store(Database &db)
{
    // One statement per kind, over a list of identities and numbers, in
    // the order of the identities: new ones are random, and rows that
    // come in the order of their index cost far less to add.
    std::array<QString, 4> lists;
    for (RecordKind kind : allRecordKinds()) {
        // Sorts the member list itself; that is harmless if the storing fails, as the pairs are
        // all still there.
        QList<std::pair<QString, qint32>> &pairs = m_byKind[kindIndex(kind)];
        std::sort(pairs.begin(), pairs.end());
        QString &list = lists[kindIndex(kind)];
        list.reserve(pairs.size() * 50);
        for (const auto &[uid, number] : std::as_const(pairs)) {
            // The first pair opens the outer array and later ones add a comma, giving
            // [["u1",7],["u2",9] for two. The closing bracket is added when the text is bound, so
            // an empty text still means that the kind has nothing to store.
            list += list.isEmpty() ? u'[' : u',';
            list += u"[\""_s + uid + u"\","_s + QString::number(number) + u']';
        }
    }
    // Without anything new the database is not touched and no transaction is opened.
    if (std::all_of(lists.begin(), lists.end(), [](const QString &list) { return list.isEmpty(); }))
        return;
    const LargerCache cache(db);
    Transaction transaction(db);
    for (RecordKind kind : allRecordKinds()) {
        const QString &list = lists[kindIndex(kind)];
        if (list.isEmpty())
            continue;
        // Each element of the array is a pair: ->> 0 takes the identity out of it and ->> 1 the
        // record's number.
        db.execute(u"INSERT INTO RecordIdentity (UID, %1) SELECT value ->> 0, value ->> 1 FROM json_each(?1)"_s.arg(
                       identityColumn(kind)),
                   {QString(list + u']')});
    }
    transaction.commit();
    // Emptied after the commit, so that a second call adds nothing twice, while a failed one keeps
    // the pairs for another try.
    m_byKind = {};
}

ExchangeBatch readBatch(Database &db, const QList<RecordRef> &records, const QString &pictureDir,
                        ExchangeProgress *progress, const LinkKinds &linkKinds, NewIdentities *unstored)
{
    // Errors of the data layer are given the type callers expect here; an ExchangeError thrown
    // within, as by a cancel, passes unchanged.
    try {
        return BatchReader(db, pictureDir, progress, linkKinds, unstored).run(records);
    } catch (const DbError &e) {
        throw ExchangeError(e.message());
    }
}

ImportReport writeBatch(Database &db, const ExchangeBatch &batch, const QString &pictureDir, ExchangeProgress *progress)
{
    // The writer lives inside the try block, so on an error its destructor has removed the new
    // picture files before the handler throws again.
    try {
        BatchWriter writer(db, batch, pictureDir, progress);
        return writer.run();
    } catch (const DbError &e) {
        throw ExchangeError(e.message());
    }
}

} // namespace tovaro
