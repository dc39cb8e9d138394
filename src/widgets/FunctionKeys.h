#pragma once

#include <QString>
#include <Qt>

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
QString commandPrompt(int n);

} // namespace tovaro
