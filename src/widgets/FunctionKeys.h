#pragma once

#include <QList>
#include <QString>
#include <Qt>

#include <optional>

class QKeyEvent;

namespace tovaro {

class AppContext;

// The function keys every window shares: F2 shows the about box, F3
// minimises the active window, F4 to F12 run the user's own commands.
// A modifier with F4 to F12, or a key without a command, asks for the
// command first. Other keys do nothing. Keys are Qt key codes.
void RunFunctionKey(const AppContext &context, int key, Qt::KeyboardModifiers modifiers);

// For key-release handlers: a held key repeats its releases, and those
// must not start a command again and again. True when the key is one of
// F2 to F12, which the caller should then keep from propagating to the
// parent widgets, or the key would run twice.
bool RunFunctionKey(const AppContext &context, const QKeyEvent &release);

// The prompt of the input box that asks for the command of key Fn.
QString CommandPrompt(int n);

// What an input box for a command asked, shown or not.
struct CommandQuestion
{
    QString title;
    QString prompt;
    QString defaultAnswer;

    bool operator==(const CommandQuestion &) const = default;
};

// Test seam: the next input box is not shown and gives this answer;
// std::nullopt answers as Cancel does.
void SetNextCommandAnswer(std::optional<QString> answer);
// Test seam: the input boxes asked since the last reset.
QList<CommandQuestion> AskedCommands();
// Test seam: forgets the boxes asked and an answer not yet given.
void ResetCommandInput();

} // namespace tovaro
