/*
 * Splits a double into fraction and exponent.
 */
#ifndef BTRON_MATH_H
#define BTRON_MATH_H

#ifdef __cplusplus
extern "C" {
#endif

/* 8.0 returns 0.5 and stores 4. */
double frexp(double x, int *exponent);

#ifdef __cplusplus
}
#endif

#endif
