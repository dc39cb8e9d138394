/*
 * Turns the outcome of an upgrade and of the recovery at start into English text. Both functions
 * only build strings: fixes are grouped into one line per table, and each recovery result has its
 * own phrase.
 */
#include "app/StartTexts.h"

#include <QHash>
#include <QStringList>

namespace tovaro {

using namespace Qt::StringLiterals;

namespace {

// Only a count of exactly 1 takes the singular, so 0 reads as a plural.
QString counted(qint64 count, const QString &one, const QString &many)
{
    return u"%1 %2"_s.arg(count).arg(count == 1 ? one : many);
}

} // namespace

QString upgradeFixesText(const UpgradeFixes &fixes)
{
    // The hash has no order of its own; this list keeps the tables in the order they were first
    // met.
    QStringList tables;
    QHash<QString, QStringList> told;
    for (const UpgradeFix &fix : fixes) {
        if (!tables.contains(fix.table))
            tables << fix.table;
        QString what;
        switch (fix.kind) {
        case UpgradeFix::Kind::RemovedLinks:
            what = counted(fix.count, u"link to a record that no longer exists was removed"_s,
                           u"links to records that no longer exist were removed"_s);
            break;
        // A count of 1, a column Name and a size of 50 give "1 text of Name longer than 50
        // characters was cut".
        case UpgradeFix::Kind::CutTexts:
            what = counted(fix.count, u"text"_s, u"texts"_s)
                   + u" of %1 longer than %2 characters %3 cut"_s.arg(fix.column)
                         .arg(fix.size)
                         .arg(fix.count == 1 ? u"was"_s : u"were"_s);
            break;
        case UpgradeFix::Kind::ClearedValues:
            what = counted(fix.count, u"value"_s, u"values"_s)
                   + u" of %1 out of range %2 cleared"_s.arg(fix.column, fix.count == 1 ? u"was"_s : u"were"_s);
            break;
        }
        told[fix.table] << what;
    }
    QStringList lines;
    // Several fixes of one table share its line, parted by semicolons, with one full stop at the
    // end.
    for (const QString &table : std::as_const(tables))
        lines << u"%1: %2."_s.arg(table, told.value(table).join(u"; "_s));
    return lines.join(u'\n');
}

QString recoveryText(Recovery recovery)
{
    switch (recovery) {
    case Recovery::Nothing:
        return u"nothing to put back"_s;
    case Recovery::RestoredBackup:
        return u"Tovaro.Bak has been put back"_s;
    case Recovery::RestoredCompacted:
        return u"the copy compacted at exit has been put back"_s;
    case Recovery::KeptBackup:
        return u"Tovaro.Bak is not sound and has been kept as it is"_s;
    case Recovery::RestoredUpgradeBackup:
        return u"Tovaro.Pre16.Bak has been put back"_s;
    case Recovery::SalvagingCompacted:
        return u"the unfinished copy compacted at exit is repaired"_s;
    case Recovery::SalvagingUpgradeBackup:
        return u"the unfinished Tovaro.Pre16.Bak is repaired"_s;
    case Recovery::KeptUnfinished:
        return u"an unreadable copy has been kept among the backups"_s;
    }
    // Reached only for a value outside the cases above. Without a default label, a compiler can
    // warn when a new enumerator is not handled.
    return QString();
}

} // namespace tovaro
