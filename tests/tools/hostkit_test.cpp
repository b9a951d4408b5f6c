// The host-side kit on its own: a loaded plug-in with a recording messenger
// window in one line, and what it says when the plug-in cannot be had.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "hostkit/loaded_plugin.h"
#include "program_run.h"

namespace chatterwick::hostkit {
namespace {

using ::testing::HasSubstr;
using ::testing::SizeIs;

const std::string BOOT =
    "NOTIFY PLUGIN/2.0\r\nCharset: UTF-8\r\nID: OnGhostBoot\r\nReference0: 1\r\n"
    "Reference1: Ann\r\nReference2: shell\r\nReference3: ann\r\nReference4: \r\n\r\n";

TEST(Hostkit, LoadedPluginWithARecordingWindowInOneLine) {
    LoadedPlugin plugin(tool::builtLibrary(CHATTERWICK_PLUGIN));
    ASSERT_TRUE(plugin.ready()) << plugin.error();
    EXPECT_EQ(plugin.ask(BOOT), "PLUGIN/2.0 204 No Content\r\nCharset: UTF-8\r\n\r\n");
    ASSERT_THAT(plugin.messenger().received(), SizeIs(1));
    EXPECT_EQ(plugin.messenger().received()[0].windowClass, MESSENGER_CLASS);
    EXPECT_EQ(plugin.messenger().received()[0].text(),
              u"Chatterwick\\0Music\\01\\0{0}\\0Ann\\0\\0");
    EXPECT_EQ(plugin.unload(), TRUE);
    EXPECT_THAT(plugin.messenger().received(), SizeIs(2)) << "unload switched the status off";
}

TEST(Hostkit, LoadedPluginSaysWhyItIsNotReady) {
    const LoadedPlugin missing("no-such-plugin.library");
    EXPECT_FALSE(missing.ready());
    EXPECT_THAT(missing.error(), HasSubstr("cannot load the plug-in no-such-plugin.library"));
}

}  // namespace
}  // namespace chatterwick::hostkit
