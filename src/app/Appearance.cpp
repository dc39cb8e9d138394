#include "app/Appearance.h"

#include <QApplication>
#include <QFont>

namespace tovaro {

void UseProgramAppearance()
{
    // The forms ask for MS Sans Serif, which only Windows has. Liberation
    // Sans keeps Arial's widths, close to its own; the face fontconfig would
    // take by default, DejaVu Sans, is a tenth wider and cuts the texts.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
}

} // namespace tovaro
