#pragma once
// Every export call of the child goes through a checking routine of the
// platform's calling convention (call_thunk_*.S): the registers the caller
// keeps are set to known values before the call and compared on return, with
// the stack pointer and the direction flag; the x87 control word and MXCSR
// are set to those of a host of the platform and compared with them. A
// plug-in that changes one of them breaks a compiled host far from the
// plug-in; the routine puts the validator's own back, so the check goes on.

#include <cstdint>
#include <optional>
#include <string>

#include "tools/check/report/finding.h"

namespace chatterwick::tool {

// An export's address, whatever its type.
using ExportAddress = void (*)();

// Calls the export with up to two arguments of a machine word each and
// returns what it returned in the accumulator.
std::uintptr_t checkedCall(ExportAddress function, std::uintptr_t first = 0,
                           std::uintptr_t second = 0);

// What the last checked call did not keep of its caller's state, as "returned
// with esi changed (the caller's registers must be kept)"; nothing when it
// kept everything or no call was made since the last time this was asked.
std::optional<Finding> changedByLastCall();

}  // namespace chatterwick::tool
