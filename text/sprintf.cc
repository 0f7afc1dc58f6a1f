/*
 * sprintf: formats into the caller's buffer, which holds the whole text.
 */
#include <stdio.h>

extern "C" int sprintf(char *buf, const char *format, ...)
{
	va_list args;
	va_start(args, format);
	int count = vsprintf(buf, format, args);
	va_end(args);
	return count;
}
