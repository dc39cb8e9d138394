#include "ScriptedDialogs.h"

#include "widgets/MessageBox.h"
#include "widgets/UserDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

using namespace Qt::StringLiterals;

using namespace tovaro;

namespace {

// Runs act on the next modal dialog as soon as it is shown.
class NextModal : public QObject
{
public:
    // Looks for an active modal widget every 10 ms and does nothing until there is one. The object
    // has to be created before the blocking call and outlive it, since its timer is what gets the
    // dialog closed.
    explicit NextModal(std::function<void(QWidget *)> act)
        : m_act(std::move(act))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                // Stopping first makes the action run once only. The action may process events
                // itself, and a further tick would otherwise start it again on the same dialog.
                m_timer.stop();
                m_act(modal);
            }
        });
        m_timer.start(10);
    }

private:
    std::function<void(QWidget *)> m_act;
    QTimer m_timer;
};

} // namespace

class TestUserDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A ScriptedDialogs object takes over dialogs() for as long as it lives. The inner scope ends
    // that, and the check after it shows that the shown dialogs are back.
    void theShownDialogsUnlessOthersAreInstalled()
    {
        QVERIFY(dynamic_cast<ShownDialogs *>(&dialogs()));
        {
            ScriptedDialogs scripted;
            QCOMPARE(&dialogs(), static_cast<UserDialogs *>(&scripted));
            MessageBox::warning(nullptr, u"Tovaro"_s, u"Careful"_s);
            // The warning before needed no prepared answer, but the question does. Boxes are
            // recorded in the order they were raised, so first() is the warning and last() the
            // question.
            scripted.answer(QMessageBox::Yes);
            QVERIFY(ConfirmDeleteLink(nullptr));
            QCOMPARE(scripted.boxes(), QStringList({"Careful", "Are you sure you want to Delete this link ?"}));
            QCOMPARE(scripted.asked().first().icon, QMessageBox::Warning);
            QCOMPARE(scripted.asked().last().defaultButton, QMessageBox::No);
        }
        QVERIFY(dynamic_cast<ShownDialogs *>(&dialogs()));
        // Asked of the shown dialogs, the print destination is empty and no window has to be
        // answered.
        QCOMPARE(dialogs().printDestination().has_value(), false);
    }

    void aQuestionIsAMessageBox_data()
    {
        QTest::addColumn<QMessageBox::StandardButton>("clicked");
        QTest::newRow("Yes") << QMessageBox::Yes;
        QTest::newRow("No") << QMessageBox::No;
    }
    void aQuestionIsAMessageBox()
    {
        QFETCH(QMessageBox::StandardButton, clicked);
        QString seen;
        NextModal answer([&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            QVERIFY(box);
            // Noted in a local variable because the box is out of reach once the call has
            // returned. One joined string covers title and text in a single comparison.
            seen = box->windowTitle() + u'|' + box->text();
            QCOMPARE(box->icon(), QMessageBox::Question);
            QCOMPARE(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
            // defaultButton() returns a QPushButton pointer and button() a QAbstractButton
            // pointer. QCOMPARE wants one type on both sides, hence the cast. No as the default
            // means that a hasty Enter deletes nothing.
            QCOMPARE(static_cast<QAbstractButton *>(box->defaultButton()), box->button(QMessageBox::No));
            QCOMPARE(box->textInteractionFlags(), Qt::TextSelectableByMouse);
            box->button(clicked)->click();
        });
        QCOMPARE(ConfirmDeleteRecord(nullptr), clicked == QMessageBox::Yes);
        QCOMPARE(seen, u"Delete Record|Are you sure you want to Delete this record ?"_s);
    }

    void aMessageHasOnlyOk()
    {
        // Starts with a value the test does not expect, so the last comparison also fails if the
        // callback never ran.
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        NextModal answer([&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            QVERIFY(box);
            icon = box->icon();
            QCOMPARE(box->standardButtons(), QMessageBox::Ok);
            box->button(QMessageBox::Ok)->click();
        });
        MessageBox::critical(nullptr, u"Tovaro"_s, u"The link could not be written."_s);
        QCOMPARE(icon, QMessageBox::Critical);
    }

    void inputGivesTheTextOrNothing_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }
    void inputGivesTheTextOrNothing()
    {
        QFETCH(bool, ok);
        QString shown;
        NextModal answer([&](QWidget *modal) {
            auto *input = qobject_cast<QInputDialog *>(modal);
            QVERIFY(input);
            shown = input->windowTitle() + u'|' + input->labelText() + u'|' + input->textValue();
            // The text is changed in both rows. Cancel must therefore give no value even though
            // something new was typed, and neither "old" nor "xterm" may come back.
            input->setTextValue(u"xterm"_s);
            ok ? input->accept() : input->reject();
        });
        const std::optional<QString> text =
            dialogs().inputText(nullptr, u"Enter User Defined Command (F5)"_s, u"Prompt"_s, u"old"_s);
        QCOMPARE(shown, u"Enter User Defined Command (F5)|Prompt|old"_s);
        QCOMPARE(text, ok ? std::optional<QString>(u"xterm"_s) : std::nullopt);
    }

    void thePictureFileDialogAsksForBitmaps()
    {
        QString shown;
        NextModal answer([&](QWidget *modal) {
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            QVERIFY(dialog);
            shown = dialog->windowTitle() + u'|' + dialog->nameFilters().join(u';');
            QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
            dialog->reject();
        });
        // Turning the dialog down gives an empty optional, not an empty file name.
        QCOMPARE(dialogs().choosePictureFile(nullptr), std::nullopt);
        QCOMPARE(shown, u"Open Picture|Pictures (*.Bmp)"_s);
    }

    void theImportDialogTakesSeveralFiles()
    {
        QTemporaryDir dir;
        // The files have to exist, because a dialog in ExistingFiles mode does not accept names it
        // cannot find.
        for (const QString &name : {u"a.vcf"_s, u"b.ics"_s}) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const QStringList filters{u"vCard (*.vcf)"_s, u"All files (*)"_s};
        NextModal answer([&](QWidget *modal) {
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            QVERIFY(dialog);
            QCOMPARE(dialog->windowTitle(), u"Import"_s);
            QCOMPARE(dialog->nameFilters(), filters);
            QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
            dialog->setDirectory(dir.path());
            // Several names in one field are written in quotes with spaces between them. They are
            // relative, so the directory has to be set first.
            dialog->selectFile(u"\"a.vcf\" \"b.ics\""_s);
            // accept() is protected in QFileDialog, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        QStringList chosen = dialogs().chooseImportFiles(nullptr, filters);
        // The order in which the dialog returns the files is not part of the test, so both sides
        // are compared sorted.
        chosen.sort();
        QCOMPARE(chosen, QStringList({dir.filePath(u"a.vcf"_s), dir.filePath(u"b.ics"_s)}));
        // The first NextModal has already stopped its timer and does not touch this second dialog.
        // Cancelling gives an empty list here, where the single-file dialogs give an empty
        // optional.
        NextModal cancel([](QWidget *modal) { qobject_cast<QDialog *>(modal)->reject(); });
        QCOMPARE(dialogs().chooseImportFiles(nullptr, filters), QStringList());
    }

    // The save dialog starts with the suggested name and filter; choosing
    // another filter gives the name that filter's suffix.
    void theExportDialogSuggestsAndFollowsTheFilter()
    {
        QTemporaryDir dir;
        // The position in this list is what goes in and comes out as the filter number. Two
        // entries share the suffix vcf, so the suffix alone could not tell which one was chosen.
        const QStringList filters{u"vCard 3.0 (*.vcf)"_s, u"vCard 4.0 (*.vcf)"_s, u"iCalendar (*.ics)"_s,
                                  u"CSV (*.csv)"_s};
        QString started;
        QString afterCsv;
        NextModal answer([&](QWidget *modal) {
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            QVERIFY(dialog);
            QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
            QCOMPARE(dialog->selectedNameFilter(), filters.at(1));
            // The name field and the type list are found by the object names that Qt's own file
            // dialog gives them, so this works only with that dialog and not with a native one.
            auto *name = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s);
            QVERIFY(name);
            started = name->text();
            auto *types = dialog->findChild<QComboBox *>(u"fileTypeCombo"_s);
            QVERIFY(types);
            // As the user picks it: from vCard 4.0 two down.
            QTest::keyClick(types, Qt::Key_Down);
            // The start is index 1, vCard 4.0. The first key press reaches iCalendar at 2, the
            // second CSV at 3, and the name changes from Persons.vcf to Persons.csv on the way.
            QTest::keyClick(types, Qt::Key_Down);
            afterCsv = name->text();
            QMetaObject::invokeMethod(dialog, "accept");
        });
        const std::optional<ChosenFile> chosen =
            dialogs().chooseExportFile(nullptr, dir.filePath(u"Persons.vcf"_s), filters, 1);
        QCOMPARE(started, u"Persons.vcf"_s);
        QCOMPARE(afterCsv, u"Persons.csv"_s);
        QVERIFY(chosen);
        QCOMPARE(chosen->file, dir.filePath(u"Persons.csv"_s));
        QCOMPARE(chosen->filter, 3);
        NextModal cancel([](QWidget *modal) { qobject_cast<QDialog *>(modal)->reject(); });
        QCOMPARE(dialogs().chooseExportFile(nullptr, dir.filePath(u"x.ics"_s), filters, 2), std::nullopt);
    }
};

QTEST_MAIN(TestUserDialogs)
#include "test_user_dialogs.moc"
