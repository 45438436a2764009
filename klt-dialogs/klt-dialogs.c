/*
 * klt-dialogs: presses the default button of named standard dialog boxes,
 * optionally only those of one process, until every named dialog was pressed
 * once or the time limit runs out. Runs inside a Wine prefix next to a game.
 *
 *   klt-dialogs.exe [--process NAME.exe] [--timeout SECONDS] TITLE...
 *
 * Exit status: 0 every title pressed, 1 time limit reached, 2 no title given.
 */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

static const wchar_t **titles;
static int *done;
static const wchar_t *process_name;
static int title_count;

/* Lines go out as UTF-8 bytes: the C runtime's wide printf converts to the
   ANSI code page and stops at the first character it cannot map. */
static void report_press(const wchar_t *title, unsigned button)
{
    char utf8[4 * 256];
    char line[sizeof utf8 + 64];
    DWORD written;
    int length;

    if (!WideCharToMultiByte(CP_UTF8, 0, title, -1, utf8, sizeof utf8, NULL, NULL))
        return;
    length = snprintf(line, sizeof line, "klt-dialogs: \"%s\" geschlossen (Knopf %u)\n", utf8, button);
    if (length > 0)
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, (DWORD)length, &written, NULL);
}

static BOOL is_of_filtered_process(HWND window)
{
    DWORD process_id = 0;
    HANDLE process;
    wchar_t path[260];
    DWORD size = 260;
    const wchar_t *name;
    BOOL same;

    GetWindowThreadProcessId(window, &process_id);
    process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
    if (!process)
        return FALSE;
    if (!QueryFullProcessImageNameW(process, 0, path, &size)) {
        CloseHandle(process);
        return FALSE;
    }
    name = wcsrchr(path, L'\\');
    name = name ? name + 1 : path;
    same = _wcsicmp(name, process_name) == 0;
    CloseHandle(process);
    return same;
}

static void press_default_button(HWND dialog, const wchar_t *title)
{
    LRESULT answer = SendMessageW(dialog, DM_GETDEFID, 0, 0);
    unsigned button = HIWORD(answer) == DC_HASDEFID ? LOWORD(answer) : IDOK;

    PostMessageW(dialog, WM_COMMAND, button, (LPARAM)GetDlgItem(dialog, (int)button));
    report_press(title, button);
}

static BOOL CALLBACK check_window(HWND window, LPARAM unused)
{
    wchar_t class_name[64];
    wchar_t text[256];
    int i;

    (void)unused;
    if (!IsWindowVisible(window)
        || !GetClassNameW(window, class_name, 64) || wcscmp(class_name, L"#32770") != 0
        || GetWindowTextW(window, text, 256) == 0)
        return TRUE;
    for (i = 0; i < title_count; ++i) {
        if (wcscmp(text, titles[i]) != 0)
            continue;
        if (process_name && !is_of_filtered_process(window))
            continue;
        press_default_button(window, text);
        done[i] = 1;
    }
    return TRUE;
}

static BOOL all_done(void)
{
    int i;

    for (i = 0; i < title_count; ++i)
        if (!done[i])
            return FALSE;
    return TRUE;
}

int wmain(int argc, wchar_t **argv)
{
    DWORD start = GetTickCount();
    DWORD seconds = 300;
    DWORD limit;
    int i;

    titles = calloc((size_t)argc, sizeof *titles);
    done = calloc((size_t)argc, sizeof *done);
    if (!titles || !done)
        return 1;
    for (i = 1; i < argc; ++i) {
        if (wcscmp(argv[i], L"--process") == 0 && i + 1 < argc)
            process_name = argv[++i];
        else if (wcscmp(argv[i], L"--timeout") == 0 && i + 1 < argc)
            seconds = (DWORD)wcstoul(argv[++i], NULL, 10);
        else
            titles[title_count++] = argv[i];
    }
    limit = seconds * 1000;
    if (title_count == 0)
        return 2;

    while (GetTickCount() - start < limit) {
        EnumWindows(check_window, 0);
        if (all_done())
            return 0;
        Sleep(250);
    }
    return 1;
}
