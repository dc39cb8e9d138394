#pragma once

namespace tovaro {

// What every window of the program shares in its looks: the faces that stand
// in for the forms' fonts, and the program's icon. Runs once, before the
// first window is made.
void useProgramAppearance();

} // namespace tovaro
