#pragma once
// The command line of chatterwick-listen.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tools/listen/page.h"
#include "tools/listen/text_file.h"

namespace CLI {
class App;
}  // namespace CLI

namespace chatterwick::listen {

// Where --serve listens: an IP address (127.0.0.1 unless asked) and a port
// (0: one the system picks, which the listener names).
struct ServeAddress {
    std::string address = "127.0.0.1";
    std::uint16_t port = 0;
};

// "[ADDRESS:]PORT", the address an IPv4 one, "localhost" or an IPv6 one in
// brackets; nullopt when it is not one.
std::optional<ServeAddress> parseServeAddress(std::string_view text);

struct ListenOptions {
    std::u16string windowClass = u"MsnMsgrUIManager";
    std::optional<std::u16string> format;  // replaces the message's format
    bool json = false;
    std::optional<std::filesystem::path> file;
    std::u16string offText;  // what the file holds after a switched-off message
    FileEncoding encoding = FileEncoding::utf8;
    std::optional<std::uint64_t> count;            // end after this many status messages
    std::optional<ServeAddress> serve;             // the browser source's server
    std::optional<std::filesystem::path> pageCss;  // the streamer's own CSS for the page
    PageLook pageLook;                             // --page-size, --page-color, ...
    std::optional<std::u16string> show;            // shown from the start, as if a message said it
};

// Declares the listener's options on its command line, into options.
void declareListenOptions(CLI::App& app, ListenOptions& options);

std::string listenUsageText();

}  // namespace chatterwick::listen
