/* The BTRON kernel calls.  Each returns 0 or more on success and a
   negative error code on failure. */
#ifndef BTRON_KERNEL_H
#define BTRON_KERNEL_H

#include <btron/tc.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The kernel's record that designates a file; its contents are the kernel's. */
typedef struct { int words[13]; } LINK;

/* A message as the kernel delivers it: type, body size in bytes, body. */
typedef struct {
	int type;
	unsigned size;
	unsigned char body[];
} MESSAGE;

int b_get_lnk(const TC *name, LINK *lnk, int mode);
int b_opn_fil(LINK *lnk, int mode, int reserved);
int b_fnd_rec(int fd, int mode, unsigned type_mask, int subtype, int reserved);
int b_rea_rec(int fd, int offset, void *buf, int size, int *record_size, int *subtype);
int b_cls_fil(int fd);

int b_DefMsgHdr(int kind, void (*entry)(void), int reserved);
int b_rcv_msg(unsigned type_mask, void *buf, int size, unsigned option);
int b_RetMsgHdr(int result);
[[noreturn]] void b_ext_tsk(void);
[[noreturn]] void b_ext_prc(int code);

int b_mbk_sts(unsigned status[3]);
int b_get_mbk(void **block, int units, unsigned attr);
int b_rel_mbk(void *block);

#ifdef __cplusplus
}
#endif

#endif
