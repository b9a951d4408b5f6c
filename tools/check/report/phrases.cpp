// The report's sentences in English and Japanese.

#include "tools/check/report/phrases.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace chatterwick::tool {
namespace {

// One sentence in both languages, with slots that phrase() fills. "{}" takes the texts in turn and
// "{N}" names one by its place from 0, so the Japanese may turn the order round: in triedFound it
// asks for {1} before {0}. Both texts of a row are filled from the same list, so a change to one's
// slots has to be matched in the other and at the callers.
struct PhraseRow {
    Phrase phrase;
    std::string_view english;
    std::string_view japanese;
};

// In the order of the enumeration.
constexpr std::array<PhraseRow, static_cast<std::size_t>(Phrase::count) + 1> PHRASES = {{
    {Phrase::safe, "Safe to install: yes.", "インストールしてよいか: はい。"},
    {Phrase::safeWithNotes, "Safe to install: yes, with {}.",
     "インストールしてよいか: はい（注意 {}）。"},
    {Phrase::unsafe, "Safe to install: no. It {}.", "インストールしてよいか: いいえ。{}。"},
    {Phrase::failsACheck, "fails a check", "確認に不合格です"},
    {Phrase::faultLine, "  it {} [{}] in {}: {}", "  {} [{}]（確認: {}）: {}"},
    {Phrase::noteLine, "  note: it {} [{}] in {}: {}", "  注意: {} [{}]（確認: {}）: {}"},
    {Phrase::firstSeenIn, " (first seen in {})", "（最初に見えたのは {}）"},
    {Phrase::triedFound, "  tried {} found in the library (in {}): {}{}; give others with --id",
     "  ライブラリの中（{1}）に見つけたリクエスト ID {0}を試しました: {2}{3}。ほかの ID は --id "
     "で指定できます"},
    {Phrase::triedGiven, "  tried {} given with --id: {}",
     "  --id で指定されたリクエスト ID {}を試しました: {}"},
    {Phrase::triedBoth, "  tried {}, {} given with --id and {} found in the library (in {}): {}{}",
     "  リクエスト ID {}を試しました（--id で指定 {}、ライブラリの中（{3}）に見つけたもの {2}）: "
     "{4}{5}"},
    {Phrase::foundCut, " (it holds more: only the first {} found were taken)",
     "（ほかにもありますが、最初に見つけた {} 個だけを使いました）"},
    {Phrase::notTried,
     "  its own requests were not tried: no request IDs were found in the library, and none was "
     "given with --id.",
     "  プラグイン自身のリクエストは試していません: ライブラリの中にリクエスト ID "
     "が見つからず、--id での指定もありません。"},
    {Phrase::wroteFiles,
     "  note: it created or changed files outside its folder while it was checked (a plug-in may "
     "keep its settings in your profile):",
     "  注意: 確認の間に、自分のフォルダーの外のファイルを作成または変更しました"
     "（プラグインが設定をプロファイルに保存することはあります）:"},
    {Phrase::wroteSystemFiles,
     "  it writes into the system's folder, which every program uses; the files it created or "
     "changed while it was checked:",
     "  すべてのプログラムが使うシステムのフォルダーに書き込みます。確認の間に作成または変更"
     "したファイル:"},
    {Phrase::unsafeSystemFiles, "Safe to install: no. It writes into the system's folder.",
     "インストールしてよいか: いいえ。システムのフォルダーに書き込みます。"},
    {Phrase::leftTemporary,
     "  note: it left files in its temporary folder (each check gave it one of its own, removed "
     "after the checks; in a host they would stay in your temporary folder):",
     "  注意: 一時フォルダーにファイルを残しました（確認ごとに専用の一時フォルダーを渡し、確認の"
     "後で削除しました。ホストの中では、あなたの一時フォルダーに残ります）:"},
    {Phrase::hostCannotLoad,
     "Safe to install: no. The host cannot load it: it is a 64-bit library and the host is a "
     "32-bit program.",
     "インストールしてよいか: いいえ。ホストはこれを読み込めません: 64 ビットのライブラリで、"
     "ホストは 32 ビットのプログラムです。"},
    {Phrase::theLibrary, "  the library: {}", "  ライブラリ: {}"},
    {Phrase::runsWithYourRights, "Checking runs the plug-in's code with your rights.",
     "確認では、あなたの権限でプラグインのコードが実行されます。"},
    {Phrase::notWalledOff, " It is not walled off from this program: {}.",
     "このプログラムからは切り離されていません: {}。"},
    {Phrase::windowsReach,
     "on Windows the checks run it as your own user, so it could reach into this program's "
     "process and change what it reports",
     "Windows では確認があなた自身のユーザーとして実行するため、このプログラムのプロセスに"
     "入り込んで報告を変えることができます"},
    {Phrase::count, "{} passed, {} failed, {} skipped", "合格 {}、不合格 {}、スキップ {}"},
}};

// Guards the lookup by index in phrase(). The table's size comes from Phrase::count, itself a
// phrase and the last row, so a forgotten row leaves an empty one at the end, which fails here.
// The slots are not compared.
constexpr bool everyPhraseHasItsRow() {
    for (std::size_t i = 0; i < PHRASES.size(); ++i) {
        if (static_cast<std::size_t>(PHRASES[i].phrase) != i || PHRASES[i].english.empty() ||
            PHRASES[i].japanese.empty()) {
            return false;
        }
    }
    return true;
}
static_assert(everyPhraseHasItsRow());

// The usage errors, each an English form with "{}" for what it names (the
// first form that fits is taken; a named part that is itself a known form
// is put in the language too).
constexpr std::array<std::pair<std::string_view, std::string_view>, 25> USAGE = {{
    {"cannot check {}: {}", "{} を確認できません: {}"},
    {"there is no such file", "そのファイルはありません"},
    {"it is a folder, not a library", "フォルダーで、ライブラリではありません"},
    {"it is not a regular file", "通常のファイルではありません"},
    {"it is not a library (neither ELF nor PE)",
     "ライブラリではありません（ELF でも PE でもありません）"},
    {"it cannot be read", "読み込めません"},
    {"it is a Windows library (PE) and this is the Linux build; run the Windows build of "
     "chatterwick-host under Wine",
     "Windows のライブラリ（PE）で、これは Linux 版です。Windows 版の chatterwick-host を Wine "
     "で実行してください"},
    {"it is a Linux library (ELF) and this is the Windows build; use the Linux build of "
     "chatterwick-host",
     "Linux のライブラリ（ELF）で、これは Windows 版です。Linux 版の chatterwick-host "
     "を使ってください"},
    {"it is a {}-bit library and this program is {}-bit; the host loads only 32-bit plug-ins: "
     "build the plug-in for i686 (or check it with a 64-bit build of chatterwick-host)",
     "{} ビットのライブラリで、このプログラムは {} ビットです。ホストが読み込むのは 32 "
     "ビットのプラグインだけです: プラグインを i686 向けにビルドしてください（または 64 ビット版の "
     "chatterwick-host で確認してください）"},
    {"it is a {}-bit library and this program is {}-bit; use the 32-bit (i686) build of "
     "chatterwick-host",
     "{} ビットのライブラリで、このプログラムは {} ビットです。32 ビット（i686）版の "
     "chatterwick-host を使ってください"},
    {"no check is named {} (see check --list)",
     "{} という名前の確認はありません（check --list を参照）"},
    {"--level takes basic, standard or strict",
     "--level に指定できるのは basic、standard、strict です"},
    {"--lang takes ja or en", "--lang に指定できるのは ja か en です"},
    {"check needs the plug-in library to judge (see check --help)",
     "確認するプラグインのライブラリを指定してください（check --help を参照）"},
    {"unknown option {} (see --help)", "{} というオプションはありません（--help を参照）"},
    {"only one plug-in may be given", "プラグインは 1 つだけ指定できます"},
    {"unexpected argument {} (see --help)", "余分な引数 {} があります（--help を参照）"},
    {"{} before check is the simulator's, not check's (see check --help)",
     "check の前の {} はシミュレーターのもので、check のものではありません（check --help を参照）"},
    {"{} needs a value", "{} には値が必要です"},
    {"{} takes no value", "{} は値をとりません"},
    {"{} needs a path", "{} にはパスが必要です"},
    {"{} needs UTF-8 text", "{} には UTF-8 のテキストが必要です"},
    {"{} needs a whole number of {} to {}", "{} には {} から {} までの整数が必要です"},
    {"{} needs a whole number of at least {}", "{} には {} 以上の整数が必要です"},
    {"{} needs a whole number", "{} には整数が必要です"},
}};

// The parts of the message that the form's "{}" stand for, when it fits:
// its texts between them found in order, each the first after the one
// before.
std::optional<std::vector<std::string>> partsIn(std::string_view form, std::string_view message) {
    // The fixed texts around the slots, one more than there are slots: "cannot check {}: {}" gives
    // "cannot check ", ": " and an empty last one.
    std::vector<std::string_view> texts;
    for (std::size_t at = 0;;) {
        const std::size_t slot = form.find("{}", at);
        // At the last piece slot is npos, and substr with npos takes all that is left.
        texts.push_back(form.substr(at, slot == std::string_view::npos ? slot : slot - at));
        if (slot == std::string_view::npos) {
            break;
        }
        at = slot + 2;
    }
    if (texts.size() == 1) {
        // A form without slots must be the whole message. The empty list means "fits, with no
        // parts" and differs from nullopt, "does not fit".
        return message == form ? std::optional(std::vector<std::string>()) : std::nullopt;
    }
    // The order of the tests matters: substr throws when its start lies past the end, and
    // starts_with has ruled that out by then. The last text is sought only behind the first, so
    // the two cannot claim the same characters.
    if (!message.starts_with(texts.front()) || message.size() < texts.front().size() ||
        !message.substr(texts.front().size()).ends_with(texts.back()) ||
        message.size() < texts.front().size() + texts.back().size()) {
        return std::nullopt;
    }
    std::vector<std::string> parts;
    // The parts and the texts between them must lie from at up to end, which leaves out the first
    // and last texts already matched.
    std::size_t at = texts.front().size();
    const std::size_t end = message.size() - texts.back().size();
    // Only the inner texts are searched for. Writing i + 1 < size() rather than subtracting from
    // the unsigned size avoids any wrap below zero.
    for (std::size_t i = 1; i + 1 < texts.size(); ++i) {
        const std::size_t found = message.find(texts[i], at);
        // A match that runs beyond end would use characters of the closing text, so it does not
        // count.
        if (found == std::string_view::npos || found < at || found + texts[i].size() > end) {
            return std::nullopt;
        }
        parts.emplace_back(message.substr(at, found - at));
        at = found + texts[i].size();
    }
    parts.emplace_back(message.substr(at, end - at));
    // An empty part means no fit: " needs a value" with nothing before it is not taken for "{}
    // needs a value". For the same reason a form needs some text between two slots, or it would
    // never fit.
    if (std::ranges::any_of(parts, [](const std::string& part) { return part.empty(); })) {
        return std::nullopt;
    }
    return parts;
}

}  // namespace

// English messages go out as they came. For Japanese, the English message itself is the key, so a
// message reworded where it is made must be reworded in USAGE too, or it stays English.
std::string usageWords(const std::string& message, Language language) {
    if (language == Language::english) {
        return message;
    }
    for (const auto& [english, japanese] : USAGE) {
        if (const auto parts = partsIn(english, message)) {
            std::string out;
            std::size_t next = 0;
            // Walks the Japanese text from slot to slot, copying what lies between, and returns
            // after the last piece. Slots here are filled strictly in order and next is not tested
            // against the parts, so both texts of a USAGE row need the same number of "{}", in the
            // same order.
            for (std::size_t at = 0;;) {
                const std::size_t slot = japanese.find("{}", at);
                out += japanese.substr(at, slot == std::string_view::npos ? slot : slot - at);
                if (slot == std::string_view::npos) {
                    return out;
                }
                // A part is a path, a name, a number or a reason; only the
                // last can be a form of its own.
                const std::string& part = (*parts)[next];
                // For "cannot check a.so: it cannot be read" the parts are "a.so" and "it cannot
                // be read"; the second is a form itself and is translated by the inner call. A
                // number such as the 9 of "1 to 9" fits no form and comes back unchanged. A lone
                // part is copied as it stands. The recursion ends because the last of several
                // non-empty parts is shorter than the message.
                out += next + 1 == parts->size() && parts->size() > 1 ? usageWords(part, language)
                                                                      : part;
                ++next;
                at = slot + 2;
            }
        }
    }
    // No form fits, so the English is shown rather than nothing.
    return message;
}

// "{}" takes the next text filled in, "{N}" the Nth (a language may need
// them in another order).
std::string phrase(Phrase phrase, Language language, std::initializer_list<std::string> filled) {
    // The index is the phrase's own value; the check on the table makes sure that the row there is
    // the right one.
    const PhraseRow& row = PHRASES[static_cast<std::size_t>(phrase)];
    const std::string_view text = language == Language::japanese ? row.japanese : row.english;
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only "{}" and a brace pair with one character inside count as slots: the closing brace
        // is then one or two places on. Any other brace is copied as text. Going byte by byte does
        // not harm Japanese in UTF-8, where no byte of a longer character equals a brace.
        const std::size_t close = text[i] == '{' ? text.find('}', i) : std::string_view::npos;
        if (close == std::string_view::npos || close - i > 2) {
            out.push_back(text[i]);
            continue;
        }
        // Only "{}" moves the counter on; "{N}" leaves it alone. In the Japanese triedBoth the two
        // "{}" take texts 0 and 1, then {3}, {2}, {4} and {5} pick theirs. One digit limits named
        // slots to 0 to 9.
        const std::size_t index =
            close == i + 1 ? next++ : static_cast<std::size_t>(text[i + 1] - '0');
        // A slot without a text to fill it vanishes from the sentence.
        if (index < filled.size()) {
            out += *(filled.begin() + index);
        }
        // Jumps to the closing brace, and the loop's own step goes past it. The filled text went
        // into out and is not scanned again, so braces in a path or a detail stay as they are.
        i = close;
    }
    return out;
}

Language languageNamed(std::string_view name, bool userReadsJapanese) {
    if (name == "ja") {
        return Language::japanese;
    }
    if (name == "en") {
        return Language::english;
    }
    // Any name other than exactly "ja" or "en", the empty one included, leaves the choice to what
    // the user reads.
    return userReadsJapanese ? Language::japanese : Language::english;
}

}  // namespace chatterwick::tool
