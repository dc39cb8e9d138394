/*
 * Wraps one SQLite connection and its prepared statements in Qt types, and turns the wrapper
 * library's exceptions into DbError. SQL with parameters goes through Statement: it is prepared,
 * bound from index 1, stepped, and read column by column while a row is current. Statements have
 * to be gone before close(), and they keep the address of their Database. Transaction undoes its
 * work on destruction unless commit() succeeded, and may be nested. A change stamp joins the
 * connection's serial, other connections' commits and its own row changes, less those counted by
 * UnlistedChanges.
 */
#include "data/Database.h"

#include "data/DbError.h"
#include "data/Logging.h"
#include "data/SqlFunctions.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <QFileInfo>

#include <atomic>

namespace tovaro {

using namespace Qt::StringLiterals;

namespace {

// How long a call waits for a lock that another connection holds before it fails with SQLITE_BUSY.
constexpr int BusyTimeoutMs = 2000;

// Tells one connection from the next, which may reuse its memory.
std::atomic<quint64> connectionSerials{0};

// Being noreturn, it can end the catch block of a function that returns a value.
[[noreturn]] void rethrow(const SQLite::Exception &e)
{
    throw DbError(e.getErrorCode(), e.getExtendedErrorCode(), QString::fromUtf8(e.what()));
}

int openFlags(Database::OpenMode mode)
{
    switch (mode) {
    case Database::OpenMode::ReadOnly:
        return SQLite::OPEN_READONLY;
    case Database::OpenMode::ReadOnlyOnOneThread:
        // Without the engine's lock around every call.
        return SQLite::OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
    case Database::OpenMode::Create:
        return SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE;
    case Database::OpenMode::ReadWrite:
        break;
    }
    return SQLite::OPEN_READWRITE;
}

} // namespace

Database::Database(const QString &path, OpenMode mode)
    : m_path(path)
{
    // The engine would create a missing file when asked to, and open an
    // existing one when asked to create it: both must be refused here.
    const bool exists = QFileInfo::exists(path);
    if (mode == OpenMode::Create && exists)
        throw DbError(SQLITE_CANTOPEN, SQLITE_CANTOPEN, u"File already exists: %1"_s.arg(path));
    if (mode != OpenMode::Create && !exists)
        throw DbError(SQLITE_CANTOPEN, SQLITE_CANTOPEN, u"File not found: %1"_s.arg(path));
    // Counting the engine's memory takes one lock for the whole process at
    // every allocation, which connections read on threads of their own
    // wait for. Only possible before the first connection.
    static const int uncounted = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    Q_UNUSED(uncounted);
    try {
        m_db = std::make_unique<SQLite::Database>(path.toStdString(), openFlags(mode), BusyTimeoutMs);
        // Foreign key enforcement belongs to the connection and is not stored in the file, so it
        // is switched on at every open.
        m_db->exec("PRAGMA foreign_keys = ON");
        // Set before the first table exists, or it takes a rewrite of the
        // file: the exit then gives back freed pages in place.
        if (mode == OpenMode::Create)
            m_db->exec("PRAGMA auto_vacuum = INCREMENTAL");
        registerSqlFunctions(m_db->getHandle());
        // Taken once the connection is fully set up; the first serial is 1.
        m_serial = ++connectionSerials;
    } catch (const SQLite::Exception &e) {
        m_db.reset();
        rethrow(e);
    } catch (const DbError &) {
        m_db.reset();
        throw;
    }
}

Database::~Database() = default;
// A Statement finds its connection through the address of the Database it was made from, so move a
// Database only while none of its statements is in use.
Database::Database(Database &&other) noexcept = default;
Database &Database::operator=(Database &&other) noexcept = default;

// Counts every prepared statement not yet finalized, including those that have been reset or have
// run to their end.
bool Database::hasStatements() const
{
    return m_db && sqlite3_next_stmt(m_db->getHandle(), nullptr) != nullptr;
}

bool Database::inTransaction() const
{
    return m_db && !sqlite3_get_autocommit(m_db->getHandle());
}

void Database::close()
{
    // The engine refuses to close a connection with live statements, and the
    // wrapper turns that refusal into an abort.
    if (hasStatements())
        throw DbError(SQLITE_BUSY, SQLITE_BUSY, u"%1 still has statements open"_s.arg(m_path));
    m_db.reset();
}

SQLite::Database &Database::handle() const
{
    if (!m_db)
        throw DbError(SQLITE_MISUSE, SQLITE_MISUSE, u"The database is not open"_s);
    return *m_db;
}

void Database::exec(const QString &sql)
{
    try {
        handle().exec(sql.toStdString());
    } catch (const SQLite::Exception &e) {
        rethrow(e);
    }
}

int Database::execute(const QString &sql, const QVariantList &params)
{
    return prepare(sql).bindAll(params).execute();
}

// Gives an invalid QVariant both when there is no row and when the value is NULL; a caller cannot
// tell the two apart.
QVariant Database::scalar(const QString &sql, const QVariantList &params)
{
    Statement stmt = prepare(sql);
    stmt.bindAll(params);
    return stmt.next() ? stmt.value(0) : QVariant();
}

Statement Database::prepare(const QString &sql)
{
    return Statement(*this, sql);
}

qint64 Database::lastInsertRowId() const
{
    return handle().getLastInsertRowid();
}

Database::ChangeStamp Database::changeStamp() const
{
    ChangeStamp stamp{m_serial, 0, 0};
    if (!m_db)
        return stamp;
    try {
        // This number moves when another connection commits, but not for this connection's own
        // writes, which are therefore counted separately below.
        SQLite::Statement version(*m_db, "PRAGMA data_version");
        if (version.executeStep())
            stamp.othersVersion = version.getColumn(0).getInt64();
    } catch (const SQLite::Exception &e) {
        rethrow(e);
    }
    // With 12 rows changed so far, 5 of them unlisted, the stamp holds 7.
    stamp.ownChanges = sqlite3_total_changes64(m_db->getHandle()) - m_unlistedChanges;
    return stamp;
}

// Rows changed while this object lives leave ownChanges as it was: a total going from 10 to 14
// adds 4 to both sides of the subtraction in changeStamp(). Do not nest two on one connection, or
// the inner changes are subtracted twice.
Database::UnlistedChanges::UnlistedChanges(Database &db)
    : m_db(db)
    , m_before(db.m_db ? sqlite3_total_changes64(db.m_db->getHandle()) : 0)
{
}

Database::UnlistedChanges::~UnlistedChanges()
{
    if (m_db.m_db)
        m_db.m_unlistedChanges += sqlite3_total_changes64(m_db.m_db->getHandle()) - m_before;
}

bool Database::tableExists(const QString &table)
{
    return scalar(u"SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE"_s, {table})
        .isValid();
}

QStringList Database::columnNames(const QString &table)
{
    QStringList names;
    Statement stmt = prepare(u"SELECT name FROM pragma_table_info(?1)"_s);
    stmt.bind(1, table);
    while (stmt.next())
        names << stmt.value(0).toString();
    return names;
}

// The engine refuses this inside a transaction, and when the target is an existing file that is
// not empty.
void Database::vacuumInto(const QString &path)
{
    execute(u"VACUUM INTO ?1"_s, {path});
}

// Copies page by page, free pages included, and replaces what the target database held.
void Database::backupTo(const QString &path)
{
    try {
        handle().backup(path.toUtf8().constData(), SQLite::Database::Save);
    } catch (const SQLite::Exception &e) {
        rethrow(e);
    }
}

Statement::Statement(Database &db, const QString &sql)
    : m_db(&db)
{
    try {
        m_stmt = std::make_unique<SQLite::Statement>(db.handle(), sql.toStdString());
    } catch (const SQLite::Exception &e) {
        rethrow(e);
    }
}

Statement::~Statement() = default;
Statement::Statement(Statement &&other) noexcept = default;
Statement &Statement::operator=(Statement &&other) noexcept = default;

// An invalid variant becomes NULL. A null QString does not count as null inside a Qt 6 variant, so
// it is stored as empty text. Types not listed go in as their toString() text, a QDate for example
// as 2026-12-20.
Statement &Statement::bind(int index, const QVariant &value)
{
    try {
        if (value.isNull()) {
            m_stmt->bind(index);
            return *this;
        }
        switch (value.typeId()) {
        case QMetaType::Bool:
            m_stmt->bind(index, value.toBool() ? 1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::LongLong:
        case QMetaType::Long:
            m_stmt->bind(index, static_cast<int64_t>(value.toLongLong()));
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            m_stmt->bind(index, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            // The wrapper has the engine copy the bytes, so the local array may end here.
            m_stmt->bind(index, bytes.constData(), static_cast<int>(bytes.size()));
            break;
        }
        default:
            m_stmt->bind(index, value.toString().toStdString());
            break;
        }
    } catch (const SQLite::Exception &e) {
        rethrow(e);
    }
    return *this;
}

// The first value goes to ?1. Too many values throw; with too few, the remaining parameters keep
// what they had, NULL in a fresh statement.
Statement &Statement::bindAll(const QVariantList &values)
{
    for (int i = 0; i < values.size(); ++i)
        bind(i + 1, values.at(i));
    return *this;
}

// True while a row is current. After it has given false, call reset() before stepping again.
bool Statement::next()
{
    try {
        return m_stmt->executeStep();
    } catch (const SQLite::Exception &e) {
        rethrow(e);
    }
}

// Steps through any rows the SQL yields, then gives the rows changed by the latest INSERT, UPDATE
// or DELETE. Other SQL, such as CREATE TABLE, leaves that count from before.
int Statement::execute()
{
    try {
        while (m_stmt->executeStep()) {
        }
        return m_db->handle().getChanges();
    } catch (const SQLite::Exception &e) {
        rethrow(e);
    }
}

// Clears the bindings too: a parameter not bound again is NULL in the next run.
void Statement::reset()
{
    try {
        m_stmt->reset();
        m_stmt->clearBindings();
    } catch (const SQLite::Exception &e) {
        rethrow(e);
    }
}

int Statement::columnCount() const
{
    return m_stmt->getColumnCount();
}

QString Statement::columnName(int column) const
{
    return QString::fromUtf8(m_stmt->getColumnName(column));
}

QVariant Statement::value(int column) const
{
    try {
        const SQLite::Column col = m_stmt->getColumn(column);
        switch (col.getType()) {
        case SQLITE_INTEGER:
            return QVariant::fromValue<qint64>(col.getInt64());
        case SQLITE_FLOAT:
            return col.getDouble();
        case SQLITE_BLOB:
            // Copied, because the engine's buffer lasts only until the statement moves on.
            return QByteArray(static_cast<const char *>(col.getBlob()), col.getBytes());
        case SQLITE_NULL:
            return {};
        default:
            return QString::fromUtf8(col.getText(), col.getBytes());
        }
    } catch (const SQLite::Exception &e) {
        rethrow(e);
    }
}

QVariant Statement::value(const QString &column) const
{
    try {
        return value(m_stmt->getColumnIndex(column.toUtf8().constData()));
    } catch (const SQLite::Exception &e) {
        rethrow(e);
    }
}

bool Statement::isNull(int column) const
{
    return value(column).isNull();
}

bool Statement::isFloat(int column) const
{
    try {
        return m_stmt->getColumn(column).getType() == SQLITE_FLOAT;
    } catch (const SQLite::Exception &e) {
        rethrow(e);
    }
}

// The view borrows the engine's buffer: use or copy it before the next step, reset or destruction
// of the statement. NULL gives an empty view.
QUtf8StringView Statement::text(int column) const
{
    try {
        const SQLite::Column col = m_stmt->getColumn(column);
        const char *bytes = col.getText(); // before getBytes, which counts the text it made
        return QUtf8StringView(bytes, col.getBytes());
    } catch (const SQLite::Exception &e) {
        rethrow(e);
    }
}

// The engine converts other types: NULL reads as 0, the text "12 kg" as 12.
qint64 Statement::integer(int column) const
{
    try {
        return m_stmt->getColumn(column).getInt64();
    } catch (const SQLite::Exception &e) {
        rethrow(e);
    }
}

// Savepoints rather than BEGIN, so that a step that needs a transaction can
// be called from inside another one.
Transaction::Transaction(Database &db)
    : m_db(db)
    , m_outermost(!db.inTransaction())
{
    // Nested transactions share this name; the engine takes the most recent savepoint that
    // matches, so they must end in reverse order, as nested scopes do.
    m_db.exec(u"SAVEPOINT tovaro"_s);
}

Transaction::~Transaction()
{
    if (m_done || !m_db.isOpen())
        return;
    try {
        // Releasing the outermost savepoint after rolling back to it would
        // commit, writing the restored pages back: a rollback writes nothing.
        m_db.exec(m_outermost ? u"ROLLBACK"_s : u"ROLLBACK TO tovaro; RELEASE tovaro"_s);
    } catch (const DbError &e) {
        // Nothing sensible is left to do while unwinding.
        qCWarning(lcData).noquote() << u"A rollback failed: %1"_s.arg(e.message());
    }
}

// For an inner transaction this merges the changes into the outer one, which can still undo them;
// for the outermost it writes them to the file. If the release throws, m_done stays false and the
// destructor rolls back.
void Transaction::commit()
{
    m_db.exec(u"RELEASE tovaro"_s);
    m_done = true;
}

} // namespace tovaro
