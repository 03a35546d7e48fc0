#include "app/Orvella_Xlib.h"
#include "services/DefaultHttpRequest.h"

int main(int argc, char** argv)
{
    // Before any thread starts.
    HttpGlobalInit();
    return OrvellaMain(argc, argv);
}
