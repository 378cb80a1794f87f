#include "PrefsCipher.h"

#include "services/files/KS_FileCipher.h"

#include <istream>
#include <sstream>
#include <string>

namespace {
constexpr std::size_t kBlockSize = 16;
constexpr std::size_t kTrailerSize = 4;
} // namespace

std::vector<std::uint8_t> EncipherText(std::string_view text) {
    std::string plain(text);
    plain.append(kBlockSize - plain.size() % kBlockSize, ' ');
    std::istringstream in(plain);
    std::ostringstream out;
    if (!AESBlockEncryptFile(&in, &out)) {
        return {};
    }
    // Whole blocks get no filling from the file cipher, so only its trailer is to be dropped.
    const std::string enciphered = out.str();
    return std::vector<std::uint8_t>(enciphered.begin(), enciphered.end() - kTrailerSize);
}

bool ReadEncipheredFile(std::istream& file, std::vector<std::uint8_t>& bytes) {
    if (!file) {
        return false;
    }
    std::string plain;
    const bool matched = KS_FileCipher::DecipherStream(file, plain);
    bytes.insert(bytes.end(), plain.begin(), plain.end());
    return matched;
}
