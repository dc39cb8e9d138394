#include "widgets/Resources.h"

#include <QtGlobal>

// The resources live in a static library; nothing else would pull them in.
static void initResources()
{
    Q_INIT_RESOURCE(tovaro);
}

namespace tovaro {

void loadResources()
{
    static const bool loaded = [] {
        initResources();
        return true;
    }();
    Q_UNUSED(loaded);
}

} // namespace tovaro
