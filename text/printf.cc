/*
 * printf: formats into a buffer of its own and writes it to the console.
 */
#include <stdio.h>

#include <btron/console.h>

#include "text.h"

namespace {

constexpr int PrintBufferSize = 1024;

} // namespace

/*
 * A text longer than the buffer is cut to its first 1023 bytes, and the
 * result is still the length of the whole text, as snprintf reports it.
 * The buffer goes to the console even when it is empty.
 */
extern "C" int printf(const char *format, ...)
{
	char buf[PrintBufferSize];
	va_list args;
	va_start(args, format);
	int count = _vsnprintf(buf, sizeof buf, format, args);
	va_end(args);
	return _PutString(buf) < 0 ? -1 : count;
}
