#include "widgets/Appearance.h"

#include "widgets/Resources.h"

#include <QApplication>
#include <QFont>
#include <QIcon>

namespace tovaro {

using namespace Qt::StringLiterals;

void useProgramAppearance()
{
    // The forms ask for MS Sans Serif, which only Windows has. Liberation
    // Sans keeps Arial's widths, close to its own; the face fontconfig would
    // take by default, DejaVu Sans, is a tenth wider and cuts the texts.
    QFont::insertSubstitution(u"MS Sans Serif"_s, u"Liberation Sans"_s);
    loadResources();
    QApplication::setWindowIcon(QIcon(u":/icons/Tovaro.png"_s));
}

} // namespace tovaro
