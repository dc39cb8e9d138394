#pragma once

#include <QDialog>

#include <memory>
#include <optional>

namespace Ui {
class frmSetup;
}

namespace tovaro {

class AppContext;

// Changes the three settings: the name order of the lists, the wallpaper
// and the completion limit of open actions. Ok applies and stores them.
class SetupDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SetupDialog(AppContext &context, QWidget *parent = nullptr);
    ~SetupDialog() override;

private:
    void okClicked();

    AppContext &m_context;
    std::unique_ptr<Ui::frmSetup> m_ui;
};

// The completion limit a text stands for: a number, rounded half to even,
// that fits in 16 bits; nothing for any other text.
std::optional<qint16> limitHoursFromText(const QString &text);

} // namespace tovaro
