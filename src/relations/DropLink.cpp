#include "relations/DropLink.h"

#include "widgets/AppContext.h"
#include "widgets/MessageBox.h"
#include "widgets/PopUp.h"
#include "widgets/Twips.h"
#include "data/DbError.h"
#include "data/RecordServices.h"
#include "fields/TextFunctions.h"
#include "relations/RelationChoices.h"
#include "relations/RelationDialog.h"
#include "relations/RelationStore.h"

#include <QLineEdit>

namespace tovaro {

namespace {

std::function<QString(const QStringList &)> &relationAnswer()
{
    static std::function<QString(const QStringList &)> answer;
    return answer;
}

QString targetRecordText(const AppContext &context, const WindowRef &target)
{
    QWidget *window = context.registry().window(target.Slot);
    auto *number = window ? window->findChild<QLineEdit *>(QStringLiteral("txtRecordID")) : nullptr;
    return number ? number->text() : QString();
}

bool linkSelection(Database &db, const QList<WindowRef> &selection, const WindowRef &target, const QString &relation)
{
    bool linked = false;
    for (const WindowRef &record : selection) {
        const bool isTarget = record.Kind == target.Kind && record.RecordID == target.RecordID;
        if (!isTarget && RecordExists(db, record.Kind, record.RecordID))
            linked = CreateLink(db, record, target, relation);
    }
    return linked;
}

} // namespace

void SetRelationAnswer(std::function<QString(const QStringList &)> answer)
{
    relationAnswer() = std::move(answer);
}

QString AskRelation(const AppContext &context, const WindowRef &source, const WindowRef &target)
{
    const QStringList choices = FillRelationChoices(*context.database(), source.Kind, target.Kind);
    QString choice;
    if (relationAnswer()) {
        choice = relationAnswer()(choices);
    } else {
        RelationDialog dialog(context, choices);
        if (QWidget *window = context.registry().window(target.Slot))
            dialog.move(window->pos() + TwipsToPixels(QPoint(450, 800)));
        dialog.exec();
        choice = dialog.relation();
    }
    return TranslateRelation(choice, target.RecordID);
}

void ReportLinkResult(const AppContext &context, bool linked)
{
    if (linked)
        PopUp::showNotice(context, QStringLiteral("Relation Successfully Established"));
    else
        MessageBox::plain(nullptr, QStringLiteral("Tovaro"), QStringLiteral("Relation Failed to be Established"));
}

void DropOnto(AppContext &context, const WindowRef &source, const WindowRef &target, const QList<WindowRef> &selection)
{
    Database &db = *context.database();
    try {
        if (!CanLink(db, source, target, targetRecordText(context, target)))
            return;
        const QString relation = AskRelation(context, source, target);
        if (relation.isEmpty())
            return;
        if (source.Kind == QLatin1String("Search")) {
            ReportLinkResult(context, linkSelection(db, selection, target, relation));
        } else if (RecordExists(db, source.Kind, source.RecordID)) {
            ReportLinkResult(context, CreateLink(db, source, target, relation));
        } else if (QWidget *gone = context.registry().window(source.Slot)) {
            // The dragged window's record was deleted meanwhile.
            gone->close();
        }
    } catch (const DbError &e) {
        MessageBox::critical(nullptr, QStringLiteral("Tovaro"),
                             QStringLiteral("The link could not be written.\n\n") + e.message());
    }
}

} // namespace tovaro
