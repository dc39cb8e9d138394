#pragma once

#include "data/Database.h"
#include "data/Schema.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

namespace fixture {

// A folder of the test's own with a new, empty Tovaro.Mdb in it, open on one
// connection. The file is scratch, so that connection does not wait for the
// disk after each write (synchronous = OFF): a test that writes row by row
// costs no sync per row. Connections the code under test opens itself keep
// the engine's default.
class TempDatabase
{
public:
    TempDatabase()
    {
        using namespace Qt::StringLiterals;
        if (!m_dir.isValid())
            qFatal("Cannot make a temporary folder");
        m_path = m_dir.filePath(u"Tovaro.Mdb"_s);
        tovaro::CreateDatabaseSchema(m_path);
        m_db.emplace(m_path);
        m_db->exec(u"PRAGMA synchronous = OFF"_s);
    }

    tovaro::Database &db() { return *m_db; }
    QString path() const { return m_path; }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QString m_path;
    std::optional<tovaro::Database> m_db;
};

// Each row the query gives, its values joined by separator, Null as "NULL".
inline QStringList rows(tovaro::Database &db, const QString &sql, QChar separator)
{
    using namespace Qt::StringLiterals;
    QStringList result;
    tovaro::Statement stmt = db.prepare(sql);
    while (stmt.next()) {
        QStringList values;
        for (int i = 0; i < stmt.columnCount(); ++i)
            values << (stmt.isNull(i) ? u"NULL"_s : stmt.value(i).toString());
        result << values.join(separator);
    }
    return result;
}

} // namespace fixture
