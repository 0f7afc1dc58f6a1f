/*
 * Console text I/O over the process's console port.  The driver tells
 * the port once and it is cached in __MyConsPort; when the driver cannot
 * tell it, port 1 is used and cached the same way.  Only cons_init makes
 * the port be looked up again.
 */
#include <btron/console.h>

namespace {

constexpr int FallbackPort = 1;
constexpr int LineSize = 256;

int string_length(const char *s)
{
	int n = 0;
	while (s[n] != 0)
		n++;
	return n;
}

} // namespace

extern "C" {

int __MyConsPort = 0;

/*
 * The driver stores the port straight into the cache.  A port of 0 or
 * below that it reports leaves the cache unset, so the next operation
 * asks again.
 */
static int GetMyPort(void)
{
	if (__MyConsPort > 0)
		return __MyConsPort;
	if (console_conf(CONSOLE_CONF_PORT, &__MyConsPort) < 0)
		__MyConsPort = FallbackPort;
	return __MyConsPort;
}

int _PutString(const char *s)
{
	int port = GetMyPort();
	int n = console_out(port, s, string_length(s));
	return n > 0 ? n : -1;
}

int _PutChar(int c)
{
	int port = GetMyPort();
	char byte = char(c);
	return console_out(port, &byte, 1) > 0 ? 1 : -1;
}

/* A final newline becomes the terminator; without one nothing is added. */
int _GetString(char buf[LineSize])
{
	int n = console_in(GetMyPort(), buf, LineSize);
	if (n > 0 && buf[n - 1] == '\n') {
		buf[n - 1] = 0;
		return n - 1;
	}
	return n;
}

int _GetChar(void)
{
	int port = GetMyPort();
	unsigned char byte;
	return console_in(port, reinterpret_cast<char *>(&byte), 1) > 0 ? byte : -1;
}

int cons_ioctl(int request, int arg)
{
	return console_ctl(GetMyPort(), request, arg);
}

int cons_init(void)
{
	__MyConsPort = 0;
	return GetMyPort();
}

}
