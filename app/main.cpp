#include "app/BackgroundThread.h"
#include "app/HeapPolicy.h"
#include "app/Orvella_Xlib.h"
#include "services/DefaultHttpRequest.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    // Before any thread starts.
    KeepHeapBetweenFrames();
    HttpGlobalInit();
    const int status = OrvellaMain(argc, argv);
    // A thread still waiting for a name server may use static objects: they are not destroyed
    // under it, the process just ends (the settings were saved, the window is gone).
    if (BackgroundThread::LeftRunning() > 0) {
        std::fflush(nullptr);
        _exit(status);
    }
    return status;
}
