// The process runtime's own declarations: the start-up globals and
// routines, the dispatcher's internals and the exit hook, shared by the
// units of runtime/ and by nothing outside it.
#pragma once

#include <btron/kernel.h>
#include <stdint.h>

extern "C" {

using StartupHook = int (*)(void);
using VoidFunction = void (*)(void);

// Start-up (cstartup, main).
extern StartupHook __initloading;
extern VoidFunction __callinit;
extern VoidFunction __callfini;
extern int _StartupError;
int initloading(void);
void _init(void);
void _fini(void);
void _init_compiler(void);
[[noreturn]] void _C_startup(uint32_t startup_size);
int MAIN(MESSAGE* startup_message);  // argv.cc

// Message dispatch (main, fexchdr.S).
void _fexchdr(void);
int _C_fexchdr(int type);
int _exec_msghdr(int type, int body_room);

// Exit (atexit, exit).
extern VoidFunction __atexit_entry;
void atexit_exec(void);
int _exit_slots_taken(void);

// C++ object destructors registered by the compiler's code (cxa_atexit).
int __cxa_atexit(void (*destructor)(void*), void* object, void* dso);
void __cxa_finalize(void* dso);
// Destroys, newest first, the objects registered after the first
// `exit_functions` exit functions.
void _destroy_objects_after(int exit_functions);
extern void* __dso_handle;

}  // extern "C"

// The header words of every message: type and body size.
inline constexpr uint32_t kMessageHeaderBytes = 8;
static_assert(sizeof(MESSAGE) == kMessageHeaderBytes, "type and size words, then the body");
