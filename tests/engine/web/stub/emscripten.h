// What the page's sources use of emscripten's <emscripten.h>, declared as emscripten declares
// it, for the test build's syntax check of them (cmake/platform_checks.cmake). Nothing here is
// ever linked or run.
#pragma once

#define EMSCRIPTEN_KEEPALIVE __attribute__((used))
// A C function whose body is JavaScript: C++ sees only its declaration.
#define EM_JS(ret, name, params, ...) extern "C" ret name params

extern "C" {
double emscripten_get_now(void);
void emscripten_exit_with_live_runtime(void) __attribute__((noreturn));
}
