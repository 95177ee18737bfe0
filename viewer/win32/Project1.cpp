// Project1: the program's entry point.
#include "Unit1.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand)
{
    Application.Initialize(instance, showCommand);
    Application.CreateForm(Form1);
    Application.Run();
    return 0;
}
