// Any bytes as the power module's answers: a gyro command's answer and a motor's reading. The
// numbers must be what a 16-bit word can carry, the reading's count 0 to 2, and nothing may crash.
#include "Ballastor/LoadCompensation.h"
#include "Spinwell/GyroLine.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const int answer = ParseGyroAnswer(text.c_str());
    if (answer < -32768 || answer > 32767) {
        std::abort();
    }
    const MotorReply reply = ParseMotorReply(text);
    if (reply.numbers < 0 || reply.numbers > 2 || (reply.numbers < 2 && reply.current != 0) ||
        (reply.numbers == 0 && reply.voltage != 0)) {
        std::abort();
    }
    return 0;
}
