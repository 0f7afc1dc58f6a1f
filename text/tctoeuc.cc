/*
 * tctoeuc: one TRON-code character as EUC bytes.  ASCII stays one byte,
 * and so do the full-width forms of printable ASCII, folded back to
 * their ASCII codes so that a name typed in full-width letters prints
 * as plain text.  Every other character of the JIS X 0208 rows becomes
 * its two-byte form, bit 7 set in each byte.
 */
#include <btron/tc.h>

namespace {

constexpr unsigned HighBits = 0x8080;     /* bit 7 of either byte: no EUC form */
constexpr unsigned LastAscii = 0x007F;
constexpr unsigned EucMark = 0x80;
constexpr int FirstPrintable = 0x20;      /* the space, the first folded entry */
constexpr int TableSize = 128;

/* Rows 0x21 to 0x23 hold every full-width form of _asctotc. */
constexpr unsigned FirstFolded = 0x2121;
constexpr unsigned LastFolded = 0x23FE;

/* The ASCII code whose full-width form is c, or -1. */
int folded_ascii(unsigned c)
{
	for (int i = FirstPrintable; i < TableSize; i++)
		if (_asctotc[i] == c)
			return i;
	return -1;
}

} // namespace

extern "C" int tctoeuc(char *buf, int character)
{
	unsigned c = character & 0xFFFF;

	if (c == 0)
		return 0;
	if (c & HighBits)
		return -1;
	if (c <= LastAscii) {
		if (buf)
			buf[0] = char(c);
		return 1;
	}
	if (c >= FirstFolded && c <= LastFolded) {
		int ascii = folded_ascii(c);
		if (ascii >= 0) {
			if (buf)
				buf[0] = char(ascii);
			return 1;
		}
	}
	if (buf) {
		buf[0] = char((c >> 8) | EucMark);
		buf[1] = char((c & 0xFF) | EucMark);
	}
	return 2;
}
