/*
 * Lists the actions not yet completed, split by whether they started after or before a moment
 * reckoned back from now. Both public functions run one shared query and differ only in the
 * comparison sign, so a change to its filter or entry text reaches both lists.
 */
#include "browse/OpenActions.h"

#include "data/Database.h"
#include "data/DbError.h"
#include "data/Logging.h"
#include "fields/Values.h"

namespace tovaro {

using namespace Qt::StringLiterals;

namespace {

bool listOpenActions(Database &db, const QString &comparison, qint16 limitHours, const QDateTime &now,
                     QList<SearchEntry> &entries)
{
    entries.clear();
    entries.append(upEntry());
    // datetime() brings a start stored without its time to the full form and
    // gives Null for a text that is no date, which then matches neither list.
    const QString sql = u"SELECT Name, DateCompletedActual, RecordID FROM Action "
                        "WHERE (DateCompletedActual IS NULL OR DateCompletedActual = '') "
                        "AND datetime(DateStarted) %1 ?1"_s.arg(comparison);
    // Rows gather here first, so an error halfway through leaves no partial list in entries.
    QList<SearchEntry> found;
    try {
        Statement rows = db.prepare(sql);
        // datetime() returns text, so strings are compared: the threshold must keep the same
        // year-first layout.
        rows.bind(1, openActionThreshold(limitHours, now));
        while (rows.next()) {
            const std::optional<qint32> id = itemDataFromRecordId(rows.value(2));
            if (!id)
                continue;
            // A Null name still gives an entry: record 7 reads "Action - ** - 7".
            const QString name = rows.value(0).isNull() ? QString() : rows.value(0).toString();
            found.append(SearchEntry{u"Action - **"_s + name + u" - "_s + QString::number(*id), *id});
        }
    } catch (const DbError &e) {
        qCWarning(lcBrowse).noquote() << u"The open actions could not be listed: %1"_s.arg(e.message());
        return false;
    }
    entries.append(found);
    return true;
}

} // namespace

QString openActionThreshold(qint16 limitHours, const QDateTime &now)
{
    // A limit of 48 takes off 172800 seconds.
    return dateTimeToDb(now.addSecs(-qint64(limitHours) * 3600));
}

bool ListBoxFromOpenActionsBeforeLimit(Database &db, qint16 limitHours, const QDateTime &now,
                                       QList<SearchEntry> &entries)
{
    // With a limit of 48, a start 10 hours ago belongs here, one 50 hours ago in the other list.
    return listOpenActions(db, u">"_s, limitHours, now, entries);
}

bool ListBoxFromOpenActionsAfterLimit(Database &db, qint16 limitHours, const QDateTime &now,
                                      QList<SearchEntry> &entries)
{
    return listOpenActions(db, u"<"_s, limitHours, now, entries);
}

} // namespace tovaro
