/*
 * Picks the window class for a kind and gives that choice to the registry as a callback.
 */
#include "app/WindowFactory.h"

#include "browse/SearchWindow.h"
#include "records/KindWindows.h"
#include "widgets/AppContext.h"

namespace tovaro {

using namespace Qt::StringLiterals;

QWidget *createWindowForKind(AppContext &context, const QString &kind, qint16 slot)
{
    if (kind == u"Search"_s)
        return new SearchWindow(context, slot);
    return createRecordWindow(context, kind, slot);
}

void useWindowFactory(AppContext &context)
{
    // The callback holds context by reference, so context must outlive every call of it.
    context.registry().setWindowFactory(
        [&context](const QString &kind, qint16 slot) { return createWindowForKind(context, kind, slot); });
}

} // namespace tovaro
