// kvt-cipher: enciphers a plain file into the system's enciphered format, or deciphers one.
#include "services/files/KS_FileCipher.h"
#include "services/files/KS_FileInfo.h"
#include "services/files/KS_TempFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

namespace {

// Names standard input as IN and standard output as OUT.
constexpr const char* kStandardStream = "-";

int Usage() {
    std::fprintf(stderr, "usage: kvt-cipher encipher IN OUT\n"
                         "       kvt-cipher decipher IN OUT\n"
                         "IN \"-\" reads standard input, OUT \"-\" writes standard output\n");
    return 2;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "kvt-cipher: %s\n", message.c_str());
    return 1;
}

// Hands the finished output on to standard output.
bool CopyToStandardOutput(std::iostream& output) {
    output.flush();
    output.seekg(0);
    if (!output) {
        return false;
    }
    std::cout << output.rdbuf();
    std::cout.flush();
    return static_cast<bool>(std::cout);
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
    const bool toStandardOutput = outPath == kStandardStream;
    std::ifstream inFile;
    if (inPath != kStandardStream) {
        inFile.open(inPath, std::ios::binary);
        if (!inFile) {
            return Fail("cannot open " + inPath + ": " + std::strerror(errno));
        }
    }
    std::istream& in = inPath == kStandardStream ? std::cin : inFile;
    // The output goes to a temporary file first: beside OUT, which it replaces only when
    // complete, so a refused file leaves an existing OUT untouched and IN may be OUT; or, for
    // standard output, a scratch file, so that nothing of a refused file reaches the reader.
    std::unique_ptr<KS_TempFile> out;
    if (toStandardOutput) {
        out = KS_FileInfo::TmpFile();
        if (!out) {
            return Fail("cannot create a scratch file in the temporary folder");
        }
    } else {
        out = std::make_unique<KS_TempFile>();
        if (!out->CreateFor(outPath)) {
            return Fail("cannot write " + outPath + ": " + out->FailureText());
        }
    }
    const bool ok = encipher ? AESBlockEncryptFile(&in, &out->Stream())
                             : AESBlockDecryptFile(&in, &out->Stream());
    const std::string inName = inPath == kStandardStream ? "standard input" : inPath;
    if (in.bad()) {
        return Fail("cannot read " + inName);
    }
    if (!out->Stream()) {
        return Fail("cannot write " + outPath);
    }
    if (!ok) {
        return Fail(encipher ? "cannot encipher " + inName
                             : inName + " is not an enciphered file of this system "
                                        "(wrong length or check trailer)");
    }
    if (toStandardOutput) {
        return CopyToStandardOutput(out->Stream()) ? 0 : Fail("cannot write standard output");
    }
    if (!out->Commit()) {
        return Fail("cannot write " + outPath + ": " + out->FailureText());
    }
    return 0;
}
