// Any bytes as the line another start hands over the single instance's socket: the file it names
// must be text of the line itself, and nothing may crash.
#include "instance/CSingleInstance.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    const std::string file = Vesk::CSingleInstance::FileOfLine(line);
    if (file.size() > line.size()) {
        std::abort();
    }
    return 0;
}
