#pragma once
// Byte text to UTF-16 and back through the platform's code page conversions.

#include <string>
#include <string_view>

namespace chatterwick {

// Decodes the bytes, zero bytes included, with the code page; the empty text
// when the platform converts nothing.
std::u16string decodeText(std::string_view bytes, unsigned codePage);

// Encodes the UTF-16 text with the code page; the empty byte string when the
// platform converts nothing.
std::string encodeText(std::u16string_view text, unsigned codePage);

// decodeText's two calls, for a caller that provides the room itself: how
// many units the whole text decodes to, 0 when nothing converts; then the
// conversion into room of that size, which gives how many it wrote, 0 when
// nothing converted.
int decodedLength(std::string_view bytes, unsigned codePage);
int decodeInto(std::string_view bytes, unsigned codePage, char16_t* room, int roomUnits);

// Plain text: the units or bytes 0x20 to 0x7E, CR and LF. The code pages of
// Shift_JIS, EUC-JP and UTF-8 write a plain unit as the one byte of the same
// value and read that byte back as the unit, so that a plain text converts
// without a call to the platform. keepsPlainText says whether the code page is
// one of those; isPlainText whether a text is plain; widenIfPlain widens the
// bytes into the room (as many units as bytes) and says whether they were
// plain, the room holding nothing usable when not; narrowPlainText narrows a
// plain text into the room (as many bytes as units).
bool keepsPlainText(unsigned codePage);
bool isPlainText(std::string_view bytes);
bool isPlainText(std::u16string_view text);
bool widenIfPlain(std::string_view bytes, char16_t* room);
void narrowPlainText(std::u16string_view text, char* room);

// encodeText's two calls, in the same way.
int encodedLength(std::u16string_view text, unsigned codePage);
int encodeInto(std::u16string_view text, unsigned codePage, char* room, int roomBytes);

}  // namespace chatterwick
