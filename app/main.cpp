#include "app/HeapPolicy.h"
#include "app/Orvella_Xlib.h"
#include "services/DefaultHttpRequest.h"

int main(int argc, char** argv)
{
    // Before any thread starts.
    KeepHeapBetweenFrames();
    HttpGlobalInit();
    return OrvellaMain(argc, argv);
}
