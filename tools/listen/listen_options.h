#pragma once
// The command line of chatterwick-listen.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/listen/text_file.h"

namespace chatterwick::listen {

struct ListenOptions {
    bool help = false;
    bool version = false;
    std::u16string windowClass = u"MsnMsgrUIManager";
    std::optional<std::u16string> format;  // replaces the message's format
    bool json = false;
    std::optional<std::filesystem::path> file;
    std::u16string offText;  // what the file holds after a switched-off message
    FileEncoding encoding = FileEncoding::utf8;
    std::optional<std::uint64_t> count;  // end after this many status messages
};

struct ParsedListenOptions {
    ListenOptions options;
    std::string error;  // empty when the command line was understood
};

// The arguments after the program's name, in UTF-8.
ParsedListenOptions parseListenOptions(const std::vector<std::string>& arguments);

std::string listenUsageText();

}  // namespace chatterwick::listen
