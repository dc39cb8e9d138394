#pragma once

#include <QObject>
#include <QValidator>

class QCalendarWidget;
class QKeyEvent;
class QLineEdit;
class QScrollBar;

namespace tovaro {

// Lets only digits into a box, whether typed or pasted. Backspace and the
// clipboard shortcuts are refused as keys; keys that make no character that
// could stand in the box (Delete, the arrows, Enter, Esc, Tab) pass. What the
// box already holds, such as the telephone mask's brackets, may be deleted but
// nothing but digits added.
class DigitFilter : public QValidator
{
    Q_OBJECT

public:
    explicit DigitFilter(QLineEdit *box);

    State validate(QString &input, int &pos) const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Whether a key pressed in the box is discarded.
    static bool refuses(const QKeyEvent &key);

    QLineEdit *m_box;
    QString m_accepted; // the box's text before the edit being checked
};

// Couples a vertical scroll bar to a number box. The bar holds the negated
// number, so that its upper arrow raises the number.
class SpinnerCoupling : public QObject
{
    Q_OBJECT

public:
    SpinnerCoupling(QScrollBar *spinner, QLineEdit *box);

Q_SIGNALS:
    // The user moved the spinner or edited the number; the window counts that
    // as an edit. A text the program puts into the box (a shown row, the
    // typed text put back after a lookup) moves the spinner without it.
    void moved();

private:
    void spinnerChanged(int value);
    void textChanged(const QString &text);

    QScrollBar *m_spinner;
    QLineEdit *m_box;
    bool m_followingText = false;
};

// The number a text begins with: digits with an optional sign and decimal
// point, rounded half to even; 0 when the text does not begin with one.
double leadingNumber(const QString &text);

// Makes the day names above the calendar's columns show whole in the
// calendar's locale: the header's font is taken down in half points, to no
// less than 6, and where even that is too wide the names become one letter.
void fitCalendarHeader(QCalendarWidget *calendar);

// Fits the calendar's header again whenever its size, font or locale changes.
class CalendarHeaderFit : public QObject
{
    Q_OBJECT

public:
    explicit CalendarHeaderFit(QCalendarWidget *calendar);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCalendarWidget *m_calendar;
};

} // namespace tovaro
