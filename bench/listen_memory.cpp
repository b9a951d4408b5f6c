// What the listener holds when its readers fall behind, in a process of its
// own on the stand-in (not timed):
//
//   chatterwick_listen_memory queue N          N status messages sent while
//                                              the output is held
//   chatterwick_listen_memory slow-client N [UNITS]
//                                              N messages of UNITS units each
//                                              (1 Mi), without a client and
//                                              then while a client of /events
//                                              reads nothing
//
// Prints one JSON object: the resident memory that the messages added, how
// many the listener kept or dropped, and the longest that one send waited.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <thread>
#include <vector>
// Asio of Boost 1.74 uses std::exchange without including <utility>.
#include <utility>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include "listener_thread.h"
#include "status_messages.h"
#include "tools/listen/status_reading.h"

namespace {

using namespace chatterwick;
using Clock = std::chrono::steady_clock;
using testing::HeldOutput;

// The text of a large message (2 MiB), the default of slow-client.
constexpr std::size_t LARGE_UNITS = std::size_t{1} << 20;

long residentKilobytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:")) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

std::string statusBytes(std::u16string_view item) {
    return testing::bytesOf(testing::statusText(true, item));
}

// Sends as the plug-in does; the longest wait, in microseconds, is kept in `longest`.
void sendTimed(testing::ListenerThread& listener, const std::string& bytes, long& longest) {
    const auto start = Clock::now();
    listener.send(listen::STATUS_MESSAGE_DATA, bytes);
    const long waited = static_cast<long>(
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
    longest = std::max(longest, waited);
}

// The number in the note "N message(s) lost", 0 when there is none.
std::string lostCount(const std::string& notes) {
    const std::size_t at = notes.find(" message(s) lost");
    if (at == std::string::npos) {
        return "0";
    }
    const std::size_t start = notes.rfind(' ', at - 1) + 1;
    return notes.substr(start, at - start);
}

int queue(long messages) {
    HeldOutput held;
    long longest = 0;
    long grown = 0;
    std::string notes;
    {
        testing::ListenerThread listener({"--class", "ListenMemory"}, u"ListenMemory", {}, &held);
        sendTimed(listener, statusBytes(u"first"), longest);
        held.waitForAWriter();
        const long before = residentKilobytes();
        for (long i = 0; i < messages; ++i) {
            sendTimed(listener, statusBytes(u"Listening to the rain"), longest);
        }
        grown = residentKilobytes() - before;
        held.release();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        notes = listener.err();
    }
    std::printf(R"({"mode":"queue","sent":%ld,"dropped":%s,"rss_growth_kib":%ld,)"
                R"("longest_send_us":%ld})"
                "\n",
                messages, lostCount(notes).c_str(), grown, longest);
    return 0;
}

// Takes everything and keeps nothing.
class Discarded : public std::streambuf {
  protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

struct SlowClientRun {
    long peakGrowthKib = 0;
    long longestSendUs = 0;
    bool dropped = false;
};

// With `client`, a client of /events that reads nothing after its request.
SlowClientRun slowClientRun(long messages, std::size_t units, bool client) {
    namespace asio = boost::asio;
    Discarded discarded;
    SlowClientRun run;
    long& longest = run.longestSendUs;
    {
        testing::ListenerThread listener({"--class", "ListenMemory", "--serve", "127.0.0.1:0"},
                                         u"ListenMemory", {}, &discarded);
        asio::io_context io;
        asio::ip::tcp::socket reader(io);
        if (client) {
            reader.connect({asio::ip::make_address("127.0.0.1"), listener.port()});
            const std::string request =
                "GET /events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(listener.port()) +
                "\r\n\r\n";
            asio::write(reader, asio::buffer(request));
        }
        const std::string bytes = statusBytes(std::u16string(units, u'a'));
        const long before = residentKilobytes();
        long peak = 0;
        for (long i = 0; i < messages; ++i) {
            sendTimed(listener, bytes, longest);
            if (units >= LARGE_UNITS) {
                // Time for the output and the server to take it, as between a host's events.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            peak = std::max(peak, residentKilobytes() - before);
        }
        run.peakGrowthKib = peak;
        run.dropped = listener.err().find("was dropped") != std::string::npos;
    }
    return run;
}

int slowClient(long messages, std::size_t units) {
    const SlowClientRun alone = slowClientRun(messages, units, false);
    const SlowClientRun slow = slowClientRun(messages, units, true);
    std::printf(R"({"mode":"slow-client","sent":%ld,"units_each":%zu,)"
                R"("without_client":{"peak_rss_growth_kib":%ld,"longest_send_us":%ld},)"
                R"("with_slow_client":{"peak_rss_growth_kib":%ld,"longest_send_us":%ld,)"
                R"("dropped":%s}})"
                "\n",
                messages, units, alone.peakGrowthKib, alone.longestSendUs, slow.peakGrowthKib,
                slow.longestSendUs, slow.dropped ? "true" : "false");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc >= 3 ? argv[1] : "";
    if (mode != "queue" && mode != "slow-client") {
        std::fprintf(stderr, "usage: chatterwick_listen_memory queue N | slow-client N [UNITS]\n");
        return 2;
    }
    const long messages = std::stol(argv[2]);
    const std::size_t units = argc >= 4 ? std::stoul(argv[3]) : LARGE_UNITS;
    return mode == "queue" ? queue(messages) : slowClient(messages, units);
}
