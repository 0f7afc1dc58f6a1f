/*
 * Doubles as decimal text for %e, %f and %g.  _dtoa scales the value by
 * a power of ten estimated from its binary exponent, corrects the
 * estimate once, peels off at most 15 digits in double arithmetic and
 * rounds half up on the next one; _dtefg lays the digits out, writing
 * '0' wherever the text needs more digits than there are.
 *
 * Every intermediate is rounded to double where it is formed, so the
 * digits do not depend on whether the compiler keeps a value in the
 * x87's extended format.
 */
#include <float.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "text.h"

namespace {

constexpr double Log2Of10 = 3.321928094887362;
constexpr int MaxTablePower = 40;
constexpr int DefaultPrecision = 6;
constexpr int RoundingDigit = 5;

/*
 * A subnormal's binary exponent says little of its magnitude, and ten to
 * the power of its estimate would overflow, so it is first scaled by
 * 10^18 into the normal range; the point position takes the 18 back.
 */
constexpr double SubnormalScale = 1e18;
constexpr int SubnormalScaleDigits = 18;

/* Forces an x87 intermediate to double, as a store to memory does. */
double rounded(double x)
{
	volatile double stored = x;
	return stored;
}

/*
 * The x87 rounds each result to its own 64-bit significand, and rounding
 * that once more to double when it is stored can miss the double nearest
 * to the exact result by a unit (5.5722956689508751e18 / 1e18 does).  So
 * while a conversion computes, the precision control is set to a
 * double's 53 bits: each result is then rounded once, as in double
 * arithmetic.  The caller's control word is put back afterwards.
 */
constexpr unsigned short PrecisionControl = 0x0300; /* bits 8 and 9 of the control word */
constexpr unsigned short DoublePrecision = 0x0200;

unsigned short use_double_precision()
{
	unsigned short caller;
	asm volatile("fnstcw %0" : "=m"(caller));
	unsigned short control = (caller & ~PrecisionControl) | DoublePrecision;
	asm volatile("fldcw %0" : : "m"(control) : "memory");
	return caller;
}

void restore_precision(unsigned short caller)
{
	asm volatile("fldcw %0" : : "m"(caller) : "memory");
}

/* The integer part of a scaled value; non-finite values give 0. */
int digit_of(double value)
{
	return value >= 0 && value < 10 ? int(value) : 0;
}

int clamp(long long n, int low, int high)
{
	return n < low ? low : n > high ? high : int(n);
}

/*
 * Adds one to the last of count digits.  A carry past the first digit
 * (all nines, or no digits at all) leaves a leading '1' and one more
 * digit before the point; the string keeps its length.
 */
void round_up(char *buf, int count, int *point)
{
	for (int i = count - 1; i >= 0; i--) {
		if (buf[i] != '9') {
			buf[i]++;
			return;
		}
		buf[i] = '0';
	}
	buf[0] = '1';
	if (count == 0)
		buf[1] = 0;
	(*point)++;
}

/* The digits without their trailing zeros. */
int significant_digits(const char *buf)
{
	int n = 0;
	for (int i = 0; buf[i] != 0; i++)
		if (buf[i] != '0')
			n = i + 1;
	return n;
}

/* Infinities and NaNs have no digits and are written as words. */
char *put_non_finite(char *out, double value, bool upper)
{
	const char *word = __builtin_isnan(value) ? (upper ? "NAN" : "nan")
			   : value < 0		  ? (upper ? "-INF" : "-inf")
						  : (upper ? "INF" : "inf");
	while (*word)
		*out++ = *word++;
	return out;
}

} // namespace

extern "C" {

static const double _powtab[MaxTablePower + 1] = {
	1e0,  1e1,  1e2,  1e3,	1e4,  1e5,  1e6,  1e7,	1e8,  1e9,  1e10,
	1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21,
	1e22, 1e23, 1e24, 1e25, 1e26, 1e27, 1e28, 1e29, 1e30, 1e31, 1e32,
	1e33, 1e34, 1e35, 1e36, 1e37, 1e38, 1e39, 1e40,
};

static int _getexp(double *x)
{
	int exponent;
	(void)frexp(*x, &exponent);
	return exponent;
}

/*
 * Large powers are products of table entries; a negative power is one
 * division at the end.  The caller has set double precision.
 */
static double power_of_ten(int n)
{
	unsigned m = n < 0 ? 0u - unsigned(n) : unsigned(n);
	double x = 1;
	while (m > 0) {
		unsigned k = m < MaxTablePower ? m : MaxTablePower;
		x = rounded(x * _powtab[k]);
		m -= k;
	}
	return n < 0 ? rounded(1 / x) : x;
}

double _pow10(int n)
{
	unsigned short caller = use_double_precision();
	double x = power_of_ten(n);
	restore_precision(caller);
	return x;
}

char *_dtoa(int letter, double value, int request, int *point, int *sign, char *buf)
{
	if (!(value >= 0)) {
		*sign = 1;
		value = -value;
	} else {
		*sign = 0;
		if (value == 0) {
			int zeros = clamp(request, 0, DtoaDigits);
			for (int i = 0; i < zeros; i++)
				buf[i] = '0';
			buf[zeros] = 0;
			*point = 0;
			return buf;
		}
	}

	unsigned short caller = use_double_precision();
	int shift = 0;
	if (value < DBL_MIN) {
		value = rounded(value * SubnormalScale);
		shift = SubnormalScaleDigits;
	}
	/* Truncation toward zero: for a negative exponent the estimate moves up. */
	int e = int(_getexp(&value) / Log2Of10);
	value = rounded(value / power_of_ten(e));
	/* One correction only: a value that stays below 1 gets a leading 0. */
	if (value >= 1)
		e++;
	else
		value = rounded(value * 10);
	e -= shift;
	*point = e;

	bool by_point = letter == 'f' || (letter == 'g' && e >= 0 && e <= request + 5LL);
	int count = clamp(by_point ? request + (long long)e : request + 1LL, 0, DtoaDigits);
	int d = digit_of(value);
	for (int i = 0; i < count; i++) {
		buf[i] = char('0' + d);
		value = rounded((value - d) * 10);
		d = digit_of(value);
	}
	buf[count] = 0;
	restore_precision(caller);
	if (d >= RoundingDigit)
		round_up(buf, count, point);
	return buf;
}

/*
 * 'E' and 'G' work as 'e' and 'g' and write an upper-case 'E'.  Any
 * other letter gets the fixed layout.
 */
char *_dtefg(int letter, double value, int precision, char *out)
{
	bool upper = letter == 'E' || letter == 'G';
	int style = upper ? letter - 'A' + 'a' : letter;
	if (precision < 0)
		precision = DefaultPrecision;
	if (!__builtin_isfinite(value))
		return put_non_finite(out, value, upper);

	char buf[DtoaBufferSize];
	int point;
	int sign;
	_dtoa(style, value, precision, &point, &sign, buf);

	/* %g picks the layout by the point position; its precision still counts digits after the point. */
	bool exponent_layout = style == 'e';
	if (style == 'g') {
		int n = significant_digits(buf);
		if (point < -3 || point > n + 5)
			exponent_layout = true;
		else if (point >= n)
			precision = 0;
	}

	const char *next = buf;
	auto take = [&](int count) {
		for (; count > 0; count--)
			*out++ = *next != 0 ? *next++ : '0';
	};

	if (sign)
		*out++ = '-';
	if (exponent_layout) {
		take(1);
		if (value != 0)
			point--;
		*out++ = '.';
		take(precision);
		*out++ = upper ? 'E' : 'e';
		*out++ = point < 0 ? '-' : '+';
		int magnitude = point < 0 ? -point : point;
		/* An exponent of 100 or more is written with all its digits. */
		if (magnitude >= 100) {
			*out++ = char('0' + magnitude / 100);
			magnitude %= 100;
		}
		*out++ = char('0' + magnitude / 10);
		*out++ = char('0' + magnitude % 10);
	} else {
		if (point > 0)
			take(point);
		else
			*out++ = '0';
		if (precision > 0) {
			*out++ = '.';
			int zeros = point < 0 ? (-point < precision ? -point : precision) : 0;
			for (int i = 0; i < zeros; i++)
				*out++ = '0';
			take(precision - zeros);
		}
	}
	return out;
}

char *dblstr(double value)
{
	static char str[80];
	const unsigned char *bytes = reinterpret_cast<const unsigned char *>(&value);
	str[0] = 0;
	for (unsigned i = 0; i < sizeof value; i++) {
		char group[4];
		sprintf(group, "%02x ", bytes[i]);
		strcat(str, group);
	}
	return str;
}

}
