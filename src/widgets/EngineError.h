#pragma once

#include <QString>

class QLoggingCategory;
class QWidget;

namespace tovaro {

class DbError;

// The one way an engine error reaches the user: a critical box with what
// failed, a blank line and the engine's own words. The same goes to the log
// as a warning in the caller's category, with the engine's codes.
void showEngineError(const QLoggingCategory &category, QWidget *parent, const QString &title, const QString &what,
                     const DbError &error);

} // namespace tovaro
