// pciview: the program starts as its main window.
#include "Application.h"
#include "RootStart.h"
#include "Unit1.h"

int main(int argc, char **argv)
{
    // Before anything of Qt exists: a start as root goes no further as root.
    const portio::KernelBackend::HelperStart helper = LeaveRoot(Front::Window);
    ViewerApplication Application(argc, argv);
    if (!Application.Initialize(portio::KernelBackend::DefaultDevices, helper))
        return 1;
    Application.CreateForm(Form1);
    Form1->SysfsDevices = portio::KernelBackend::DefaultDevices;
    return Application.Run();
}
