// Compiles every shared interface header on its own.
#include "ServerAPI/ServerInterfaces.h"
