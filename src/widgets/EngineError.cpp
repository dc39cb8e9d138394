#include "widgets/EngineError.h"

#include "data/DbError.h"
#include "widgets/MessageBox.h"

#include <QLoggingCategory>

namespace tovaro {

void ShowEngineError(const QLoggingCategory &category, QWidget *parent, const QString &title, const QString &what,
                     const DbError &error)
{
    const QString codes = error.code() ? QStringLiteral(" (engine code %1, extended %2)")
                                             .arg(error.code())
                                             .arg(error.extendedCode())
                                       : QString();
    qCWarning(category).noquote() << QStringLiteral("%1: %2 %3%4").arg(title, what, error.message(), codes);
    MessageBox::critical(parent, title, what + QStringLiteral("\n\n") + error.message());
}

} // namespace tovaro
