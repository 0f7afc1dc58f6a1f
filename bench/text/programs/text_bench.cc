// A program for the text benchmarks: loops of formatting and TRON code
// to EUC conversion, so that one call from the host does many.  It is
// never started.
#include <btron/kernel.h>
#include <btron/tc.h>
#include <stdio.h>

extern "C" {

// The record dump tool's segment line, count times.
void format_lines(int count, char *buf)
{
	for (int i = 0; i < count; i++)
		sprintf(buf, "%08x: %04x %08x <%s>\n", i * 2, 0xFFE1, i * 7, "TS_TEXT");
}

// Integer, string and TRON-code conversions, count times.
void format_mixed(int count, char *buf, const TC *text, int character)
{
	for (int i = 0; i < count; i++)
		sprintf(buf, "%d|%s|%S|%C|%5u|%-8x|", -i, "segment", text, character, i, i * 31);
}

// Each double of values in turn, with a format of one conversion.
void format_doubles(const char *format, const double *values, int count, char *buf)
{
	for (int i = 0; i < count; i++)
		sprintf(buf, format, values[i]);
}

// A TRON-code text of count characters as EUC; returns the bytes stored.
int text_to_euc(const TC *text, int count, char *out)
{
	char *p = out;
	for (int i = 0; i < count; i++) {
		int n = tctoeuc(p, text[i]);
		if (n > 0)
			p += n;
	}
	return int(p - out);
}

[[noreturn]] void _start() { b_ext_prc(0); }
}
