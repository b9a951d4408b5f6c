#pragma once
// The program's own standard output and error, taken before any plug-in is
// opened: a plug-in that reopens its standard streams (a debug habit) sends
// its own writes elsewhere, never the program's report.

#include <ostream>

namespace chatterwick::tool {

// Streams on descriptors of their own, duplicated from standard output and
// error when first asked for; the plain streams when none can be had.
std::ostream& ownOutput();
std::ostream& ownErrors();

}  // namespace chatterwick::tool
