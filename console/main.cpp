/*
 * Entry point: passes the arguments to RunConsoleClient and returns its status.
 */
#include "console/CmdClientApp.h"

int main(int argc, char** argv)
{
    return RunConsoleClient(argc, argv);
}
