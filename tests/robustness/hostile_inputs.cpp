/*
 * Builds the table of oversized and malformed requests, pairing each with the status the plug-in
 * must answer and a predicate on the state it must leave. Helpers at the top compose request text,
 * the case builders wrap them in HostileCase rows, and hostileCases gathers the rows. No large
 * text exists at that point: a row holds lambdas, and its request is composed when makeRequest is
 * called with a size. The predicate must be given that same size, because many rows derive their
 * expected counts from it. Several lambdas keep references to table entries, so those tables need
 * static storage.
 */
#include "hostile_inputs.h"

#include <algorithm>

#include "host_calls.h"
#include "hostkit/request_text.h"
#include "protocol/request_parser.h"

namespace chatterwick::robustness {
namespace {

constexpr std::size_t MEBIBYTE = 1 << 20;

// A NOTIFY with its header lines as they are given: the shapes the host
// never sends. The lines are moved in, so that a request of many megabytes
// is held once beside its pieces while it is composed.
std::string notify(std::string_view id, std::vector<std::string> lines,
                   std::string_view charset = "UTF-8") {
    hostkit::RequestText request{
        .method = "NOTIFY", .charset = std::string(charset), .id = std::string(id)};
    // The id and charset are copied into the request, but the lines are moved. A caller that wants
    // to avoid a second copy of a huge line must also move its vector in.
    request.extraLines = std::move(lines);
    return hostkit::composeRequest(request);
}

// A header line of a name and a value that may be many megabytes long.
std::string headerLine(std::string_view name, std::string value) {
    // Taking the value by value lets a caller hand over a temporary, so the prefix goes into the
    // same string instead of a third one. The name x and the value 7 give "x: 7", without a line
    // ending.
    value.insert(0, std::string(name) + ": ");
    return value;
}

std::string repeated(std::string_view piece, std::size_t count) {
    std::string text;
    // Reserving the exact length up front avoids the spare capacity and the repeated copies of a
    // growing string, which would distort a measurement of peak memory. Two bytes repeated
    // 1,000,000 times reserve 2,000,000.
    text.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

// Every byte that a charset may find invalid: lone and cut lead bytes,
// unassigned pairs, overlong and surrogate UTF-8, broken escape sequences.
std::string invalidBytes() {
    std::string bytes;
    // The counter is an int because an unsigned char could never exceed 0xFF and the loop would
    // not end. The 128 values, each followed by an 'a', make 256 bytes.
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        bytes += static_cast<char>(byte);
        bytes += 'a';
    }
    // These literals are appended as C strings, so a zero byte added to one would cut it short.
    // They also hold no carriage return or line feed, which keeps the whole text within one header
    // value.
    bytes += "\x81\x7f\xa0\xa0\x8e\x20\x8f\xa1\x21\xfd\xfe\xff";
    bytes += "\xc0\xaf\xe0\x80\xbf\xed\xa0\x80\xf4\x90\x80\x80\xf0\x9f\x98";
    bytes += "\x1b$B\x7f\x7f\x1b(I\x0e\x1b$\x1b(B\x1b$@$\x1b";
    return bytes;
}

bool talkTextStored(const PluginContext&, std::string_view key) {
    // Each char is widened on its own, without decoding, so this matches a stored key only when
    // the key is ASCII, as the "k" of the caller is. The context goes unused because talk texts
    // are reached through talkTexts().
    const std::u16string wide(key.begin(), key.end());
    return talkTexts().contains(wide);
}

HostileCase invalidBytesIn(std::string_view charset) {
    // A charset other than the three compared here takes the suffix Utf8, so a fifth charset needs
    // its own branch or two cases would share a name.
    const std::string name = "InvalidBytesIn" + std::string(charset == "Shift_JIS"     ? "ShiftJis"
                                                            : charset == "ISO-2022-JP" ? "Iso2022Jp"
                                                            : charset == "EUC-JP"      ? "EucJp"
                                                                                       : "Utf8");
    // The fields are filled by position, so the empty setup has to be written out to reach the
    // code page behind it. The size of 1 is ignored by both lambdas. The charset is captured as a
    // view, so it must refer to text that outlives the case, such as the literals in hostileCases.
    return {name,
            1,
            [charset](std::size_t) {
                // Only the two values are malformed; the key stays plain, so the predicate can
                // look it up in each charset. It checks that the entry exists, not what the bytes
                // were decoded to.
                return notify("OnSetOriginalText",
                              {"Reference0: k", "Reference1: " + invalidBytes(),
                               "Reference2: " + invalidBytes()},
                              charset);
            },
            204,
            [](const PluginContext& context, std::size_t) { return talkTextStored(context, "k"); },
            [] { return std::vector<std::string>{}; },
            charset == "ISO-2022-JP" ? 50220u : 0u};
}

// The five lists that the host reports; a path list names its field,
// installedplugin fills the list of pairs.
struct ListKind {
    std::string_view id;
    std::string_view name;  // in case names
    std::vector<std::u16string> PluginContext::*paths;

    std::size_t entries(const PluginContext& context) const {
        // A null member pointer selects the list of pairs. It has to be tested before the
        // dereference, which would be undefined for null.
        return paths != nullptr ? (context.*paths).size() : context.installedPlugins.size();
    }
};

// The lambdas of addListCases refer to these entries long after that function has returned, so the
// table must keep static storage.
const ListKind LIST_KINDS[] = {
    {"installedplugin", "InstalledPlugin", nullptr},
    {"ghostpathlist", "GhostPathList", &PluginContext::ghostPaths},
    {"balloonpathlist", "BalloonPathList", &PluginContext::balloonPaths},
    {"headlinepathlist", "HeadlinePathList", &PluginContext::headlinePaths},
    {"pluginpathlist", "PluginPathList", &PluginContext::pluginPaths},
};

// What one long reference is made of: only separators, or one-character
// pieces between them. A list keeps the reference whole; installedplugin keeps
// its first two pieces.
struct ReferenceShape {
    std::string_view name;
    // This is the unit that is repeated to fill the reference. Its length is a divisor in the size
    // calculations, so it must not be empty.
    std::string_view cycle;
    // The two pieces that installedplugin must hold after the request; the path lists are checked
    // by length instead.
    std::u16string_view firstPiece;
    std::u16string_view secondPiece;
};

constexpr ReferenceShape REFERENCE_SHAPES[] = {
    {"OfSeparators", "\x01", u"", u""},
    {"OfOneCharacterPieces", "a\x01", u"a", u"a"},
};

// A request whose Reference0 fills it to about `bytes`.
std::string withLongReference0(std::string_view id, std::string_view cycle, std::size_t bytes) {
    std::vector<std::string> lines;
    // The division rounds down: 16 MiB of a two-byte cycle is 8,388,608 repeats. The line is
    // pushed into the vector because an initializer list would hand out const strings, and the
    // huge line would be copied rather than moved.
    lines.push_back(headerLine("Reference0", repeated(cycle, bytes / cycle.size())));
    return notify(id, std::move(lines));
}

bool holdsLongReference(const PluginContext& context, const ListKind& list,
                        const ReferenceShape& shape, std::size_t bytes) {
    // This check comes first because front() below is undefined on an empty list.
    if (list.entries(context) != 1) {
        return false;
    }
    if (list.paths == nullptr) {
        const auto& [first, second] = context.installedPlugins.front();
        return first == shape.firstPiece && second == shape.secondPiece;
    }
    // The product is the size rounded down to whole cycles, as withLongReference0 built it: 5
    // bytes with a two-byte cycle give 4. The cycles are ASCII, so one byte of the request becomes
    // one UTF-16 unit of the path.
    return (context.*list.paths).front().size() == bytes / shape.cycle.size() * shape.cycle.size();
}

// Every list, with one reference of each shape, with many references, and
// with one at the highest number kept.
void addListCases(std::vector<HostileCase>& cases) {
    for (const ListKind& list : LIST_KINDS) {
        for (const ReferenceShape& shape : REFERENCE_SHAPES) {
            // Both captured references name entries of the static tables, not the loop variables,
            // so they stay valid after the loops end.
            cases.push_back({std::string(list.name) + "Reference" + std::string(shape.name),
                             16 * MEBIBYTE,
                             [&list, &shape](std::size_t bytes) {
                                 return withLongReference0(list.id, shape.cycle, bytes);
                             },
                             204,
                             [&list, &shape](const PluginContext& context, std::size_t bytes) {
                                 return holdsLongReference(context, list, shape, bytes);
                             }});
        }
        cases.push_back({std::string(list.name) + "OfManyReferences", 100'000,
                         [&list](std::size_t count) {
                             hostkit::RequestText request{.method = "NOTIFY",
                                                          .charset = "UTF-8",
                                                          .id = std::string(list.id)};
                             request.references.assign(count, "a\x01b\x01c");
                             return hostkit::composeRequest(request);
                         },
                         204,
                         [&list](const PluginContext& context, std::size_t count) {
                             // Numbers run from 0 to MAX_REFERENCE_NUMBER, hence the one added.
                             // References beyond that are dropped while the request still
                             // succeeds, and a size below the limit expects exactly as many
                             // entries as were sent.
                             return list.entries(context) ==
                                    std::min<std::size_t>(count, MAX_REFERENCE_NUMBER + 1);
                         }});
        // A short request whose one reference fills every entry below it.
        cases.push_back({std::string(list.name) + "AtTheHighestReferenceNumber", 1,
                         [&list](std::size_t) {
                             return notify(
                                 list.id,
                                 {"Reference" + std::to_string(MAX_REFERENCE_NUMBER) + ": a\x01b"});
                         },
                         204,
                         [&list](const PluginContext& context, std::size_t) {
                             return list.entries(context) == MAX_REFERENCE_NUMBER + 1;
                         }});
    }
}

// The ghost events with a Reference0 that fills the request, after a boot of
// the ghost k with one value: only separators (every piece empty, so a boot or
// an update is refused and k stays as it was) or numbers of one digit. An exit
// reads no Reference0: it removes k either way.
void addGhostReference0Cases(std::vector<HostileCase>& cases) {
    struct Reference0Shape {
        std::string_view name;
        std::string_view cycle;
        // Text placed after the repeated cycles. Each cycle ends in a separator, so this closes
        // the final piece: two cycles of "7\x01" and a last "7" make three values.
        std::string_view last;
        bool accepted;
    };
    // The lambdas hold references to these shapes, so the array is static. IDS need not be,
    // because each id is captured by value and its view refers to a literal.
    static constexpr Reference0Shape SHAPES[] = {
        {"OfSeparators", "\x01", "", false},
        {"OfOneDigitNumbers", "7\x01", "7", true},
    };
    constexpr std::string_view IDS[] = {"OnGhostBoot", "OnGhostInfoUpdate", "OnGhostExit"};
    for (const std::string_view id : IDS) {
        for (const Reference0Shape& shape : SHAPES) {
            const bool exits = id == "OnGhostExit";
            const bool boots = id == "OnGhostBoot";
            cases.push_back(
                {std::string(id) + "Reference0" + std::string(shape.name), 16 * MEBIBYTE,
                 [id, &shape](std::size_t bytes) {
                     std::vector<std::string> lines;
                     lines.push_back(headerLine("Reference0",
                                                repeated(shape.cycle, bytes / shape.cycle.size()) +
                                                    std::string(shape.last)));
                     lines.emplace_back("Reference3: k");
                     return notify(id, std::move(lines));
                 },
                 exits || shape.accepted ? 204 : 400,
                 [exits, boots, &shape](const PluginContext& context, std::size_t bytes) {
                     const auto& ghosts = context.ghosts;
                     // The exit is settled before the shape is considered, since both shapes must
                     // remove the ghost.
                     if (exits) {
                         return ghosts.empty();
                     }
                     // Separators divide the text into one more piece than there are of them. For
                     // 16 MiB of the two-byte cycle that is 8,388,608 + 1 values.
                     const std::size_t values = bytes / shape.cycle.size() + 1;
                     if (!shape.accepted) {
                         // A count of one value shows that the ghost from the setup is still there
                         // with its single 5, and that the refused request did not replace its
                         // values.
                         return ghosts.size() == 1 && ghosts[0].reference0Values.size() == 1;
                     }
                     // A second boot with the same key adds another entry behind the first, so two
                     // are expected, while an update changes the existing one. In both cases
                     // back() is the entry that the long request wrote.
                     return ghosts.size() == (boots ? 2u : 1u) &&
                            ghosts.back().reference0Values.size() == values;
                 },
                 [] {
                     return std::vector<std::string>{
                         notify("OnGhostBoot", {"Reference0: 5", "Reference3: k"})};
                 }});
        }
    }
}

// Single lines that fill a ghostpathlist request, each read by another part
// of the parser; only the long key addresses a reference (number 7).
void addLongLineCases(std::vector<HostileCase>& cases) {
    struct LongLine {
        std::string_view name;
        // The line is composed as before, then the filler repeated to the requested size, then
        // after.
        std::string_view before;
        char filler;
        std::string_view after;
        std::size_t paths;  // kept of the request
    };
    // For the long key, the zeros stand ahead of the 7 and leave the number at 7. The list then
    // holds the numbers 0 to 7, which is 8 paths, with x as the last.
    static constexpr LongLine LINES[] = {
        {"LongIdLine", "ID: ", 'a', "", 0},
        {"LongSenderLine", "Sender: ", 'a', "", 0},
        {"LongReferenceKey", "Reference", '0', "7: x", 8},
        {"LongReferenceLineWithoutValue", "Reference0", 'a', "", 0},
        {"LongLineOfColonsAndBlanks", "", ':', "", 0},
        {"LongLineOfLineFeeds", "", '\n', "", 0},
        {"LongLineOfCarriageReturns", "", '\r', "", 0},
    };
    for (const LongLine& line : LINES) {
        cases.push_back({std::string(line.name), 16 * MEBIBYTE,
                         [&line](std::size_t bytes) {
                             std::string filler(bytes, line.filler);
                             if (line.filler == ':') {
                                 // Blanks replace the characters at odd positions, so five bytes
                                 // become ": : :".
                                 for (std::size_t i = 1; i < filler.size(); i += 2) {
                                     filler[i] = ' ';
                                 }
                             }
                             filler.insert(0, line.before);
                             filler += line.after;
                             std::vector<std::string> lines;
                             lines.push_back(std::move(filler));
                             return notify("ghostpathlist", std::move(lines));
                         },
                         204,
                         [&line](const PluginContext& context, std::size_t) {
                             const auto& paths = context.ghostPaths;
                             // The size is compared first, and the test for empty keeps back()
                             // from being called on the rows that expect no path.
                             return paths.size() == line.paths &&
                                    (paths.empty() || paths.back() == u"x");
                         }});
    }
}

}  // namespace

std::vector<HostileCase> hostileCases() {
    std::vector<HostileCase> cases = {
        {"SixtyFourMegabyteRequest", 64 * MEBIBYTE,
         [](std::size_t size) {
             // The ghost key comes before the huge line and must still take effect, so an unknown
             // header of any length may not disturb the others.
             std::vector<std::string> lines = {"Reference3: big"};
             lines.push_back(headerLine("Filler", std::string(size, 'a')));
             return notify("OnGhostBoot", std::move(lines));
         },
         204,
         [](const PluginContext& context, std::size_t) {
             return context.ghosts.size() == 1 && context.ghosts[0].ghostKey == u"big";
         }},
        {"SixtyFourMegabytesWithoutRequestLine", 64 * MEBIBYTE,
         [](std::size_t size) { return std::string(size, 'A'); }, 500,
         [](const PluginContext& context, std::size_t) { return context.ghosts.empty(); }},
        {"MillionHeaderLines", 1'000'000,
         [](std::size_t lines) {
             // The empty entry puts blank lines between the headers, and the expected ghost shows
             // that they do not end the request. A million lines make 200,000 rounds of these
             // five.
             constexpr std::string_view CYCLE[] = {"Sender: host", "Reference3: k", "X-Other: y",
                                                   "", "ID: OnGhostBoot"};
             hostkit::RequestText request{.method = "NOTIFY", .charset = "UTF-8"};
             for (std::size_t i = 0; i < lines; ++i) {
                 request.extraLines.emplace_back(CYCLE[i % std::size(CYCLE)]);
             }
             // This closing line gives the request an ID even at sizes below five, which never
             // reach the last entry of the cycle.
             request.extraLines.emplace_back("ID: OnGhostBoot");
             return hostkit::composeRequest(request);
         },
         204,
         [](const PluginContext& context, std::size_t) {
             return context.ghosts.size() == 1 && context.ghosts[0].ghostKey == u"k";
         }},
        {"ReferenceNumberAtTheTopOfTheRange", 1,
         [](std::size_t) {
             // The numbers are the largest 32-bit int, one that does not fit in 32 bits and the
             // smallest 32-bit int. They must be ignored rather than refused: the status is 204
             // and no list entry is made.
             return notify("ghostpathlist", {"Reference2147483647: x", "Reference99999999999: y",
                                             "Reference-2147483648: z"});
         },
         204, [](const PluginContext& context, std::size_t) { return context.ghostPaths.empty(); }},
        {"HighestReferenceNumberKept", 1,
         [](std::size_t) {
             return notify("ghostpathlist",
                           {"Reference" + std::to_string(MAX_REFERENCE_NUMBER) + ": x"});
         },
         204,
         [](const PluginContext& context, std::size_t) {
             return context.ghostPaths.size() == MAX_REFERENCE_NUMBER + 1 &&
                    context.ghostPaths.back() == u"x";
         }},
        {"HundredThousandReferences", 100'000,
         [](std::size_t count) {
             hostkit::RequestText request{
                 .method = "NOTIFY", .charset = "UTF-8", .id = "ghostpathlist"};
             request.references.assign(count, "C:\\path\\");
             return hostkit::composeRequest(request);
         },
         204,
         [](const PluginContext& context, std::size_t count) {
             const std::size_t kept = std::min<std::size_t>(count, MAX_REFERENCE_NUMBER + 1);
             return context.ghostPaths.size() == kept;
         }},
        {"Reference0OfMillionSeparators", 1'000'000,
         [](std::size_t count) {
             std::vector<std::string> lines;
             // A million separators make 1,000,001 empty pieces. The boot is refused with 400, and
             // no ghost may be left half added.
             lines.push_back(headerLine("Reference0", std::string(count, '\x01')));
             lines.emplace_back("Reference3: k");
             return notify("OnGhostBoot", std::move(lines));
         },
         400, [](const PluginContext& context, std::size_t) { return context.ghosts.empty(); }},
        {"Reference0OfMillionNumbers", 1'000'000,
         [](std::size_t count) {
             std::vector<std::string> lines;
             lines.push_back(headerLine("Reference0", repeated("7\x01", count) + "7"));
             lines.emplace_back("Reference3: k");
             return notify("OnGhostBoot", std::move(lines));
         },
         204,
         [](const PluginContext& context, std::size_t count) {
             return context.ghosts.size() == 1 &&
                    context.ghosts[0].reference0Values.size() == count + 1;
         }},
        {"ZeroBytesBetweenAllBytes", 1,
         [](std::size_t) {
             std::string spread;
             // A zero after each byte doubles the length and breaks up the request line, so a 500
             // is expected. The state is not examined.
             for (const char byte : requestText("GET", "UTF-8", "version")) {
                 spread += byte;
                 spread += '\0';
             }
             return spread;
         },
         500, [](const PluginContext&, std::size_t) { return true; }},
        {"ZeroBytesInLinesAndValues", 1,
         [](std::size_t) {
             using namespace std::string_literals;
             // The s suffix keeps the zero bytes, since a conversion from a plain literal would
             // stop at the first one. The key with a zero inside the word Reference must not be
             // taken for Reference1, whose real line supplies the two zeros expected below.
             return hostkit::composeRequest(
                 {.extraLines = {"\0\0"s, "ID: OnSetOriginalText", "Reference0: a\0b"s,
                                 "Refer\0nce1: x"s, "Reference1: \0\0"s, "\0: \0"s},
                  .requestLine = "NOTIFY PLUGIN/2.0\0"s});
         },
         204,
         [](const PluginContext&, std::size_t) {
             using namespace std::string_literals;
             const auto entry = talkTexts().find(u"a\0b"s);
             return entry != talkTexts().end() && entry->second == u"\0\0"s;
         }},
        {"MegabyteOfZeroBytes", MEBIBYTE, [](std::size_t size) { return std::string(size, '\0'); },
         500, [](const PluginContext&, std::size_t) { return true; }},
        {"MillionUnitTalkText", 1'000'000,
         [](std::size_t units) {
             std::vector<std::string> lines = {"Reference0: k"};
             // The size counts UTF-16 units here, not bytes: each unit takes three bytes of UTF-8,
             // so a million units make a request of about 3 MB.
             lines.push_back(headerLine("Reference1", repeated("\xe3\x81\x82", units)));  // あ
             return notify("OnSetOriginalText", std::move(lines));
         },
         204,
         [](const PluginContext&, std::size_t units) {
             const auto entry = talkTexts().find(u"k");
             return entry != talkTexts().end() && entry->second.size() == units;
         },
         [] {
             // The ghost k is booted first, so the long text arrives for a ghost that is present,
             // unlike in the cases of invalidBytesIn, whose setup is empty.
             return std::vector<std::string>{
                 notify("OnGhostBoot", {"Reference1: K", "Reference3: k"})};
         }},
    };
    for (const std::string_view charset : {"Shift_JIS", "ISO-2022-JP", "EUC-JP", "UTF-8"}) {
        cases.push_back(invalidBytesIn(charset));
    }
    addListCases(cases);
    addGhostReference0Cases(cases);
    addLongLineCases(cases);
    return cases;
}

std::vector<std::string> manyGhostBoots(std::size_t count) {
    std::vector<std::string> boots;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string key = "g" + std::to_string(i);
        // The key stands at positions 1 and 3, as the name and as the ghost key. Position 0 stays
        // empty but must be present to keep the others in place.
        boots.push_back(requestText("NOTIFY", "Shift_JIS", "OnGhostBoot", {"", key, "", key, ""}));
    }
    return boots;
}

std::vector<std::string> manyGhostExits(std::size_t count) {
    std::vector<std::string> exits;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string key = "g" + std::to_string(i);
        // An exit needs only the key at position 3. The three empty references before it hold that
        // position, and the keys must be formed as in manyGhostBoots or nothing would be removed.
        exits.push_back(requestText("NOTIFY", "Shift_JIS", "OnGhostExit", {"", "", "", key}));
    }
    return exits;
}

}  // namespace chatterwick::robustness
