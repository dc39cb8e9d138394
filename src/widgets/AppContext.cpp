/*
 * Loads the resources when the context is made, and creates the hand-over folder only on the first
 * request, so later calls return the same path.
 */
#include "widgets/AppContext.h"

#include "widgets/Logging.h"
#include "widgets/Resources.h"

#include <QDir>

namespace tovaro {

using namespace Qt::StringLiterals;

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

QString AppContext::handOverFolder()
{
    if (!m_handOver) {
        m_handOver = std::make_unique<QTemporaryDir>(QDir::tempPath() + u"/tovaro-XXXXXX"_s);
        if (!m_handOver->isValid()) {
            qCWarning(lcUi).noquote() << u"No folder for files handed to other programs: %1"_s.arg(
                m_handOver->errorString());
            // A folder that failed is dropped, not kept, so the next call tries again.
            m_handOver.reset();
            return {};
        }
    }
    return m_handOver->path();
}

} // namespace tovaro
