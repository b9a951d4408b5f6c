// The request IDs among a library's strings: the sections of data are found
// from the file's own headers (PE or ELF, little-endian), and each is read
// for runs of ID characters, once byte by byte and once as UTF-16LE units
// at both alignments.

#include "tools/check/watch/library_ids.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <unordered_set>

#include "hostkit/plugin_library.h"

namespace chatterwick::tool {
namespace {

// A library larger than this is read only this far: a plug-in's data stands
// well within it.
constexpr std::size_t MAX_FILE_BYTES = std::size_t{64} << 20;
// More sections than a library has; a header that counts more is broken.
constexpr std::size_t MAX_SECTIONS = 256;

struct Section {
    std::string name;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// A little-endian number of `count` bytes at `at`, or nothing past the end.
std::optional<std::uint64_t> numberAt(std::span<const unsigned char> file, std::uint64_t at,
                                      std::size_t count) {
    if (at > file.size() || count > file.size() - at) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (std::size_t i = count; i-- > 0;) {
        value = value << 8 | file[static_cast<std::size_t>(at) + i];
    }
    return value;
}

// The zero-ended name at `at`, at most `limit` bytes long.
std::string nameAt(std::span<const unsigned char> file, std::uint64_t at, std::size_t limit) {
    std::string name;
    for (std::uint64_t i = at; i < file.size() && name.size() < limit && file[i] != 0; ++i) {
        name.push_back(static_cast<char>(file[i]));
    }
    return name;
}

// The PE file's sections of initialised data that do not execute (.rdata, .data).
std::vector<Section> peDataSections(std::span<const unsigned char> file) {
    constexpr std::uint64_t INITIALISED_DATA = 0x40;
    constexpr std::uint64_t EXECUTES = 0x20000000;
    constexpr std::size_t SECTION_HEADER = 40;
    const auto header = numberAt(file, 0x3c, 4);
    if (!header || numberAt(file, *header, 4) != 0x4550) {  // "PE\0\0"
        return {};
    }
    const auto count = numberAt(file, *header + 6, 2);
    const auto optionalSize = numberAt(file, *header + 20, 2);
    if (!count || !optionalSize || *count > MAX_SECTIONS) {
        return {};
    }
    const std::uint64_t table = *header + 24 + *optionalSize;
    std::vector<Section> sections;
    for (std::size_t i = 0; i < *count; ++i) {
        const std::uint64_t at = table + i * SECTION_HEADER;
        const auto size = numberAt(file, at + 16, 4);
        const auto offset = numberAt(file, at + 20, 4);
        const auto flags = numberAt(file, at + 36, 4);
        if (!size || !offset || !flags) {
            break;
        }
        if ((*flags & INITIALISED_DATA) != 0 && (*flags & EXECUTES) == 0) {
            sections.push_back({nameAt(file, at, 8), *offset, *size});
        }
    }
    return sections;
}

// The ELF file's sections of program data that are loaded and do not
// execute (.rodata, .data).
std::vector<Section> elfDataSections(std::span<const unsigned char> file) {
    constexpr std::uint64_t PROGRAM_DATA = 1;
    constexpr std::uint64_t LOADED = 2;
    constexpr std::uint64_t EXECUTES = 4;
    const auto width = numberAt(file, 4, 1);
    if (width != 1 && width != 2) {
        return {};
    }
    const bool wide = width == 2;
    const std::size_t word = wide ? 8 : 4;
    const auto table = numberAt(file, wide ? 0x28 : 0x20, word);
    const auto entrySize = numberAt(file, wide ? 0x3a : 0x2e, 2);
    const auto count = numberAt(file, wide ? 0x3c : 0x30, 2);
    const auto namesIndex = numberAt(file, wide ? 0x3e : 0x32, 2);
    if (!table || !entrySize || !count || !namesIndex || *count > MAX_SECTIONS ||
        *entrySize < (wide ? 0x40u : 0x28u)) {
        return {};
    }
    const auto field = [&](std::size_t index, std::size_t at32, std::size_t at64,
                           std::size_t bytes32, std::size_t bytes64) {
        return numberAt(file, *table + index * *entrySize + (wide ? at64 : at32),
                        wide ? bytes64 : bytes32);
    };
    const auto names = field(*namesIndex, 0x10, 0x18, 4, 8);
    std::vector<Section> sections;
    for (std::size_t i = 0; i < *count; ++i) {
        const auto name = field(i, 0x00, 0x00, 4, 4);
        const auto type = field(i, 0x04, 0x04, 4, 4);
        const auto flags = field(i, 0x08, 0x08, 4, 8);
        const auto offset = field(i, 0x10, 0x18, 4, 8);
        const auto size = field(i, 0x14, 0x20, 4, 8);
        if (!name || !type || !flags || !offset || !size) {
            break;
        }
        if (*type == PROGRAM_DATA && (*flags & LOADED) != 0 && (*flags & EXECUTES) == 0) {
            sections.push_back(
                {names ? nameAt(file, *names + *name, 32) : std::string(), *offset, *size});
        }
    }
    return sections;
}

std::vector<Section> dataSections(std::span<const unsigned char> file) {
    if (file.size() >= 4 && file[0] == 0x7f && file[1] == 'E' && file[2] == 'L' && file[3] == 'F') {
        return elfDataSections(file);
    }
    if (file.size() >= 2 && file[0] == 'M' && file[1] == 'Z') {
        return peDataSections(file);
    }
    return {};
}

bool isIdCharacter(unsigned value) {
    return (value >= 'a' && value <= 'z') || (value >= 'A' && value <= 'Z') ||
           (value >= '0' && value <= '9') || value == '_';
}

// Each run of the characters `accepts` takes, read in units of `step` bytes
// from `start`, of at most `longest` characters (a longer one is none), told
// with whether a wide run's first unit follows a single-byte character: then
// it may begin with the last character of a single-byte string and its
// terminating zero ("...create" then "ghostpathlist" in UTF-16).
template <typename Accepts, typename Told>
void eachRun(std::span<const unsigned char> bytes, std::size_t start, std::size_t step,
             std::size_t longest, Accepts accepts, Told told) {
    std::string run;
    bool tooLong = false;
    bool afterNarrowText = false;
    const auto end = [&] {
        if (!tooLong && !run.empty()) {
            told(run, afterNarrowText);
        }
        run.clear();
        tooLong = false;
    };
    for (std::size_t at = start; at + step <= bytes.size(); at += step) {
        const unsigned value = step == 1 ? bytes[at] : bytes[at] | bytes[at + 1] << 8;
        if (run.empty()) {
            afterNarrowText = step == 2 && at > 0 && accepts(bytes[at - 1]);
        }
        if (!accepts(value)) {
            end();
        } else if (run.size() < longest) {
            run.push_back(static_cast<char>(value));
        } else {
            tooLong = true;
        }
    }
    end();
}

// Collects the IDs of one section, read in units of `step` bytes from `start`.
class Collector {
  public:
    explicit Collector(FoundIds& found) : found_(found) {}

    void read(std::span<const unsigned char> bytes, std::size_t start, std::size_t step,
              const std::string& place) {
        bool took = false;
        eachRun(bytes, start, step, MAX_ID_LENGTH, isIdCharacter,
                [&](const std::string& run, bool afterNarrowText) {
                    const std::string_view rest = std::string_view(run).substr(1);
                    if (afterNarrowText && looksLikeRequestId(rest)) {
                        took = take(std::string(rest)) || took;
                    } else if (looksLikeRequestId(run)) {
                        took = take(run) || took;
                    }
                });
        if (took && std::ranges::find(found_.places, place) == found_.places.end()) {
            found_.places.push_back(place);
        }
    }

  private:
    bool take(const std::string& id) {
        if (std::ranges::find(found_.ids, id) != found_.ids.end()) {
            return true;
        }
        if (found_.ids.size() == MAX_FOUND_IDS) {
            found_.cut = true;
            return false;
        }
        found_.ids.push_back(id);
        return true;
    }

    FoundIds& found_;
};

}  // namespace

bool looksLikeRequestId(std::string_view text) {
    if (text.size() < 3 || text.size() > MAX_ID_LENGTH || !std::ranges::all_of(text, [](char c) {
            return isIdCharacter(static_cast<unsigned char>(c));
        })) {
        return false;
    }
    if (text.starts_with("On")) {
        return text[2] >= 'A' && text[2] <= 'Z';
    }
    const bool lowerCase = std::ranges::all_of(text, [](char c) { return c >= 'a' && c <= 'z'; });
    return lowerCase && ((text.starts_with("installed") && text.size() > 9) ||
                         (text.ends_with("pathlist") && text.size() > 8));
}

namespace {

// Reads each data section of the file once byte by byte and once as
// UTF-16LE units at both alignments.
void readDataSections(std::span<const unsigned char> file,
                      const std::function<void(std::span<const unsigned char>, std::size_t,
                                               std::size_t, const std::string&)>& read) {
    const std::vector<Section> sections = dataSections(file);
    for (const std::size_t step : {std::size_t{1}, std::size_t{2}}) {
        for (const Section& section : sections) {
            if (section.offset >= file.size()) {
                continue;
            }
            const auto offset = static_cast<std::size_t>(section.offset);
            const auto bytes =
                file.subspan(offset, static_cast<std::size_t>(std::min<std::uint64_t>(
                                         section.size, file.size() - offset)));
            const std::string place = section.name + (step == 1 ? " (single-byte)" : " (UTF-16LE)");
            for (std::size_t start = 0; start < step; ++start) {
                read(bytes, start, step, place);
            }
        }
    }
}

// The file's bytes, read up to a bound; none when it cannot be read.
std::vector<unsigned char> fileBytes(const std::filesystem::path& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes(
        error ? 0 : static_cast<std::size_t>(std::min<std::uintmax_t>(size, MAX_FILE_BYTES)));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return bytes;
}

bool isNameCharacter(unsigned value) {
    return isIdCharacter(value) || value == '.' || value == '-';
}

}  // namespace

FoundIds requestIdsIn(std::span<const unsigned char> file) {
    FoundIds found;
    Collector collector(found);
    readDataSections(file, [&collector](std::span<const unsigned char> bytes, std::size_t start,
                                        std::size_t step, const std::string& place) {
        collector.read(bytes, start, step, place);
    });
    return found;
}

FoundIds requestIdsInFile(const std::string& utf8Path) {
    return requestIdsIn(fileBytes(hostkit::pathFromText(utf8Path)));
}

std::vector<std::string> namesIn(std::span<const unsigned char> file) {
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    const auto add = [&](std::string_view name) {
        if (name.size() >= MIN_NAME_LENGTH && names.size() < MAX_NAMES &&
            seen.emplace(name).second) {
            names.emplace_back(name);
        }
    };
    readDataSections(file, [&](std::span<const unsigned char> bytes, std::size_t start,
                               std::size_t step, const std::string&) {
        // Which of the two a wide run after single-byte text is cannot be
        // told: both are asked for.
        eachRun(bytes, start, step, MAX_NAME_LENGTH, isNameCharacter,
                [&](const std::string& run, bool afterNarrowText) {
                    add(run);
                    if (afterNarrowText) {
                        add(std::string_view(run).substr(1));
                    }
                });
    });
    return names;
}

std::vector<std::string> namesInFile(const std::filesystem::path& path) {
    return namesIn(fileBytes(path));
}

}  // namespace chatterwick::tool
