/* Memory allocation and process exit. */
#ifndef BTRON_STDLIB_H
#define BTRON_STDLIB_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

void *malloc(size_t size);               /* 0 bytes give null */
void *calloc(size_t count, size_t size);
void *realloc(void *ptr, size_t size);   /* a size of 0 frees ptr */
void free(void *ptr);

int atexit(void (*func)(void));          /* 0, or -1 when all 32 slots are taken */
[[noreturn]] void exit(int status);
[[noreturn]] void _exit(int status);

#ifdef __cplusplus
}
#endif

#endif
