/*
 * frexp: splits a double into a mantissa and a binary exponent, done on
 * the bits: the exponent is the biased field minus 1022 and the mantissa
 * is x with that field set to 0x3FE, which puts a normal number's
 * magnitude in [0.5, 1).
 */
#include <math.h>
#include <stdint.h>

namespace {

constexpr int FractionBits = 52;
constexpr uint64_t ExponentMask = uint64_t(0x7FF) << FractionBits;
constexpr uint64_t HalfExponent = uint64_t(0x3FE) << FractionBits;
constexpr int ExponentOffset = 1022;

} // namespace

extern "C" double frexp(double x, int *exponent)
{
	if (x == 0) {
		*exponent = 0;
		return 0.0;
	}
	uint64_t bits = __builtin_bit_cast(uint64_t, x);
	*exponent = int((bits & ExponentMask) >> FractionBits) - ExponentOffset;
	return __builtin_bit_cast(double, (bits & ~ExponentMask) | HalfExponent);
}
