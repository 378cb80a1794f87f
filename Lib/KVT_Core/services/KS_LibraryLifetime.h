// The core library's process-wide objects: built in one fixed order when the library loads and
// torn down in the reverse order, at unload or earlier through Shutdown().
#pragma once

#include "KVT_Export.h"

#include <set>
#include <vector>

class KM_RuleEvaluator;
struct KM_RuleToken;
class KP_ErrorContextStore;
struct KP_CommsLogStreams;
class StringCache;

namespace KS_LibraryLifetime {

// Tears the process-wide objects down in the unload order, now rather than at unload. Call it
// once every thread that uses the library has stopped; afterwards CSingleton::Instance answers
// null. Calling it again, or unloading later, does nothing more.
KVT_CORE_API void Shutdown();

KVT_CORE_API bool IsShutDown();

// The registry of text caches and the three caches of the data model built at load.
std::set<StringCache*>& TextCacheRegistry();
StringCache& TextCache();
StringCache& TextLineCache();
StringCache& GroupNameCache();

// The per-thread error-context store, built in its place in the load order.
KP_ErrorContextStore& ErrorContextStore();

// The comms, port and cache log streams, built in their place in the load order.
KP_CommsLogStreams& CommsLogStreams();

// The rule language's token list and the process-wide evaluator that holds its variables.
std::vector<KM_RuleToken>& RuleTokens();
KM_RuleEvaluator& RuleEvaluator();

} // namespace KS_LibraryLifetime
