/*
 * Declarations shared by the console text units: the formatting engine,
 * its front ends and the floating-point conversion under them.
 */
#ifndef BTRON_TEXT_TEXT_H
#define BTRON_TEXT_TEXT_H

#include <stdarg.h>
#include <stddef.h>

extern "C" {

/* The 16 upper-case hexadecimal digits, then the 16 lower-case ones. */
extern const char digits[33];
constexpr int UpperDigits = 0;
constexpr int LowerDigits = 16;

/*
 * The formatting engine with snprintf's bound: stores at most size - 1
 * bytes of the text and a NUL (nothing when size is 0) and returns the
 * length of the whole text, as if the buffer had been large enough.
 */
int _vsnprintf(char *buf, size_t size, const char *format, va_list args);

/*
 * Writes value in the exponent ('e'), fixed ('f') or general ('g') style
 * at out, without a terminator, and returns the position after its last
 * byte.  A negative precision means 6.
 */
char *_dtefg(int letter, double value, int precision, char *out);

/*
 * The decimal digits of value for _dtefg: at most 15 digits and a NUL in
 * buf, the point position (the value is 0.d1d2d3... times 10 to it) and
 * the sign flag.  Returns buf.
 */
char *_dtoa(int letter, double value, int request, int *point, int *sign, char *buf);

/* The most digits _dtoa writes, and the room its buffer needs. */
constexpr int DtoaDigits = 15;
constexpr int DtoaBufferSize = DtoaDigits + 1;

/* 10 to the power n, from a table of powers up to 10^40. */
double _pow10(int n);

/* The eight bytes of value in memory order, each as "%02x ". */
char *dblstr(double value);

}

/*
 * The most digits in front of the point that _dtefg writes for a finite
 * double (DBL_MAX is below 10^309), and the most bytes in its exponent
 * layout besides the fraction: sign, digit, point, 'e', sign and three
 * exponent digits.
 */
constexpr int MaxIntegerDigits = 309;
constexpr int ExponentLayoutBytes = 8;

#endif
