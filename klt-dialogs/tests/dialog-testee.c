/*
 * A stand-in game for the dialog helper's tests: shows standard dialog boxes
 * built from an in-memory template (Wine's MessageBox always reports button 1
 * as its default) and reports how each one ended. All dialogs are modeless and
 * live on the main thread: Wine's X11 driver can deadlock when several threads
 * create windows at once.
 *
 *   dialog-testee.exe LIFE_MS (TITLE DEFAULT_ID DELAY_MS IGNORED_PRESSES)...
 *
 * DEFAULT_ID 0 gives a dialog without a default button, "hidden" a dialog
 * that is never made visible, "window" a visible top-level window of a class
 * of its own; those two are not waited for. Each dialog appears after
 * DELAY_MS and ignores its first IGNORED_PRESSES button presses, so it stays
 * visible. Lines on standard output, UTF-8:
 *   shown "TITLE"        the dialog is up
 *   ignored "TITLE" ID   a press that left it open
 *   closed "TITLE" ID    the button that closed it
 *   pressed "TITLE" ID   a press that reached the plain window
 * Exits 0 once every visible dialog is closed, 3 when LIFE_MS ran out first.
 */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

enum kind { visible_dialog, hidden_dialog, plain_window };

struct dialog {
    const wchar_t *title;
    enum kind kind;
    unsigned default_id;
    DWORD delay;
    int ignored;
};

static const WORD button_ids[] = { IDOK, IDCANCEL, IDYES, IDNO };
static const wchar_t *const button_texts[] = { L"OK", L"Abbrechen", L"Ja", L"Nein" };

static void report(const char *what, const wchar_t *title, int id)
{
    char utf8[1024];
    char line[1200];
    DWORD written;
    int length;

    WideCharToMultiByte(CP_UTF8, 0, title, -1, utf8, sizeof utf8, NULL, NULL);
    length = id < 0 ? snprintf(line, sizeof line, "%s \"%s\"\n", what, utf8)
                    : snprintf(line, sizeof line, "%s \"%s\" %d\n", what, utf8, id);
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, (DWORD)length, &written, NULL);
}

static WORD *append_text(WORD *at, const wchar_t *text)
{
    do
        *at++ = *text;
    while (*text++);
    return at;
}

static WORD *align_dword(WORD *at)
{
    return (WORD *)(((ULONG_PTR)at + 3) & ~(ULONG_PTR)3);
}

/* A dialog with the four buttons OK, Abbrechen, Ja and Nein; the title is set
   when it opens. */
static void build_template(WORD *memory, unsigned default_id, BOOL visible)
{
    DLGTEMPLATE *dialog = (DLGTEMPLATE *)memory;
    WORD *at;
    int i;

    dialog->style = WS_POPUP | WS_CAPTION | WS_SYSMENU | (visible ? WS_VISIBLE : 0) | DS_MODALFRAME;
    dialog->cdit = 4;
    dialog->cx = 200;
    dialog->cy = 40;
    at = (WORD *)(dialog + 1);
    *at++ = 0; /* no menu */
    *at++ = 0; /* standard dialog class */
    *at++ = 0; /* empty title */
    for (i = 0; i < 4; ++i) {
        DLGITEMTEMPLATE *item = (DLGITEMTEMPLATE *)align_dword(at);
        item->style = WS_CHILD | WS_VISIBLE | WS_TABSTOP
                      | (button_ids[i] == default_id ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        item->x = (short)(5 + 48 * i);
        item->y = 20;
        item->cx = 45;
        item->cy = 14;
        item->id = button_ids[i];
        at = (WORD *)(item + 1);
        *at++ = 0xFFFF;
        *at++ = 0x0080; /* button class */
        at = append_text(at, button_texts[i]);
        *at++ = 0; /* no creation data */
    }
}

static int open_dialogs;

static INT_PTR CALLBACK dialog_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    struct dialog *dialog = (struct dialog *)GetWindowLongPtrW(window, GWLP_USERDATA);

    switch (message) {
    case WM_INITDIALOG:
        dialog = (struct dialog *)lparam;
        SetWindowLongPtrW(window, GWLP_USERDATA, (LONG_PTR)dialog);
        SetWindowTextW(window, dialog->title);
        if (dialog->default_id)
            SendMessageW(window, DM_SETDEFID, dialog->default_id, 0);
        report("shown", dialog->title, -1);
        return TRUE;
    case WM_COMMAND:
        if (dialog->ignored > 0) {
            --dialog->ignored;
            report("ignored", dialog->title, LOWORD(wparam));
        } else {
            report("closed", dialog->title, LOWORD(wparam));
            DestroyWindow(window);
            open_dialogs -= dialog->kind == visible_dialog;
        }
        return TRUE;
    default:
        return FALSE;
    }
}

static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    wchar_t title[256];

    if (message == WM_COMMAND) {
        GetWindowTextW(window, title, 256);
        report("pressed", title, LOWORD(wparam));
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

static void show_window(const struct dialog *dialog)
{
    static const wchar_t class_name[] = L"KltPlainWindow";
    static BOOL registered;

    if (!registered) {
        WNDCLASSW type = { 0 };
        type.lpfnWndProc = window_proc;
        type.hInstance = GetModuleHandleW(NULL);
        type.lpszClassName = class_name;
        registered = RegisterClassW(&type) != 0;
    }
    if (CreateWindowExW(0, class_name, dialog->title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, NULL, NULL,
                        GetModuleHandleW(NULL), NULL))
        report("shown", dialog->title, -1);
    else
        report("failed", dialog->title, -1);
}

static void show_dialog(struct dialog *dialog)
{
    static WORD memory[512];

    if (dialog->kind == plain_window) {
        show_window(dialog);
        return;
    }
    memset(memory, 0, sizeof memory);
    build_template(memory, dialog->default_id, dialog->kind == visible_dialog);
    if (!CreateDialogIndirectParamW(GetModuleHandleW(NULL), (DLGTEMPLATE *)memory, NULL, dialog_proc,
                                    (LPARAM)dialog)) {
        report("failed", dialog->title, -1);
        open_dialogs -= dialog->kind == visible_dialog;
    }
}

int wmain(int argc, wchar_t **argv)
{
    int count = (argc - 2) / 4;
    struct dialog *dialogs = calloc((size_t)count + 1, sizeof *dialogs);
    UINT_PTR *timers = calloc((size_t)count + 1, sizeof *timers);
    DWORD start = GetTickCount();
    DWORD life;
    MSG message;
    int i;

    if (argc < 2 || (argc - 2) % 4 != 0)
        return 2;
    life = (DWORD)wcstoul(argv[1], NULL, 10);
    for (i = 0; i < count; ++i) {
        wchar_t **spec = argv + 2 + 4 * i;
        dialogs[i].title = spec[0];
        dialogs[i].kind = wcscmp(spec[1], L"hidden") == 0   ? hidden_dialog
                          : wcscmp(spec[1], L"window") == 0 ? plain_window
                                                            : visible_dialog;
        open_dialogs += dialogs[i].kind == visible_dialog;
        dialogs[i].default_id = (unsigned)wcstoul(spec[1], NULL, 10);
        dialogs[i].delay = (DWORD)wcstoul(spec[2], NULL, 10);
        dialogs[i].ignored = (int)wcstol(spec[3], NULL, 10);
        if (dialogs[i].delay)
            timers[i] = SetTimer(NULL, 0, dialogs[i].delay, NULL);
        else
            show_dialog(&dialogs[i]);
    }
    while (open_dialogs > 0) {
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= life)
            return 3;
        MsgWaitForMultipleObjects(0, NULL, FALSE, life - elapsed, QS_ALLINPUT);
        while (PeekMessageW(&message, NULL, 0, 0, PM_REMOVE)) {
            if (message.message == WM_TIMER && !message.hwnd) {
                for (i = 0; i < count; ++i)
                    if (timers[i] && timers[i] == message.wParam) {
                        KillTimer(NULL, timers[i]);
                        timers[i] = 0;
                        show_dialog(&dialogs[i]);
                    }
                continue;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return 0;
}
