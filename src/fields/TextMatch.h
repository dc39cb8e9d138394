#pragma once

#include <QString>

namespace tovaro {

// The lookup patterns: what the user types is matched as a beginning. A typed
// * stands for any run of characters and a typed ? for one character; every
// other character, % and _ included, stands for itself.
//
// The pattern in the engine's LIKE syntax, with \ as its escape character.
QString likePatternForPrefix(const QString &typed);

// True when the text holds no letter whose case the engine's LIKE cannot fold.
bool isAsciiOnly(const QString &text);

// LIKE matching with \ as escape character that folds the case of every
// letter, not only of the ASCII ones.
bool unicodeLike(const QString &pattern, const QString &text);

} // namespace tovaro
