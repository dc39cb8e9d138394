#pragma once

#include <QString>
#include <QUtf8StringView>
#include <QVariant>
#include <QVariantList>

#include <memory>

namespace SQLite {
class Database;
class Statement;
} // namespace SQLite

namespace tovaro {

class Statement;

// One connection to a database file. Every connection runs with foreign keys
// enforced. All failures are thrown as DbError.
class Database
{
public:
    enum class OpenMode {
        ReadWrite, // the file must exist
        ReadOnly,  // the file must exist; nothing is written
        Create,    // the file must not exist yet
        // As ReadOnly, for a connection that one thread opens, uses and closes.
        ReadOnlyOnOneThread,
    };

    explicit Database(const QString &path, OpenMode mode = OpenMode::ReadWrite);
    ~Database();
    Database(Database &&other) noexcept;
    Database &operator=(Database &&other) noexcept;
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    QString path() const { return m_path; }
    bool isOpen() const { return m_db != nullptr; }
    // True while a Statement of this connection exists; it cannot be closed then.
    bool hasStatements() const;
    // True while a transaction is open.
    bool inTransaction() const;
    // Throws DbError (SQLITE_BUSY) while a Statement exists.
    void close();

    // Runs one or more statements that take no parameters.
    void exec(const QString &sql);
    // Runs one statement with bound parameters; gives the number of changed rows.
    int execute(const QString &sql, const QVariantList &params = {});
    // The first column of the first row, or a null QVariant when there is no row.
    QVariant scalar(const QString &sql, const QVariantList &params = {});
    Statement prepare(const QString &sql);

    qint64 lastInsertRowId() const;

    // Changes whenever the data may have changed: a write through this
    // connection, a commit by any other, or another connection in its place.
    struct ChangeStamp
    {
        quint64 connection = 0;
        qint64 othersVersion = 0;
        qint64 ownChanges = 0;
        bool operator==(const ChangeStamp &) const = default;
    };
    ChangeStamp changeStamp() const;

    // Rows changed while one exists leave the change stamp as it was: for
    // writes that nothing listed shows, like the stamp of a record's reading.
    class UnlistedChanges
    {
    public:
        explicit UnlistedChanges(Database &db);
        ~UnlistedChanges();
        UnlistedChanges(const UnlistedChanges &) = delete;
        UnlistedChanges &operator=(const UnlistedChanges &) = delete;

    private:
        Database &m_db;
        qint64 m_before;
    };
    bool tableExists(const QString &table);
    QStringList columnNames(const QString &table);

    // Copies the whole database into a new file at path.
    void vacuumInto(const QString &path);
    // Copies the database page by page into the file at path, replacing what
    // it held, without changing row numbers as a vacuum may.
    void backupTo(const QString &path);

private:
    friend class Statement;
    SQLite::Database &handle() const;

    QString m_path;
    std::unique_ptr<SQLite::Database> m_db;
    quint64 m_serial = 0;
    qint64 m_unlistedChanges = 0;
};

// A prepared statement. Parameters are numbered from 1; columns from 0.
class Statement
{
public:
    ~Statement();
    Statement(Statement &&other) noexcept;
    Statement &operator=(Statement &&other) noexcept;

    Statement &bind(int index, const QVariant &value);
    Statement &bindAll(const QVariantList &values);

    // Steps to the next row; false when there is none.
    bool next();
    // Runs the statement to its end; gives the number of changed rows.
    int execute();
    void reset();

    int columnCount() const;
    QString columnName(int column) const;
    // A null QVariant stands for Null.
    QVariant value(int column) const;
    QVariant value(const QString &column) const;
    bool isNull(int column) const;
    // The column as the engine holds it, without a QVariant: Null reads as an
    // empty text or 0. A text stays valid until the next step.
    QUtf8StringView text(int column) const;
    qint64 integer(int column) const;
    // A number with a fraction, which Qt writes otherwise than the engine.
    bool isFloat(int column) const;

private:
    friend class Database;
    Statement(Database &db, const QString &sql);

    Database *m_db = nullptr;
    std::unique_ptr<SQLite::Statement> m_stmt;
};

// Rolls back unless committed.
class Transaction
{
public:
    explicit Transaction(Database &db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();

private:
    Database &m_db;
    bool m_outermost = false;
    bool m_done = false;
};

} // namespace tovaro
