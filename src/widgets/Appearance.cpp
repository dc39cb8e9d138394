#include "widgets/Appearance.h"

#include "widgets/Resources.h"

#include <QApplication>
#include <QFont>
#include <QIcon>

namespace tovaro {

void UseProgramAppearance()
{
    // The forms ask for MS Sans Serif, which only Windows has. Liberation
    // Sans keeps Arial's widths, close to its own; the face fontconfig would
    // take by default, DejaVu Sans, is a tenth wider and cuts the texts.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    LoadResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/Tovaro.png")));
}

} // namespace tovaro
