// The program built once more for the tests, with faults that a player's build cannot cause:
// SPARKBUNNIES_FAULT names one, caused half a second into the run, so that the tests see the
// real way out of it.
//   null-write     a write through a null pointer: the crash handler's restore, then the crash
//   out-of-memory  an allocation that fails, as operator new fails it
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/engine.h"

void install_fault_hooks(Engine* engine);

namespace {

constexpr uint32_t FAULT_AFTER_MS = 500;

// Read at run time, so that the compiler cannot see the null; and no sanitizer check, so that
// the write really reaches the processor and faults as a player's build would.
int* volatile nowhere = nullptr;

__attribute__((no_sanitize_undefined)) void write_through_null(void*) {
    *nowhere = 1;
}

// What operator new does when the system has no memory left: the new handler, else bad_alloc.
void fail_an_allocation(void*) {
    if (std::new_handler handler = std::get_new_handler())
        handler();
    throw std::bad_alloc();
}

} // namespace

void install_fault_hooks(Engine* engine) {
    const char* fault = std::getenv("SPARKBUNNIES_FAULT");
    if (!fault)
        return;
    // The title would sleep until input: the fault's timer must wake it.
    engine->handlers.idle = nullptr;
    if (std::strcmp(fault, "null-write") == 0)
        engine_arm(engine, FAULT_AFTER_MS, write_through_null, nullptr);
    else if (std::strcmp(fault, "out-of-memory") == 0)
        engine_arm(engine, FAULT_AFTER_MS, fail_an_allocation, nullptr);
}
