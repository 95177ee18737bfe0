// The tests' builds of pcitable and pciview run as pkexec whatever
// PCIVIEW_TEST_PKEXEC names, and none when it is unset: stand-ins that
// refuse as pkexec does, or run a helper that answers as none may. The
// installed programs run only the pkexec they were built with.
#include "helperclient.h"

#include <cstdlib>

const char *launch::pkexecPath()
{
    const char *standIn = std::getenv("PCIVIEW_TEST_PKEXEC");
    return standIn && *standIn ? standIn : "/nonexistent/pkexec";
}
