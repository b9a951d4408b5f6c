// kernel32's MultiByteToWideChar and WideCharToMultiByte on the stand-in:
// the Windows contract (a measuring call with no buffer, then a converting
// call; 0 and the last error on failure) over our converters.
//
// Only flags 0 is implemented, the one value the library passes; other flags
// fail with ERROR_INVALID_FLAGS.

#include <cstring>
#include <limits>
#include <string>

#include "platform/standin/codepage_converters.h"
#include "platform/win32_api.h"

namespace chatterwick::standin {
namespace {

constexpr DWORD ERROR_INVALID_FLAGS = 1004;

enum class CodePage { none, cp932, cp20932, iso2022jp, utf8 };

CodePage codePageOf(UINT number) {
    switch (number) {
        // The host's home system is Japanese Windows, whose ANSI and OEM code
        // pages are both 932: the stand-in answers CP_ACP and CP_OEMCP so.
        case CP_ACP:
        case CP_OEMCP:
        case 932:
            return CodePage::cp932;
        case 20932:
            return CodePage::cp20932;
        case 50220:
            return CodePage::iso2022jp;
        case CP_UTF8:
            return CodePage::utf8;
        default:
            return CodePage::none;
    }
}

int fail(DWORD error) {
    SetLastError(error);
    return 0;
}

// The input and output arguments as Windows checks them; a length of -1 means
// "up to and including the terminating zero".
template <typename In, typename Out>
bool argumentsValid(const In* input, int inputLength, const Out* output, int outputLength) {
    return input != nullptr && inputLength != 0 && inputLength >= -1 && outputLength >= 0 &&
           (output != nullptr || outputLength == 0);
}

std::size_t lengthOf(const char* bytes, int length) {
    return length == -1 ? std::strlen(bytes) + 1 : static_cast<std::size_t>(length);
}
std::size_t lengthOf(const char16_t* units, int length) {
    return length == -1 ? std::char_traits<char16_t>::length(units) + 1
                        : static_cast<std::size_t>(length);
}

template <typename Sink>
int finish(const Sink& sink) {
    // An output beyond int's range fits no buffer Windows could be given.
    if (sink.overflowed() || sink.count() > std::numeric_limits<int>::max()) {
        return fail(ERROR_INSUFFICIENT_BUFFER);
    }
    return static_cast<int>(sink.count());
}

template <typename UnitSink>
void decode(CodePage codePage, Bytes bytes, UnitSink& out) {
    switch (codePage) {
        case CodePage::cp932:
            return decodeDoubleByte(CP932_TABLES, bytes, out);
        case CodePage::cp20932:
            return decodeDoubleByte(CP20932_TABLES, bytes, out);
        case CodePage::iso2022jp:
            return decodeIso2022jp(bytes, out);
        case CodePage::utf8:
            return decodeUtf8(bytes, out);
        case CodePage::none:
            return;
    }
}

template <typename ByteSink>
void encode(CodePage codePage, Units units, ByteSink& out) {
    switch (codePage) {
        case CodePage::cp932:
            return encodeDoubleByte(CP932_TABLES, units, out);
        case CodePage::cp20932:
            return encodeDoubleByte(CP20932_TABLES, units, out);
        case CodePage::iso2022jp:
            return encodeIso2022jp(units, out);
        case CodePage::utf8:
            return encodeUtf8(units, out);
        case CodePage::none:
            return;
    }
}

// Decodes into the sink and gives the call's result.
template <typename UnitSink>
int decodeInto(CodePage codePage, Bytes bytes, UnitSink out) {
    decode(codePage, bytes, out);
    return finish(out);
}

// Encodes into the sink, reports the use of the default character if asked,
// and gives the call's result.
template <typename ByteSink>
int encodeInto(CodePage codePage, Units units, ByteSink out, LPBOOL usedDefaultChar) {
    encode(codePage, units, out);
    if (usedDefaultChar != nullptr) {
        *usedDefaultChar = out.usedDefault() ? TRUE : FALSE;
    }
    return finish(out);
}

}  // namespace
}  // namespace chatterwick::standin

using namespace chatterwick::standin;

extern "C" int WINAPI MultiByteToWideChar(UINT codePageNumber, DWORD flags, LPCSTR bytes,
                                          int byteCount, LPWSTR units, int unitCount) {
    const CodePage codePage = codePageOf(codePageNumber);
    if (!argumentsValid(bytes, byteCount, units, unitCount) || codePage == CodePage::none) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    if (flags != 0) {
        return fail(ERROR_INVALID_FLAGS);
    }
    const Bytes input(reinterpret_cast<const unsigned char*>(bytes), lengthOf(bytes, byteCount));
    // No buffer: the measuring call.
    if (unitCount == 0) {
        return decodeInto(codePage, input, UnitCounter());
    }
    return decodeInto(codePage, input, UnitStore(units, static_cast<std::size_t>(unitCount)));
}

// A default character given by the caller replaces ENCODE_DEFAULT_BYTE; only
// its first byte is used (a one-byte default character). As on Windows, 65001
// takes neither a default character nor the flag that reports its use.
extern "C" int WINAPI WideCharToMultiByte(UINT codePageNumber, DWORD flags, LPCWSTR units,
                                          int unitCount, LPSTR bytes, int byteCount,
                                          LPCSTR defaultChar, LPBOOL usedDefaultChar) {
    const CodePage codePage = codePageOf(codePageNumber);
    if (!argumentsValid(units, unitCount, bytes, byteCount) || codePage == CodePage::none ||
        (codePage == CodePage::utf8 && (defaultChar != nullptr || usedDefaultChar != nullptr))) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    if (flags != 0) {
        return fail(ERROR_INVALID_FLAGS);
    }
    const Units input(units, lengthOf(units, unitCount));
    const char defaultByte = defaultChar != nullptr ? defaultChar[0] : rules::ENCODE_DEFAULT_BYTE;
    // No buffer: the measuring call.
    if (byteCount == 0) {
        return encodeInto(codePage, input, ByteCounter(defaultByte), usedDefaultChar);
    }
    return encodeInto(codePage, input,
                      ByteStore(defaultByte, bytes, static_cast<std::size_t>(byteCount)),
                      usedDefaultChar);
}
