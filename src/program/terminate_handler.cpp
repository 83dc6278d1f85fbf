// The Windows program's terminate handler. The C++ library is linked into it statically, and
// the library's own handler brings the whole symbol demangler along (some 46 KB) only to name
// the type of an exception nobody caught; the program links this one in its place
// (CMakeLists.txt). It says what the exception said and stops as the library's handler does.
#include <cstdio>
#include <cstdlib>
#include <exception>

extern "C" [[noreturn]] void sparkbunnies_terminate() {
    std::fputs("sparkbunnies: stopped by an internal error", stderr);
    if (const std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            std::fputs(": ", stderr);
            std::fputs(x.what(), stderr);
        } catch (...) {
        }
    }
    std::fputs("\n", stderr);
    std::abort();
}
