#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include <cstdio>
#include <cstdlib>

#include "platform/win32_api.h"
#include "tools/common/terminal.h"

namespace chatterwick::tool {

bool standardInputIsTerminal() {
    return _isatty(_fileno(stdin)) != 0;
}
bool standardOutputIsTerminal() {
    return _isatty(_fileno(stdout)) != 0;
}

bool userReadsJapanese() {
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE;
}

void prepareConsole() {
    // LF line ends, as on the other platforms: one JSON object a line is
    // then the same bytes everywhere.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // The report is UTF-8; a console shows it as such only when told. The
    // console's own code pages (932 in a Japanese one) are put back at the
    // end, for the programs run in it after this one.
    static const UINT outputCodePage = GetConsoleOutputCP();
    static const UINT inputCodePage = GetConsoleCP();
    if (outputCodePage != 0 && outputCodePage != CP_UTF8) {
        std::atexit([] {
            std::fflush(nullptr);  // what is still to be shown, in UTF-8
            SetConsoleOutputCP(outputCodePage);
        });
    }
    if (inputCodePage != 0 && inputCodePage != CP_UTF8) {
        std::atexit([] { SetConsoleCP(inputCodePage); });
    }
    SetConsoleOutputCP(CP_UTF8);
    SetConsoleCP(CP_UTF8);
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(output, &mode)) {
        SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
}

}  // namespace chatterwick::tool
