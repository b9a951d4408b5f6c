#include "tools/common/session.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "hostkit/plugin_library.h"
#include "platform/win32_api.h"
#include "protocol/charset.h"
#include "protocol/text_conversion.h"
#include "tools/common/utf8.h"
#include "tools/common/visible_text.h"

namespace chatterwick::tool {
namespace {

constexpr std::size_t MAX_CLASS_UNITS = 255;  // Windows' limit for a class name
constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

struct CommandWords {
    std::string_view name;
    std::string_view argument;  // the rest of the line, trimmed
};

CommandWords splitCommand(std::string_view line) {
    const std::string_view text = trimmed(line);
    std::size_t end = 0;
    while (end < text.size() && !isBlank(text[end])) {
        ++end;
    }
    return {text.substr(0, end), trimmed(text.substr(end))};
}

SessionParser::Outcome failure(int line, std::string message) {
    return {std::nullopt, SessionError{line, std::move(message)}};
}

SessionParser::Outcome stepOf(Step step) {
    return {std::move(step), std::nullopt};
}

SessionParser::Outcome windowStep(StepKind kind, const CommandWords& words, int line) {
    const auto name = decodeUtf8(words.argument);
    if (!name) {
        return failure(line, "the class name is not valid UTF-8");
    }
    if (name->empty()) {
        return failure(line, std::string(words.name) + " needs a window class name");
    }
    if (name->size() > MAX_CLASS_UNITS) {
        return failure(line, "a window class name has at most 255 characters");
    }
    return stepOf(windowStepOf(kind, *name, line));
}

SessionParser::Outcome loadStep(const CommandWords& words, int line) {
    Step step = stepOfKind(StepKind::Load, line);
    if (words.argument.empty()) {
        return stepOf(std::move(step));  // a null block
    }
    const auto directory = decodeUtf8(words.argument);
    if (!directory) {
        return failure(line, "the directory is not valid UTF-8");
    }
    step.directory = encodeExactly(*directory, CP_OEMCP);
    if (!step.directory) {
        return failure(line, "the directory cannot be written in the OEM code page");
    }
    return stepOf(std::move(step));
}

SessionParser::Outcome bareStep(StepKind kind, const CommandWords& words, int line) {
    if (!words.argument.empty()) {
        return failure(line, std::string(words.name) + " takes no argument");
    }
    return stepOf(stepOfKind(kind, line));
}

}  // namespace

SessionParser::Outcome SessionParser::feed(std::string_view line, int lineNumber) {
    Outcome outcome = block_ ? blockLine(line, lineNumber) : command(line, lineNumber);
    if (outcome.error && !outcome.lineRefused) {
        block_.reset();
        notes_.clear();
    }
    if (outcome.step) {
        outcome.step->notes = std::exchange(notes_, {});
        if (outcome.step->kind != StepKind::Expect) {
            lastStep_ = outcome.step->kind;
        }
    }
    return outcome;
}

SessionParser::Outcome SessionParser::command(std::string_view line, int lineNumber) {
    const std::string_view text = trimmed(line);
    if (text.empty()) {
        notes_.clear();  // a blank line parts a comment from the step below
        return {};
    }
    if (text.front() == '#') {
        std::string_view note = text.substr(1);
        notes_.emplace_back(note.starts_with(' ') ? note.substr(1) : note);
        return {};
    }
    const CommandWords words = splitCommand(line);
    if (words.name == "request" || words.name == "raw") {
        const bool raw = words.name == "raw";
        if (raw && !words.argument.empty()) {
            return failure(lineNumber, "raw takes no argument");
        }
        const std::string_view method = words.argument.empty() ? "GET" : words.argument;
        const auto methodText = decodeUtf8(method);
        if (!methodText || method.find_first_of(" \t") != std::string_view::npos) {
            return failure(lineNumber, "request takes one word, the method (GET by default)");
        }
        block_ = OpenBlock{lineNumber, raw, *methodText, {}};
        return {};
    }
    if (words.name == "load") {
        return loadStep(words, lineNumber);
    }
    if (words.name == "unload") {
        return bareStep(StepKind::Unload, words, lineNumber);
    }
    if (words.name == "detach") {
        return bareStep(StepKind::Detach, words, lineNumber);
    }
    if (words.name == "open") {
        return windowStep(StepKind::Open, words, lineNumber);
    }
    if (words.name == "close") {
        return windowStep(StepKind::Close, words, lineNumber);
    }
    if (words.name == "expect") {
        return expectStep(words.argument, lineNumber);
    }
    if (words.name == "end") {
        return failure(lineNumber, "end without request");
    }
    return failure(lineNumber, "unknown command \"" + std::string(words.name) +
                                   "\" (expected load, request, raw, unload, detach, open, "
                                   "close, expect or a # comment)");
}

SessionParser::Outcome SessionParser::expectStep(std::string_view words, int lineNumber) {
    ExpectationRead read = readExpectation(words);
    if (!read.expectation) {
        return failure(lineNumber, read.error);
    }
    if (!lastStep_) {
        return failure(lineNumber, "an expectation follows the step it is about");
    }
    if (read.expectation->ofAnAnswer() && lastStep_ != StepKind::Request) {
        return failure(lineNumber, "expect status and expect header follow a request");
    }
    Step step = stepOfKind(StepKind::Expect, lineNumber);
    step.expectation = std::move(*read.expectation);
    return stepOf(std::move(step));
}

SessionParser::Outcome SessionParser::blockLine(std::string_view line, int lineNumber) {
    if (trimmed(line) == "end") {
        const BuiltBlock built =
            block_->raw ? buildRawBlock(block_->lines)
                        : buildRequestBlock(block_->lines, block_->method, block_->line);
        if (built.error) {
            return failure(built.error->line, built.error->message);
        }
        Step step = stepOfKind(StepKind::Request, block_->line);
        step.request = built.block;
        block_.reset();
        return stepOf(std::move(step));
    }
    EscapeResult escaped = readEscapes(line);
    if (!escaped.error.empty()) {
        Outcome refused = failure(lineNumber, escaped.error);
        refused.lineRefused = true;
        return refused;
    }
    block_->lines.push_back({lineNumber, std::move(escaped.pieces)});
    return {};
}

std::optional<SessionError> SessionParser::finish() {
    if (!block_) {
        return std::nullopt;
    }
    const int line = block_->line;
    block_.reset();
    return SessionError{line, "this request has no end line"};
}

Step stepOfKind(StepKind kind, int line) {
    Step step;
    step.kind = kind;
    step.line = line;
    return step;
}

Step windowStepOf(StepKind kind, std::u16string windowClass, int line) {
    Step step = stepOfKind(kind, line);
    step.windowClass = std::move(windowClass);
    return step;
}

std::vector<std::string_view> sessionLines(std::string_view text) {
    if (text.starts_with(BYTE_ORDER_MARK)) {
        text.remove_prefix(BYTE_ORDER_MARK.size());
    }
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return lines;
}

namespace {

constexpr std::string_view LINE_END = "\r\n";

// The lines of a block of text lines, or none when it is not one.
std::optional<std::vector<std::string>> textBlockLines(std::string_view bytes) {
    if (!bytes.ends_with("\r\n\r\n")) {
        return std::nullopt;
    }
    const unsigned codePage = decodeCodePage(detectCharset(bytes));
    std::vector<std::string> lines{"request"};
    bytes.remove_suffix(LINE_END.size());
    while (!bytes.empty()) {
        const std::size_t end = bytes.find(LINE_END);
        std::string line =
            visibleText(decodeText(bytes.substr(0, end), codePage), Backslash::Doubled);
        if (trimmed(line) == "end") {
            line.replace(line.find('e'), 1, "\\x65");  // not the block's end
        }
        lines.push_back(std::move(line));
        bytes.remove_prefix(end + LINE_END.size());
    }
    lines.emplace_back("end");
    return lines;
}

std::vector<std::string> rawBlockLines(std::string_view bytes) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::vector<std::string> lines{"raw"};
    std::string line;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == '\\') {
            line += "\\\\";
        } else if (byte == '\r' || byte == '\n') {
            line += byte == '\r' ? "\\r" : "\\n";
        } else if (byte >= 0x20 && byte < 0x7F) {
            line += static_cast<char>(byte);
        } else {
            line += "\\x";
            line += HEX[byte >> 4];
            line += HEX[byte & 0xF];
        }
        if (byte == '\n') {
            lines.push_back(std::exchange(line, {}));
        }
    }
    if (!line.empty()) {
        lines.push_back(std::move(line));
    }
    for (std::string& raw : lines) {
        if (trimmed(raw) == "end") {
            raw.replace(raw.find('e'), 1, "\\x65");
        }
    }
    lines.emplace_back("end");
    return lines;
}

// Whether the lines read back into the bytes.
bool readsBack(const std::vector<std::string>& lines, std::string_view bytes) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + '\n';
    }
    const ParsedSession parsed = parseSession(text);
    return !parsed.error && parsed.steps.size() == 1 && parsed.steps[0].request.bytes == bytes;
}

}  // namespace

std::vector<std::string> requestInSession(std::string_view bytes) {
    if (auto lines = textBlockLines(bytes); lines && readsBack(*lines, bytes)) {
        return std::move(*lines);
    }
    return rawBlockLines(bytes);
}

ParsedSession parseSession(std::string_view text) {
    ParsedSession session;
    SessionParser parser;
    int number = 0;
    for (const std::string_view line : sessionLines(text)) {
        SessionParser::Outcome outcome = parser.feed(line, ++number);
        if (outcome.error) {
            return {{}, outcome.error};
        }
        if (outcome.step) {
            session.steps.push_back(std::move(*outcome.step));
        }
    }
    if (auto error = parser.finish()) {
        return {{}, error};
    }
    return session;
}

SessionFileText readSessionFile(const std::string& path) {
    std::error_code error;
    const std::filesystem::path file = hostkit::pathFromText(path);
    if (std::filesystem::is_directory(file, error)) {
        return {std::nullopt, "it is a folder"};
    }
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return {std::nullopt, errno != 0 ? std::strerror(errno) : "it cannot be opened"};
    }
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) {
        return {std::nullopt, "it cannot be read"};
    }
    return {content.str(), {}};
}

}  // namespace chatterwick::tool
