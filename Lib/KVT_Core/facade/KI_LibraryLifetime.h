// The core library's process-wide objects, of every layer: built in one fixed order when the
// library loads and torn down in the reverse order, at unload or earlier through Shutdown().
#pragma once

#include "KVT_Export.h"

namespace KI_LibraryLifetime {

// Tears the process-wide objects down in the unload order, now rather than at unload. Call it
// once every thread that uses the library has stopped; afterwards CSingleton::Instance answers
// null. Calling it again, or unloading later, does nothing more.
KVT_CORE_API void Shutdown();

KVT_CORE_API bool IsShutDown();

} // namespace KI_LibraryLifetime
