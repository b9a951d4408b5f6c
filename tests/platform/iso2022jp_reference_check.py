#!/usr/bin/env python3
"""Compares the stand-in's code page 50220 with Python's iso2022_jp codec.

Every character of that codec's repertoire (ASCII and JIS X 0208), alone and
as one text, is encoded by both and decoded back by the stand-in. The only
differences allowed are the JIS X 0208 pairs that the stand-in reads through
932's mapping (see platform/standin/codepage_rules.h): there the stand-in may
write "?" for the JIS character or decode the pair to 932's one.

    iso2022jp_reference_check.py path/to/libchatterwick_standin.so
"""
import ctypes
import sys

CODE_PAGE = 50220
# The JIS character, and the 932 character that the same pair reads as.
READ_THROUGH_932 = {
    "\u301c": "\uff5e",
    "\u2016": "\u2225",
    "\u2212": "\uff0d",
    "\u00a2": "\uffe0",
    "\u00a3": "\uffe1",
    "\u00ac": "\uffe2",
}


class StandIn:
    def __init__(self, path):
        library = ctypes.CDLL(path)
        self.to_bytes = library.WideCharToMultiByte
        self.to_units = library.MultiByteToWideChar

    def encode(self, text):
        units = text.encode("utf-16-le")
        count = len(units) // 2
        out = ctypes.create_string_buffer(count * 8 + 16)
        written = self.to_bytes(CODE_PAGE, 0, units, count, out, len(out), None, None)
        return out.raw[:written]

    def decode(self, data):
        out = ctypes.create_string_buffer(len(data) * 2 + 4)
        written = self.to_units(CODE_PAGE, 0, data, len(data), out, len(data) + 2)
        return out.raw[: written * 2].decode("utf-16-le", "surrogatepass")


def repertoire():
    characters = [chr(code) for code in range(0x20, 0x7F)]
    for row in range(0x21, 0x7F):
        for cell in range(0x21, 0x7F):
            try:
                characters.append(bytes([0x1B, 0x24, 0x42, row, cell, 0x1B, 0x28, 0x42]).decode("iso2022_jp"))
            except UnicodeDecodeError:
                pass
    return characters


def allowed(character, written, read_back, reference):
    if character not in READ_THROUGH_932:
        return False
    return written in (b"?", reference) and read_back in (character, READ_THROUGH_932[character])


def main():
    stand_in = StandIn(sys.argv[1])
    characters = repertoire()
    unexplained = []
    for character in characters:
        reference = character.encode("iso2022_jp")
        written = stand_in.encode(character)
        read_back = stand_in.decode(reference)
        if (written, read_back) != (reference, character) and not allowed(
            character, written, read_back, reference
        ):
            unexplained.append(f"U+{ord(character):04X}: wrote {written!r} (codec {reference!r}), read {read_back!r}")

    common = "".join(c for c in characters if c not in READ_THROUGH_932)
    if stand_in.encode(common) != common.encode("iso2022_jp"):
        unexplained.append("the common repertoire as one text is written otherwise than the codec writes it")
    if stand_in.decode(common.encode("iso2022_jp")) != common:
        unexplained.append("the common repertoire as one text does not read back")

    print(f"50220 against iso2022_jp: {len(characters)} characters, "
          f"{len(READ_THROUGH_932)} read through 932's mapping, {len(unexplained)} unexplained")
    for line in unexplained[:20]:
        print("  " + line)
    return 1 if unexplained else 0


if __name__ == "__main__":
    sys.exit(main())
