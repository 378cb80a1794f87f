#include "common/PluginRow.h"

#include <algorithm>
#include <cstring>

int PluginGetName(const PluginRow& row, char* buffer) {
    constexpr std::size_t kMostCharacters = O6P_NAME_BUFFER_SIZE - 1;
    const std::size_t length = std::min(std::strlen(row.displayName), kMostCharacters);
    std::memcpy(buffer, row.displayName, length);
    // A shorter name ends with its own zero; byte 39 is zeroed whatever the length, and the
    // bytes between stay as the host left them.
    buffer[length] = '\0';
    buffer[kMostCharacters] = '\0';
    return static_cast<int>(length);
}
