// The four charsets: the version answer in each, bytes that are no text in them, the same text in
// every one.

#include "tools/check/battery/checks.h"

#include <algorithm>

#include "protocol/text_conversion.h"
#include "tools/check/battery/steps.h"
#include "tools/common/answer_words.h"
#include "tools/common/utf8.h"
#include "tools/common/visible_text.h"

namespace chatterwick::tool::checks {

template <CharsetIndex CHARSET>
CheckResult versionInCharset(PluginUnderCheck& plugin, const CheckInput&) {
    loadInFolder(plugin);
    const std::string request = versionRequest(nameOf(CHARSET));
    const PluginAnswer answer = plugin.request(request);
    if (!answer.hasBlock) {
        plugin.formFault(Kind::noBlock, "request returned no block");
        return unloadEnds(plugin);
    }
    if (!answer.read) {
        return unloadEnds(plugin);  // its fault is the memory contract's
    }
    const Judgement judgement = judgeAnswer(request, answer.bytes);
    if (judgement.fault) {
        plugin.formFault(judgement.fault->kind, judgement.fault->text);
    } else if (judgement.status != 200) {
        plugin.strictNote(Kind::noVersion, "the version answer has status " +
                                               std::to_string(judgement.status) +
                                               ", not 200 (no version is told)");
    }
    return unloadEnds(plugin);
}

CheckResult invalidBytes(PluginUnderCheck& plugin, const CheckInput&) {
    loadInFolder(plugin);
    for (CharsetIndex charset : convertedCharsets()) {
        const std::string name = nameOf(charset);
        const std::string bad = invalidIn(charset);
        const std::string request =
            requestOf("NOTIFY", name, "OnChatterwick" + bad, {bad, "a" + bad + "b"});
        askWellFormed(plugin, request, Expect::anyStatus, "invalid bytes in " + name);
    }
    return passNoting(unloadEnds(plugin), unconvertedNote());
}

namespace {

// The lines of the answer's text with its Charset line's value left out:
// what the same request must get in every charset.
using Lines = std::vector<std::u16string>;

std::optional<Lines> comparableLines(const std::string& request, const PluginAnswer& answer) {
    if (!answer.hasBlock || !answer.read) {
        return std::nullopt;
    }
    const Judgement judgement = judgeAnswer(request, answer.bytes);
    const auto text =
        !judgement.fault ? hostkit::textIn(answer.bytes, judgement.answer.charset) : std::nullopt;
    if (!text) {
        return std::nullopt;  // the other checks judge its form
    }
    Lines lines = splitLines(*text);
    const auto charsetLine = std::find_if(lines.begin(), lines.end(), [](const auto& line) {
        return line.starts_with(u"Charset: ");
    });
    if (charsetLine != lines.end()) {
        charsetLine->resize(9);
    }
    return lines;
}

// The lines as the charset holds them: carried into its bytes the way the
// platform's conversion carries text (a character the charset lacks becomes
// its replacement) and read back.
Lines heldIn(const Lines& lines, CharsetIndex charset) {
    Lines held;
    for (const std::u16string& line : lines) {
        held.push_back(
            decodeText(encodeText(line, encodeCodePage(charset)), decodeCodePage(charset)));
    }
    return held;
}

// The characters of the lines that the charset cannot hold, added to those
// found before, each once.
void addLacked(const Lines& lines, CharsetIndex charset, std::vector<std::u16string>& lacked) {
    constexpr std::size_t NAMED = 8;
    for (const std::u16string& line : lines) {
        for (std::size_t i = 0; i < line.size() && lacked.size() < NAMED;) {
            const bool pair = i + 1 < line.size() && line[i] >= 0xd800 && line[i] < 0xdc00 &&
                              line[i + 1] >= 0xdc00 && line[i + 1] < 0xe000;
            const std::u16string character = line.substr(i, pair ? 2 : 1);
            i += character.size();
            if (heldIn({character}, charset).front() != character &&
                std::find(lacked.begin(), lacked.end(), character) == lacked.end()) {
                lacked.push_back(character);
            }
        }
    }
}

using Lacked = std::vector<std::pair<CharsetIndex, std::vector<std::u16string>>>;

// "\"①\", \"📝\" not in EUC-JP; ...: written as the charset's replacement".
std::string lackedNote(const Lacked& lacked) {
    std::string note;
    for (const auto& [charset, characters] : lacked) {
        std::string named;
        for (const std::u16string& character : characters) {
            named += (named.empty() ? "\"" : ", \"") + encodeUtf8(character) + "\"";
        }
        note += (note.empty() ? "" : "; ") + named + " not in " + nameOf(charset);
    }
    return note + ": written as the charset's replacement";
}

// The first lines in which two answers differ.
std::pair<std::u16string, std::u16string> firstDifference(const Lines& one, const Lines& other) {
    const auto lineOf = [](const Lines& lines, std::size_t i) {
        return i < lines.size() ? lines[i] : std::u16string();
    };
    std::size_t i = 0;
    while (i + 1 < std::max(one.size(), other.size()) && lineOf(one, i) == lineOf(other, i)) {
        ++i;
    }
    return {lineOf(one, i), lineOf(other, i)};
}

}  // namespace

// The same request in each charset, each time after a fresh load with no
// request before it, must get the same text; an answer that differs from
// itself when asked again (a counter, a clock) is not compared.
CheckResult charsetAgreement(PluginUnderCheck& plugin, const CheckInput& input) {
    constexpr int ASKED = 3;
    struct Probe {
        std::string method;
        std::string id;
        std::vector<std::string> references;  // UTF-8
    };
    std::vector<Probe> probes = {{"GET", "version", {}},
                                 {"GET", "OnChatterwickCheckUnknown", {"みどり"}}};
    for (const std::string& id : input.ids) {
        for (const char* method : {"GET", "NOTIFY"}) {
            probes.push_back({method, id, {"0", "みどり", "shell", "みどり", "default"}});
        }
    }
    const auto answerIn = [&plugin](const Probe& probe, CharsetIndex charset) {
        std::vector<std::string> references;
        for (const std::string& reference : probe.references) {
            references.push_back(encodedIn(reference, charset));
        }
        const std::string request =
            requestOf(probe.method, nameOf(charset), encodedIn(probe.id, charset), references);
        loadInFolder(plugin);
        const auto text = comparableLines(request, plugin.request(request));
        plugin.unload();
        return text;
    };
    struct Asked {
        std::optional<Lines> text;  // when well-formed and the same each time
        bool varies = false;
    };
    // Asked again only while it could still vary: once more when it already
    // agrees with the text it is compared with (each load costs a cycle).
    const auto stableIn = [&answerIn](const Probe& probe, CharsetIndex charset,
                                      const std::optional<Lines>& agreed) {
        Asked asked{answerIn(probe, charset)};
        if (agreed && asked.text == agreed) {
            return asked;
        }
        for (int again = 1; again < ASKED && asked.text; ++again) {
            if (answerIn(probe, charset) != asked.text) {
                return Asked{std::nullopt, true};
            }
        }
        return asked;
    };
    std::string notes;
    std::string replaced;  // the first answer that holds characters a charset lacks
    Lacked lacked;
    for (const Probe& probe : probes) {
        const std::string asked = probe.method + " " + probe.id;
        const Asked reference = stableIn(probe, UTF_8, std::nullopt);
        bool varies = reference.varies;
        for (CharsetIndex charset : convertedCharsets()) {
            if (!reference.text) {
                break;  // nothing to compare with
            }
            const Asked other =
                charset == UTF_8 ? reference : stableIn(probe, charset, reference.text);
            varies = varies || other.varies;
            if (!reference.text || !other.text || *other.text == *reference.text) {
                continue;
            }
            // What the charset cannot hold is honestly written as its replacement.
            if (*other.text == heldIn(*reference.text, charset)) {
                auto in = std::find_if(lacked.begin(), lacked.end(),
                                       [charset](const auto& one) { return one.first == charset; });
                if (in == lacked.end()) {
                    in = lacked.insert(in, {charset, {}});
                }
                addLacked(*reference.text, charset, in->second);
                replaced = replaced.empty() ? asked : replaced;
                continue;
            }
            const auto [line, otherLine] = firstDifference(*other.text, *reference.text);
            return fail(Kind::charsetDisagreement,
                        asked + " in " + nameOf(charset) + " is answered \"" + encodeUtf8(line) +
                            "\" each time, where in UTF-8 it is \"" + encodeUtf8(otherLine) +
                            "\": not the same text (bytes of another charset under this Charset "
                            "line?)");
        }
        if (varies) {
            notes += (notes.empty() ? "" : "; ") + asked + " varies by itself: not compared";
        }
    }
    plugin.checkNothingLeft("unload");
    if (!replaced.empty()) {
        notes = lackedNote(lacked) + (notes.empty() ? "" : "; " + notes);
    }
    CheckResult result = passNoting(pass(), notes.empty() ? unconvertedNote() : notes);
    if (!replaced.empty()) {
        result.kind = Kind::replacedCharacters;
        result.request = replaced;
    }
    return result;
}

// The version answer as the protocol writes it: status 200, a Charset line
// that names UTF-8 whatever the request's charset, and a Value line.
CheckResult versionAnswerForm(PluginUnderCheck& plugin, const CheckInput&) {
    loadInFolder(plugin);
    for (CharsetIndex charset : convertedCharsets()) {
        const std::string request = versionRequest(nameOf(charset));
        const PluginAnswer answer = plugin.request(request);
        const std::string in = "the version answer in " + nameOf(charset);
        if (!answer.hasBlock) {
            return fail(Kind::versionForm, in + ": request returned no block");
        }
        if (!answer.read) {
            continue;  // its fault is the memory contract's
        }
        const Judgement judgement = judgeAnswer(request, answer.bytes);
        if (judgement.fault) {
            return fail(Kind::versionForm, in + ": " + judgement.fault->text);
        }
        if (judgement.status != 200) {
            return fail(Kind::versionForm,
                        in + " has status " + std::to_string(judgement.status) + ", not 200");
        }
        if (!judgement.answer.header(u"Value")) {
            return fail(Kind::versionForm, in + " has no Value line with the plug-in's version");
        }
    }
    return passNoting(unloadEnds(plugin), unconvertedNote());
}

template CheckResult versionInCharset<SHIFT_JIS>(PluginUnderCheck&, const CheckInput&);
template CheckResult versionInCharset<ISO_2022_JP>(PluginUnderCheck&, const CheckInput&);
template CheckResult versionInCharset<EUC_JP>(PluginUnderCheck&, const CheckInput&);
template CheckResult versionInCharset<UTF_8>(PluginUnderCheck&, const CheckInput&);

}  // namespace chatterwick::tool::checks
