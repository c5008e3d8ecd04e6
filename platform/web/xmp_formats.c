/* The module formats libxmp loads on the web: XM alone, the only format the
   program plays, so that no other loader is compiled in. It takes the place
   of libxmp's own table of every format (src/format.c). */
#include "format.h"

extern const struct format_loader libxmp_loader_xm;

const struct format_loader *const format_loaders[] = {&libxmp_loader_xm, NULL};

const char *const *format_list(void)
{
	static const char *names[2] = {NULL, NULL};
	names[0] = libxmp_loader_xm.name;
	return names;
}
