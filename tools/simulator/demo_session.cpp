/*
 * Holds the demo session as one text literal and hands out a view of it.
 */
#include "tools/simulator/demo_session.h"

namespace chatterwick::tool {
namespace {

// The literal is raw, so \x01 stays four characters here and becomes a byte only when the
// session's escapes are read. That reader takes exactly two digits, so 1001\x011002 means 1001,
// the byte 01 and 1002; an ordinary C++ literal would run on through all the hex digits. The lines
// with # are part of the text and are printed with it.
constexpr std::string_view DEMO =
    R"(# The built-in demo of chatterwick-host: one life of the plug-in as the host
# plays it, with a messenger window of class MsnMsgrUIManager beside it.
# Print it with --demo, change it, and play it back: chatterwick-host FILE

# The host starts the plug-in and gives it its directory.
load C:\host\plugin\chatterwick\

# A ghost boots. Reference0 lists its window handles, cut by the byte 01;
# Reference1 is its name and Reference3 its key.
request NOTIFY
ID: OnGhostBoot
Sender: chatterwick-host
Charset: UTF-8
Reference0: 1001\x011002
Reference1: Emily
Reference2: master
Reference3: emily
Reference4: default
end

# A second ghost, with a Japanese name, sent in Shift_JIS.
request NOTIFY
ID: OnGhostBoot
Sender: chatterwick-host
Charset: Shift_JIS
Reference0: 2001\x012002
Reference1: みどり
Reference2: master
Reference3: midori
Reference4: default
end

# Emily sets a talk text: the messenger shows it in place of her name.
request NOTIFY
ID: OnSetOriginalText
Sender: chatterwick-host
Charset: UTF-8
Reference0: emily
Reference1: Listening to the rain ♪
end

# And clears it: her item stays, empty.
request NOTIFY
ID: OnSetOriginalText
Sender: chatterwick-host
Charset: UTF-8
Reference0: emily
end

# The host asks for the plug-in's version.
request GET
ID: version
Sender: chatterwick-host
Charset: UTF-8
end

# Emily exits; the messenger lists the other ghost only.
request NOTIFY
ID: OnGhostExit
Sender: chatterwick-host
Charset: UTF-8
Reference0: 1001\x011002
Reference1: Emily
Reference2: master
Reference3: emily
Reference4: default
end

# The host ends the plug-in: the messenger is told that the status is off.
unload
)";

}  // namespace

// The view points into a literal that lasts as long as the program, so a caller may keep it.
std::string_view demoSession() {
    return DEMO;
}

}  // namespace chatterwick::tool
