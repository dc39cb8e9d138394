#include "app/SetupDialog.h"

#include "data/DbError.h"
#include "ui_frmSetup.h"
#include "widgets/AppContext.h"
#include "widgets/EngineError.h"
#include "widgets/FieldEditors.h"
#include "widgets/FormFont.h"
#include "widgets/Logging.h"
#include "widgets/MessageBox.h"
#include "widgets/Twips.h"
#include "widgets/Wallpaper.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace tovaro {

using namespace Qt::StringLiterals;

namespace {

constexpr int MaxTypedCharacters = 4;

// The limit on typed characters must not cut off what the program writes:
// the spinner reaches five digits and a sign.
void showHours(QLineEdit *box, const QString &text)
{
    box->setMaxLength(std::max(MaxTypedCharacters, int(text.size())));
    box->setText(text);
}

// The spinner holds the negated hours, so that its upper arrow raises them.
// Unlike a record window's spinner it rewrites the text it reads: 1.5
// becomes 2.
void coupleLimitSpinner(QScrollBar *spinner, QLineEdit *box)
{
    // Connected first, so that a text the spinner rewrites has the last word.
    QObject::connect(box, &QLineEdit::textChanged, box,
                     [box](const QString &text) { box->setMaxLength(std::max(MaxTypedCharacters, int(text.size()))); });
    QObject::connect(spinner, &QScrollBar::valueChanged, box,
                     [box](int value) { showHours(box, QString::number(-value)); });
    QObject::connect(box, &QLineEdit::textChanged, spinner, [spinner](const QString &text) {
        const double hours = std::clamp(leadingNumber(text), -double(spinner->maximum()), -double(spinner->minimum()));
        spinner->setValue(-static_cast<int>(hours));
    });
}

} // namespace

std::optional<qint16> limitHoursFromText(const QString &text)
{
    static const QRegularExpression number(u"^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)\\s*$"_s);
    if (!number.match(text).hasMatch())
        return std::nullopt;
    const double hours = std::nearbyint(text.trimmed().toDouble());
    if (hours < -32768 || hours > 32767)
        return std::nullopt;
    return static_cast<qint16>(hours);
}

SetupDialog::SetupDialog(AppContext &context, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_context(context)
    , m_ui(std::make_unique<Ui::frmSetup>())
{
    m_ui->setupUi(this);
    setFixedSize(TwipsToPixels(QSize(3210, 1785)));
    FitFormFont(this);
    coupleLimitSpinner(m_ui->vsbOpenActionLimitHours, m_ui->txtOpenActionLimitHours);

    const Settings &config = m_context.settings();
    (config.FirstNameSort ? m_ui->optSortByFirstName : m_ui->optSortByLastName)->setChecked(true);
    (config.Wallpaper ? m_ui->optWallpaperOn : m_ui->optWallpaperOff)->setChecked(true);
    showHours(m_ui->txtOpenActionLimitHours, QString::number(config.OpenActionLimitHours));

    connect(m_ui->cmdOk, &QPushButton::clicked, this, &SetupDialog::okClicked);
    connect(m_ui->cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

SetupDialog::~SetupDialog() = default;

void SetupDialog::okClicked()
{
    const std::optional<qint16> hours = limitHoursFromText(m_ui->txtOpenActionLimitHours->text());
    if (!hours) {
        MessageBox::warning(this, windowTitle(),
                            u"The completion limit must be a whole number of hours from -32768 to 32767."_s);
        m_ui->txtOpenActionLimitHours->setFocus();
        m_ui->txtOpenActionLimitHours->selectAll();
        return;
    }
    const Settings chosen{m_ui->optWallpaperOn->isChecked(), m_ui->optSortByFirstName->isChecked(), *hours};

    // Stored before it is applied: a setting the file did not take would be
    // lost at the next start without the user knowing.
    try {
        if (Database *db = m_context.database())
            storeSettings(*db, chosen);
    } catch (const DbError &e) {
        showEngineError(lcUi(), this, windowTitle(), u"The settings could not be stored."_s, e);
        return;
    }

    m_context.settings() = chosen;
    // Hidden first, so that the backdrop goes behind the windows that stay.
    hide();
    showWallpaperAsSet(m_context);
    accept();
}

} // namespace tovaro
