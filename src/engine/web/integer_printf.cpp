// The page's snprintf: the game formats only integers and text, so the page links the C
// library's integer-only printf, without the floating-point formatting that the whole one
// drags in, kilobytes less to download. Keep %f, %g and %e out of the game's formats: here
// they would stop the page.
#include <cstdarg>
#include <cstddef>

extern "C" {

int vsniprintf(char* out, size_t size, const char* format, va_list args);

int snprintf(char* out, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = vsniprintf(out, size, format, args);
    va_end(args);
    return n;
}
}
