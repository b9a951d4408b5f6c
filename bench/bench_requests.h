#pragma once
// The request blocks the benchmarks send: the typical requests of a running
// host, the same header lines under an HTTP/1.1 request line for the peer
// parser, Japanese text for the conversions, and blocks that grow with a
// parameter for the scaling runs.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "hostkit/request_text.h"
#include "protocol/charset.h"

namespace chatterwick::bench {

struct HeaderLine {
    std::u16string name;
    std::u16string value;
};

// A request apart from its charset: the method and the header lines after
// the Charset line.
struct RequestShape {
    std::u16string method;
    std::vector<HeaderLine> headers;
};

// What processRequest is expected to do with a typical request.
struct TypicalRequest {
    std::string name;
    RequestShape shape;
    std::string expectedStatusLine;  // the answer's first bytes
    bool publishes = false;          // sends the status text to the messenger
    bool addsGhost = false;          // the benchmark removes the ghost again
};

inline constexpr CharsetIndex BENCH_CHARSETS[] = {UTF_8, SHIFT_JIS};

// The name benchmarks carry for a charset ("UTF-8", "Shift_JIS", ...).
using hostkit::charsetLabel;

// "<method> PLUGIN/2.0", "Charset: <name>", the header lines, the empty line,
// each ended by CR LF, in the charset's code page (the kit's composer).
// Encoded line by line, so a block of many megabytes needs no UTF-16 copy of
// itself.
std::string pluginBlock(const RequestShape& shape, CharsetIndex charset);

// The same lines under the request line "<method> / HTTP/1.1", with each
// LIST_SEPARATOR written as a comma.
std::string httpBlock(const RequestShape& shape, CharsetIndex charset);

// The key of the ghost that is running before each typical request.
std::u16string runningGhostKey();
// OnGhostBoot with five references for a ghost with the key.
RequestShape ghostBoot(std::u16string_view key);
// OnGhostExit for the ghost with the key.
RequestShape ghostExit(std::u16string_view key);
// OnSetOriginalText: the ghost's key and its talk text.
RequestShape setOriginalText(std::u16string_view key);
// ghostpathlist with one reference per path.
RequestShape ghostPathList(const std::vector<std::u16string>& paths);

// version, OnSecondChange, OnGhostBoot (5 references), OnSetOriginalText (2)
// and ghostpathlist (50 paths).
std::vector<TypicalRequest> typicalRequests();

// The least size of a path's reference line. The parser reads a line beyond
// reference 65535 but keeps nothing of it, which costs less per byte: with
// lines of this size, a block of 16 MiB stays within 65536 paths, so blocks
// of every size measure paths that are kept.
inline constexpr std::size_t PATH_LINE_BYTES = (std::size_t{16} << 20) / 65536;

// Paths whose reference lines are PATH_LINE_BYTES or a little more, every
// other one with Japanese names, until the ghostpathlist block in the charset
// holds about the given number of bytes.
std::vector<std::u16string> pathsFilling(std::size_t blockBytes, CharsetIndex charset);

// The n-th of a family of ghost keys, for lists of many ghosts.
std::u16string numberedGhostKey(std::size_t n);

}  // namespace chatterwick::bench
