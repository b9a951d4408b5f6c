// The report for a person: each step, the request and its answer line by
// line, and each messenger message as the messenger would show it.

#include <string>

#include "hostkit/answer_reader.h"
#include "hostkit/status_text.h"
#include "protocol/text_conversion.h"
#include "tools/common/expectation.h"
#include "tools/common/json_text.h"
#include "tools/common/request_block.h"
#include "tools/common/utf8.h"
#include "tools/common/visible_text.h"
#include "tools/simulator/report.h"

namespace chatterwick::tool {

using hostkit::StatusFields;
namespace {

// ANSI styles, used only on a terminal.
struct Style {
    const char* step = "";
    const char* sent = "";
    const char* good = "";
    const char* bad = "";
    const char* messenger = "";
    const char* note = "";
    const char* reset = "";
};

// The values follow the order of Style's members, so a member added or moved there needs the same
// change here.
constexpr Style COLOURED{"\x1b[1m",  "\x1b[2m",  "\x1b[32m", "\x1b[31m",
                         "\x1b[36m", "\x1b[33m", "\x1b[0m"};
// Every style is an empty string, so the report writes styles everywhere without asking whether
// colour is on.
constexpr Style PLAIN{};

// The quotes show where a text starts and ends, which makes empty text and outer spaces visible.
std::string quotedText(std::u16string_view text) {
    return "\"" + visibleText(text) + "\"";
}

// Starts with its own two spaces, so callers append it directly; a step without a positive line
// number adds nothing.
std::string lineNote(const Step& step) {
    return step.line > 0 ? "  (line " + std::to_string(step.line) + ")" : "";
}

class ReadableReport final : public Report {
  public:
    ReadableReport(std::ostream& out, const Style& style) : out_(out), style_(style) {}

    void pluginOpened(const std::string& path) override {
        out_ << style_.step << "plug-in " << path << style_.reset << '\n';
    }

    void windowStep(const Step& step, bool done) override {
        const bool opening = step.kind == StepKind::Open;
        // An open step without notes gets no blank line before it, so several opens in a row stand
        // together as a block. A close step, or an open with notes, starts a paragraph of its own.
        if (!opening || !step.notes.empty()) {
            beginStep(step);
        }
        out_ << style_.step << (opening ? "open " : "close ") << visibleText(step.windowClass)
             << style_.reset << lineNote(step);
        if (!done) {
            out_ << style_.bad << (opening ? "  (cannot be opened)" : "  (none is open)")
                 << style_.reset;
        }
        out_ << '\n' << std::flush;
    }

    void loaded(const Step& step, std::optional<BOOL> result) override {
        beginStep(step);
        out_ << style_.step << "load " << style_.reset;
        // A missing directory and an empty one differ: the first shows (null block), the second a
        // pair of quotes. The bytes are decoded with the system's OEM code page, not with a
        // request's charset.
        out_ << (step.directory ? quotedText(decodeText(*step.directory, CP_OEMCP))
                                : "(null block)");
        out_ << " -> " << (result ? std::to_string(*result) : "no block for the directory")
             << lineNote(step) << '\n'
             << std::flush;
    }

    void answered(const Step& step, const Answered& answered) override {
        const std::optional<std::string>& response = answered.bytes;
        beginStep(step);
        out_ << style_.step << "request " << style_.reset << charsetLabel(step.request.charset)
             << ", " << step.request.bytes.size() << " bytes" << lineNote(step) << '\n';
        // The request is decoded by the charset it was sent in, the answer further down by the
        // charset read from the answer itself; the two may differ.
        const std::u16string sent =
            decodeText(step.request.bytes, decodeCodePage(step.request.charset));
        printLines(sent, step.request.bytes, "  > ", style_.sent);
        if (!response) {
            out_ << style_.bad << "  < (no response block)" << style_.reset << '\n' << std::flush;
            return;
        }
        const hostkit::Answer& answer = answered.answer;
        // Only 200 to 299 counts as good: 204 is shown in the good style, 311 and 500 in the bad
        // one. The missing status is tested first because the other tests dereference it.
        const char* statusStyle = !answer.status                                    ? style_.bad
                                  : (*answer.status >= 200 && *answer.status < 300) ? style_.good
                                                                                    : style_.bad;
        const std::u16string text = decodeText(*response, decodeCodePage(answer.charset));
        // The 1 limits the style to the first line, the one with the status; the headers below it
        // stay plain.
        printLines(text, *response, "  < ", statusStyle, 1);
        if (answered.why) {
            out_ << style_.bad << "  why: " << style_.reset << visibleText(*answered.why) << '\n';
        }
        out_ << std::flush;
    }

    void unloaded(const Step& step, BOOL result) override {
        beginStep(step);
        out_ << style_.step << "unload" << style_.reset << " -> " << result << lineNote(step)
             << '\n'
             << std::flush;
    }

    void detached(const Step& step) override {
        beginStep(step);
        out_ << style_.step << "detach" << style_.reset << " (library released without unload)"
             << lineNote(step) << '\n'
             << std::flush;
    }

    void message(const Published& published) override {
        const hostkit::CopyDataRecord& message = published.message;
        const std::u16string& text = published.text;
        out_ << style_.messenger << "  messenger " << visibleText(message.windowClass)
             << style_.reset;
        const auto& fields = published.fields;
        // A text with the status form is shown field by field, with the words the messenger would
        // display. Any other text is shown whole after the two numbers of its record, so nothing
        // received goes unseen.
        if (fields) {
            out_ << "  " << visibleText(fields->plugin) << " / " << visibleText(fields->category)
                 << " / " << (fields->on ? "on" : "off") << "  " << style_.messenger
                 << quotedText(shownText(*fields)) << style_.reset << '\n';
            out_ << "    " << fields->items.size()
                 << (fields->items.size() == 1 ? " item" : " items");
            for (std::size_t i = 0; i < fields->items.size(); ++i) {
                // The first item follows a colon, the later ones a comma: two items a and b read 2
                // items: "a", "b". With no items the line just says 0 items.
                out_ << (i == 0 ? ": " : ", ") << quotedText(fields->items[i]);
            }
            out_ << "  (dwData " << message.dwData << ", cbData " << message.cbData << ")\n";
        } else {
            out_ << "  dwData " << message.dwData << ", cbData " << message.cbData << '\n'
                 << "    " << quotedText(text) << '\n';
        }
        out_ << std::flush;
    }

    void expected(const Step& step, const Judgement& judgement) override {
        // No blank line comes first, so the verdict stands directly under the step it judges.
        if (judgement.met) {
            out_ << style_.good << "  met: " << style_.reset << judgement.expected;
        } else {
            out_ << style_.bad << "  unmet: " << style_.reset << unmetWords(judgement);
        }
        out_ << lineNote(step) << '\n' << std::flush;
    }

  private:
    // A blank line, the step's notes, then its heading starts.
    void beginStep(const Step& step) {
        out_ << '\n';
        for (const std::string& note : step.notes) {
            out_ << style_.note << "# " << note << style_.reset << '\n';
        }
    }

    // The lines of a block; its hex when it decodes to nothing. The first
    // `styledLines` lines get the style, all of them when it is negative.
    void printLines(const std::u16string& text, const std::string& bytes, const char* prefix,
                    const char* style, int styledLines = -1) {
        // Empty text from bytes that are not empty means the decoding failed, so the hex is shown
        // to keep the bytes in the report. An empty block does not take this branch.
        if (text.empty() && !bytes.empty()) {
            out_ << prefix << style_.bad << "(does not decode) " << hexOf(bytes) << style_.reset
                 << '\n';
            return;
        }
        int index = 0;
        for (const std::u16string& line : splitLines(text)) {
            // The index advances only when there is a limit. With styledLines 1, the first line
            // tests 0 < 1 and is styled, the second tests 1 < 1 and is not; with -1 the first test
            // settles it for every line.
            const bool styled = styledLines < 0 || index++ < styledLines;
            // An empty line drops the prefix's last space ("  > " becomes "  >"), so the report
            // has no trailing blanks there. This counts on prefixes of four characters that end in
            // a space.
            const std::string_view shownPrefix =
                line.empty() ? std::string_view(prefix).substr(0, 3) : prefix;
            // The style starts after the prefix, so the direction marks keep the terminal's normal
            // look. Backslashes are doubled so that one in the text cannot be taken for the start
            // of an escape.
            out_ << shownPrefix << (styled ? style : "") << visibleText(line, Backslash::Doubled)
                 << (styled ? style_.reset : "") << '\n';
        }
    }

    std::ostream& out_;
    // A reference and not a copy: the style passed in must outlive the report, as the two
    // constants above do.
    const Style& style_;
};

}  // namespace

std::unique_ptr<Report> makeReadableReport(std::ostream& out, bool colour) {
    // Both branches are constants of the same type, so the choice yields a reference to one of
    // them and not a temporary that style_ would outlive.
    return std::make_unique<ReadableReport>(out, colour ? COLOURED : PLAIN);
}

}  // namespace chatterwick::tool
