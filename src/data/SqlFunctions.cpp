/*
 * Adds the program's two SQL functions to an SQLite connection. When a query calls one, its
 * callback turns the arguments into Qt values, works inside guarded, and leaves a result or an
 * error on the context. SQLite keeps such functions per connection, so registerSqlFunctions has to
 * run for each one that uses them.
 */
#include "data/SqlFunctions.h"

#include "data/DbError.h"
#include "fields/FieldText.h"
#include "fields/Tables.h"
#include "fields/TextMatch.h"

#include <sqlite3.h>

#include <QVariant>

namespace tovaro {

namespace {

QString textArgument(sqlite3_value *value)
{
    // The text must be fetched before its length: this call may convert the value to UTF-8, and
    // sqlite3_value_bytes then counts the converted bytes.
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
    return QString::fromUtf8(text, sqlite3_value_bytes(value));
}

QVariant variantArgument(sqlite3_value *value)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        return QVariant::fromValue<qint64>(sqlite3_value_int64(value));
    case SQLITE_FLOAT:
        return sqlite3_value_double(value);
    case SQLITE_NULL:
        return {};
    // Text and blobs both end up here and are read as UTF-8.
    default:
        return textArgument(value);
    }
}

void resultText(sqlite3_context *context, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy, as utf8 is gone once this function returns.
    sqlite3_result_text(context, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

// No exception may leave a callback of the engine.
template<typename Body>
void guarded(sqlite3_context *context, Body body)
{
    try {
        body();
    } catch (const std::bad_alloc &) {
        // bad_alloc is caught ahead of its base std::exception, so that SQLite reports lack of
        // memory as such.
        sqlite3_result_error_nomem(context);
    } catch (const std::exception &e) {
        sqlite3_result_error(context, e.what(), -1);
    }
}

void likeFunction(sqlite3_context *context, int, sqlite3_value **args)
{
    guarded(context, [&] {
        // As with SQL's own LIKE, NULL on either side gives NULL rather than false.
        if (sqlite3_value_type(args[0]) == SQLITE_NULL || sqlite3_value_type(args[1]) == SQLITE_NULL) {
            sqlite3_result_null(context);
            return;
        }
        sqlite3_result_int(context, unicodeLike(textArgument(args[0]), textArgument(args[1])) ? 1 : 0);
    });
}

void shownFunction(sqlite3_context *context, int, sqlite3_value **args)
{
    guarded(context, [&] {
        const int type = sqlite3_value_int(args[1]);
        // Boolean and Counter serve as the lowest and highest ColumnType; a number outside them
        // gives NULL before the cast. A type added beyond either end needs this range widened.
        if (sqlite3_value_type(args[0]) == SQLITE_NULL || type < static_cast<int>(ColumnType::Boolean)
            || type > static_cast<int>(ColumnType::Counter)) {
            sqlite3_result_null(context);
            return;
        }
        resultText(context, shownText(variantArgument(args[0]), static_cast<ColumnType>(type)));
    });
}

void create(sqlite3 *db, const char *name, int argCount, void (*function)(sqlite3_context *, int, sqlite3_value **))
{
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    const int rc = sqlite3_create_function_v2(db, name, argCount, flags, nullptr, function, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw DbError(rc, sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)));
}

} // namespace

void registerSqlFunctions(sqlite3 *db)
{
    // With the argument count fixed at 2, SQLite rejects other calls, so the callbacks read
    // args[0] and args[1] without checking the count.
    create(db, SqlLikeFunction, 2, likeFunction);
    create(db, SqlShownFunction, 2, shownFunction);
}

} // namespace tovaro
