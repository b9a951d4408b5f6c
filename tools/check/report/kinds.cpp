// The kinds' table, and the kit's faults of an answer mapped into it.

#include "tools/check/report/kinds.h"

#include <array>
#include <cstdint>

namespace chatterwick::tool {
namespace {

// What every fault of the answer's form does to a host; its name follows.
constexpr std::string_view FORM = "answers in a form the host misreads";
// Each row of Role::form holds this same pair of texts, so the words alone cannot tell one such
// fault from another. wordsOf makes up for it by adding the row's name in brackets.
constexpr std::string_view FORM_JA = "ホストが読み違える形式で応答します";

// In the order of the enumeration, which is the verdict's: the worst first.
// clang-format off
constexpr std::array<KindRow, KIND_COUNT> KINDS = {{
    {Kind::cannotOpen, "cannot-open", Role::fault, 0, {"cannot be opened by the host",
      "ホストが開けません"}},
    {Kind::crash, "crash", Role::fault, 1, {"crashes the host",
      "ホストをクラッシュさせます"}},
    {Kind::crashAfterUnload, "crash-after-unload", Role::fault, 2,
     {"crashes the host after unload, from a thread of its own that runs on",
      "unload の後も動き続ける自分のスレッドから、ホストをクラッシュさせます"}},
    {Kind::crashAfterRelease, "crash-after-release", Role::fault, 3,
     {"crashes the host after the host releases the library",
      "ホストがライブラリを解放した後に、ホストをクラッシュさせます"}},
    {Kind::hang, "hang", Role::fault, 4,
     {"hangs the host (a call takes longer than a host waits)",
      "ホストを止めます（呼び出しが、ホストの待つ時間より長くかかります）"}},
    {Kind::slowRequest, "slow-request", Role::fault, 5,
     {"freezes the host's window (a request takes longer than the window can wait)",
      "ホストのウィンドウを固まらせます（リクエストが、ウィンドウの待てる時間より長くかかります）"}},
    {Kind::slow, "slow", Role::fault, 5, {"keeps the host waiting too long in all",
      "全体としてホストを長く待たせすぎます"}},
    {Kind::callerRegisters, "caller-registers", Role::fault, 6,
     {"changes registers its caller keeps (the host may crash after a call)",
      "呼び出し元が保つレジスターを変えます（呼び出しの後にホストがクラッシュすることがあります）"}},
    {Kind::stackPointer, "stack-pointer", Role::fault, 7,
     {"returns with the stack pointer moved (the host may crash after a call)",
      "スタックポインターを動かしたまま戻ります（呼び出しの後にホストがクラッシュすることがあります）"}},
    {Kind::directionFlag, "direction-flag", Role::fault, 8,
     {"returns with the direction flag set (the host's copies of memory may go backwards)",
      "方向フラグを立てたまま戻ります（ホストのメモリーのコピーが逆向きになることがあります）"}},
    {Kind::floatingPointControl, "floating-point-control", Role::fault, 9,
     {"changes the floating-point controls (the host's arithmetic may fail or round otherwise)",
      "浮動小数点の制御を変えます（ホストの計算が失敗したり、丸め方が変わったりします）"}},
    {Kind::doubleFree, "double-free", Role::fault, 10,
     {"frees a block twice, which corrupts the host's memory",
      "ブロックを 2 回解放し、ホストのメモリーを壊します"}},
    {Kind::freeOfNoBlock, "free-of-no-block", Role::fault, 11,
     {"frees memory that is no block, which corrupts the host's memory",
      "ブロックでないメモリーを解放し、ホストのメモリーを壊します"}},
    {Kind::writePastEnd, "write-past-end", Role::fault, 12,
     {"writes past the end of a block, which corrupts the host's memory",
      "ブロックの終わりを越えて書き込み、ホストのメモリーを壊します"}},
    {Kind::useAfterFree, "use-after-free", Role::fault, 13,
     {"uses a block after it was freed, which corrupts the host's memory",
      "解放した後のブロックを使い、ホストのメモリーを壊します"}},
    {Kind::answerNotABlock, "answer-not-a-block", Role::fault, 14,
     {"answers in memory the host cannot free, which corrupts its memory",
      "ホストが解放できないメモリーで応答し、ホストのメモリーを壊します"}},
    {Kind::answerMoveable, "answer-moveable", Role::fault, 15,
     {"answers with a handle the host reads as an address",
      "ホストがアドレスとして読むハンドルで応答します"}},
    {Kind::answerTooShort, "answer-too-short", Role::fault, 16,
     {"answers in a block shorter than its count and the zero: the host reads past it",
      "長さと終端のゼロより短いブロックで応答します: ホストはその先まで読みます"}},
    {Kind::noTerminatingZero, "no-terminating-zero", Role::fault, 17,
     {"answers without the terminating zero the host relies on",
      "ホストが頼りにする終端のゼロなしで応答します"}},
    {Kind::negativeCount, "negative-count", Role::fault, 18, {"answers with a negative count",
      "負の長さで応答します"}},
    {Kind::blockNotFreed, "block-not-freed", Role::fault, 19,
     {"keeps the blocks the host hands it, which leaks memory at every call",
      "ホストが渡したブロックを解放せず、呼び出しのたびにメモリーを漏らします"}},
    {Kind::leak, "leak", Role::fault, 20, {"leaks memory without bound",
      "際限なくメモリーを漏らします"}},
    {Kind::heapGrowth, "heap-growth", Role::fault, 21,
     {"grows the heap with every request (the host runs out of memory in time)",
      "リクエストのたびにヒープを増やします（いずれホストのメモリーが尽きます）"}},
    {Kind::threadLeftRunning, "thread-left-running", Role::fault, 22,
     {"leaves a thread running after unload (the host may crash when it releases the library)",
      "unload の後もスレッドを動かしたままにします（ライブラリを解放するときにホストがクラッシュすることがあります）"}},
    {Kind::processLeftRunning, "process-left-running", Role::fault, 23,
     {"leaves a process running after unload",
      "unload の後もプロセスを動かしたままにします"}},
    {Kind::windowLeft, "window-left", Role::fault, 23,
     {"leaves a window after unload (the host's messages reach it after the release: a crash)",
      "unload の後もウィンドウを残します（解放後にホストのメッセージが届き、クラッシュします）"}},
    {Kind::classLeft, "class-left", Role::fault, 23,
     {"leaves a window class registered after unload (its procedure lies in the released library: "
      "a window of it crashes the host, and loading the plug-in again fails to register it)",
      "unload の後もウィンドウクラスを登録したまま残します（そのプロシージャーは解放されたライブラリにあり、"
      "そのウィンドウはホストをクラッシュさせ、再読み込みでは登録に失敗します）"}},
    {Kind::leftOpen, "left-open", Role::fault, 23,
     {"opens handles, descriptors or GDI objects and never closes them (the host runs out of "
      "them in time)",
      "ハンドル、ディスクリプター、GDI オブジェクトを開いたまま閉じません（いずれホストで足りなくなります）"}},
    {Kind::processState, "process-state", Role::fault, 24,
     {"changes the host's process (its folder, handlers, locale, environment or the like) and does not put it back",
      "ホストのプロセス（フォルダー、ハンドラー、ロケール、環境変数など）を変えたまま戻しません"}},
    {Kind::hostEnded, "host-ended", Role::fault, 24,
     {"ends the host's life after the release (its message loop, its COM)",
      "解放の後にホストの動作を終わらせます（メッセージループや COM）"}},
    {Kind::closedHostFile, "closed-host-file", Role::fault, 24,
     {"closes a file of the host's (a handle or descriptor it closes twice)",
      "ホストのファイルを閉じてしまいます（ハンドルやディスクリプターを 2 回閉じます）"}},
    {Kind::charsetDisagreement, "charset-disagreement", Role::fault, 25,
     {"sends text in another charset than it names, which the host misreads",
      "名乗った文字コードと違う文字コードでテキストを送り、ホストが読み違えます"}},
    {Kind::filesLost, "files-lost", Role::fault, 26,
     {"loses its own files when the host starts again",
      "ホストを起動し直すと自分のファイルを失います"}},
    {Kind::sessionFile, "session-file", Role::fault, 27,
     {"could not be judged on the session given (the file cannot be played)",
      "指定のセッションで判定できませんでした（ファイルを再生できません）"}},
    {Kind::unmetExpectation, "unmet-expectation", Role::fault, 27,
     {"answers otherwise than its session expects",
      "セッションが期待するのと違う応答をします"}},
    {Kind::forgedVerdict, "forged-verdict", Role::fault, 28,
     {"writes on the validator's own channel, so no verdict on it can be trusted",
      "確認ツール自身の通信路に書き込むため、判定を信頼できません"}},
    {Kind::noVerdict, "no-verdict", Role::fault, 29,
     {"ends the host's process (an exit, or a crash the system could not report)",
      "ホストのプロセスを終わらせます（終了、またはシステムが報告できなかったクラッシュ）"}},
    {Kind::versionForm, "version-form", Role::fault, 30,
     {"tells no version in the protocol's form",
      "プロトコルの形式でバージョンを答えません"}},
    {Kind::notRefused, "not-refused", Role::fault, 31,
     {"answers malformed requests rather than refusing them",
      "形式の誤ったリクエストを拒まずに応答します"}},
    // After them all, as one entry with the kind named.
    {Kind::noBlock, "no-block", Role::form, 32, {FORM, FORM_JA}},
    {Kind::impossibleCount, "impossible-count", Role::form, 32, {FORM, FORM_JA}},
    {Kind::countMismatch, "count-mismatch", Role::form, 32, {FORM, FORM_JA}},
    {Kind::noStatusLine, "no-status-line", Role::form, 32, {FORM, FORM_JA}},
    {Kind::lineEnding, "line-ending", Role::form, 32, {FORM, FORM_JA}},
    {Kind::noClosingLine, "no-closing-line", Role::form, 32, {FORM, FORM_JA}},
    {Kind::wrongProtocol, "wrong-protocol", Role::form, 32, {FORM, FORM_JA}},
    {Kind::badStatus, "bad-status", Role::form, 32, {FORM, FORM_JA}},
    {Kind::unknownStatus, "unknown-status", Role::form, 32, {FORM, FORM_JA}},
    {Kind::wrongReason, "wrong-reason", Role::form, 32, {FORM, FORM_JA}},
    {Kind::headerWithoutColon, "header-without-colon", Role::form, 32, {FORM, FORM_JA}},
    {Kind::noCharsetLine, "no-charset-line", Role::form, 32, {FORM, FORM_JA}},
    {Kind::unknownCharset, "unknown-charset", Role::form, 32, {FORM, FORM_JA}},
    {Kind::notTextInCharset, "not-text-in-charset", Role::form, 32, {FORM, FORM_JA}},
    {Kind::outOfWritersForm, "out-of-writers-form", Role::form, 32, {FORM, FORM_JA}},
    // Notes, failed at strict: after them all too.
    {Kind::loadResult, "load-result", Role::note, 32,
     {"reports from load that it could not start (the host goes on)",
      "load から、開始できなかったと報告します（ホストは続けます）"}},
    {Kind::unloadResult, "unload-result", Role::note, 32,
     {"reports from unload that it could not end (the host goes on)",
      "unload から、終了できなかったと報告します（ホストは続けます）"}},
    {Kind::noVersion, "no-version", Role::note, 32, {"tells no version",
      "バージョンを答えません"}},
    {Kind::charsetMismatch, "charset-mismatch", Role::note, 32,
     {"names another charset than the request's, truthfully",
      "リクエストと違う文字コードを、正しく名乗って使います"}},
    // Notes, never failed: what a host cannot tell from what it meant.
    {Kind::replacedCharacters, "replaced-characters", Role::note, 32,
     {"answers with characters a charset lacks, written as its replacement (honest bytes)",
      "文字コードにない文字を、その代わりの文字で書いて応答します（正しいバイト列です）"}},
    // Notes, failed at strict.
    {Kind::standardStreamReopened, "standard-stream-reopened", Role::note, 32,
     {"reopens a standard stream onto the null device or a file of its own (a windowed host has "
      "no console to lose)",
      "標準ストリームを null デバイスや自分のファイルに開き直します（ウィンドウのホストには失うコンソールがありません）"}},
}};
// clang-format on

// Whether the value is one of the enumeration's: the build fails (-Wswitch)
// on a kind left out here.
constexpr bool isKind(Kind kind) {
    // There is no default label, because one would satisfy -Wswitch and let a new kind slip
    // through. Casting any number from 0 to 255 to Kind is well defined, since the enumeration has
    // a fixed underlying type; a number that is no enumerator matches no case and leaves the
    // switch.
    switch (kind) {
        // The labels stand in the enumeration's order, which lets the two lists be compared line
        // by line. The result does not depend on it, as all labels share one return. The 60 labels
        // are the values 0 to 59, and those from here to notRefused, 0 to 38, have rows of
        // Role::fault.
        case Kind::cannotOpen:
        case Kind::crash:
        case Kind::crashAfterUnload:
        case Kind::crashAfterRelease:
        case Kind::hang:
        // This kind and the next share rank 5 in the table, so by rank neither goes before the
        // other.
        case Kind::slowRequest:
        case Kind::slow:
        case Kind::callerRegisters:
        case Kind::stackPointer:
        case Kind::directionFlag:
        case Kind::floatingPointControl:
        case Kind::doubleFree:
        case Kind::freeOfNoBlock:
        case Kind::writePastEnd:
        case Kind::useAfterFree:
        case Kind::answerNotABlock:
        case Kind::answerMoveable:
        case Kind::answerTooShort:
        case Kind::noTerminatingZero:
        case Kind::negativeCount:
        case Kind::blockNotFreed:
        case Kind::leak:
        case Kind::heapGrowth:
        case Kind::threadLeftRunning:
        // From here to leftOpen the rows share rank 23, and the three after them rank 24. The
        // table's check accepts such ties, but a row may never have a lower rank than the one
        // above it.
        case Kind::processLeftRunning:
        case Kind::windowLeft:
        case Kind::classLeft:
        case Kind::leftOpen:
        case Kind::processState:
        case Kind::hostEnded:
        case Kind::closedHostFile:
        case Kind::charsetDisagreement:
        case Kind::filesLost:
        case Kind::sessionFile:
        case Kind::unmetExpectation:
        case Kind::forgedVerdict:
        case Kind::noVerdict:
        case Kind::versionForm:
        case Kind::notRefused:
        // From here to outOfWritersForm, values 39 to 53, the rows have Role::form and one rank,
        // 32. A new fault of the answer's form belongs within this run, in the enumeration and in
        // the table alike, or the places of the rows no longer match.
        case Kind::noBlock:
        case Kind::impossibleCount:
        case Kind::countMismatch:
        case Kind::noStatusLine:
        case Kind::lineEnding:
        case Kind::noClosingLine:
        case Kind::wrongProtocol:
        case Kind::badStatus:
        case Kind::unknownStatus:
        case Kind::wrongReason:
        case Kind::headerWithoutColon:
        case Kind::noCharsetLine:
        case Kind::unknownCharset:
        case Kind::notTextInCharset:
        case Kind::outOfWritersForm:
        // The last six, values 54 to 59, are the notes. Their rank is 32 as well, so rank does not
        // part them from the form faults; their role does.
        case Kind::loadResult:
        case Kind::unloadResult:
        case Kind::noVersion:
        case Kind::charsetMismatch:
        case Kind::replacedCharacters:
        case Kind::standardStreamReopened:
            return true;
    }
    // Reached for numbers that are no kind, which everyKindHasItsRow passes in on purpose.
    return false;
}

// A row for every kind, at the kind's own place, named and worded, in the
// verdict's order: a kind added without its row fails here.
constexpr bool everyKindHasItsRow() {
    // The counter is wider than the byte it stands for: an std::uint8_t would wrap from 255 to 0
    // and the loop would never end.
    for (unsigned value = 0; value <= UINT8_MAX; ++value) {
        // The test works both ways: each number below KIND_COUNT must be a kind, and none from
        // there on may be. If a kind were added after standardStreamReopened and to isKind, but
        // KIND_COUNT still named the old last one, the number 60 would be a kind while 60 < 60 is
        // false, and the check would fail.
        if (isKind(static_cast<Kind>(value)) != (value < KIND_COUNT)) {
            return false;
        }
    }
    // A table with too few rows still compiles as an array: the places left over are filled with
    // zeros and empty texts. This loop catches them, since such a row has an empty name, and its
    // kind reads as 0 at a later place.
    for (std::size_t i = 0; i < KINDS.size(); ++i) {
        const KindRow& row = KINDS[i];
        // The kind must equal the row's place because rowOf finds a row by index alone. A row put
        // in the wrong place would otherwise give one kind the name and words of another. Ranks
        // may repeat but not fall: 5 after 5 passes, 4 after 5 does not. The test on i keeps the
        // first row from being compared with one before the array.
        if (static_cast<std::size_t>(row.kind) != i || row.name.empty() ||
            row.words.english.empty() || row.words.japanese.empty() ||
            (i > 0 && row.rank < KINDS[i - 1].rank)) {
            return false;
        }
    }
    return true;
}
// Evaluated while compiling, so the lookups below can rely on the table's order without testing it
// when the program runs.
static_assert(everyKindHasItsRow());

}  // namespace

// The kind must be one of the enumeration's: the index is not tested, and a value of 60 or more
// would lie outside the table. A name that comes from elsewhere should go through kindNamed, which
// yields only kinds that have a row. The reference is to a constant with static storage, so it
// stays valid for the whole run.
const KindRow& rowOf(Kind kind) {
    return KINDS[static_cast<std::size_t>(kind)];
}

// The view points at a string literal of the table, so it may be kept without a copy.
std::string_view nameOf(Kind kind) {
    return rowOf(kind).name;
}

// The way back from nameOf, by a search through the table. The match is exact, letter case
// included. An empty name finds nothing, because the check above lets no row have one.
std::optional<Kind> kindNamed(std::string_view name) {
    // The first row with the name wins, so names have to be unique for a kind to survive the way
    // out and back. The compile-time check does not compare the names with each other; whoever
    // adds a row must see to it.
    for (const KindRow& row : KINDS) {
        if (row.name == name) {
            return row.kind;
        }
    }
    return std::nullopt;
}

// Returns a string of its own rather than a view, because the words of a form fault are put
// together here and stand nowhere in the table.
std::string wordsOf(Kind kind, Language language) {
    const KindRow& row = rowOf(kind);
    std::string words;
    // Both languages are listed without a default, so a compiler that warns of unhandled
    // enumerators points here when a language is added. Until it has a case, its words would be
    // empty.
    switch (language) {
        case Language::english:
            words = row.words.english;
            break;
        case Language::japanese:
            words = row.words.japanese;
            break;
    }
    // Only form faults get their name added: badStatus gives "answers in a form the host misreads
    // (bad-status)", while doubleFree gives its row's words alone. The name is the same stable one
    // in either language, so a reader of the Japanese text can look it up as well.
    return row.role == Role::form ? words + " (" + std::string(row.name) + ")" : words;
}

// Translates the kit's enumeration into this one by name, not by number, so the two may be ordered
// differently. The role comes from the table row of the kind returned, not from the fact that the
// reader calls it a fault.
Kind kindOf(hostkit::AnswerFault fault) {
    using hostkit::AnswerFault;
    // Again without a default, so that a fault added to the kit's enumeration draws the compiler's
    // warning where it is enabled.
    switch (fault) {
        case AnswerFault::noBlock:
            return Kind::noBlock;
        // Kept apart from negativeCount, which has a row, a rank and words of its own and is not
        // returned by any case here.
        case AnswerFault::impossibleCount:
            return Kind::impossibleCount;
        case AnswerFault::countMismatch:
            return Kind::countMismatch;
        // One of two faults here that do not become a form fault: its row has Role::fault and rank
        // 17, so it is told in words of its own and ahead of the form faults.
        case AnswerFault::noTerminatingZero:
            return Kind::noTerminatingZero;
        case AnswerFault::noStatusLine:
            return Kind::noStatusLine;
        case AnswerFault::lineEnding:
            return Kind::lineEnding;
        case AnswerFault::noClosingLine:
            return Kind::noClosingLine;
        case AnswerFault::wrongProtocol:
            return Kind::wrongProtocol;
        case AnswerFault::badStatus:
            return Kind::badStatus;
        case AnswerFault::unknownStatus:
            return Kind::unknownStatus;
        case AnswerFault::wrongReason:
            return Kind::wrongReason;
        case AnswerFault::headerWithoutColon:
            return Kind::headerWithoutColon;
        case AnswerFault::noCharsetLine:
            return Kind::noCharsetLine;
        case AnswerFault::unknownCharset:
            return Kind::unknownCharset;
        // The other exception: its row is a note, so the reader's fault becomes something that
        // fails only at the strict level.
        case AnswerFault::charsetMismatch:
            return Kind::charsetMismatch;
        case AnswerFault::notTextInCharset:
            return Kind::notTextInCharset;
        // Leaves the switch for the final return, which the function needs for a value that
        // matches no case. Such a value would therefore be told as outOfWritersForm.
        case AnswerFault::outOfWritersForm:
            break;
    }
    return Kind::outOfWritersForm;
}

}  // namespace chatterwick::tool
