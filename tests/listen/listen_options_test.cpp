// The listener's options: each into its field, and the address of --serve.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "tools/common/program_frame.h"
#include "tools/listen/listen_options.h"
#include "tools/listen/text_file.h"

namespace chatterwick::listen {
namespace {

// Each option into its field, through the programs' frame.
TEST(ListenOptions, ReachTheirFields) {
    // Filled through the reference the lambda below captures, so it must outlive the run. The
    // checks after the run read the parsed values from here.
    ListenOptions options;
    // The action does nothing and returns 0, so an exit status of 0 further down says only that
    // the command line was accepted.
    const tool::Command command{"", listenUsageText, nullptr,
                                [&options](CLI::App& app) { declareListenOptions(app, options); },
                                [](const tool::ToolIo&) { return 0; }};
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    const tool::ToolIo io{in, out, err, false, false, {}};
    // The arguments mix forms on purpose: `--page-css=page.css` joins its value with an equals
    // sign, the others with a value take it as the next argument. A refusal shows the program's
    // own error text.
    EXPECT_EQ(tool::runProgram({"chatterwick-listen", "0"}, {&command, 1},
                               {"--class",
                                "Other",
                                "--format",
                                "♪{0}",
                                "--json",
                                "--file",
                                "now.txt",
                                "--off-text",
                                "(away)",
                                "--encoding",
                                "utf-16",
                                "--count",
                                "3",
                                "--serve",
                                "[::1]:0",
                                "--page-css=page.css",
                                "--page-size",
                                "40",
                                "--page-color",
                                "fff4c2",
                                "--page-outline",
                                "5",
                                "--page-outline-color",
                                "navy",
                                "--page-align",
                                "center",
                                "--page-fit",
                                "ellipsis",
                                "--show",
                                "みどり ♪"},
                               io),
              0)
        << err.str();
    EXPECT_EQ(options.windowClass, u"Other");
    EXPECT_EQ(options.format, u"♪{0}");
    EXPECT_TRUE(options.json);
    EXPECT_EQ(options.file, std::filesystem::path("now.txt"));
    EXPECT_EQ(options.offText, u"(away)");
    EXPECT_EQ(options.encoding, FileEncoding::utf16);
    EXPECT_EQ(options.count, 3u);
    // An ASSERT, since the next line dereferences the optional.
    ASSERT_TRUE(options.serve.has_value());
    // The brackets of `[::1]:0` only part the address from the port, so the field holds `::1`
    // without them.
    EXPECT_EQ(options.serve->address, "::1");
    EXPECT_EQ(options.pageCss, std::filesystem::path("page.css"));
    EXPECT_EQ(options.pageLook.size, 40u);
    // The colour was given as `fff4c2` and comes out with a `#` before it, while the named colour
    // `navy` below stays as it was.
    EXPECT_EQ(options.pageLook.color, "#fff4c2");
    EXPECT_EQ(options.pageLook.outline, 5u);
    EXPECT_EQ(options.pageLook.outlineColor, "navy");
    EXPECT_EQ(options.pageLook.align, "center");
    EXPECT_EQ(options.pageLook.fit, "ellipsis");
    EXPECT_EQ(options.show, u"みどり ♪");
}

// An `address` of nullopt means that the text must be refused.
struct ServeCase {
    const char* text;
    std::optional<ServeAddress> address;
};

class ServeAddresses : public ::testing::TestWithParam<ServeCase> {};

TEST_P(ServeAddresses, AreReadOrRefused) {
    const ServeCase& c = GetParam();
    const auto address = parseServeAddress(c.text);
    // Both sides must agree on having a value before either is dereferenced. After this ASSERT, a
    // parsed address implies that the case holds one too.
    ASSERT_EQ(address.has_value(), c.address.has_value()) << c.text;
    if (address) {
        EXPECT_EQ(address->address, c.address->address);
        EXPECT_EQ(address->port, c.address->port);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Listen, ServeAddresses,
    ::testing::Values(ServeCase{"8080", ServeAddress{"127.0.0.1", 8080}},
                      ServeCase{"0", ServeAddress{"127.0.0.1", 0}},
                      ServeCase{"localhost:80", ServeAddress{"127.0.0.1", 80}},
                      ServeCase{"127.0.0.2:65535", ServeAddress{"127.0.0.2", 65535}},
                      ServeCase{"0.0.0.0:8080", ServeAddress{"0.0.0.0", 8080}},
                      ServeCase{"[::1]:8080", ServeAddress{"::1", 8080}},
                      ServeCase{"", std::nullopt}, ServeCase{"65536", std::nullopt},
                      ServeCase{"-1", std::nullopt}, ServeCase{"80x", std::nullopt},
                      ServeCase{":80", std::nullopt}, ServeCase{"127.0.0.1:", std::nullopt},
                      ServeCase{"256.0.0.1:80", std::nullopt}, ServeCase{"::1:80", std::nullopt},
                      ServeCase{"[::1]80", std::nullopt}, ServeCase{"[::1", std::nullopt},
                      ServeCase{"stream.example:80", std::nullopt}));

}  // namespace
}  // namespace chatterwick::listen
