// Peak memory of one large request, over what the process held before it:
//
//   chatterwick_peak_memory <paths|longline|talk> <UTF-8|Shift_JIS|EUC-JP> <bytes>
//   chatterwick_peak_memory ghosts <charset> <count>
//
// paths: ghostpathlist with one path per reference, each line of at least
// PATH_LINE_BYTES (so that every path is kept);
// longline: ghostpathlist with a single path that fills the block;
// talk: OnSetOriginalText whose talk text fills the block (it is published);
// ghosts: a session of that many ghosts booted one after the other, each boot
// published to one messenger window, then a talk text for each: the peak over
// the session, and the heap in use once all run.
// Prints one JSON object. The block is put together from small encoded
// pieces in storage reserved up front (the kit's request writer), so building
// it leaves no high-water mark above the block itself.

#include <malloc.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "bench_requests.h"
#include "plugin_bench_fixture.h"
#include "protocol/request_pipeline.h"
#include "protocol/response_writer.h"
#include "protocol/text_conversion.h"

namespace {

using namespace chatterwick;

long peakResidentKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The kit's request writer over storage reserved up front, each piece
// encoded as it is written.
class BlockBuilder {
  public:
    BlockBuilder(CharsetIndex charset, std::size_t capacity) : charset_(charset), writer_(block_) {
        block_.reserve(capacity);
    }
    std::string encoded(std::u16string_view text) const {
        return encodeText(text, encodeCodePage(charset_));
    }
    hostkit::RequestWriter& writer() { return writer_; }
    void header(std::u16string_view name, std::u16string_view value) {
        writer_.header(encoded(name), encoded(value));
    }
    // A header whose value is the piece again and again, until the block has
    // at least `bytes` bytes.
    void headerFilledWith(std::u16string_view name, std::u16string_view piece, std::size_t bytes) {
        writer_.beginHeader(encoded(name));
        const std::string encodedPiece = encoded(piece);
        while (block_.size() < bytes) {
            writer_.append(encodedPiece);
        }
        writer_.endLine();
    }
    std::size_t size() const { return block_.size(); }
    // The block itself, not a copy: a copy would raise the high-water mark.
    std::string take() { return std::move(block_); }

  private:
    CharsetIndex charset_;
    std::string block_;
    hostkit::RequestWriter writer_;
};

std::u16string numbered(std::u16string_view prefix, std::size_t n) {
    const std::string digits = std::to_string(n);
    return std::u16string(prefix) + std::u16string(digits.begin(), digits.end());
}

std::string buildBlock(std::string_view shape, CharsetIndex charset, std::size_t bytes) {
    BlockBuilder builder(charset, bytes + 4096);
    builder.writer().requestLine(shape == "talk" ? "GET" : "NOTIFY");
    builder.writer().header("Charset", bench::charsetLabel(charset));
    builder.writer().header("Sender", "host");
    if (shape == "paths") {
        builder.writer().header("ID", "ghostpathlist");
        for (std::size_t i = 0; builder.size() < bytes; ++i) {
            const std::u16string name = numbered(u"Reference", i);
            std::u16string path =
                numbered(i % 2 == 0 ? u"C:\\ghost\\見本のゴースト" : u"C:\\ghost\\sample", i);
            // With its CR LF, the line takes at least PATH_LINE_BYTES.
            const std::size_t lineBytes = builder.encoded(name + u": " + path).size() + 2;
            path.append(lineBytes < bench::PATH_LINE_BYTES ? bench::PATH_LINE_BYTES - lineBytes : 0,
                        u'x');
            builder.header(name, path);
        }
    } else if (shape == "longline") {
        builder.writer().header("ID", "ghostpathlist");
        builder.headerFilledWith(u"Reference0", u"C:\\ゴースト\\sample\\", bytes);
    } else {
        builder.writer().header("ID", "OnSetOriginalText");
        builder.header(u"Reference0", bench::runningGhostKey());
        builder.headerFilledWith(u"Reference1", u"今日はいい天気ですね。OK? ", bytes);
    }
    builder.writer().closingLine();
    return builder.take();
}

CharsetIndex charsetNamed(std::string_view name) {
    for (const CharsetIndex charset : {SHIFT_JIS, ISO_2022_JP, EUC_JP, UTF_8}) {
        if (bench::charsetLabel(charset) == name) {
            return charset;
        }
    }
    return -1;
}

// The heap's bytes in use.
std::size_t heapInUse() {
    return mallinfo2().uordblks;
}

int ghostSession(CharsetIndex charset, std::size_t count) {
    bench::LoadedPlugin plugin;
    const long before = peakResidentKilobytes();
    const std::size_t heapBefore = heapInUse();
    bool answered = plugin.ready();
    for (std::size_t n = 0; n < count; ++n) {
        answered &= processRequest(
                        bench::pluginBlock(bench::ghostBoot(bench::numberedGhostKey(n)), charset))
                        .starts_with("PLUGIN/2.0 204 ");
    }
    for (std::size_t n = 0; n < count; ++n) {
        answered &= processRequest(bench::pluginBlock(
                                       bench::setOriginalText(bench::numberedGhostKey(n)), charset))
                        .starts_with("PLUGIN/2.0 204 ");
    }
    const long peak = peakResidentKilobytes();
    const std::size_t steady = heapInUse() - heapBefore;
    if (!answered) {
        std::fprintf(stderr, "unexpected answer in the session\n");
        return 1;
    }
    std::printf(
        "{\"shape\": \"ghosts\", \"charset\": \"%s\", \"ghosts\": %zu, "
        "\"rss_before_kb\": %ld, \"rss_peak_kb\": %ld, \"heap_steady_bytes\": %zu}\n",
        bench::charsetLabel(charset).c_str(), count, before, peak, steady);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || charsetNamed(argv[2]) < 0) {
        std::fprintf(stderr, "usage: %s <paths|longline|talk> <charset> <bytes>\n", argv[0]);
        return 2;
    }
    const std::string_view shape = argv[1];
    const CharsetIndex charset = charsetNamed(argv[2]);
    if (shape == "ghosts") {
        return ghostSession(charset, std::stoul(argv[3]));
    }
    const std::string block = buildBlock(shape, charset, std::stoul(argv[3]));

    bench::LoadedPlugin plugin;
    const std::string answer =
        processRequest(bench::pluginBlock(bench::ghostBoot(bench::runningGhostKey()), charset));
    const long before = peakResidentKilobytes();
    const std::string response = processRequest(block);
    const long peak = peakResidentKilobytes();
    if (!plugin.ready() || !response.starts_with("PLUGIN/2.0 204 ")) {
        std::fprintf(stderr, "unexpected answer: %.40s\n", response.c_str());
        return 1;
    }
    const double ratio = static_cast<double>(peak - before) * 1024.0 / block.size();
    std::printf(
        "{\"shape\": \"%s\", \"charset\": \"%s\", \"request_bytes\": %zu, "
        "\"rss_before_kb\": %ld, \"rss_peak_kb\": %ld, \"ratio\": %.3f}\n",
        argv[1], argv[2], block.size(), before, peak, ratio);
    return 0;
}
