// kvt-cipher: enciphers a plain file into the system's enciphered format, or deciphers one.
#include "services/KS_FileCipher.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

int Usage() {
    std::fprintf(stderr, "usage: kvt-cipher encipher IN OUT\n"
                         "       kvt-cipher decipher IN OUT\n");
    return 2;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "kvt-cipher: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        return Usage();
    }
    const std::string verb = argv[1];
    const bool encipher = verb == "encipher";
    if (!encipher && verb != "decipher") {
        return Usage();
    }
    if (!KS_FileCipher::KeySettingValid()) {
        return Fail(std::string(KS_FileCipher::kKeySettingName) +
                    " is set but is not 32 hexadecimal digits");
    }
    const std::string inPath = argv[2];
    const std::string outPath = argv[3];
    std::ifstream in(inPath, std::ios::binary);
    if (!in) {
        return Fail("cannot open " + inPath + ": " + std::strerror(errno));
    }
    std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
    if (!out) {
        return Fail("cannot create " + outPath + ": " + std::strerror(errno));
    }
    const bool ok = encipher ? AESBlockEncryptFile(&in, &out) : AESBlockDecryptFile(&in, &out);
    out.close();
    if (!ok || !out) {
        std::error_code ignored;
        std::filesystem::remove(outPath, ignored);
        return Fail(encipher ? "cannot write " + outPath
                             : inPath + " is not an enciphered file of this system "
                                        "(wrong length, key or check trailer)");
    }
    return 0;
}
