#include "relations/DropLink.h"

#include "app/AppState.h"
#include "widgets/MessageBox.h"
#include "widgets/PopUp.h"
#include "widgets/Twips.h"
#include "widgets/UserDialogs.h"
#include "fields/SearchEntry.h"
#include "browse/SearchWindow.h"
#include "data/DbError.h"
#include "data/Logging.h"
#include "widgets/EngineError.h"
#include "data/RecordServices.h"
#include "fields/TextFunctions.h"
#include "relations/RelationChoices.h"
#include "relations/RelationDialog.h"
#include "relations/RelationStore.h"

#include <QLineEdit>

namespace tovaro {

namespace {

QString targetRecordText(const WindowRef &target)
{
    QWidget *window = App().Registry.window(target.Slot);
    auto *number = window ? window->findChild<QLineEdit *>(QStringLiteral("txtRecordID")) : nullptr;
    return number ? number->text() : QString();
}

bool linkSearchSelection(Database &db, const WindowRef &source, const WindowRef &target, const QString &relation)
{
    auto *search = qobject_cast<SearchWindow *>(App().Registry.window(source.Slot));
    if (!search)
        return false;
    bool linked = false;
    for (const SearchEntry &entry : search->selectedEntries()) {
        if (entry.itemData == 0)
            continue;
        const WindowRef record = EntryRef(entry);
        const bool isTarget = record.Kind == target.Kind && record.RecordID == target.RecordID;
        if (!isTarget && RecordExists(db, record.Kind, record.RecordID))
            linked = CreateLink(db, record, target, relation);
    }
    return linked;
}

} // namespace

QString AskRelation(const WindowRef &source, const WindowRef &target)
{
    RelationQuestion question{FillRelationChoices(*App().Db, source.Kind, target.Kind), {}};
    question.show = [&question, &target] {
        RelationDialog dialog(question.choices);
        if (QWidget *window = App().Registry.window(target.Slot))
            dialog.move(window->pos() + TwipsToPixels(QPoint(450, 800)));
        dialog.exec();
        return dialog.relation();
    };
    return TranslateRelation(Dialogs().chooseRelation(question), target.RecordID);
}

void ReportLinkResult(bool linked)
{
    if (linked)
        PopUp::showNotice(QStringLiteral("Relation Successfully Established"));
    else
        MessageBox::plain(nullptr, QStringLiteral("Tovaro"), QStringLiteral("Relation Failed to be Established"));
}

void DropOnto(const WindowRef &source, const WindowRef &target)
{
    Database &db = *App().Db;
    try {
        if (!CanLink(db, source, target, targetRecordText(target)))
            return;
        const QString relation = AskRelation(source, target);
        if (relation.isEmpty())
            return;
        if (source.Kind == QLatin1String("Search")) {
            ReportLinkResult(linkSearchSelection(db, source, target, relation));
        } else if (RecordExists(db, source.Kind, source.RecordID)) {
            ReportLinkResult(CreateLink(db, source, target, relation));
        } else if (QWidget *gone = App().Registry.window(source.Slot)) {
            // The dragged window's record was deleted meanwhile.
            gone->close();
        }
    } catch (const DbError &e) {
        ShowEngineError(lcRelations(), nullptr, QStringLiteral("Tovaro"), QStringLiteral("The link could not be written."),
                        e);
    }
}

} // namespace tovaro
