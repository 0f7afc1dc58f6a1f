/*
 * strcat: appends src, its terminator included, to dst.
 */
#include <string.h>

extern "C" char *strcat(char *dst, const char *src)
{
	char *end = dst;
	while (*end != 0)
		end++;
	while ((*end++ = *src++) != 0)
		;
	return dst;
}
