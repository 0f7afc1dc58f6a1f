/* TRON code: 16-bit characters; a TRON-code string ends with a 0 TC. */
#ifndef BTRON_TC_H
#define BTRON_TC_H

typedef unsigned short TC;

#define TC_SPACE 0x2121 /* the TRON-code space, to which the ASCII space converts */

#ifdef __cplusplus
extern "C" {
#endif

/* Stores the EUC form of c (one or two bytes) at buf, or only measures
   when buf is null.  Returns 0 for the TC 0, -1 for a TC with no EUC
   form, else the number of bytes. */
int tctoeuc(char *buf, int c);

/* The TC of each 7-bit code; printable ASCII maps to its full-width form. */
extern const TC _asctotc[128];

#ifdef __cplusplus
}
#endif

#endif
