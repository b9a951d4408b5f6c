// The report's sentences in English and Japanese.

#include "tools/check/report/phrases.h"

#include <array>

namespace chatterwick::tool {
namespace {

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

}  // namespace

// "{}" takes the next text filled in, "{N}" the Nth (a language may need
// them in another order).
std::string phrase(Phrase phrase, Language language, std::initializer_list<std::string> filled) {
    const PhraseRow& row = PHRASES[static_cast<std::size_t>(phrase)];
    const std::string_view text = language == Language::japanese ? row.japanese : row.english;
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::size_t close = text[i] == '{' ? text.find('}', i) : std::string_view::npos;
        if (close == std::string_view::npos || close - i > 2) {
            out.push_back(text[i]);
            continue;
        }
        const std::size_t index =
            close == i + 1 ? next++ : static_cast<std::size_t>(text[i + 1] - '0');
        if (index < filled.size()) {
            out += *(filled.begin() + index);
        }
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
    return userReadsJapanese ? Language::japanese : Language::english;
}

}  // namespace chatterwick::tool
