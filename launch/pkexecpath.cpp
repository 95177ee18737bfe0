// Where the programs find pkexec: fixed when they are built.
#include "helperclient.h"

#ifndef PCIVIEW_PKEXEC
#define PCIVIEW_PKEXEC "/usr/bin/pkexec"
#endif

const char *launch::pkexecPath() { return PCIVIEW_PKEXEC; }
