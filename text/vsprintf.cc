/*
 * vsprintf: the formatting engine behind printf and sprintf.  Besides
 * the usual conversions it prints TRON code as EUC: %C one TC, %S a TC
 * string.  'L' selects 64-bit integers; 'h' and 'l' change nothing, and
 * integer conversions ignore the precision.  Arguments are read strictly
 * in order, a 64-bit integer and a double taking two slots.
 *
 * Every byte goes through one sink that stores up to a bound and counts
 * past it, so the bounded and the unbounded front ends share the engine.
 * A conversion builds its field text in a work area, except %s and %S,
 * whose text goes straight from the argument to the output.
 */
#include <stdint.h>
#include <stdio.h>

#include <btron/tc.h>

#include "text.h"

extern "C" const char digits[33] = "0123456789ABCDEF0123456789abcdef";

namespace {

constexpr int WorkAreaSize = 1024;
constexpr int MaxDigits = 22; /* 2^64 - 1 in octal */
constexpr int MaxPrefix = 2;  /* "0x" */

/*
 * Beyond these the field would not fit in the work area.  A longer zero
 * fill is cut to what fits (the field is still padded to its width with
 * spaces), and a larger floating-point precision is lowered to the most
 * that fits for every double.
 */
constexpr int MaxZeroFill = WorkAreaSize - MaxPrefix;
constexpr int MaxFloatPrecision = WorkAreaSize - (1 + MaxIntegerDigits + 1);
static_assert(ExponentLayoutBytes + MaxFloatPrecision <= WorkAreaSize);

/* Where the text goes: at most `room` bytes at buf; count goes on past it. */
struct Sink {
	char *buf;
	size_t room;
	size_t count;
};

void put(Sink &out, char c)
{
	if (out.count < out.room)
		out.buf[out.count] = c;
	out.count++;
}

void put_bytes(Sink &out, const char *text, size_t length)
{
	for (size_t i = 0; i < length; i++)
		put(out, text[i]);
}

void fill(Sink &out, char c, size_t count)
{
	for (size_t i = 0; i < count; i++)
		put(out, c);
}

enum SignMode { NoSign, SpaceSign, PlusSign };

/* What one '%' sets. */
struct Directive {
	bool left;
	SignMode sign;
	bool alternate;
	int zero_fill; /* the minimum number of digits */
	int width;     /* may be negative when taken with '*' */
	int precision; /* -1 when none is given */
	bool wide;
};

/* The unsigned conversions: base, digit case and the '#' prefix. */
struct Radix {
	char conversion;
	int base;
	int offset;
	const char *prefix;
};

constexpr Radix Radixes[] = {
	{'u', 10, UpperDigits, ""},
	{'o', 8, UpperDigits, "0"},
	{'x', 16, LowerDigits, "0x"},
	{'X', 16, UpperDigits, "0X"},
};

const Radix *find_radix(char conversion)
{
	for (const Radix &radix : Radixes)
		if (radix.conversion == conversion)
			return &radix;
	return nullptr;
}

/*
 * The digits of value, least significant first, ending at end; returns
 * the first.  The 64-bit division is a library call, so once the value
 * fits in 32 bits the processor's own division takes over.
 */
template <unsigned Base>
char *digits_backwards(char *end, uint64_t value, const char *set)
{
	char *p = end;
	for (; value > UINT32_MAX; value /= Base)
		*--p = set[value % Base];
	uint32_t small = uint32_t(value);
	for (; small >= Base; small /= Base)
		*--p = set[small % Base];
	*--p = set[small];
	return p;
}

/* Writes value in base 8, 10 or 16, zero-filled to zero_fill digits. */
char *printi(char *pos, uint64_t value, int base, int offset, int zero_fill)
{
	char buf[MaxDigits];
	char *end = buf + MaxDigits;
	const char *set = digits + offset;
	const char *first = base == 8	 ? digits_backwards<8>(end, value, set)
			    : base == 16 ? digits_backwards<16>(end, value, set)
					 : digits_backwards<10>(end, value, set);

	for (int n = int(end - first); n < zero_fill; n++)
		*pos++ = '0';
	while (first < end)
		*pos++ = *first++;
	return pos;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

/* A run of decimal digits; a count too large for an int stays at INT32_MAX. */
int read_count(const char *&format)
{
	int n = 0;
	for (; is_digit(*format); format++) {
		int digit = *format - '0';
		n = n > (INT32_MAX - digit) / 10 ? INT32_MAX : n * 10 + digit;
	}
	return n;
}

size_t byte_length(const char *s, int precision)
{
	size_t n = 0;
	while ((precision < 0 || n < size_t(precision)) && s[n] != 0)
		n++;
	return n;
}

/* Pads the field of `length` bytes that `write` puts out to the width. */
template <class Write>
void pad_around(Sink &out, const Directive &directive, size_t length, Write write)
{
	size_t pad = directive.width > 0 && size_t(directive.width) > length ? directive.width - length : 0;
	if (!directive.left)
		fill(out, ' ', pad);
	write();
	if (directive.left)
		fill(out, ' ', pad);
}

/*
 * %S: the TCs up to the terminator, the first that tctoeuc rejects, or
 * the precision's count of characters; the field is as long as their
 * EUC bytes.
 */
void put_tc_string(Sink &out, const Directive &directive, const TC *s)
{
	size_t count = 0;
	size_t bytes = 0;
	for (; directive.precision < 0 || count < size_t(directive.precision); count++) {
		int n = tctoeuc(nullptr, s[count]);
		if (n <= 0)
			break;
		bytes += n;
	}
	pad_around(out, directive, bytes, [&] {
		for (size_t i = 0; i < count; i++) {
			char euc[2];
			put_bytes(out, euc, tctoeuc(euc, s[i]));
		}
	});
}

/* Sign or prefix, then the digits; returns the end of the field text. */
char *format_integer(char *work, const Directive &directive, char conversion, uint64_t value, bool negative)
{
	char *p = work;
	int zero_fill = directive.zero_fill < MaxZeroFill ? directive.zero_fill : MaxZeroFill;

	if (conversion == 'd' || conversion == 'i') {
		if (negative)
			*p++ = '-';
		else if (directive.sign == PlusSign)
			*p++ = '+';
		else if (directive.sign == SpaceSign)
			*p++ = ' ';
		zero_fill -= int(p - work);
		return printi(p, value, 10, UpperDigits, zero_fill);
	}
	const Radix *radix = find_radix(conversion);
	if (directive.alternate && value != 0)
		for (const char *q = radix->prefix; *q; q++)
			*p++ = *q;
	return printi(p, value, radix->base, radix->offset, zero_fill);
}

Directive read_spec(const char *&format, va_list &args)
{
	Directive directive = {};
	directive.precision = -1;
	for (;; format++) {
		char c = *format;
		if (c == '-')
			directive.left = true;
		else if (c == '+')
			directive.sign = PlusSign;
		else if (c == ' ')
			directive.sign = directive.sign == NoSign ? SpaceSign : directive.sign;
		else if (c == '#')
			directive.alternate = true;
		else
			break;
	}
	bool zero = *format == '0';
	if (zero)
		format++;
	if (*format == '*') {
		format++;
		directive.width = va_arg(args, int);
	} else {
		directive.width = read_count(format);
	}
	if (zero)
		directive.zero_fill = directive.width;
	if (*format == '.') {
		format++;
		if (*format == '*') {
			format++;
			directive.precision = va_arg(args, int);
		} else {
			directive.precision = read_count(format);
		}
	}
	if (*format == 'h' || *format == 'l' || *format == 'L')
		directive.wide = *format++ == 'L';
	return directive;
}

} // namespace

extern "C" int _vsnprintf(char *buf, size_t size, const char *format, va_list args)
{
	Sink out = {buf, size > 0 ? size - 1 : 0, 0};
	char work[WorkAreaSize];

	for (char c; (c = *format++) != 0;) {
		if (c != '%') {
			put(out, c);
			continue;
		}
		Directive directive = read_spec(format, args);
		char conversion = *format;
		if (conversion == 0)
			break;
		format++;

		const char *text = work;
		size_t length;
		switch (conversion) {
		case 'd':
		case 'i': {
			int64_t value = directive.wide ? va_arg(args, long long) : va_arg(args, int);
			uint64_t magnitude = value < 0 ? 0 - uint64_t(value) : uint64_t(value);
			length = format_integer(work, directive, conversion, magnitude, value < 0) - work;
			break;
		}
		case 'u':
		case 'o':
		case 'x':
		case 'X': {
			uint64_t value = directive.wide ? va_arg(args, unsigned long long) : va_arg(args, unsigned);
			length = format_integer(work, directive, conversion, value, false) - work;
			break;
		}
		case 'c':
			work[0] = char(va_arg(args, int));
			length = 1;
			break;
		case 'C': {
			int n = tctoeuc(work, va_arg(args, int));
			length = n > 0 ? n : 0;
			break;
		}
		case 's':
			text = va_arg(args, const char *);
			length = byte_length(text, directive.precision);
			break;
		case 'S':
			put_tc_string(out, directive, va_arg(args, const TC *));
			continue;
		case 'n':
			*va_arg(args, int *) = int(out.count);
			continue;
		case 'e':
		case 'E':
		case 'f':
		case 'g':
		case 'G': {
			double value = va_arg(args, double);
			int precision = directive.precision < MaxFloatPrecision ? directive.precision : MaxFloatPrecision;
			length = _dtefg(conversion, value, precision, work) - work;
			break;
		}
		default:
			put(out, conversion);
			continue;
		}
		pad_around(out, directive, length, [&] { put_bytes(out, text, length); });
	}
	if (size > 0)
		buf[out.count < out.room ? out.count : out.room] = 0;
	return int(out.count);
}

/* The caller's buffer holds the whole text and its NUL. */
extern "C" int vsprintf(char *buf, const char *format, va_list args)
{
	return _vsnprintf(buf, SIZE_MAX, format, args);
}
