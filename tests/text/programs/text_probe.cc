// A program for the text tests: it keeps the console text functions in
// the image so that tests can call them by symbol.  It is never started.
#include <btron/console.h>
#include <btron/kernel.h>
#include <btron/tc.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "text/text.h"

extern "C" {

[[gnu::used]] const void* const kept[] = {
    reinterpret_cast<void*>(tctoeuc),    reinterpret_cast<void*>(printf),
    reinterpret_cast<void*>(sprintf),    reinterpret_cast<void*>(vsprintf),
    reinterpret_cast<void*>(_dtefg),     reinterpret_cast<void*>(_dtoa),
    reinterpret_cast<void*>(_pow10),     reinterpret_cast<void*>(frexp),
    reinterpret_cast<void*>(dblstr),     reinterpret_cast<void*>(strcat),
    reinterpret_cast<void*>(_PutString), reinterpret_cast<void*>(_PutChar),
    reinterpret_cast<void*>(_GetString), reinterpret_cast<void*>(_GetChar),
    reinterpret_cast<void*>(cons_ioctl), reinterpret_cast<void*>(cons_init),
    _asctotc,
};

[[noreturn]] void _start() { b_ext_prc(0); }
}
