// The program: its start, then its own WinMain.
#include "shell/command_line.h"
#include "shell/shell.h"

int main(int argc, char** argv)
{
    if (const int status = startProgram(argc, argv); status != goOn) return status;
    return runWinMain(SW_SHOWDEFAULT);
}
