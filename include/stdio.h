/* Formatted output.  Besides the usual conversions, %C prints one TC and
   %S a TC string as EUC; %L selects a 64-bit integer.  printf writes to
   the console through a 1024-byte buffer. */
#ifndef BTRON_STDIO_H
#define BTRON_STDIO_H

#include <stdarg.h>

#ifdef __cplusplus
extern "C" {
#endif

int printf(const char *format, ...);
int sprintf(char *buf, const char *format, ...);
int vsprintf(char *buf, const char *format, va_list args);

#ifdef __cplusplus
}
#endif

#endif
