#include "hostile_inputs.h"

#include <algorithm>

#include "host_calls.h"
#include "protocol/request_parser.h"

namespace chatterwick::robustness {
namespace {

constexpr std::size_t MEBIBYTE = 1 << 20;

std::string header(std::string_view id, std::string_view charset = "UTF-8") {
    return "NOTIFY PLUGIN/2.0\r\nCharset: " + std::string(charset) + "\r\nID: " + std::string(id) +
           "\r\n";
}

std::string repeated(std::string_view piece, std::size_t count) {
    std::string text;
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
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        bytes += static_cast<char>(byte);
        bytes += 'a';
    }
    bytes += "\x81\x7f\xa0\xa0\x8e\x20\x8f\xa1\x21\xfd\xfe\xff";
    bytes += "\xc0\xaf\xe0\x80\xbf\xed\xa0\x80\xf4\x90\x80\x80\xf0\x9f\x98";
    bytes += "\x1b$B\x7f\x7f\x1b(I\x0e\x1b$\x1b(B\x1b$@$\x1b";
    return bytes;
}

bool talkTextStored(const PluginContext&, std::string_view key) {
    const std::u16string wide(key.begin(), key.end());
    return talkTexts().contains(wide);
}

HostileCase invalidBytesIn(std::string_view charset) {
    const std::string name = "InvalidBytesIn" + std::string(charset == "Shift_JIS"     ? "ShiftJis"
                                                            : charset == "ISO-2022-JP" ? "Iso2022Jp"
                                                            : charset == "EUC-JP"      ? "EucJp"
                                                                                       : "Utf8");
    return {name, 1,
            [charset](std::size_t) {
                return header("OnSetOriginalText", charset) +
                       "Reference0: k\r\nReference1: " + invalidBytes() +
                       "\r\nReference2: " + invalidBytes() + "\r\n\r\n";
            },
            204,
            [](const PluginContext& context, std::size_t) { return talkTextStored(context, "k"); }};
}

}  // namespace

std::vector<HostileCase> hostileCases() {
    std::vector<HostileCase> cases = {
        {"SixtyFourMegabyteRequest", 64 * MEBIBYTE,
         [](std::size_t size) {
             return header("OnGhostBoot") + "Reference3: big\r\nFiller: " + std::string(size, 'a') +
                    "\r\n\r\n";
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
             constexpr std::string_view CYCLE[] = {"Sender: host\r\n", "Reference3: k\r\n",
                                                   "X-Other: y\r\n", "\r\n", "ID: OnGhostBoot\r\n"};
             std::string text = "NOTIFY PLUGIN/2.0\r\nCharset: UTF-8\r\n";
             for (std::size_t i = 0; i < lines; ++i) {
                 text += CYCLE[i % std::size(CYCLE)];
             }
             return text + "ID: OnGhostBoot\r\n\r\n";
         },
         204,
         [](const PluginContext& context, std::size_t) {
             return context.ghosts.size() == 1 && context.ghosts[0].ghostKey == u"k";
         }},
        {"ReferenceNumberAtTheTopOfTheRange", 1,
         [](std::size_t) {
             return header("ghostpathlist") + "Reference2147483647: x\r\n" +
                    "Reference99999999999: y\r\nReference-2147483648: z\r\n\r\n";
         },
         204, [](const PluginContext& context, std::size_t) { return context.ghostPaths.empty(); }},
        {"HighestReferenceNumberKept", 1,
         [](std::size_t) {
             return header("ghostpathlist") + "Reference" + std::to_string(MAX_REFERENCE_NUMBER) +
                    ": x\r\n\r\n";
         },
         204,
         [](const PluginContext& context, std::size_t) {
             return context.ghostPaths.size() == MAX_REFERENCE_NUMBER + 1 &&
                    context.ghostPaths.back() == u"x";
         }},
        {"HundredThousandReferences", 100'000,
         [](std::size_t count) {
             std::string text = header("ghostpathlist");
             for (std::size_t i = 0; i < count; ++i) {
                 text += "Reference" + std::to_string(i) + ": C:\\path\\\r\n";
             }
             return text + "\r\n";
         },
         204,
         [](const PluginContext& context, std::size_t count) {
             const std::size_t kept = std::min<std::size_t>(count, MAX_REFERENCE_NUMBER + 1);
             return context.ghostPaths.size() == kept;
         }},
        {"Reference0OfMillionSeparators", 1'000'000,
         [](std::size_t count) {
             return header("OnGhostBoot") + "Reference0: " + std::string(count, '\x01') +
                    "\r\nReference3: k\r\n\r\n";
         },
         400, [](const PluginContext& context, std::size_t) { return context.ghosts.empty(); }},
        {"Reference0OfMillionNumbers", 1'000'000,
         [](std::size_t count) {
             return header("OnGhostBoot") + "Reference0: " + repeated("7\x01", count) +
                    "7\r\nReference3: k\r\n\r\n";
         },
         204,
         [](const PluginContext& context, std::size_t count) {
             return context.ghosts.size() == 1 &&
                    context.ghosts[0].reference0Values.size() == count + 1;
         }},
        {"ZeroBytesBetweenAllBytes", 1,
         [](std::size_t) {
             std::string spread;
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
             return "NOTIFY PLUGIN/2.0\0\r\n\0\0\r\nID: OnSetOriginalText\r\n"s +
                    "Reference0: a\0b\r\nRefer\0nce1: x\r\nReference1: \0\0\r\n\0: \0\r\n\r\n"s;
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
             return header("OnSetOriginalText") +
                    "Reference0: k\r\nReference1: " + repeated("\xe3\x81\x82", units) +
                    "\r\n\r\n";  // あ
         },
         204,
         [](const PluginContext&, std::size_t units) {
             const auto entry = talkTexts().find(u"k");
             return entry != talkTexts().end() && entry->second.size() == units;
         },
         [] {
             return std::vector<std::string>{header("OnGhostBoot") +
                                             "Reference1: K\r\nReference3: k\r\n\r\n"};
         }},
    };
    for (const std::string_view charset : {"Shift_JIS", "ISO-2022-JP", "EUC-JP", "UTF-8"}) {
        cases.push_back(invalidBytesIn(charset));
    }
    return cases;
}

std::vector<std::string> manyGhostBoots(std::size_t count) {
    std::vector<std::string> boots;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string key = "g" + std::to_string(i);
        boots.push_back(requestText("NOTIFY", "Shift_JIS", "OnGhostBoot", {"", key, "", key, ""}));
    }
    return boots;
}

std::vector<std::string> manyGhostExits(std::size_t count) {
    std::vector<std::string> exits;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string key = "g" + std::to_string(i);
        exits.push_back(requestText("NOTIFY", "Shift_JIS", "OnGhostExit", {"", "", "", key}));
    }
    return exits;
}

}  // namespace chatterwick::robustness
