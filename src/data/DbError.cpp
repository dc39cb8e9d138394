/*
 * Stores the message twice, as UTF-8 for what() and as a QString; message-only errors get zero
 * codes.
 */
#include "data/DbError.h"

namespace tovaro {

DbError::DbError(int code, int extendedCode, const QString &message)
    : std::runtime_error(message.toStdString())
    , m_code(code)
    , m_extendedCode(extendedCode)
    , m_message(message)
{
}

DbError::DbError(const QString &message)
    : DbError(0, 0, message)
{
}

} // namespace tovaro
