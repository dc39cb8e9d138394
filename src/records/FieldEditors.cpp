/*
 * Keeps number boxes to digits and ties a box to a scroll bar that counts it up and down.
 * DigitFilter drops non-digit keys first and then validates what arrives by other ways, such as a
 * paste. SpinnerCoupling passes changes both ways between bar and box; the bar holds the negated
 * number, and moved() stays silent for text the program sets.
 */
#include "records/FieldEditors.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QScrollBar>

#include <cmath>

namespace tovaro {

namespace {

QString nonDigits(const QString &text)
{
    QString rest;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            rest += c;
    return rest;
}

bool isSubsequence(const QString &part, const QString &whole)
{
    qsizetype i = 0;
    for (QChar c : whole)
        if (i < part.size() && part.at(i) == c)
            ++i;
    return i == part.size();
}

} // namespace

DigitFilter::DigitFilter(QLineEdit *box)
    : QValidator(box)
    , m_box(box)
{
    box->setValidator(this);
    box->installEventFilter(this);
    connect(box, &QLineEdit::textChanged, this, [this](const QString &text) { m_accepted = text; });
}

QValidator::State DigitFilter::validate(QString &input, int &) const
{
    // Characters other than digits may only be ones the last text already had, in the same order:
    // with "12 kg" in the box, "15 kg" and "15" pass but "12 kgs" does not.
    return isSubsequence(nonDigits(input), nonDigits(m_accepted)) ? Acceptable : Invalid;
}

bool DigitFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_box && event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent *>(event)->text();
        if (!text.isEmpty() && (text.at(0) < u'0' || text.at(0) > u'9'))
            return true;
    }
    return QValidator::eventFilter(watched, event);
}

double LeadingNumber(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)"));
    const QRegularExpressionMatch match = number.match(text);
    if (!match.hasMatch())
        return 0;
    // Ties go to the even number in the default rounding mode: "2.5" gives 2 and "3.5" gives 4;
    // "12 months" gives 12.
    return std::nearbyint(match.captured(0).trimmed().toDouble());
}

SpinnerCoupling::SpinnerCoupling(QScrollBar *spinner, QLineEdit *box)
    : QObject(box)
    , m_spinner(spinner)
    , m_box(box)
{
    connect(spinner, &QScrollBar::valueChanged, this, &SpinnerCoupling::spinnerChanged);
    connect(box, &QLineEdit::textChanged, this, &SpinnerCoupling::textChanged);
    connect(box, &QLineEdit::textEdited, this, &SpinnerCoupling::moved);
}

void SpinnerCoupling::spinnerChanged(int value)
{
    if (!m_followingText)
        Q_EMIT moved();
    m_box->setText(QString::number(-value));
}

void SpinnerCoupling::textChanged(const QString &text)
{
    const double number = LeadingNumber(text);
    // A value the spinner cannot hold (a large cost, a fraction) leaves the
    // spinner where it is and the text as it was typed or stored.
    const bool fraction = text.contains(u'.') && std::fmod(text.trimmed().toDouble(), 1.0) != 0.0;
    if (std::abs(number) > m_spinner->maximum() || fraction)
        return;
    // setValue may call spinnerChanged at once; the flag keeps moved() quiet then, so that showing
    // a stored row is not taken for an edit. The exchange ends because setting an equal value
    // emits nothing.
    const QScopedValueRollback following(m_followingText, true);
    m_spinner->setValue(static_cast<int>(-number));
}

} // namespace tovaro
