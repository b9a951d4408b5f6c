#include "state/ghost_registry.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/lexical_cast.hpp>
#include <boost/tokenizer.hpp>

namespace chatterwick {

namespace {

using PieceTokenizer = boost::tokenizer<boost::char_separator<char16_t>,
                                        std::u16string::const_iterator, std::u16string>;

constexpr char16_t DROPPED_DELIMITERS[] = {LIST_SEPARATOR, u'\0'};
constexpr char16_t KEPT_DELIMITERS[] = {u'\0'};

constexpr std::size_t DISPLAY_TEXT = 1;
constexpr std::size_t REFERENCE2_TEXT = 2;
constexpr std::size_t GHOST_KEY = 3;
constexpr std::size_t REFERENCE4_TEXT = 4;

// A host that sends fewer references than expected gets the missing ones as
// empty texts.
const std::u16string& referenceAt(const std::vector<std::u16string>& references,
                                  std::size_t index) {
    static const std::u16string none;
    return index < references.size() ? references[index] : none;
}

bool isAsciiDigit(char16_t unit) {
    return unit >= u'0' && unit <= u'9';
}

// One optional sign, then at least one digit 0-9. Checked here rather than
// left to lexical_cast, which accepts digit-group separators whenever the
// global locale defines grouping.
bool hasNumberForm(std::u16string_view piece) {
    if (!piece.empty() && (piece.front() == u'-' || piece.front() == u'+')) {
        piece.remove_prefix(1);
    }
    return !piece.empty() && std::ranges::all_of(piece, isAsciiDigit);
}

// Only called on ASCII text, so every unit fits in one char. Narrow text also
// keeps lexical_cast away from char16_t locale facets, which need not exist.
std::string narrowAscii(std::u16string_view text) {
    std::string narrow(text.size(), '\0');
    std::ranges::transform(text, narrow.begin(),
                           [](char16_t unit) { return static_cast<char>(unit); });
    return narrow;
}

// lexical_cast rejects values above 4294967295 and wraps a minus modulo 2^32.
std::uint32_t toUnsigned32(const std::u16string& piece) {
    if (!hasNumberForm(piece)) {
        throw RequestRejected("Reference0 holds a piece that is not a number");
    }
    try {
        return boost::lexical_cast<std::uint32_t>(narrowAscii(piece));
    } catch (const boost::bad_lexical_cast&) {
        throw RequestRejected("Reference0 holds a number above 4294967295");
    }
}

// An empty Reference0 gives no pieces; otherwise k separators give k + 1.
std::vector<std::uint32_t> convertReference0(const std::u16string& reference0) {
    const boost::char_separator<char16_t> separator(DROPPED_DELIMITERS, KEPT_DELIMITERS,
                                                    boost::keep_empty_tokens);
    std::vector<std::uint32_t> values;
    for (const std::u16string& piece : PieceTokenizer(reference0, separator)) {
        values.push_back(toUnsigned32(piece));
    }
    return values;
}

std::vector<GhostEntry>::iterator findGhost(std::vector<GhostEntry>& ghosts,
                                            const std::u16string& key) {
    return std::ranges::find(ghosts, key, &GhostEntry::ghostKey);
}

void appendGhost(std::vector<GhostEntry>& ghosts, const std::vector<std::u16string>& references) {
    GhostEntry entry;
    fillGhostEntry(references, entry);
    ghosts.push_back(std::move(entry));
}

}  // namespace

void fillGhostEntry(const std::vector<std::u16string>& references, GhostEntry& entry) {
    // Built aside and moved in, so a rejected piece leaves the entry as it was.
    GhostEntry filled{convertReference0(referenceAt(references, 0)),
                      referenceAt(references, DISPLAY_TEXT),
                      referenceAt(references, REFERENCE2_TEXT), referenceAt(references, GHOST_KEY),
                      referenceAt(references, REFERENCE4_TEXT)};
    entry = std::move(filled);
}

void recordGhostBoot(PluginContext& context, Request& request, Response& response) {
    appendGhost(context.ghosts, request.references);
    response.status = 204;
}

void recordGhostInfoUpdate(PluginContext& context, Request& request, Response& response) {
    auto& ghosts = context.ghosts;
    auto listed = ghosts.empty() ? ghosts.end()
                                 : findGhost(ghosts, referenceAt(request.references, GHOST_KEY));
    if (listed != ghosts.end()) {
        fillGhostEntry(request.references, *listed);
    } else {
        appendGhost(ghosts, request.references);
    }
    response.status = 204;
}

void recordGhostExit(PluginContext& context, Request& request, Response& response) {
    auto& ghosts = context.ghosts;
    if (!ghosts.empty()) {
        auto listed = findGhost(ghosts, referenceAt(request.references, GHOST_KEY));
        if (listed != ghosts.end()) {
            ghosts.erase(listed);
        }
    }
    response.status = 204;
}

}  // namespace chatterwick
