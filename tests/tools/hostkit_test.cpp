// The host-side kit on its own: the requests it composes, a loaded plug-in
// with a recording messenger window in one line, and what it says when the
// plug-in cannot be had.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "host/exports.h"
#include "hostkit/loaded_plugin.h"
#include "hostkit/request_text.h"
#include "program_run.h"

namespace chatterwick::hostkit {
namespace {

using ::testing::HasSubstr;
using ::testing::SizeIs;

// The kit calls the exports as the library declares them.
static_assert(std::is_same_v<LoadFunction, decltype(&::load)>);
static_assert(std::is_same_v<RequestFunction, decltype(&::request)>);
static_assert(std::is_same_v<UnloadFunction, decltype(&::unload)>);

struct ComposedCase {
    const char* name;
    RequestText request;
    std::string bytes;
};

class Composed : public ::testing::TestWithParam<ComposedCase> {};

TEST_P(Composed, IsTheBlockAHostWrites) {
    EXPECT_EQ(composeRequest(GetParam().request), GetParam().bytes);
}

// A default request already makes a whole block. An empty reference still gets its line, so {"0",
// ""} gives both Reference0 and Reference1, and a request line of its own replaces the method and
// the protocol together. The last case holds a zero byte, so its length is given by hand: 16 bytes
// of request line, 7 of ID line and 2 trailing ones make 25. Without the length the string would
// end at the zero.
INSTANTIATE_TEST_SUITE_P(
    Request, Composed,
    ::testing::Values(
        ComposedCase{"MethodOnly", {}, "GET PLUGIN/2.0\r\n\r\n"},
        ComposedCase{"EveryHeaderInItsPlace",
                     {.method = "NOTIFY",
                      .charset = "UTF-8",
                      .sender = "host",
                      .id = "OnGhostBoot",
                      .references = {"0", ""},
                      .extraLines = {"X: y"}},
                     "NOTIFY PLUGIN/2.0\r\nCharset: UTF-8\r\nSender: host\r\nID: OnGhostBoot\r\n"
                     "Reference0: 0\r\nReference1: \r\nX: y\r\n\r\n"},
        ComposedCase{"OwnRequestLine",
                     {.id = "x", .requestLine = "GETPLUGIN/2.0"},
                     "GETPLUGIN/2.0\r\nID: x\r\n\r\n"},
        ComposedCase{"NoClosingLineAndTrailingBytes",
                     {.id = "x", .closingLine = false, .trailingBytes = std::string("\0\xff", 2)},
                     std::string("GET PLUGIN/2.0\r\nID: x\r\n\0\xff", 25)}),
    [](const auto& info) { return std::string(info.param.name); });

// Reference1 and Reference3 differ only in case, which lets the status message expected below tell
// the one from the other.
const std::string BOOT = composeRequest({.method = "NOTIFY",
                                         .charset = "UTF-8",
                                         .id = "OnGhostBoot",
                                         .references = {"1", "Ann", "shell", "ann", ""}});

TEST(Hostkit, LoadedPluginWithARecordingWindowInOneLine) {
    LoadedPlugin plugin(tool::builtLibrary(CHATTERWICK_PLUGIN));
    // Ends the test on failure, since nothing below means anything without a loaded plug-in.
    ASSERT_TRUE(plugin.ready()) << plugin.error();
    EXPECT_EQ(plugin.ask(BOOT), "PLUGIN/2.0 204 No Content\r\nCharset: UTF-8\r\n\r\n");
    // The count must hold before the lines below index the first message.
    ASSERT_THAT(plugin.messenger().received(), SizeIs(1));
    EXPECT_EQ(plugin.messenger().received()[0].windowClass, MESSENGER_CLASS);
    // The separator is two characters, a backslash and the digit zero, so \01 reads as a separator
    // followed by the flag 1.
    EXPECT_EQ(plugin.messenger().received()[0].text(),
              u"Chatterwick\\0Music\\01\\0{0}\\0Ann\\0\\0");
    EXPECT_EQ(plugin.unload(), TRUE);
    EXPECT_THAT(plugin.messenger().received(), SizeIs(2)) << "unload switched the status off";
}

TEST(Hostkit, LoadedPluginSaysWhyItIsNotReady) {
    // A failed load still leaves an object that can be asked for its state and its error.
    const LoadedPlugin missing("no-such-plugin.library");
    EXPECT_FALSE(missing.ready());
    EXPECT_THAT(missing.error(), HasSubstr("cannot load the plug-in no-such-plugin.library"));
}

}  // namespace
}  // namespace chatterwick::hostkit
