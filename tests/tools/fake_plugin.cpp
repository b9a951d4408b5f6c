// A misbehaving PLUGIN/2.0 plug-in for the host simulator's tests: it answers
// every request with the same block, except a request holding "null-block",
// which gets no block at all. Built without unload too, to stand for a
// library that lacks an export.

#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/win32_api.h"

#ifdef _WIN32
#define FAKE_EXPORT __declspec(dllexport)
#define FAKE_CDECL __cdecl
#else
#define FAKE_EXPORT __attribute__((visibility("default")))
#define FAKE_CDECL
#endif

namespace {

constexpr std::string_view ANSWER = "PLUGIN/2.0 204 No Content\r\nCharset: Shift_JIS\r\n\r\n";
constexpr std::string_view ASKS_FOR_NO_BLOCK = "null-block";

}  // namespace

extern "C" {

FAKE_EXPORT BOOL FAKE_CDECL load(HGLOBAL directory, std::int32_t /*byteCount*/) {
    if (directory != nullptr) {
        GlobalFree(directory);
    }
    return TRUE;
}

FAKE_EXPORT HGLOBAL FAKE_CDECL request(HGLOBAL block, std::int32_t* byteCount) {
    const std::string_view bytes(static_cast<const char*>(block),
                                 static_cast<std::size_t>(*byteCount));
    const bool noBlock = bytes.find(ASKS_FOR_NO_BLOCK) != std::string_view::npos;
    GlobalFree(block);
    *byteCount = static_cast<std::int32_t>(ANSWER.size());
    if (noBlock) {
        return nullptr;
    }
    const HGLOBAL answer = GlobalAlloc(GMEM_FIXED, ANSWER.size() + 1);
    std::memcpy(answer, ANSWER.data(), ANSWER.size());
    static_cast<char*>(answer)[ANSWER.size()] = '\0';
    return answer;
}

#ifndef FAKE_PLUGIN_WITHOUT_UNLOAD
FAKE_EXPORT BOOL FAKE_CDECL unload() {
    return TRUE;
}
#endif

}  // extern "C"
