/*
 * Words one engine error twice, with its codes for the log and without them for the user; the log
 * entry is written before the box opens.
 */
#include "widgets/EngineError.h"

#include "data/DbError.h"
#include "widgets/MessageBox.h"

#include <QLoggingCategory>

namespace tovaro {

using namespace Qt::StringLiterals;

void showEngineError(const QLoggingCategory &category, QWidget *parent, const QString &title, const QString &what,
                     const DbError &error)
{
    // Code 0 adds nothing to the log line; codes 19 and 787 add " (engine code 19, extended 787)".
    const QString codes = error.code() ? u" (engine code %1, extended %2)"_s.arg(error.code()).arg(error.extendedCode())
                                       : QString();
    qCWarning(category).noquote() << u"%1: %2 %3%4"_s.arg(title, what, error.message(), codes);
    MessageBox::critical(parent, title, what + u"\n\n"_s + error.message());
}

} // namespace tovaro
