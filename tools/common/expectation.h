#pragma once
// An expectation of a session: a line "expect ..." after a step, which the
// simulator and the validator judge against what that step gave.
//
//   expect status CODE | PHRASE      the answer's status: 204, or No Content
//   expect header NAME: TEXT         the first NAME line's value is TEXT
//   expect header NAME contains TEXT its value holds TEXT
//   expect value TEXT                the Value line's text (also: contains)
//   expect messenger TEXT            the last status message the step sent
//                                    shows TEXT (also: contains), or off
//   expect no message                the step sent no message
//
// TEXT is taken with the escapes of a request line; \xHH is the character
// U+00HH there. Status, header and value expectations follow a request.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hostkit/answer_reader.h"
#include "hostkit/status_text.h"

namespace chatterwick::tool {

enum class Expected { Status, Header, Messenger, NoMessage };
enum class Match { Exact, Contains };

struct Expectation {
    Expected what = Expected::Status;
    Match match = Match::Exact;
    std::u16string name;  // Header: the line's name
    std::u16string text;  // Status: the code's digits or the phrase
    bool off = false;     // Messenger: a switched-off message is expected

    // Whether it needs a request before it.
    bool ofAnAnswer() const { return what == Expected::Status || what == Expected::Header; }
};

struct ExpectationRead {
    std::optional<Expectation> expectation;
    std::string error;
};

// The words after "expect".
ExpectationRead readExpectation(std::string_view words);

// What a step gave, as far as an expectation looks at it.
struct StepGave {
    bool request = false;
    std::optional<hostkit::Answer> answer;  // a request's, when it returned a block
    std::vector<std::u16string> messages;   // the status texts sent, in order
};

struct Judgement {
    bool met = false;
    std::string expected;  // "status 204"
    std::string got;       // "400 Bad Request"
};

Judgement judge(const Expectation& expectation, const StepGave& gave);

// "expected status 204, got 400 Bad Request": the words of an unmet one.
std::string unmetWords(const Judgement& judgement);

// How the messenger shows a status text: the format with {0} filled in,
// "off" for a switched-off message, the text itself when it has not the form.
std::u16string shownByMessenger(std::u16string_view text);
std::u16string shownText(const hostkit::StatusFields& fields);

}  // namespace chatterwick::tool
