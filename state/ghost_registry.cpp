#include "state/ghost_registry.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The pieces reach lexical_cast only after hasNumberForm has found nothing
// but a sign and the digits 0-9, which every locale reads alike: the
// conversion need not consult the global locale (and take its lock) each time.
// No other part of the library uses lexical_cast.
#define BOOST_LEXICAL_CAST_ASSUME_C_LOCALE
#include <boost/lexical_cast.hpp>
#include <boost/tokenizer.hpp>

namespace chatterwick {

namespace {

// A piece of Reference0 as the tokenizer delivers it: where its units lie in
// the reference, not a copy of them.
struct Piece {
    std::u16string_view units;

    void assign(const char16_t* begin, const char16_t* end) {
        units = std::u16string_view(begin, static_cast<std::size_t>(end - begin));
    }
};

using PieceTokenizer = boost::tokenizer<boost::char_separator<char16_t>, const char16_t*, Piece>;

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

// Pieces of this length or less are narrowed on the stack: a sign and ten
// digits, with room for some leading zeros.
constexpr std::size_t SHORT_PIECE_UNITS = 32;

// lexical_cast rejects values above 4294967295 and wraps a minus modulo 2^32.
// Only called on ASCII text, so every unit fits in one char. Narrow text also
// keeps lexical_cast away from char16_t locale facets, which need not exist.
std::uint32_t castNarrowed(std::u16string_view piece) {
    const auto narrow = [](char16_t unit) { return static_cast<char>(unit); };
    if (piece.size() <= SHORT_PIECE_UNITS) {
        std::array<char, SHORT_PIECE_UNITS> chars;
        std::ranges::transform(piece, chars.begin(), narrow);
        return boost::lexical_cast<std::uint32_t>(chars.data(), piece.size());
    }
    std::string chars(piece.size(), '\0');
    std::ranges::transform(piece, chars.begin(), narrow);
    return boost::lexical_cast<std::uint32_t>(chars);
}

void requireNumberForm(std::u16string_view piece) {
    if (!hasNumberForm(piece)) {
        throw RequestRejected("Reference0 holds a piece that is not a number");
    }
}

std::uint32_t toUnsigned32(std::u16string_view piece) {
    requireNumberForm(piece);
    try {
        return castNarrowed(piece);
    } catch (const boost::bad_lexical_cast&) {
        throw RequestRejected("Reference0 holds a number above 4294967295");
    }
}

// Calls visit with each piece of a non-empty Reference0, in order: k
// separators give k + 1 pieces.
template <typename Visit>
void forEachPiece(const std::u16string& reference0, Visit visit) {
    const boost::char_separator<char16_t> separator(DROPPED_DELIMITERS, KEPT_DELIMITERS,
                                                    boost::keep_empty_tokens);
    const char16_t* const begin = reference0.data();
    const PieceTokenizer pieces(begin, begin + reference0.size(), separator);
    // at_end() rather than a comparison with end(), which would copy the
    // separator (and its two delimiter strings) once more.
    for (auto piece = pieces.begin(); !piece.at_end(); ++piece) {
        visit(piece->units);
    }
}

// An empty Reference0 gives no pieces. Every piece is checked for its form
// before room is taken for the values, so that a Reference0 that is refused
// (one of separators only, say) takes none: room for a value per separator
// would be twice the reference's own size.
std::vector<std::uint32_t> convertReference0(const std::u16string& reference0) {
    std::vector<std::uint32_t> values;
    if (reference0.empty()) {
        return values;
    }
    std::size_t count = 0;
    forEachPiece(reference0, [&count](std::u16string_view piece) {
        requireNumberForm(piece);
        ++count;
    });
    values.reserve(count);
    forEachPiece(reference0,
                 [&values](std::u16string_view piece) { values.push_back(toUnsigned32(piece)); });
    return values;
}

std::vector<GhostEntry>::iterator findGhost(std::vector<GhostEntry>& ghosts,
                                            const std::u16string& key) {
    return std::ranges::find(ghosts, key, &GhostEntry::ghostKey);
}

// The entry that the references describe. Reference0 is converted first, so
// a rejected piece throws before any text is copied.
GhostEntry describedGhost(const std::vector<std::u16string>& references) {
    return {convertReference0(referenceAt(references, 0)), referenceAt(references, DISPLAY_TEXT),
            referenceAt(references, REFERENCE2_TEXT), referenceAt(references, GHOST_KEY),
            referenceAt(references, REFERENCE4_TEXT)};
}

// Appended only once it is complete.
void appendGhost(std::vector<GhostEntry>& ghosts, const std::vector<std::u16string>& references) {
    ghosts.push_back(describedGhost(references));
}

}  // namespace

void fillGhostEntry(const std::vector<std::u16string>& references, GhostEntry& entry) {
    // Built aside and moved in, so a rejected piece leaves the entry as it was.
    entry = describedGhost(references);
}

void recordGhostBoot(PluginContext& context, Request& request, Response& response) {
    appendGhost(context.ghosts, request.references);
    response.status = STATUS_NO_CONTENT;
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
    response.status = STATUS_NO_CONTENT;
}

void recordGhostExit(PluginContext& context, Request& request, Response& response) {
    auto& ghosts = context.ghosts;
    if (!ghosts.empty()) {
        auto listed = findGhost(ghosts, referenceAt(request.references, GHOST_KEY));
        if (listed != ghosts.end()) {
            ghosts.erase(listed);
        }
    }
    response.status = STATUS_NO_CONTENT;
}

}  // namespace chatterwick
