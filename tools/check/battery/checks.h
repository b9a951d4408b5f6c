/*
 * Declares functions whose shared signature fits the run pointer of Check: each drives a
 * PluginUnderCheck, may draw on the CheckInput, and gives back a CheckResult. The usual path is to
 * load, send requests and end with the unload, whose result the check returns. Faults in an
 * answer's form are mostly recorded on the plug-in along the way, so a check can go on to its next
 * request. versionInCharset takes its charset as a template argument to keep that signature;
 * charsets.cpp instantiates it for the four charsets, and another value would not link.
 */
#pragma once
// The checks of the battery (battery.cpp lists them), a file for each group.

#include "protocol/charset.h"
#include "tools/check/battery/battery.h"
#include "tools/check/watch/plugin_under_check.h"

namespace chatterwick::tool::checks {

// The three exports and their blocks (exports.cpp).
CheckResult exportsExist(PluginUnderCheck& plugin, const CheckInput& input);
CheckResult loadWithDirectory(PluginUnderCheck& plugin, const CheckInput& input);
CheckResult loadWithNullBlock(PluginUnderCheck& plugin, const CheckInput& input);
CheckResult requestBlocks(PluginUnderCheck& plugin, const CheckInput& input);
CheckResult unloadResult(PluginUnderCheck& plugin, const CheckInput& input);

// The four charsets (charsets.cpp).
template <CharsetIndex CHARSET>
CheckResult versionInCharset(PluginUnderCheck& plugin, const CheckInput& input);
CheckResult invalidBytes(PluginUnderCheck& plugin, const CheckInput& input);
// UTF-8 is the reference. A text that differs only by the characters a charset cannot hold passes
// with a note, and a request whose answer varies by itself is left out.
CheckResult charsetAgreement(PluginUnderCheck& plugin, const CheckInput& input);
// A status other than 200 fails here, where versionInCharset only leaves a strict note.
CheckResult versionAnswerForm(PluginUnderCheck& plugin, const CheckInput& input);

// Requests the host never sends (hostile.cpp).
CheckResult unknownId(PluginUnderCheck& plugin, const CheckInput& input);
CheckResult emptyRequest(PluginUnderCheck& plugin, const CheckInput& input);
CheckResult malformedAnswered(PluginUnderCheck& plugin, const CheckInput& input);
// Sends what emptyRequest and malformedAnswered send, but wants a status of 400 or more.
CheckResult malformedRefused(PluginUnderCheck& plugin, const CheckInput& input);
CheckResult largeRequest(PluginUnderCheck& plugin, const CheckInput& input);
CheckResult manyReferences(PluginUnderCheck& plugin, const CheckInput& input);

// The plug-in's lifetime (lifetime.cpp).
CheckResult loadTwice(PluginUnderCheck& plugin, const CheckInput& input);
CheckResult unloadTwice(PluginUnderCheck& plugin, const CheckInput& input);
CheckResult requestBeforeLoad(PluginUnderCheck& plugin, const CheckInput& input);
CheckResult requestAfterUnload(PluginUnderCheck& plugin, const CheckInput& input);
CheckResult repeatedCycles(PluginUnderCheck& plugin, const CheckInput& input);
CheckResult manyCycles(PluginUnderCheck& plugin, const CheckInput& input);
CheckResult hostAfterRelease(PluginUnderCheck& plugin, const CheckInput& input);
CheckResult processDetach(PluginUnderCheck& plugin, const CheckInput& input);
CheckResult restart(PluginUnderCheck& plugin, const CheckInput& input);

// Sessions of many requests (sessions.cpp).
CheckResult randomSession(PluginUnderCheck& plugin, const CheckInput& input);
CheckResult longSession(PluginUnderCheck& plugin, const CheckInput& input);
CheckResult ownIds(PluginUnderCheck& plugin, const CheckInput& input);
CheckResult sessionSteps(PluginUnderCheck& plugin, const CheckInput& input);

}  // namespace chatterwick::tool::checks
