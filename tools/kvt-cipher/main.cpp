// kvt-cipher: enciphers a plain file into the system's enciphered format, or deciphers one.
#include "services/files/KS_FileCipher.h"
#include "services/files/KS_TempFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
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
    // The output goes to a temporary file beside OUT and replaces it only when complete, so a
    // refused file leaves an existing OUT untouched and IN may be OUT.
    KS_TempFile out;
    if (!out.CreateFor(outPath)) {
        return Fail("cannot create a file beside " + outPath + ": " + std::strerror(errno));
    }
    const bool ok = encipher ? AESBlockEncryptFile(&in, &out.Stream())
                             : AESBlockDecryptFile(&in, &out.Stream());
    if (in.bad()) {
        return Fail("cannot read " + inPath);
    }
    if (!out.Stream()) {
        return Fail("cannot write " + outPath);
    }
    if (!ok) {
        return Fail(encipher ? "cannot encipher " + inPath
                             : inPath + " is not an enciphered file of this system "
                                        "(wrong length or check trailer)");
    }
    if (!out.Commit()) {
        return Fail("cannot write " + outPath + ": " + std::strerror(errno));
    }
    return 0;
}
