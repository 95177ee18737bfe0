// Where the programs find pkexec: fixed when they are built.
#include "helperclient.h"

#ifndef PCIVIEW_PKEXEC
#define PCIVIEW_PKEXEC "/usr/bin/pkexec"
#endif

const char *portio::pkexecPath() { return PCIVIEW_PKEXEC; }
