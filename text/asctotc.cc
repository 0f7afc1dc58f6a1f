/*
 * _asctotc: the TRON code of each 7-bit code.  Control codes and DEL
 * stand for themselves; printable ASCII maps to its full-width form.
 */
#include <btron/tc.h>

#include "asctotc_table.h"

extern "C" const TC _asctotc[128] = {ASCII_TO_TC_TABLE};
