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

bool linkSearchSelection(Database &db, const WindowRef &source, const RecordRef &target, const QString &relation)
{
    auto *search = qobject_cast<SearchWindow *>(App().Registry.window(source.Slot));
    if (!search)
        return false;
    bool linked = false;
    for (const SearchEntry &entry : search->selectedEntries()) {
        if (entry.itemData == 0)
            continue;
        const std::optional<RecordRef> record = EntryRecord(entry);
        if (record && *record != target && RecordExists(db, *record))
            linked = CreateLink(db, *record, target, relation);
    }
    return linked;
}

} // namespace

QString AskRelation(const WindowRef &source, const WindowRef &target)
{
    // The entries a Search window drags may be of any kind: no source kind.
    const std::optional<RecordKind> sourceKind = RecordKindFromName(source.Kind);
    const std::optional<RecordRef> targetRecord = ParseRecordRef(target);
    QStringList choices;
    if (targetRecord && (sourceKind || source.Kind == QLatin1String("Search")))
        choices = FillRelationChoices(*App().Db, sourceKind, targetRecord->kind);
    RelationQuestion question{choices, {}};
    question.show = [&question, &target] {
        RelationDialog dialog(question.choices);
        if (QWidget *window = App().Registry.window(target.Slot))
            dialog.move(window->pos() + TwipsToPixels(QPoint(450, 800)));
        dialog.exec();
        return dialog.relation();
    };
    const QString choice = Dialogs().chooseRelation(question);
    return targetRecord ? TranslateRelation(choice, targetRecord->id) : choice;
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
    const std::optional<RecordRef> sourceRecord = ParseRecordRef(source);
    const std::optional<RecordRef> targetRecord = ParseRecordRef(target);
    try {
        if (!targetRecord || !CanLink(db, sourceRecord, *targetRecord, targetRecordText(target)))
            return;
        const QString relation = AskRelation(source, target);
        if (relation.isEmpty())
            return;
        if (source.Kind == QLatin1String("Search")) {
            ReportLinkResult(linkSearchSelection(db, source, *targetRecord, relation));
        } else if (sourceRecord && RecordExists(db, *sourceRecord)) {
            ReportLinkResult(CreateLink(db, *sourceRecord, *targetRecord, relation));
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
