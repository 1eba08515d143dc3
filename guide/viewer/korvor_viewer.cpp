// The project's help viewer: shows a help file in a window with one topic
// pane and plays the file's macros against the guide-side exports of the
// guide library, as the help file's macros would.
//
// A help file is text, one macro a line ('#' starts a comment):
//   SizeToInches <position> <flags> <width> <height>
//   Signal <code>
//   DlgExitSimple
//   Answer <control id>...      clicks these in the next dialog (0: its system close)
//   Type <virtual key>          types a key into the topic pane
//   SysClose                    the system menu's Close on the main window
//   Minimise | Restore          the main window
//   WaitFor <path>              takes messages until the file exists
//   Pump <milliseconds>         takes messages for a while
//   LogPixels <per inch>        the screen's logical pixels per inch
// A number that does not fit its argument logs "bad argument" and runs nothing.
// Each macro's result goes to the log named by KORVOR_VIEWER_LOG, one line
// each. After the macros the viewer takes messages until its main window
// is gone (or KORVOR_VIEWER_TIMEOUT_MS, 60 s by default, has passed).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "guide/viewer/help_macro.h"
#include "korvor20.h"
#include "platform/win32/qlowin.h"

namespace {

struct Viewer {
    std::FILE* log = nullptr;
    HWND main = 0;
    HWND topic = 0;
    std::vector<int> answer;
    bool quit = false;
};
Viewer g_viewer;

void logLine(const std::string& line) {
    if (!g_viewer.log) return;
    std::fprintf(g_viewer.log, "%s\n", line.c_str());
    std::fflush(g_viewer.log);
}

LRESULT mainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        logLine("destroyed");
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

LRESULT topicProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_KEYDOWN) logLine("key " + std::to_string(wParam));
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

void answerDialog(HWND dialog, void*) {
    char title[64] = {};
    GetWindowTextA(dialog, title, sizeof title);
    logLine(std::string("dialog ") + title +
            " show=" + std::to_string(IsDlgButtonChecked(dialog, IDC_GUIDE_SHOW_NEXT)));
    for (int id : g_viewer.answer) {
        if (id == 0)
            PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        else
            qlowinClickDlgButton(dialog, id);
    }
    g_viewer.answer.clear();
}

int fileExists(void* path) {
    std::ifstream f(static_cast<const char*>(path));
    return f.good();
}

void runMacro(const std::string& line) {
    using korvor_viewer::MacroKind;
    const korvor_viewer::HelpMacro m = korvor_viewer::parseHelpMacro(line);
    const std::vector<int64_t>& n = m.numbers;
    std::string result;
    switch (m.kind) {
    case MacroKind::None:
        return;
    case MacroKind::SizeToInches:
        result = std::to_string(
            korvortSizeToInches(g_viewer.topic, static_cast<LONG>(n[0]), static_cast<DWORD>(n[1]),
                                static_cast<LONG>(n[2]), static_cast<LONG>(n[3])));
        break;
    case MacroKind::Signal:
        result = std::to_string(korvortSignal(0, static_cast<DWORD>(n[0])));
        break;
    case MacroKind::DlgExitSimple:
        result = std::to_string(korvortDlgExitSimple(g_viewer.topic));
        break;
    case MacroKind::Answer:
        g_viewer.answer.assign(n.begin(), n.end());
        result = "set";
        break;
    case MacroKind::Type:
        result = std::to_string(qlowinTypeKey(g_viewer.topic, static_cast<UINT>(n[0])));
        break;
    case MacroKind::SysClose:
        SendMessageA(g_viewer.main, WM_SYSCOMMAND, SC_CLOSE, 0);
        result = IsWindow(g_viewer.main) ? "open" : "closed";
        break;
    case MacroKind::Minimise:
    case MacroKind::Restore:
        ShowWindow(g_viewer.main, m.kind == MacroKind::Minimise ? SW_MINIMIZE : SW_RESTORE);
        result = IsIconic(g_viewer.main) ? "iconic" : "normal";
        break;
    case MacroKind::WaitFor:
        result = qlowinPumpMessages(20000, fileExists, const_cast<char*>(m.path.c_str()))
                     ? "seen"
                     : "timeout";
        break;
    case MacroKind::LogPixels:
        qlowinSetLogPixels(static_cast<int>(n[0]));
        result = "set";
        break;
    case MacroKind::Pump:
        qlowinPumpMessages(static_cast<DWORD>(n[0]), nullptr, nullptr);
        result = "done";
        break;
    case MacroKind::Unknown:
        result = "unknown";
        break;
    case MacroKind::BadArgument:
        result = "bad argument";
        break;
    }
    logLine(m.name + " " + result);
}

} // namespace

int main(int argc, char** argv) {
    if (const char* path = std::getenv("KORVOR_VIEWER_LOG")) g_viewer.log = std::fopen(path, "a");
    logLine("start " + std::to_string(GetCurrentProcessId()));
    if (argc != 2) {
        logLine("usage: korvor_viewer <help file>");
        return 2;
    }
    logLine(std::string("file ") + argv[1]);
    std::ifstream help(argv[1]);
    if (!help) {
        logLine("cannot open the help file");
        return 1;
    }

    WNDCLASSA cls{};
    cls.lpfnWndProc = mainProc;
    cls.lpszClassName = "KorvorViewerMain";
    RegisterClassA(&cls);
    cls.lpfnWndProc = topicProc;
    cls.lpszClassName = "KorvorViewerTopic";
    RegisterClassA(&cls);
    g_viewer.main = CreateWindowExA(0, "KorvorViewerMain", "Orientar", WS_OVERLAPPEDWINDOW, 100,
                                    100, 400, 300, 0, 0, 0, nullptr);
    g_viewer.topic = CreateWindowExA(0, "KorvorViewerTopic", "", WS_CHILD | WS_VISIBLE, 0, 0, 400,
                                     280, g_viewer.main, 1, 0, nullptr);
    logLine("window " + std::to_string(g_viewer.main) + " " + std::to_string(g_viewer.topic));
    qlowinSetDialogResponder(answerDialog, nullptr);

    std::string line;
    while (std::getline(help, line) && IsWindow(g_viewer.main))
        runMacro(line);

    const char* limit = std::getenv("KORVOR_VIEWER_TIMEOUT_MS");
    const DWORD timeout = limit ? static_cast<DWORD>(std::strtoul(limit, nullptr, 10)) : 60000;
    const auto quitSeen = [](void*) -> int {
        MSG q{};
        return PeekMessageA(&q, 0, WM_QUIT, WM_QUIT, PM_NOREMOVE) && q.message == WM_QUIT;
    };
    qlowinPumpMessages(timeout, quitSeen, nullptr);
    logLine("exit");
    return 0;
}
