#include "tools/listen/text_file.h"

#include <cerrno>
#include <chrono>
#include <fstream>
#include <random>
#include <system_error>
#include <thread>

#include "platform/win32_api.h"
#include "tools/common/utf8.h"

namespace chatterwick::listen {
namespace {

// A reader that has the file open may hold up its replacement on Windows for a
// moment; the rename is tried again a few times before the message is given up.
constexpr int RENAME_TRIES = 5;
constexpr std::chrono::milliseconds RENAME_PAUSE{20};

// The temporary file's name: beside PATH (so that the rename stays on one
// volume), with a suffix of this process's own, so that two listeners that
// keep the same file do not write into each other's temporary file.
std::filesystem::path temporaryPath(const std::filesystem::path& path) {
    static const unsigned suffix = std::random_device{}();
    std::filesystem::path temporary = path;
    temporary += ".listen-" + std::to_string(suffix) + ".tmp";
    return temporary;
}

std::string nameOf(const std::filesystem::path& path) {
    return tool::encodeUtf8(path.u16string());
}

// Why a file could not be written: its folder named, and the system's reason.
std::string writeFailure(const std::filesystem::path& path, int error) {
    std::error_code ignored;
    const std::filesystem::path whole = std::filesystem::absolute(path, ignored);
    const std::filesystem::path folder = (whole.empty() ? path : whole).parent_path();
    const std::string reason =
        error != 0 ? std::generic_category().message(error) : "the system gave no reason";
    if (!std::filesystem::is_directory(folder, ignored)) {
        return "cannot write " + nameOf(path) + ": the folder " + nameOf(folder) +
               " does not exist (" + reason + ")";
    }
    return "cannot write " + nameOf(path) + " in the folder " + nameOf(folder) + ": " + reason;
}

bool renameOver(const std::filesystem::path& from, const std::filesystem::path& to) {
    const std::u16string fromName = from.u16string();
    const std::u16string toName = to.u16string();
    for (int attempt = 0; attempt < RENAME_TRIES; ++attempt) {
        if (attempt > 0) {
            std::this_thread::sleep_for(RENAME_PAUSE);
        }
        if (MoveFileExW(platform::wideUnits(fromName.c_str()), platform::wideUnits(toName.c_str()),
                        MOVEFILE_REPLACE_EXISTING) != FALSE) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string fileBytes(std::u16string_view text, FileEncoding encoding) {
    if (encoding == FileEncoding::utf8) {
        return tool::encodeUtf8(text);
    }
    std::string bytes = "\xFF\xFE";
    bytes.reserve(2 + 2 * text.size());
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

std::string replaceFile(const std::filesystem::path& path, std::string_view bytes) {
    const std::filesystem::path temporary = temporaryPath(path);
    {
        errno = 0;
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            const int error = errno;
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return writeFailure(path, error);
        }
    }
    if (!renameOver(temporary, path)) {
        const std::string reason = "error " + std::to_string(GetLastError());
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return "cannot replace " + nameOf(path) + " (" + reason + ")";
    }
    return {};
}

std::string readFile(const std::filesystem::path& path, std::size_t maxBytes, std::string& bytes) {
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        const int error = errno;
        return "cannot read " + nameOf(path) + ": " +
               (error != 0 ? std::generic_category().message(error) : "the system gave no reason");
    }
    bytes.assign(maxBytes + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (in.bad()) {
        return "cannot read " + nameOf(path);
    }
    if (bytes.size() > maxBytes) {
        return "cannot read " + nameOf(path) + ": longer than " + std::to_string(maxBytes) +
               " bytes";
    }
    return {};
}

}  // namespace chatterwick::listen
