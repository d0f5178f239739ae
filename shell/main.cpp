// The program entry of winorx.
#include "platform/window.h"
#include "shell/options.h"
#include "shell/startup.h"

int main(int argc, char **argv)
{
    // Usage and version need no display: they are answered before the window system starts.
    if (int code = 0; answer_information_option(argc, argv, code))
        return code;
    return run_application(argc, argv, winorx_main);
}
