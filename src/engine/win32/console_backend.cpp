#include "engine/win32/console_backend.h"

#include <windows.h>

#include <mmsystem.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "engine/palette.h"
#include "engine/win32/console_records.h"
#include "session/printable.h"

namespace {

// Mouse input without the console's line editing, echo or processed Ctrl+C; window input so
// that a resized buffer wakes the loop; extended flags so that Quick Edit is off while the game
// runs: with it on, a click starts a selection that stops every console write until the user
// presses a key.
constexpr DWORD GAME_INPUT_MODE = ENABLE_MOUSE_INPUT | ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS;
// Waits end on a high-resolution timer where Windows has one (10 version 1803 and later; not
// every SDK names the flag yet), aimed at the very millisecond that ends the pass. Elsewhere on
// a plain timer, with the system tick made 1 ms while the game runs: by default it is 15.6 ms,
// and a pass would take two of them.
constexpr DWORD HIGH_RESOLUTION_TIMER = 0x2;
constexpr UINT TIMER_PERIOD_MS = 1;
constexpr LONGLONG HUNDRED_NS_PER_SECOND = 10000000;
constexpr LONGLONG MS_PER_SECOND = 1000;
// Windows ends a closing console's process about five seconds after the notification.
constexpr DWORD CLOSE_WAIT_MS = 4000;
// Bounds the reading of one pump, so a flood of input cannot starve the timers.
constexpr int MAX_READS_PER_PUMP = 16;
constexpr int REASON_CAPACITY = 256;
// Wine's console window takes up a change of the buffer 50 ms after it.
constexpr DWORD WINE_CONSOLE_CATCH_UP_MS = 100;
// The console's title while the game runs, instead of the program's path; the user's own is
// kept to be given back, up to this many characters.
constexpr wchar_t CONSOLE_TITLE[] = L"Sparkbunnies";
constexpr DWORD TITLE_CAPACITY = 1024;
constexpr char ADVICE_CONSOLE[] = "run sparkbunnies.exe in a console window (Command Prompt, "
                                  "PowerShell or Windows Terminal)";
constexpr char ADVICE_INPUT[] =
    "run sparkbunnies.exe in a console window, without redirecting its input";
constexpr char ADVICE_OUTPUT[] =
    "run sparkbunnies.exe in a console window, without redirecting its output";
constexpr char ADVICE_RETRY[] = "close other programs and try again";

// How far set-up got; tear-down undoes the steps in reverse.
enum Stage { STAGE_NONE, STAGE_BUFFER, STAGE_ACTIVE, STAGE_MODE };

struct Console {
    Engine* engine;
    bool running;
    bool paused;      // the window is too small: timers stand still and the notice shows
    bool fine_period; // the system tick was made TIMER_PERIOD_MS and must be given back
    Stage stage;
    HANDLE out; // the user's screen buffer, shown again at the end
    HANDLE in;
    HANDLE screen; // the game's own screen buffer, so the user's text and scrollback stay intact
    DWORD original_mode;
    WORD plain_attribute; // the user's colours, for the notice and around the game
    SMALL_RECT window;    // the part of the buffer laid out last
    ConsoleLayout layout;
    HANDLE timer;         // ends the waits of a pass
    LONGLONG start_count; // the performance counter when the game started, and its rate
    LONGLONG counts_per_second;
    // The clock's last reading, in full: the loop's next wait counts from it, and so do the
    // timers armed meanwhile (see c_arm_timer).
    uint64_t last_clock;
    KeyWatch watch;
    HWND console_window;  // null where the console has none
    bool console_focused; // the console window has been in front since the held keys went down
    bool in_wine;
    bool size_refused; // the console would not take the game's size on Enter: no more offers
    bool size_enter;   // the Enter that asked for the size is held: it is not the game's
    bool title_set;    // the user's title below is given back at the end
    wchar_t user_title[TITLE_CAPACITY];
    CHAR_INFO cells[SCREEN_WIDTH * SCREEN_HEIGHT];
};

Console con;

// The control handler runs on a thread of its own: it only asks the loop to end and wakes it.
std::atomic<bool> quit_requested{false};
// From a successful init until the loop has destroyed the engine: only then is there a game for
// the handler to end. The handler stays installed for the life of the process, since removing
// it while a close notification waits in it for the loop could block on the handlers' lock.
std::atomic<bool> handling_controls{false};
bool handler_installed = false;
HANDLE wake_event = nullptr;     // ends the loop's wait
HANDLE finished_event = nullptr; // set once the loop has destroyed the engine

LONGLONG performance_count() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

// In two steps, since a performance counter can run at several GHz: multiplied whole, a count
// of weeks would overflow.
uint64_t counts_to_ms(LONGLONG counts) {
    const LONGLONG rate = con.counts_per_second;
    return uint64_t(counts / rate * MS_PER_SECOND + counts % rate * MS_PER_SECOND / rate);
}

LONGLONG ms_to_counts_rounded_up(uint64_t ms) {
    const LONGLONG rate = con.counts_per_second;
    const auto whole = LONGLONG(ms / MS_PER_SECOND), part = LONGLONG(ms % MS_PER_SECOND);
    return whole * rate + (part * rate + MS_PER_SECOND - 1) / MS_PER_SECOND;
}

uint32_t now_ms() {
    con.last_clock = counts_to_ms(performance_count() - con.start_count);
    return uint32_t(con.last_clock);
}

void report_failure(const char* what, DWORD err, const char* advice) {
    char reason[REASON_CAPACITY] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, err, 0,
                   reason, sizeof reason, nullptr);
    size_t n = std::strlen(reason);
    while (n > 0 && (reason[n - 1] == '\r' || reason[n - 1] == '\n' || reason[n - 1] == '.'))
        reason[--n] = 0;
    std::fprintf(stderr, "sparkbunnies: %s (%s, error %lu): %s\n", what, n ? reason : "no reason",
                 static_cast<unsigned long>(err), advice);
}

BOOL WINAPI on_control(DWORD type) {
    if (!handling_controls)
        return FALSE;
    quit_requested = true;
    SetEvent(wake_event);
    if (type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT)
        return TRUE;
    // Closing, log-off or shut-down: the process ends when this returns, so the loop thread
    // gets the time to destroy the engine and give the console back first.
    WaitForSingleObject(finished_event, CLOSE_WAIT_MS);
    return FALSE;
}

void tear_down() {
    handling_controls = false;
    if (con.stage >= STAGE_MODE)
        SetConsoleMode(con.in, con.original_mode);
    if (con.stage >= STAGE_ACTIVE)
        SetConsoleActiveScreenBuffer(con.out);
    if (con.stage >= STAGE_BUFFER)
        CloseHandle(con.screen);
    if (con.title_set)
        SetConsoleTitleW(con.user_title);
    con.title_set = false;
    if (con.fine_period)
        timeEndPeriod(TIMER_PERIOD_MS);
    con.fine_period = false;
    if (con.timer)
        CloseHandle(con.timer);
    con.timer = nullptr;
    con.stage = STAGE_NONE;
}

bool init_failed(const char* what, DWORD err, const char* advice) {
    tear_down();
    report_failure(what, err, advice);
    return false;
}

void present_screen() {
    if (con.paused || !con.engine || !con.engine->screen.cells)
        return;
    const CellBuffer& s = con.engine->screen;
    for (int32_t y = 0; y < SCREEN_HEIGHT; ++y) {
        for (int32_t x = 0; x < SCREEN_WIDTH; ++x) {
            const Cell& c = cell_at(s, x, y);
            CHAR_INFO& out = con.cells[y * SCREEN_WIDTH + x];
            out.Char.AsciiChar = char(c.ch);
            out.Attributes = console_attribute(c.bg, c.fg);
        }
    }
    SMALL_RECT region{SHORT(con.layout.origin_x), SHORT(con.layout.origin_y),
                      SHORT(con.layout.origin_x + SCREEN_WIDTH - 1),
                      SHORT(con.layout.origin_y + SCREEN_HEIGHT - 1)};
    // A failed write is left alone: the next frame writes the whole screen again.
    WriteConsoleOutputA(con.screen, con.cells, COORD{SCREEN_WIDTH, SCREEN_HEIGHT}, COORD{0, 0},
                        &region);
}

int32_t window_width(const SMALL_RECT& w) {
    return w.Right - w.Left + 1;
}
int32_t window_height(const SMALL_RECT& w) {
    return w.Bottom - w.Top + 1;
}

void clear_window(const SMALL_RECT& w) {
    const auto width = DWORD(window_width(w));
    for (SHORT y = w.Top; y <= w.Bottom; ++y) {
        DWORD written = 0;
        FillConsoleOutputCharacterA(con.screen, ' ', width, COORD{w.Left, y}, &written);
        FillConsoleOutputAttribute(con.screen, con.plain_attribute, width, COORD{w.Left, y},
                                   &written);
    }
}

void show_notice(const SMALL_RECT& w) {
    const Notice notice = console_notice(window_width(w), window_height(w), !con.size_refused);
    for (int32_t i = 0; i < notice.line_count; ++i) {
        const NoticeLine& line = notice.lines[i];
        DWORD written = 0;
        WriteConsoleOutputCharacterA(con.screen, notice.text + line.start, DWORD(line.length),
                                     COORD{SHORT(w.Left + line.x), SHORT(w.Top + line.y)},
                                     &written);
    }
}

// Wine's console window takes the scroll bars of a buffer larger than itself out of its cells:
// dragged back to its old size it shows 77 by 23 of the 80 by 25, with the bars still there, for
// good. While it is too small its buffer is made its size, so it has no bars to keep, and Wine
// grows the buffer with the window again. Windows' own consoles size their windows with the
// bars in mind, and a window there cannot grow past its buffer: they keep the buffer as it is.
void shrink_buffer_to_window_in_wine(SMALL_RECT& w, const COORD& buffer) {
    const auto width = SHORT(window_width(w)), height = SHORT(window_height(w));
    if (!con.in_wine || (buffer.X == width && buffer.Y == height))
        return;
    const SMALL_RECT corner{0, 0, SHORT(width - 1), SHORT(height - 1)};
    if (SetConsoleWindowInfo(con.screen, TRUE, &corner) &&
        SetConsoleScreenBufferSize(con.screen, COORD{width, height}))
        w = corner;
}

bool same_rect(const SMALL_RECT& a, const SMALL_RECT& b) {
    return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

// Where the visible part of the buffer changed, the game moves to the middle of it, or gives
// way to the notice and pauses while it is too small.
void check_window(bool force) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(con.screen, &info))
        return;
    SMALL_RECT w = info.srWindow;
    if (!force && same_rect(w, con.window))
        return;
    con.layout = console_layout(w.Left, w.Top, window_width(w), window_height(w));
    if (!con.layout.fits)
        shrink_buffer_to_window_in_wine(w, info.dwSize);
    con.window = w;
    clear_window(w);
    if (!con.layout.fits) {
        if (!con.paused && con.engine)
            engine_cancel_keys(con.engine);
        con.paused = true;
        show_notice(w);
        return;
    }
    con.paused = false;
    present_screen();
}

// The buffer at exactly 80 by 25 with the window showing all of it, where the console lets
// it; otherwise the game plays in the window as it is.
void fit_screen_buffer() {
    if (SetConsoleScreenBufferSize(con.screen, COORD{SCREEN_WIDTH, SCREEN_HEIGHT})) {
        const SMALL_RECT all{0, 0, SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1};
        SetConsoleWindowInfo(con.screen, TRUE, &all);
    }
}

// Enter while the notice shows: the game sets the size it needs, as at the start. A console
// that will not take it (a terminal that keeps its own size) is offered it no more, and the
// notice then says only to enlarge the window.
void set_size_on_request() {
    fit_screen_buffer();
    check_window(true);
    if (con.paused) {
        con.size_refused = true;
        check_window(true);
    }
}

// Wine's console window leaves the caret of the buffer it showed first in place when a buffer
// with a hidden cursor takes over, blinking in the top left cell for good; it goes once the
// cursor has been shown, for as long as the window takes to catch up, and hidden again.
// Windows' own console needs none of this.
void hide_cursor_in_wine() {
    if (!con.in_wine)
        return;
    const CONSOLE_CURSOR_INFO shown{1, TRUE}, hidden{1, FALSE};
    SetConsoleCursorInfo(con.screen, &shown);
    Sleep(WINE_CONSOLE_CATCH_UP_MS);
    SetConsoleCursorInfo(con.screen, &hidden);
}

bool c_init(Engine* engine, int32_t, int32_t) {
    // The engine's screen is always SCREEN_WIDTH by SCREEN_HEIGHT, which the cells hold.
    con = Console{};
    con.engine = engine;
    quit_requested = false;
    LARGE_INTEGER rate;
    QueryPerformanceFrequency(&rate); // never fails on the Windows versions that run the game
    con.counts_per_second = rate.QuadPart;
    con.start_count = performance_count();

    con.out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (con.out == INVALID_HANDLE_VALUE || !con.out)
        return init_failed("GetStdHandle found no console output", GetLastError(), ADVICE_CONSOLE);
    con.in = GetStdHandle(STD_INPUT_HANDLE);
    if (con.in == INVALID_HANDLE_VALUE || !con.in)
        return init_failed("GetStdHandle found no console input", GetLastError(), ADVICE_CONSOLE);
    if (!GetConsoleMode(con.in, &con.original_mode))
        return init_failed("GetConsoleMode failed on standard input", GetLastError(), ADVICE_INPUT);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(con.out, &info))
        return init_failed("GetConsoleScreenBufferInfo failed on standard output", GetLastError(),
                           ADVICE_OUTPUT);
    con.plain_attribute = info.wAttributes;
    con.console_window = GetConsoleWindow();
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    con.in_wine = ntdll && GetProcAddress(ntdll, "wine_get_version");

    if (!wake_event)
        wake_event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!finished_event)
        finished_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!wake_event || !finished_event)
        return init_failed("CreateEvent failed", GetLastError(), ADVICE_RETRY);
    ResetEvent(finished_event);
    con.timer = CreateWaitableTimerExW(nullptr, nullptr, HIGH_RESOLUTION_TIMER, TIMER_ALL_ACCESS);
    if (!con.timer) {
        con.timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
        if (!con.timer)
            return init_failed("CreateWaitableTimerEx failed", GetLastError(), ADVICE_RETRY);
        con.fine_period = timeBeginPeriod(TIMER_PERIOD_MS) == TIMERR_NOERROR;
    }

    con.screen =
        CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (con.screen == INVALID_HANDLE_VALUE)
        return init_failed("CreateConsoleScreenBuffer failed", GetLastError(), ADVICE_CONSOLE);
    con.stage = STAGE_BUFFER;
    const CONSOLE_CURSOR_INFO hidden{1, FALSE};
    if (!SetConsoleCursorInfo(con.screen, &hidden))
        return init_failed("SetConsoleCursorInfo failed", GetLastError(), ADVICE_CONSOLE);
    if (!SetConsoleActiveScreenBuffer(con.screen))
        return init_failed("SetConsoleActiveScreenBuffer failed", GetLastError(), ADVICE_CONSOLE);
    con.stage = STAGE_ACTIVE;
    // Where the console had no title of its own (or it cannot be read), there is none to give
    // back.
    const bool had_title = GetConsoleTitleW(con.user_title, TITLE_CAPACITY) > 0 &&
                           std::wcscmp(con.user_title, CONSOLE_TITLE) != 0;
    con.title_set = SetConsoleTitleW(CONSOLE_TITLE) && had_title;
    fit_screen_buffer();
    hide_cursor_in_wine();
    if (!handler_installed && !SetConsoleCtrlHandler(on_control, TRUE))
        return init_failed("SetConsoleCtrlHandler failed", GetLastError(), ADVICE_RETRY);
    handler_installed = true;
    if (!SetConsoleMode(con.in, GAME_INPUT_MODE))
        return init_failed("SetConsoleMode failed on standard input", GetLastError(), ADVICE_INPUT);
    con.stage = STAGE_MODE;
    set_fatal_hook(tear_down);
    handling_controls = true;

    // The first frame comes from the game; a window too small shows the notice instead.
    check_window(true);
    return true;
}

bool handle_record(Engine* engine, const INPUT_RECORD& record) {
    InputEvent event{};
    switch (record.EventType) {
    case KEY_EVENT: {
        const KEY_EVENT_RECORD& k = record.Event.KeyEvent;
        const ConsoleKey key{k.bKeyDown != 0, k.wVirtualKeyCode, k.uChar.AsciiChar,
                             k.dwControlKeyState};
        if (console_key_is_interrupt(key)) {
            con.running = false;
            return false;
        }
        if (con.paused && !con.size_refused && console_key_asks_for_size(key)) {
            con.size_enter = true;
            set_size_on_request();
            return false;
        }
        // Its repeats and its release, once the game goes on, would act on the game's screen.
        // Repeats come one after another: another key's record means it was let go elsewhere.
        if (con.size_enter && key.virtual_key == VK_CODE_RETURN) {
            con.size_enter = key.down;
            return false;
        }
        con.size_enter = false;
        // Keys pressed while the game is paused would act on a screen nobody sees.
        if (con.paused || !console_key_event(key, event))
            return false;
        watch_key(con.watch, event.code, key);
        break;
    }
    case MOUSE_EVENT: {
        const MOUSE_EVENT_RECORD& m = record.Event.MouseEvent;
        const ConsoleMouse mouse{m.dwButtonState, m.dwEventFlags, m.dwMousePosition.X,
                                 m.dwMousePosition.Y};
        if (con.paused ||
            !console_mouse_event(mouse, con.layout.origin_x, con.layout.origin_y, event))
            return false;
        break;
    }
    case FOCUS_EVENT:
        // The releases of keys held now would go to another window.
        if (!record.Event.FocusEvent.bSetFocus)
            engine_cancel_keys(engine);
        return true;
    case WINDOW_BUFFER_SIZE_EVENT:
        check_window(false);
        return false;
    default:
        return false;
    }
    engine_input(engine, event);
    return true;
}

bool keyboard_has_down(uint16_t virtual_key) {
    return (GetAsyncKeyState(virtual_key) & 0x8000) != 0;
}

bool any_key_held(const Engine* engine) {
    for (const uint8_t down : engine->input.key_down)
        if (down)
            return true;
    return false;
}

// Keys the game holds that were let go while another window had the focus, whose releases
// went there, are let go here too, as a lost focus lets them go. Asked only while a key is
// held: a few calls a pass. Where the console window is the foreground window while the game
// has the keyboard (Windows' own console, Wine's), another foreground window is a lost focus
// at once; hosts that keep the console window hidden (Windows Terminal) never show it in front,
// and there the keyboard's state alone tells, once the focus is back.
void let_go_of_keys_released_elsewhere(Engine* engine) {
    if (!any_key_held(engine)) {
        con.console_focused = false;
        return;
    }
    bool lost_focus = false;
    if (con.console_window) {
        const bool focused = GetForegroundWindow() == con.console_window;
        lost_focus = con.console_focused && !focused;
        con.console_focused = focused;
    }
    if (watched_keys_let_go(con.watch, engine->input.key_down, keyboard_has_down,
                            uint32_t(con.last_clock)) ||
        lost_focus) {
        con.watch = KeyWatch{};
        engine_cancel_keys(engine);
    }
}

bool c_pump(Engine* engine) {
    now_ms(); // what the input arms counts from when it was read
    if (quit_requested) {
        con.running = false;
        return false;
    }
    check_window(false);
    bool dispatched = false;
    for (int reads = 0; reads < MAX_READS_PER_PUMP && con.running; ++reads) {
        DWORD pending = 0;
        // A failed query or read ends this pump; the loop goes on.
        if (!GetNumberOfConsoleInputEvents(con.in, &pending) || pending == 0)
            break;
        INPUT_RECORD records[INPUT_BATCH];
        DWORD got = 0;
        const DWORD want = std::min<DWORD>(pending, INPUT_BATCH);
        if (!ReadConsoleInputA(con.in, records, want, &got) || got == 0)
            break;
        for (DWORD i = 0; i < got && con.running; ++i)
            dispatched = handle_record(engine, records[i]) || dispatched;
    }
    if (con.running && !con.paused)
        let_go_of_keys_released_elsewhere(engine);
    return dispatched;
}

// Waits until the clock, counted from its last reading, has gone on by ms, or until input or
// a notification comes.
void wait_for_input(uint32_t ms) {
    const HANDLE handles[] = {con.in, wake_event, con.timer};
    DWORD count = 2;
    DWORD timeout = INFINITE;
    if (ms != WAIT_FOREVER) {
        const LONGLONG end = con.start_count + ms_to_counts_rounded_up(con.last_clock + ms);
        const LONGLONG left = end - performance_count();
        if (left <= 0)
            return;
        LARGE_INTEGER due; // negative: relative, in 100 ns units
        due.QuadPart =
            -((left * HUNDRED_NS_PER_SECOND + con.counts_per_second - 1) / con.counts_per_second);
        if (SetWaitableTimer(con.timer, &due, 0, nullptr, nullptr, FALSE))
            count = 3;
        else
            timeout = ms;
    }
    // Where the handles cannot be waited on, the pass still takes its time instead of spinning.
    if (WaitForMultipleObjects(count, handles, FALSE, timeout) == WAIT_FAILED)
        Sleep(ms == WAIT_FOREVER ? SLEEP_MS : ms);
}

bool is_running() {
    return con.running && !quit_requested;
}

bool is_paused() {
    return con.paused;
}

// A quit during set-up ends the game before its first pass. The engine is destroyed here on
// the loop's thread, also when the console is closing, and only then is the closing let go on.
void c_run(Engine* engine) {
    con.running = !quit_requested;
    engine_run(engine);
    SetEvent(finished_event);
}

void c_shutdown(Engine*) {
    tear_down();
    set_fatal_hook(nullptr);
    con.engine = nullptr;
}

void c_present(Engine*) {
    present_screen();
}

// The console's title is the line of status, escaped and bounded; none gives the game's name
// back. The user's own title comes back at the end as before.
void c_show_status(const char* text) {
    if (con.stage < STAGE_ACTIVE)
        return;
    const std::string line = printable_status(text);
    if (line.empty()) {
        SetConsoleTitleW(CONSOLE_TITLE);
        return;
    }
    wchar_t wide[TITLE_CAPACITY];
    const int n = MultiByteToWideChar(CP_UTF8, 0, line.c_str(), -1, wide, int(TITLE_CAPACITY));
    if (n > 0)
        SetConsoleTitleW(wide);
}

// Ctrl+C and a closed window end the game as on POSIX terminals, with status 0, so the exit
// statuses are the engine's own.
const EngineBackend backend = {
    .init = c_init,
    .shutdown = c_shutdown,
    .present = c_present,
    .loop = {.clock = now_ms,
             .wait = wait_for_input,
             .pump = c_pump,
             .running = is_running,
             .timers_held = is_paused},
    .run = c_run,
    .show_status = c_show_status,
};

} // namespace

const EngineBackend& console_backend() {
    return backend;
}
