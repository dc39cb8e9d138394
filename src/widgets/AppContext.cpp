#include "widgets/AppContext.h"

#include "widgets/Resources.h"

namespace tovaro {

AppContext::AppContext()
{
    loadResources();
}

AppContext::~AppContext() = default;

void AppContext::showAboutBox() const
{
    if (m_showAboutBox)
        m_showAboutBox();
}

} // namespace tovaro
