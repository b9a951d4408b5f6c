// The request IDs found among a library's strings: which texts count as
// IDs, and where in a PE or ELF file they are looked for, on small files
// made here; a broken header finds nothing and reads nothing past the end.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/check/watch/library_ids.h"

namespace chatterwick::tool {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

using Bytes = std::vector<unsigned char>;

// Writes the low count bytes of value in little-endian order, growing the file with zeros when it
// is too short and overwriting what is there otherwise. For example, 0x14c in 2 bytes becomes 4c
// 01. The count may be 8 at most, the width of value.
void put(Bytes& file, std::size_t at, std::uint64_t value, std::size_t count) {
    if (file.size() < at + count) {
        file.resize(at + count);
    }
    for (std::size_t i = 0; i < count; ++i) {
        file[at + i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

// Writes no terminating zero, and an empty text neither writes nor grows anything.
void putText(Bytes& file, std::size_t at, const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        put(file, at + i, static_cast<unsigned char>(text[i]), 1);
    }
}

// Takes the string by its length, so zeros inside it are kept.
Bytes bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

// Little-endian units made by adding a zero high byte, which is right for ASCII only. No
// terminator is added.
Bytes utf16Of(const std::string& text) {
    Bytes bytes;
    for (char c : text) {
        bytes.insert(bytes.end(), {static_cast<unsigned char>(c), 0});
    }
    return bytes;
}

struct SectionMade {
    std::string name;
    bool executes;
    Bytes data;
};

// A PE file of the sections, each of initialised data, the code's executing.
Bytes peFile(const std::vector<SectionMade>& sections) {
    Bytes file;
    putText(file, 0, "MZ");
    // The field at 0x3c gives the offset of the PE signature, which follows right after the 0x40
    // bytes of the DOS header.
    put(file, 0x3c, 0x40, 4);
    putText(file, 0x40, std::string("PE\0\0", 4));
    put(file, 0x44, 0x14c, 2);
    put(file, 0x46, sections.size(), 2);
    // With a size of zero here, the section table starts straight after the 24 bytes of signature
    // and file header, at 0x40 + 24 = 0x58.
    put(file, 0x54, 0, 2);  // no optional header
    // The 40-byte section headers have to end before this offset, which leaves room for 23 of
    // them.
    std::size_t data = 0x400;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const std::size_t at = 0x58 + i * 40;
        // The name field is 8 bytes wide; a longer name would run into the fields after it.
        putText(file, at, sections[i].name);
        put(file, at + 16, sections[i].data.size(), 4);
        put(file, at + 20, data, 4);
        // The flags say code, execute and read for the one kind, initialised data and read for the
        // other.
        put(file, at + 36, sections[i].executes ? 0x60000020 : 0x40000040, 4);
        // Pads with zeros up to the offset just written in the header, so that the bytes appended
        // next land exactly there.
        file.resize(data);
        file.insert(file.end(), sections[i].data.begin(), sections[i].data.end());
        // The gap of 16 zeros keeps a text at the end of one section from running into the next.
        data = file.size() + 16;
    }
    return file;
}

// A 64-bit ELF file of the sections (loaded program data), after its names.
Bytes elfFile(const std::vector<SectionMade>& sections) {
    // Names are referred to by their offset in this table, and offset 0 is by convention the empty
    // name, hence the leading zero.
    std::string names(1, '\0');
    std::vector<std::size_t> nameAt;
    for (const SectionMade& section : sections) {
        nameAt.push_back(names.size());
        names += section.name + '\0';
    }
    const std::size_t namesAt = names.size();
    names += std::string(".shstrtab") + '\0';
    Bytes file;
    putText(file, 0,
            "\x7f"
            "ELF");
    // Class 2 marks a 64-bit file, which settles the widths and offsets of the fields below.
    put(file, 4, 2, 1);
    // The sections' data grows from 0x100 towards this table and must end before it, or it would
    // overwrite the headers.
    const std::size_t table = 0x1000;
    put(file, 0x28, table, 8);
    put(file, 0x3a, 0x40, 2);
    // Two more than the sections given: the empty header at index 0 and the name table at index 1.
    // The given ones therefore start at index 2.
    put(file, 0x3c, sections.size() + 2, 2);
    put(file, 0x3e, 1, 2);
    const auto header = [&](std::size_t index, std::size_t name, std::uint64_t type,
                            std::uint64_t flags, std::size_t offset, std::size_t size) {
        const std::size_t at = table + index * 0x40;
        put(file, at, name, 4);
        put(file, at + 4, type, 4);
        put(file, at + 8, flags, 8);
        put(file, at + 0x18, offset, 8);
        put(file, at + 0x20, size, 8);
    };
    header(0, 0, 0, 0, 0, 0);
    std::size_t data = 0x100;
    header(1, namesAt, 3, 0, data, names.size());
    putText(file, data, names);
    data += names.size() + 8;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        // Type 1 is program data. Flag 2 means loaded into memory, and 6 adds the executable bit
        // 4.
        header(i + 2, nameAt[i], 1, sections[i].executes ? 6 : 2, data, sections[i].data.size());
        for (std::size_t b = 0; b < sections[i].data.size(); ++b) {
            put(file, data + b, sections[i].data[b], 1);
        }
        data += sections[i].data.size() + 8;
    }
    return file;
}

TEST(LibraryIds, TakesEventsAndTheHostsReportsOnly) {
    struct Case {
        const char* text;
        bool id;
    };
    // An event needs more than a bare On: Onion fails for the small letter after it, OnA-B for the
    // hyphen. The hosts' reports must match whole and in lower case.
    for (const Case& c :
         {Case{"OnGhostBoot", true}, Case{"OnX1_b", true}, Case{"installedplugin", true},
          Case{"ghostpathlist", true}, Case{"Onion", false}, Case{"On", false},
          Case{"OnA-B", false}, Case{"onGhostBoot", false}, Case{"version", false},
          Case{"installed", false}, Case{"pathlist", false}, Case{"installedPlugin", false},
          Case{"OnA b", false}}) {
        EXPECT_EQ(looksLikeRequestId(c.text), c.id) << c.text;
    }
    // The prefix counts towards the length, so the first text has exactly the longest length
    // allowed and the second is one over.
    EXPECT_TRUE(looksLikeRequestId("On" + std::string(MAX_ID_LENGTH - 2, 'A')));
    EXPECT_FALSE(looksLikeRequestId("On" + std::string(MAX_ID_LENGTH - 1, 'A')));
}

TEST(LibraryIds, FindsIdsInTheDataOfEitherFormInEitherWidthOfCharacter) {
    struct Case {
        const char* name;
        std::vector<SectionMade> sections;
        std::vector<std::string> ids;
        std::vector<std::string> places;
    };
    const Bytes handlers = bytesOf(std::string("OnGhostBoot\0Onion\0installedplugin\0", 34));
    const Bytes wide = utf16Of("x OnSetOriginalText, ghostpathlist");
    Bytes odd = {0};  // UTF-16 units that start at an odd byte
    const Bytes oddText = utf16Of("OnOdd");
    odd.insert(odd.end(), oddText.begin(), oddText.end());
    // Each wide text right after a single-byte one and its terminating zero.
    Bytes afterNarrow;
    // The name has nine letters and a zero, so its last letter and that zero look like one more
    // UTF-16 unit. A plain run of wide characters would read eghostpathlist, and the ID must be
    // found all the same.
    for (const char* text : {"ghostpathlist", "OnGhostBoot"}) {
        const Bytes narrow = bytesOf(std::string("_M_create\0", 10));
        const Bytes units = utf16Of(text);
        afterNarrow.insert(afterNarrow.end(), narrow.begin(), narrow.end());
        afterNarrow.insert(afterNarrow.end(), units.begin(), units.end());
        afterNarrow.insert(afterNarrow.end(), {0, 0});
    }
    // OnA stands in both sections but is listed once, at its first place, while .data is still
    // named as a place. An overlong run gives nothing at all, not a shortened ID.
    const std::vector<Case> cases = {
        {"single-byte",
         {{".rdata", false, handlers}},
         {"OnGhostBoot", "installedplugin"},
         {".rdata (single-byte)"}},
        {"UTF-16LE",
         {{".rdata", false, wide}},
         {"OnSetOriginalText", "ghostpathlist"},
         {".rdata (UTF-16LE)"}},
        {"odd alignment", {{".data", false, odd}}, {"OnOdd"}, {".data (UTF-16LE)"}},
        {"wide after narrow",
         {{".rdata", false, afterNarrow}},
         {"ghostpathlist", "OnGhostBoot"},
         {".rdata (UTF-16LE)"}},
        {"each once, in order",
         {{".rdata", false, bytesOf("OnB OnA")}, {".data", false, bytesOf("OnA OnC")}},
         {"OnB", "OnA", "OnC"},
         {".rdata (single-byte)", ".data (single-byte)"}},
        {"not in code", {{".text", true, bytesOf("OnCode")}}, {}, {}},
        {"too long", {{".rdata", false, bytesOf("On" + std::string(100, 'A'))}}, {}, {}},
    };
    for (const Case& c : cases) {
        for (const bool elf : {false, true}) {
            const Bytes file = elf ? elfFile(c.sections) : peFile(c.sections);
            const FoundIds found = requestIdsIn(file);
            EXPECT_THAT(found.ids, ElementsAreArray(c.ids)) << c.name << (elf ? " ELF" : " PE");
            EXPECT_THAT(found.places, ElementsAreArray(c.places))
                << c.name << (elf ? " ELF" : " PE");
            EXPECT_FALSE(found.cut);
        }
    }
}

TEST(LibraryIds, TakesABoundedNumber) {
    std::string many;
    for (std::size_t i = 0; i < MAX_FOUND_IDS + 5; ++i) {
        // The number makes each ID a different one, since repeated IDs would be listed once and
        // never reach the limit.
        many += "OnId" + std::to_string(i) + '\0';
    }
    const FoundIds found = requestIdsIn(peFile({{".rdata", false, bytesOf(many)}}));
    EXPECT_EQ(found.ids.size(), MAX_FOUND_IDS);
    EXPECT_EQ(found.ids.front(), "OnId0");
    EXPECT_TRUE(found.cut);
}

// The names a library may register: identifier-like runs of either width,
// not in code, bounded in length and in number.
TEST(LibraryIds, FindsBoundedNamesForWhatALibraryRegisters) {
    Bytes data = bytesOf(std::string("My.Window-Class\0x\0\0\0", 20));  // wide text aligned
    // The three zeros before this text end the x and add one empty unit, so that x is not read as
    // the first letter of WideClass.
    const Bytes wide = utf16Of("WideClass");
    data.insert(data.end(), wide.begin(), wide.end());
    const Bytes tooLong = bytesOf(" " + std::string(MAX_NAME_LENGTH + 1, 'A'));
    data.insert(data.end(), tooLong.begin(), tooLong.end());
    for (const bool elf : {false, true}) {
        const std::vector<SectionMade> sections = {{".rdata", false, data},
                                                   {".text", true, bytesOf("CodeName")}};
        const std::vector<std::string> names = namesIn(elf ? elfFile(sections) : peFile(sections));
        // Other runs may be found too, so only the presence of these two is required.
        EXPECT_THAT(names, ::testing::IsSupersetOf({"My.Window-Class", "WideClass"}));
        EXPECT_THAT(names, ::testing::Not(::testing::Contains("CodeName")));
        EXPECT_THAT(names, ::testing::Not(::testing::Contains("x")));
        // Whether the overlong run is dropped or shortened is left open; only the limit is
        // checked.
        for (const std::string& name : names) {
            EXPECT_LE(name.size(), MAX_NAME_LENGTH);
        }
    }
    std::string many;
    for (std::size_t i = 0; i < MAX_NAMES + 5; ++i) {
        many += "Name" + std::to_string(i) + '\0';
    }
    EXPECT_EQ(namesIn(peFile({{".rdata", false, bytesOf(many)}})).size(), MAX_NAMES);
}

// Files that are no library, or whose headers point past their end.
TEST(LibraryIds, FindsNothingInABrokenFile) {
    const Bytes text = bytesOf("OnGhostBoot in a text file");
    Bytes pastTheEnd = peFile({{".rdata", false, bytesOf("OnGhostBoot")}});
    // Overwrites the data offset in the first section's header. Unlike a size that is too large,
    // an offset past the end leaves nothing to read.
    put(pastTheEnd, 0x58 + 20, 0x7fffffff, 4);
    Bytes sizePastTheEnd = elfFile({{".rodata", false, bytesOf("OnGhostBoot")}});
    // The size field of the first given section, at index 2. With all bits set, offset plus size
    // wraps round in 64 bits, so a bounds check that adds them would be fooled.
    put(sizePastTheEnd, 0x1000 + 2 * 0x40 + 0x20, ~std::uint64_t{0}, 8);
    Bytes tooManySections = peFile({{".rdata", false, bytesOf("OnGhostBoot")}});
    // The one real header is intact, yet nothing may be found: 65535 headers of 40 bytes cannot
    // fit in this file.
    put(tooManySections, 0x46, 0xffff, 2);
    Bytes headerPastTheEnd = bytesOf("MZ");
    // Grows the file to 0x40 bytes, enough to hold the offset field but not the place it points
    // to.
    put(headerPastTheEnd, 0x3c, 0x7ffffff0, 4);
    const Bytes truncatedElf = bytesOf(
        "\x7f"
        "ELF\x02");
    for (const Bytes& file :
         {Bytes{}, text, pastTheEnd, tooManySections, headerPastTheEnd, truncatedElf}) {
        EXPECT_THAT(requestIdsIn(file).ids, IsEmpty());
    }
    // A size past the end is read to the end.
    EXPECT_THAT(requestIdsIn(sizePastTheEnd).ids, ElementsAre("OnGhostBoot"));
}

}  // namespace
}  // namespace chatterwick::tool
