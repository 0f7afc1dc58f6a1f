/*
 * Copies and fills bytes and appends strings.
 */
#ifndef BTRON_STRING_H
#define BTRON_STRING_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The ranges must not overlap. */
void *memcpy(void *dst, const void *src, size_t n);
void *memset(void *dst, int value, size_t n);
/* dst needs room for both. */
char *strcat(char *dst, const char *src);

#ifdef __cplusplus
}
#endif

#endif
