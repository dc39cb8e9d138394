#pragma once

#include <QObject>

class QLineEdit;

namespace tovaro {

// A box that is not being typed in shows the beginning of its text: a text
// put in from elsewhere, or left behind when the focus moves on, is scrolled
// back to its start. Owned by the box.
class TextStartInView : public QObject
{
    Q_OBJECT

public:
    explicit TextStartInView(QLineEdit *box);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void textChanged();

    QLineEdit *m_box;
};

} // namespace tovaro
