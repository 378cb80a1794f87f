// Any bytes as a binary whose version record is looked for: the reader must never read outside
// them, loop without end or crash.
#include "support/MemoryReadAt.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)version_record::Find(MemoryReadAt(bytes));
    return 0;
}
