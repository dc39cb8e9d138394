#pragma once

#include <QString>

#include <stdexcept>

namespace tovaro {

// An error reported by the database engine, or by the data layer about a
// database file. Carries the engine's message and its result codes.
class DbError : public std::runtime_error
{
public:
    DbError(int code, int extendedCode, const QString &message);
    explicit DbError(const QString &message);

    int code() const noexcept { return m_code; }
    int extendedCode() const noexcept { return m_extendedCode; }
    QString message() const { return m_message; }

private:
    int m_code = 0;
    int m_extendedCode = 0;
    QString m_message;
};

} // namespace tovaro
