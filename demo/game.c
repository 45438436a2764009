/* The demo game: opens a window, writes one log line a second into
   demo.log beside its executable, and ends after a few seconds.
   "demo.exe /install <folder> <app id>" is its own installer: it copies
   itself into the folder (a Steam library's "steamapps\common\<name>"),
   making the folders on the way, and then records the game in that
   library as installed, as Steam does with its app manifest. */
#include <windows.h>
#include <stdio.h>
#include <string.h>

#define RUN_SECONDS 6

static FILE* logFile;
static int seconds;

static void logLine(const char* text) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    fprintf(logFile, "%02d:%02d:%02d %s\n", now.wHour, now.wMinute, now.wSecond, text);
    fflush(logFile);
}

static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER) {
        char line[64];
        ++seconds;
        snprintf(line, sizeof line, "frame %d rendered", seconds);
        logLine(line);
        if (seconds >= RUN_SECONDS)
            DestroyWindow(window);
        return 0;
    }
    if (message == WM_DESTROY) {
        logLine("game over");
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

/* "appmanifest_<id>.acf" two folders above the game folder, with the
   installed flag (4) and the game folder's name. */
static int writeManifest(const char* folder, const char* appId) {
    char library[MAX_PATH], manifest[MAX_PATH];
    strcpy(library, folder);
    char* name = strrchr(library, '\\');
    if (name == 0)
        return 5;
    *name++ = 0;
    char* common = strrchr(library, '\\');
    if (common == 0)
        return 5;
    *common = 0;
    if (snprintf(manifest, sizeof manifest, "%s\\appmanifest_%s.acf", library, appId) >= (int)sizeof manifest)
        return 5;
    FILE* file = fopen(manifest, "w");
    if (file == 0)
        return 6;
    fprintf(file, "\"AppState\"\n{\n\t\"appid\"\t\t\"%s\"\n\t\"StateFlags\"\t\t\"4\"\n\t\"installdir\"\t\t\"%s\"\n}\n",
            appId, folder + (name - library));
    return fclose(file) == 0 ? 0 : 6;
}

static int install(const char* folder, const char* appId) {
    char path[MAX_PATH], self[MAX_PATH];
    size_t length = strlen(folder);
    if (length == 0 || length + sizeof "\\demo.exe" > MAX_PATH)
        return 2;
    strcpy(path, folder);
    for (size_t i = 3; i <= length; ++i) {
        if (path[i] != '\\' && path[i] != 0)
            continue;
        char kept = path[i];
        path[i] = 0;
        if (!CreateDirectoryA(path, 0) && GetLastError() != ERROR_ALREADY_EXISTS)
            return 3;
        path[i] = kept;
    }
    strcat(path, "\\demo.exe");
    DWORD selfLength = GetModuleFileNameA(0, self, MAX_PATH);
    if (selfLength == 0 || selfLength >= MAX_PATH || !CopyFileA(self, path, FALSE))
        return 4;
    return writeManifest(folder, appId);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(0, path, MAX_PATH);
    (void)previous;
    (void)commandLine;
    if (__argc == 4 && strcmp(__argv[1], "/install") == 0)
        return install(__argv[2], __argv[3]);
    if (length < 4 || length >= MAX_PATH)
        return 1;
    strcpy(path + length - 4, ".log");
    logFile = fopen(path, "a");
    if (!logFile)
        return 1;

    WNDCLASSA windowClass = {0};
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = "KaltrisDemo";
    windowClass.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    RegisterClassA(&windowClass);
    HWND window = CreateWindowA("KaltrisDemo", "Kaltris Demo", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                640, 360, 0, 0, instance, 0);
    if (!window)
        return 1;
    ShowWindow(window, show);
    logLine("window open");
    SetTimer(window, 1, 1000, 0);

    MSG message;
    while (GetMessageA(&message, 0, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    fclose(logFile);
    return 0;
}
