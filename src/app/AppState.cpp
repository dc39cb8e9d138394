#include "app/AppState.h"

#include <QtGlobal>

// The resources live in a static library; nothing else would pull them in.
static void initResources()
{
    Q_INIT_RESOURCE(tovaro);
}

namespace tovaro {

AppState &App()
{
    static AppState state = [] {
        initResources();
        return AppState{};
    }();
    return state;
}

} // namespace tovaro
