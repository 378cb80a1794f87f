// A version-record reader's view of bytes held in memory, as a file would give them.
#pragma once

#include "version/VersionRecord.h"

#include <cstring>
#include <string_view>

inline version_record::ReadAt MemoryReadAt(std::string_view bytes) {
    return [bytes](std::uint64_t offset, std::size_t size, void* out) {
        if (offset > bytes.size() || size > bytes.size() - offset) {
            return false;
        }
        // A section of no bytes may come with no buffer at all (an empty vector's data()).
        if (size != 0) {
            std::memcpy(out, bytes.data() + offset, size);
        }
        return true;
    };
}
