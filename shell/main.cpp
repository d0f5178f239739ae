// The program entry of winorx.
#include "platform/window.h"
#include "shell/startup.h"

int main(int argc, char **argv)
{
    return run_application(argc, argv, winorx_main);
}
