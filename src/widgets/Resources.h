#pragma once

namespace tovaro {

// The pictures and the help page compiled into the program.
void loadResources();

} // namespace tovaro
