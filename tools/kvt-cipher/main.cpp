// kvt-cipher: enciphers a plain file into the system's enciphered format, or deciphers one.
#include "services/KS_FileCipher.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

// The output is written to a temporary file beside the target and renamed over it only when
// complete, so a refused file leaves an existing target untouched and IN may be OUT.
class TemporaryOutput {
public:
    explicit TemporaryOutput(const std::filesystem::path& target) {
        const std::filesystem::path folder =
            target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
        std::string pattern = (folder / ".kvt-cipher-XXXXXX").string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        const int descriptor = mkstemp(name.data());
        if (descriptor < 0) {
            return;
        }
        close(descriptor);
        m_path = name.data();
    }
    ~TemporaryOutput() {
        if (!m_path.empty()) {
            std::error_code ignored;
            std::filesystem::remove(m_path, ignored);
        }
    }
    TemporaryOutput(const TemporaryOutput&) = delete;
    TemporaryOutput& operator=(const TemporaryOutput&) = delete;

    bool Made() const { return !m_path.empty(); }
    const std::string& Path() const { return m_path; }

    // Gives the file the permissions a newly created file would have and moves it to the target.
    // Answers what went wrong, or nothing.
    std::string MoveTo(const std::filesystem::path& target) {
        const mode_t mask = umask(0);
        umask(mask);
        if (chmod(m_path.c_str(), 0666 & ~mask) != 0) {
            return std::strerror(errno);
        }
        std::error_code error;
        std::filesystem::rename(m_path, target, error);
        if (error) {
            return error.message();
        }
        m_path.clear();
        return {};
    }

private:
    std::string m_path;
};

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
    TemporaryOutput temporary(outPath);
    if (!temporary.Made()) {
        return Fail("cannot create a file beside " + outPath + ": " + std::strerror(errno));
    }
    std::ofstream out(temporary.Path(), std::ios::binary | std::ios::trunc);
    if (!out) {
        return Fail("cannot create a file beside " + outPath + ": " + std::strerror(errno));
    }
    const bool ok = encipher ? AESBlockEncryptFile(&in, &out) : AESBlockDecryptFile(&in, &out);
    out.close();
    if (in.bad()) {
        return Fail("cannot read " + inPath);
    }
    if (!out) {
        return Fail("cannot write " + outPath);
    }
    if (!ok) {
        return Fail(encipher ? "cannot encipher " + inPath
                             : inPath + " is not an enciphered file of this system "
                                        "(wrong length or check trailer)");
    }
    if (const std::string problem = temporary.MoveTo(outPath); !problem.empty()) {
        return Fail("cannot write " + outPath + ": " + problem);
    }
    return 0;
}
