/*
 * Measures the texts of a form's controls against the room the style leaves them, and lowers the
 * form's font until they fit. Each round sets the font on the form alone; children without a font
 * of their own inherit it, which is how the next round of measuring sees the smaller size. The
 * measuring functions change nothing themselves.
 */
#include "widgets/FormFont.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>

#include <algorithm>

namespace tovaro {

namespace {

constexpr double SmallestPoints = 6;
// The room a frame leaves before and after its caption.
constexpr int CaptionMargins = 16;
// A line edit keeps this much free on each side of its text.
constexpr int BoxTextMargin = 2;
constexpr int CursorWidth = 1;

QString withoutTrailingBlanks(QString text)
{
    while (text.endsWith(u' '))
        text.chop(1);
    return text;
}

// The style's contents rectangle leaves out what is drawn beside the text, such as a check box's
// indicator. With TextShowMnemonic the ampersand that marks a shortcut letter adds no width.
bool buttonFits(const QAbstractButton *button, QStyle::SubElement contents)
{
    QStyleOptionButton option;
    option.initFrom(button);
    const int room = button->style()->subElementRect(contents, &option, button).width();
    return button->fontMetrics().size(Qt::TextShowMnemonic, button->text()).width() <= room;
}

// A kind of control not tested here counts as fitting, so line edits are judged only through the
// texts given for them.
bool fits(const QWidget *control)
{
    if (const auto *label = qobject_cast<const QLabel *>(control)) {
        // A wrapping label can carry its text on to another line, so its width is not tested.
        if (label->wordWrap() || label->text().isEmpty())
            return true;
        // A blank past the edge shows nothing.
        return label->fontMetrics().size(0, withoutTrailingBlanks(label->text())).width()
               <= label->contentsRect().width();
    }
    if (const auto *button = qobject_cast<const QPushButton *>(control))
        return button->text().isEmpty() || buttonFits(button, QStyle::SE_PushButtonContents);
    if (const auto *box = qobject_cast<const QCheckBox *>(control))
        return box->text().isEmpty() || buttonFits(box, QStyle::SE_CheckBoxContents);
    if (const auto *option = qobject_cast<const QRadioButton *>(control))
        return option->text().isEmpty() || buttonFits(option, QStyle::SE_RadioButtonContents);
    if (const auto *frame = qobject_cast<const QGroupBox *>(control))
        return frame->fontMetrics().horizontalAdvance(frame->title()) + CaptionMargins <= frame->width();
    return true;
}

bool boxTextsFit(const BoxTexts &entry)
{
    const int room = boxTextRoom(entry.box);
    const QFontMetrics metrics = entry.box->fontMetrics();
    return std::all_of(entry.texts.begin(), entry.texts.end(),
                       [&](const QString &text) { return metrics.horizontalAdvance(text) <= room; });
}

bool textsFit(const QWidget *form, const QList<BoxTexts> &boxes)
{
    const QList<QWidget *> controls = form->findChildren<QWidget *>();
    return std::all_of(controls.begin(), controls.end(), fits) && std::all_of(boxes.begin(), boxes.end(), boxTextsFit);
}

} // namespace

int boxTextRoom(const QLineEdit *box)
{
    QStyleOptionFrame option;
    option.initFrom(box);
    // initFrom fills in only the general widget state, so the frame width is set here; a box
    // without a frame gets 0 and loses no room to one.
    option.lineWidth = box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box) : 0;
    const QRect contents = box->style()->subElementRect(QStyle::SE_LineEditContents, &option, box);
    const QMargins margins = box->textMargins();
    // With contents 100 wide and no text margins, 100 - 2 * 2 - 1 leaves 95.
    return contents.width() - margins.left() - margins.right() - 2 * BoxTextMargin - CursorWidth;
}

void FitFormFont(QWidget *form, const QList<BoxTexts> &boxes)
{
    QFont font = form->font();
    // The size after the step is tested, so the font never goes below the limit: from 8.25 the
    // sizes tried are 7.75, 7.25, 6.75 and 6.25. A font set in pixels reports -1 points and is
    // left as it is.
    while (!textsFit(form, boxes) && font.pointSizeF() - 0.5 >= SmallestPoints) {
        font.setPointSizeF(font.pointSizeF() - 0.5);
        form->setFont(font);
    }
}

} // namespace tovaro
