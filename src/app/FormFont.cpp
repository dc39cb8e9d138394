/*
 * Measures the texts of a form's child controls against their widths and shrinks the form's font
 * between measurements, relying on Qt to pass the form's font down to the children.
 */
#include "app/FormFont.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

#include <algorithm>

namespace tovaro {

namespace {

constexpr double SmallestPoints = 6;
// The room a frame leaves before and after its caption.
constexpr int CaptionMargins = 16;

bool fits(const QWidget *control)
{
    // A wrapping label counts as fitting at any width, since its text breaks over lines; its
    // height is not checked.
    if (const auto *label = qobject_cast<const QLabel *>(control))
        return label->wordWrap() || label->text().isEmpty() || label->sizeHint().width() <= label->width();
    if (qobject_cast<const QRadioButton *>(control) || qobject_cast<const QCheckBox *>(control))
        return control->sizeHint().width() <= control->width();
    if (const auto *frame = qobject_cast<const QGroupBox *>(control))
        return frame->fontMetrics().horizontalAdvance(frame->title()) + CaptionMargins <= frame->width();
    return true;
}

bool textsFit(const QWidget *form)
{
    const QList<QWidget *> controls = form->findChildren<QWidget *>();
    return std::all_of(controls.begin(), controls.end(), fits);
}

} // namespace

void FitFormFont(QWidget *form)
{
    QFont font = form->font();
    // At 6 points the next step would be 5.5, so the loop ends there even if a text is still cut.
    // A font sized in pixels reports -1 points and is left alone.
    while (!textsFit(form) && font.pointSizeF() - 0.5 >= SmallestPoints) {
        font.setPointSizeF(font.pointSizeF() - 0.5);
        form->setFont(font);
    }
}

} // namespace tovaro
