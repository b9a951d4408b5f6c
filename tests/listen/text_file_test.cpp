// The file that streaming software reads: replaced whole, in its encoding,
// and its faults named.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "listen_fixtures.h"
#include "tools/listen/text_file.h"

namespace chatterwick::listen {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

TEST_F(TextFile, IsReplacedWholeAndLeavesNothingBeside) {
    const auto path = folder_ / "now.txt";
    // An empty string means success. The longer text goes first, so that a write over the old
    // bytes would leave its tail behind and show.
    EXPECT_EQ(replaceFile(path, fileBytes(u"a longer first text", FileEncoding::utf8)), "");
    EXPECT_EQ(replaceFile(path, fileBytes(u"みどり", FileEncoding::utf8)), "");
    EXPECT_EQ(contents(path), "みどり");
    EXPECT_THAT(folderNames(), ElementsAre("now.txt"));
}

TEST_F(TextFile, Utf16HasItsByteOrderMark) {
    // The literal is split because "\xFE" followed by "a" would read as one longer hex escape. The
    // length of 6 is given because the text holds a zero byte.
    EXPECT_EQ(fileBytes(u"aみ", FileEncoding::utf16), std::string("\xFF\xFE"
                                                                  "a\0\x7f\x30",
                                                                  6));
    // The mark is there even for an empty text, while UTF-8 gets none.
    EXPECT_EQ(fileBytes(u"", FileEncoding::utf16), "\xFF\xFE");
    EXPECT_EQ(fileBytes(u"", FileEncoding::utf8), "");
}

TEST_F(TextFile, MissingFolderIsNamedWithTheSystemsReason) {
    const auto folder = folder_ / "missing";
    const std::string failure = replaceFile(folder / "now.txt", "x");
    EXPECT_THAT(failure, HasSubstr("cannot write " + (folder / "now.txt").string()));
    EXPECT_THAT(failure, HasSubstr("the folder " + folder.string() + " does not exist ("));
    // The reason is taken from the library at run time, as its wording differs between systems.
    EXPECT_THAT(failure, HasSubstr(std::generic_category().message(ENOENT)));
    // The missing folder was not created on the way.
    EXPECT_THAT(folderNames(), IsEmpty());
}

TEST_F(TextFile, FolderThatIsAFileIsNamed) {
    const auto notAFolder = folder_ / "plain.txt";
    // Makes a plain file, which the next path then uses as if it were a folder.
    ASSERT_EQ(replaceFile(notAFolder, "x"), "");
    const std::string failure = replaceFile(notAFolder / "now.txt", "x");
    EXPECT_THAT(failure, HasSubstr("the folder " + notAFolder.string()));
}

TEST_F(TextFile, IsReadWithinItsBound) {
    const auto path = folder_ / "page.css";
    ASSERT_EQ(replaceFile(path, "#text { color: red; }"), "");
    std::string css;
    // The bound is in bytes: the text has 21, so it fits in 100 and is refused at 5. The text
    // comes back through css, the failure through the return value.
    EXPECT_EQ(readFile(path, 100, css), "");
    EXPECT_EQ(css, "#text { color: red; }");
    EXPECT_THAT(readFile(path, 5, css), HasSubstr("longer than 5 bytes"));
    EXPECT_THAT(readFile(folder_ / "missing.css", 100, css),
                HasSubstr("cannot read " + (folder_ / "missing.css").string() + ": "));
}

}  // namespace
}  // namespace chatterwick::listen
