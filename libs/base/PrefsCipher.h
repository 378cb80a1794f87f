// The program's two uses of the file cipher outside saved files: a short text enciphered for
// the preferences, and a whole enciphered file read back into bytes.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string_view>
#include <vector>

// The text filled up with blanks to the next multiple of 16 bytes (a text of whole blocks gets 16
// more), each block enciphered with the file cipher's key; no check trailer. Empty when the
// cipher's key setting is unusable.
std::vector<std::uint8_t> EncipherText(std::string_view text);

// Deciphers the stream from its position to its end and appends the plain bytes (the blanks
// filling the last block included) to `bytes`. True exactly when the stream ended in a 4-byte
// trailer that matched; false at once for a stream that is not open or has failed.
bool ReadEncipheredFile(std::istream& file, std::vector<std::uint8_t>& bytes);
