// pciview: the program starts as its main window.
#include "Application.h"
#include "Unit1.h"

int main(int argc, char **argv)
{
    ViewerApplication Application(argc, argv);
    if (!Application.Initialize())
        return 1;
    Application.CreateForm(Form1);
    return Application.Run();
}
