#include "app/WindowFactory.h"

#include "browse/SearchWindow.h"
#include "records/KindWindows.h"

namespace tovaro {

QWidget *CreateWindowForKind(const QString &kind, qint16 slot)
{
    if (kind == QLatin1String("Search"))
        return new SearchWindow(slot);
    return CreateRecordWindow(kind, slot);
}

} // namespace tovaro
