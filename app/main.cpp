#include "app/HeapPolicy.h"
#include "app/Orvella_Xlib.h"
#include "app/ShutdownWaits.h"
#include "services/DefaultHttpRequest.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    // Before any thread starts.
    KeepHeapBetweenFrames();
    HttpGlobalInit();
    const int status = OrvellaMain(argc, argv);
    // Last, so that the teardown went on meanwhile. Work still waiting for a name server at the
    // deadline may use static objects: they are not destroyed under it, the process just ends
    // (the settings were saved, the window is gone).
    if (!ShutdownWaits::Process().Finish()) {
        std::fflush(nullptr);
        _exit(status);
    }
    return status;
}
