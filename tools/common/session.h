#pragma once
// A session: the steps the tool plays, one command a line (see the usage
// text in options.cpp for the format).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/common/expectation.h"
#include "tools/common/request_block.h"

namespace chatterwick::tool {

// Expect judges what the step before it gave; the others call the plug-in or
// change the messenger's windows.
enum class StepKind { Open, Close, Load, Request, Unload, Detach, Expect };

struct Step {
    StepKind kind = StepKind::Unload;
    int line = 0;                // where the session gave it; 0 for a step the tool adds itself
    std::u16string windowClass;  // Open, Close
    std::optional<std::string> directory;  // Load: the block's bytes; nullopt for a null block
    RequestBlock request;                  // Request
    Expectation expectation;               // Expect
    // The comment lines just before the step, without their "#": what the
    // readable report tells before it.
    std::vector<std::string> notes;
};

// A step of the given kind with nothing else set.
Step stepOfKind(StepKind kind, int line = 0);
// An Open or Close step.
Step windowStepOf(StepKind kind, std::u16string windowClass, int line = 0);

struct SessionError {
    int line = 0;
    std::string message;
};

// Reads a session a line at a time, so that a person can type it.
class SessionParser {
  public:
    struct Outcome {
        std::optional<Step> step;
        std::optional<SessionError> error;
        // The error was in one line of a request, which stays open: the line
        // may be typed again.
        bool lineRefused = false;
    };

    // One line, without its line end. After an error the parser starts
    // afresh, but for a refused line inside a request.
    Outcome feed(std::string_view line, int lineNumber);
    // Reports a request block that was never ended.
    std::optional<SessionError> finish();
    bool insideBlock() const { return block_.has_value(); }

  private:
    struct OpenBlock {
        int line = 0;
        bool raw = false;
        std::u16string method;
        std::vector<SessionLine> lines;
    };

    Outcome command(std::string_view line, int lineNumber);
    Outcome blockLine(std::string_view line, int lineNumber);

    Outcome expectStep(std::string_view words, int lineNumber);

    std::optional<OpenBlock> block_;
    std::vector<std::string> notes_;
    std::optional<StepKind> lastStep_;  // of the steps that an expectation follows
};

struct ParsedSession {
    std::vector<Step> steps;
    std::optional<SessionError> error;  // the first one; steps is then empty
};

// The whole text; lines end with LF or CR LF, a leading byte-order mark is skipped.
ParsedSession parseSession(std::string_view text);

// The bytes of a session file, or why there are none ("it is a folder", the
// system's reason).
struct SessionFileText {
    std::optional<std::string> text;
    std::string error;
};
SessionFileText readSessionFile(const std::string& path);

// A request block as a session writes it, the lines that parseSession reads
// back into the same bytes: "request" with its lines and "end" when the block
// is lines of text ended by CR LF and an empty line, else "raw" with every
// byte that is no plain text escaped.
std::vector<std::string> requestInSession(std::string_view bytes);

// Splits session text into lines as parseSession does.
std::vector<std::string_view> sessionLines(std::string_view text);

}  // namespace chatterwick::tool
