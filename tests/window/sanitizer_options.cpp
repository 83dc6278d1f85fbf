// SDL loads the system's video and input libraries at run time and unloads them at SDL_Quit;
// what those libraries keep for their process lifetime then shows up as leaks from unknown
// modules, which no suppression can name. The game's own storage is leak-checked by the
// headless tests, which do not load SDL.
extern "C" const char* __lsan_default_options() {
    return "detect_leaks=0";
}
