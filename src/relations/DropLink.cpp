/*
 * Carries a drop through to stored links. DropOnto first tests the target, then asks for the
 * relation, then writes one link for a record window or one for each usable entry of a Search
 * selection, and reports the outcome. AskRelation goes through dialogs() and hands it a callback
 * that shows the real dialog. A DbError thrown on the way ends in DropOnto's handler.
 */
#include "relations/DropLink.h"

#include "data/DbError.h"
#include "data/Logging.h"
#include "data/RecordServices.h"
#include "relations/RelationChoices.h"
#include "relations/RelationDialog.h"
#include "relations/RelationStore.h"
#include "widgets/AppContext.h"
#include "widgets/EngineError.h"
#include "widgets/MessageBox.h"
#include "widgets/PopUp.h"
#include "widgets/Twips.h"
#include "widgets/UserDialogs.h"

#include <QLineEdit>

namespace tovaro {

using namespace Qt::StringLiterals;

namespace {

QString targetRecordText(const AppContext &context, const WindowRef &target)
{
    // A window that is gone or has no such box gives an empty text, which CanLink refuses.
    QWidget *window = context.registry().window(target.Slot);
    auto *number = window ? window->findChild<QLineEdit *>(u"txtRecordID"_s) : nullptr;
    return number ? number->text() : QString();
}

bool linkSelection(Database &db, const QList<WindowRef> &selection, const RecordRef &target, const QString &relation)
{
    bool linked = false;
    for (const WindowRef &ref : selection) {
        const std::optional<RecordRef> record = parseRecordRef(ref);
        // Entries that don't parse, have number 0, are the target itself or no longer exist are
        // passed over. CreateLink returns true or throws, so linked is true once one entry got
        // through and false when none did.
        if (record && record->id != 0 && *record != target && RecordExists(db, *record))
            linked = CreateLink(db, *record, target, relation);
    }
    return linked;
}

} // namespace

QString AskRelation(const AppContext &context, const WindowRef &source, const WindowRef &target)
{
    // The entries a Search window drags may be of any kind: no source kind.
    const std::optional<RecordKind> sourceKind = recordKindFromName(source.Kind);
    const std::optional<RecordRef> targetRecord = parseRecordRef(target);
    QStringList choices;
    if (targetRecord && (sourceKind || source.Kind == u"Search"_s))
        choices = FillRelationChoices(*context.database(), sourceKind, targetRecord->kind);
    RelationQuestion question{choices, {}};
    // The callback holds question and target by reference, so it may run only while this call is
    // active.
    question.show = [&context, &question, &target] {
        RelationDialog dialog(context, question.choices);
        if (QWidget *window = context.registry().window(target.Slot))
            dialog.move(window->pos() + TwipsToPixels(QPoint(450, 800)));
        dialog.exec();
        return dialog.relation();
    };
    const QString choice = dialogs().chooseRelation(question);
    // An empty choice passes through unchanged, so DropOnto still sees a cancelled question as
    // empty. The child choice on target 12 becomes "Parent - 12".
    return targetRecord ? TranslateRelation(choice, targetRecord->id) : choice;
}

void ReportLinkResult(const AppContext &context, bool linked)
{
    if (linked)
        PopUp::showNotice(context, u"Relation Successfully Established"_s);
    else
        MessageBox::plain(nullptr, u"Tovaro"_s, u"Relation Failed to be Established"_s);
}

void DropOnto(AppContext &context, const WindowRef &source, const WindowRef &target, const QList<WindowRef> &selection)
{
    Database &db = *context.database();
    const std::optional<RecordRef> sourceRecord = parseRecordRef(source);
    const std::optional<RecordRef> targetRecord = parseRecordRef(target);
    try {
        // Tested before the dialog opens, so that the user isn't asked about a link that would be
        // refused anyway.
        if (!targetRecord || !CanLink(db, sourceRecord, *targetRecord, targetRecordText(context, target)))
            return;
        const QString relation = AskRelation(context, source, target);
        if (relation.isEmpty())
            return;
        if (source.Kind == u"Search"_s) {
            ReportLinkResult(context, linkSelection(db, selection, *targetRecord, relation));
        } else if (sourceRecord && RecordExists(db, *sourceRecord)) {
            ReportLinkResult(context, CreateLink(db, *sourceRecord, *targetRecord, relation));
        } else if (QWidget *gone = context.registry().window(source.Slot)) {
            // The dragged window's record was deleted meanwhile.
            gone->close();
        }
    } catch (const DbError &e) {
        showEngineError(lcRelations(), nullptr, u"Tovaro"_s, u"The link could not be written."_s, e);
    }
}

} // namespace tovaro
