// Feeds arbitrary bytes to the file decipherer as a damaged or hostile enciphered file: to the
// reader the program, module-definition and text readers call for a whole file, which appends to
// what its target already holds, and to the stream-to-stream one. Both must hand out the same
// bytes and agree on success. A file that deciphers is whole blocks and the trailer, and
// enciphering its plain text again gives the file back byte for byte, trailer included: no
// file passes with a wrong check value or a length the trailer does not end.
#include "services/files/KS_FileCipher.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

constexpr std::size_t kBlockSize = 16;
constexpr std::size_t kTrailerSize = 4;

// What the target held before the file was read: it must stay in front.
const std::string kHeld = "held before";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file(reinterpret_cast<const char*>(data), size);

    std::istringstream enciphered(file);
    std::string appended = kHeld;
    const bool deciphered = KS_FileCipher::DecipherStream(enciphered, appended);
    if (appended.compare(0, kHeld.size(), kHeld) != 0) {
        std::abort();
    }
    const std::string plain = appended.substr(kHeld.size());

    std::istringstream again(file);
    std::ostringstream streamed;
    if (AESBlockDecryptFile(&again, &streamed) != deciphered || streamed.str() != plain) {
        std::abort();
    }
    if (!deciphered) {
        return 0;
    }
    if (plain.size() % kBlockSize != 0 || plain.size() + kTrailerSize != size) {
        std::abort();
    }
    std::istringstream plainText(plain);
    std::ostringstream reenciphered;
    if (!AESBlockEncryptFile(&plainText, &reenciphered) || reenciphered.str() != file) {
        std::abort();
    }
    return 0;
}
