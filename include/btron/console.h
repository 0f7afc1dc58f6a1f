/* The console and serial driver calls, and console text I/O over the
   process's console port. */
#ifndef BTRON_CONSOLE_H
#define BTRON_CONSOLE_H

#ifdef __cplusplus
extern "C" {
#endif

int console_get(int a, int b, int c);
int console_in(int port, char *buf, int count);
int console_out(int port, const char *buf, int count);
int console_ctl(int port, int request, int arg);
int console_put(int a, int b, int c);
int console_conf(int item, int *value);
int serial_in(int a, int b, int c);
int serial_out(int a, int b, int c);
int serial_ctl(int a, int b, int c);

#define CONSOLE_CONF_PORT 33 /* console_conf item: the process's console port */

/* Console text I/O.  Results are -1 on failure unless told otherwise. */
int _PutString(const char *s);
int _PutChar(int c);
int _GetString(char buf[256]); /* the driver's count; a final newline becomes NUL */
int _GetChar(void);            /* the byte read, 0 to 255 */
int cons_ioctl(int request, int arg); /* the driver's result */
int cons_init(void);           /* forgets the cached port and looks it up again */

extern int __MyConsPort;

#ifdef __cplusplus
}
#endif

#endif
