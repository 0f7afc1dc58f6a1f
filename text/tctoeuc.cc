/*
 * tctoeuc: one TRON-code character as EUC bytes.  ASCII stays one byte,
 * and so do the full-width forms of printable ASCII, folded back to
 * their ASCII codes so that a name typed in full-width letters prints
 * as plain text.  Every other character of the JIS X 0208 rows becomes
 * its two-byte form, bit 7 set in each byte.
 */
#include <btron/tc.h>

#include "asctotc_table.h"

namespace {

constexpr unsigned HighBits = 0x8080;     /* bit 7 of either byte: no EUC form */
constexpr unsigned LastAscii = 0x007F;
constexpr unsigned EucMark = 0x80;
constexpr int FirstPrintable = 0x20;      /* the space, the first folded entry */
constexpr int TableSize = 128;

/* Rows 0x21 to 0x23 hold every full-width form of _asctotc. */
constexpr unsigned FirstFolded = 0x2121;
constexpr unsigned LastFolded = 0x23FE;

/*
 * _asctotc turned round: for each code of the folded rows, the ASCII
 * code whose full-width form it is, or 0.  It is made from the same list
 * as _asctotc, so one lookup does what a search of its printable entries
 * would; the forms are all different, so no entry is overwritten.
 */
struct FoldTable {
	unsigned char ascii[LastFolded - FirstFolded + 1];
};

constexpr FoldTable make_fold_table()
{
	constexpr TC forms[TableSize] = {ASCII_TO_TC_TABLE};
	FoldTable table = {};
	for (int i = FirstPrintable; i < TableSize; i++)
		if (forms[i] >= FirstFolded && forms[i] <= LastFolded)
			table.ascii[forms[i] - FirstFolded] = (unsigned char)i;
	return table;
}

constexpr FoldTable Folded = make_fold_table();

constexpr int count_folded()
{
	int n = 0;
	for (unsigned char ascii : Folded.ascii)
		n += ascii != 0;
	return n;
}

static_assert(count_folded() == 95, "every printable ASCII code has its own full-width form");
static_assert(Folded.ascii[0x2121 - FirstFolded] == ' ' && Folded.ascii[0x216F - FirstFolded] == '\\');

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
	if (c >= FirstFolded && c <= LastFolded && Folded.ascii[c - FirstFolded] != 0) {
		if (buf)
			buf[0] = char(Folded.ascii[c - FirstFolded]);
		return 1;
	}
	if (buf) {
		buf[0] = char((c >> 8) | EucMark);
		buf[1] = char((c & 0xFF) | EucMark);
	}
	return 2;
}
