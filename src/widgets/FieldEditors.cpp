#include "widgets/FieldEditors.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QTextCharFormat>

#include <algorithm>
#include <cmath>

namespace tovaro {

using namespace Qt::StringLiterals;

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
    return isSubsequence(nonDigits(input), nonDigits(m_accepted)) ? Acceptable : Invalid;
}

bool DigitFilter::refuses(const QKeyEvent &key)
{
    if (key.key() == Qt::Key_Backspace)
        return true;
    // Where a platform gives the clipboard shortcuts no text of their own.
    if (key.modifiers() == Qt::ControlModifier
        && (key.key() == Qt::Key_C || key.key() == Qt::Key_V || key.key() == Qt::Key_X))
        return true;
    // X11 gives many keys a control character (Delete 127, Enter 13, Esc 27,
    // Tab 9, Ctrl+A 1): they keep their meaning, but for Backspace and the
    // clipboard's Ctrl+C, Ctrl+V and Ctrl+X.
    for (QChar c : key.text()) {
        if (c.category() == QChar::Other_Control) {
            if (c == u'\b' || c == u'\x03' || c == u'\x16' || c == u'\x18')
                return true;
        } else if (c < u'0' || c > u'9') {
            return true;
        }
    }
    return false;
}

bool DigitFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_box && event->type() == QEvent::KeyPress && refuses(*static_cast<QKeyEvent *>(event)))
        return true;
    return QValidator::eventFilter(watched, event);
}

double leadingNumber(const QString &text)
{
    static const QRegularExpression number(u"^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)"_s);
    const QRegularExpressionMatch match = number.match(text);
    if (!match.hasMatch())
        return 0;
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
    const double number = leadingNumber(text);
    // A value the spinner cannot hold (a large cost, a fraction) leaves the
    // spinner where it is and the text as it was typed or stored.
    const bool fraction = text.contains(u'.') && std::fmod(text.trimmed().toDouble(), 1.0) != 0.0;
    if (std::abs(number) > m_spinner->maximum() || fraction)
        return;
    const QScopedValueRollback following(m_followingText, true);
    m_spinner->setValue(static_cast<int>(-number));
}

namespace {

constexpr double SmallestHeaderPoints = 6;

// Whether every day name in the header row fits its column in the font
// given, with the margin the cells keep on each side of their text.
bool dayNamesFit(const QTableView *view, const QFont &font)
{
    const QAbstractItemModel *model = view->model();
    const QFontMetrics metrics(font);
    const int inset = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    // The columns share the width evenly, less a grid line; the header lays
    // them out only later, so their own widths may not be current yet.
    const int room = view->viewport()->width() / std::max(1, model->columnCount()) - (view->showGrid() ? 1 : 0);
    for (int column = 0; column < model->columnCount(); ++column) {
        const QString name = model->index(0, column).data(Qt::DisplayRole).toString();
        if (metrics.horizontalAdvance(name) > room - inset)
            return false;
    }
    return true;
}

} // namespace

CalendarHeaderFit::CalendarHeaderFit(QCalendarWidget *calendar)
    : QObject(calendar)
    , m_calendar(calendar)
{
    calendar->installEventFilter(this);
    if (auto *view = calendar->findChild<QTableView *>())
        view->viewport()->installEventFilter(this);
}

bool CalendarHeaderFit::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((watched == m_calendar && (type == QEvent::LocaleChange || type == QEvent::FontChange))
        || (watched != m_calendar && type == QEvent::Resize))
        fitCalendarHeader(m_calendar);
    return QObject::eventFilter(watched, event);
}

void fitCalendarHeader(QCalendarWidget *calendar)
{
    auto *view = calendar->findChild<QTableView *>();
    if (!view || !view->model())
        return;
    calendar->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
    QTextCharFormat format = calendar->headerTextFormat();
    format.clearProperty(QTextFormat::FontPointSize);
    calendar->setHeaderTextFormat(format);
    QFont font = view->font();
    if (font.pointSizeF() <= 0)
        return;
    for (double points = font.pointSizeF(); points >= SmallestHeaderPoints; points -= 0.5) {
        font.setPointSizeF(points);
        if (dayNamesFit(view, font)) {
            if (points < view->font().pointSizeF()) {
                format.setFontPointSize(points);
                calendar->setHeaderTextFormat(format);
            }
            return;
        }
    }
    calendar->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
}

} // namespace tovaro
