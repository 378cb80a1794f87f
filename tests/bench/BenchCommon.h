// What the benchmarks share: interleaved timing rounds and their report, the floors' bare reads
// (whole files, AES-128-ECB, Expat without handlers), a module-database folder of their own, and
// composing and decomposing a module's listed blocks.
#pragma once

#include "../support/ScratchFolder.h"

#include "model/blocks/KM_Block.h"
#include "model/blocks/KM_TransferList.h"
#include "model/items/KM_ItemIterator.h"
#include "model/items/KM_Module.h"
#include "services/CSingleton.h"
#include "services/files/KS_FileCipher.h"
#include "services/files/KS_Librarian.h"

#include <expat.h>
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace bench_common {

namespace fs = std::filesystem;

using Clock = std::chrono::steady_clock;

// The file key the system reads, set to a key of the benchmarks' own when none is set, so that a
// floor can decipher what the system enciphered. Empty (with the reason printed) when the setting
// holds no key.
inline std::optional<KS_FileCipher::Key> BenchFileKey() {
    if (std::getenv(KS_FileCipher::kKeySettingName) == nullptr) {
        ::setenv(KS_FileCipher::kKeySettingName, "00112233445566778899AABBCCDDEEFF", 1);
    }
    std::optional<KS_FileCipher::Key> key =
        KS_FileCipher::ParseKey(std::getenv(KS_FileCipher::kKeySettingName));
    if (!key) {
        std::fprintf(stderr, "%s is not 32 hexadecimal digits\n", KS_FileCipher::kKeySettingName);
    }
    return key;
}

inline double MillisecondsOf(const std::function<bool()>& work, bool& ok) {
    const Clock::time_point start = Clock::now();
    ok = work() && ok;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Timings {
    std::vector<double> floor;
    std::vector<double> measured;

    static double Min(std::vector<double> values) {
        return *std::min_element(values.begin(), values.end());
    }
    static double Median(std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }
};

// Runs the step the number of times; true when every run succeeded.
inline bool Repeat(int times, const std::function<bool()>& step) {
    bool ok = true;
    for (int i = 0; i < times; ++i) {
        ok = step() && ok;
    }
    return ok;
}

// Floor and measured work take turns, so a burst of load hits both alike.
inline bool RunInterleaved(int rounds, const std::function<bool()>& floor,
                           const std::function<bool()>& measured, Timings& timings) {
    bool ok = true;
    for (int round = 0; round < rounds; ++round) {
        timings.floor.push_back(MillisecondsOf(floor, ok));
        timings.measured.push_back(MillisecondsOf(measured, ok));
    }
    return ok;
}

// A goal of 0 prints the ratio alone.
inline void PrintTimings(const char* floorName, const char* measuredName, const Timings& timings,
                         double goal) {
    const double floor = Timings::Min(timings.floor);
    const double measured = Timings::Min(timings.measured);
    std::printf("  floor    %-58s min %9.2f ms  median %9.2f ms\n", floorName, floor,
                Timings::Median(timings.floor));
    std::printf("  measured %-58s min %9.2f ms  median %9.2f ms\n", measuredName, measured,
                Timings::Median(timings.measured));
    if (goal <= 0) { // a figure to watch, with no goal set
        std::printf("  ratio %.2f\n", measured / floor);
        return;
    }
    std::printf("  ratio %.2f (goal <= %.1f), %s\n", measured / floor, goal,
                measured / floor <= goal ? "met" : "missed");
}

inline bool ReadWholeFile(const std::string& path, std::string& bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    file.seekg(0, std::ios::end);
    bytes.resize(static_cast<std::size_t>(file.tellg()));
    file.seekg(0);
    return static_cast<bool>(file.read(bytes.data(), static_cast<std::streamsize>(bytes.size())));
}

// Expat with no handler at all, fed the bytes in chunks as the typed tree is.
__attribute__((noinline)) inline bool BareExpatParse(const char* bytes, std::size_t size,
                                                     std::size_t chunk) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (parser == nullptr) {
        return false;
    }
    bool ok = true;
    for (std::size_t offset = 0; ok; offset += chunk) {
        const std::size_t length = std::min(chunk, size - std::min(offset, size));
        const bool final = length < chunk;
        ok = XML_Parse(parser, bytes + offset, static_cast<int>(length), final) != XML_STATUS_ERROR;
        if (final) {
            break;
        }
    }
    XML_ParserFree(parser);
    return ok;
}

inline bool PointLibrarianAt(const fs::path& folder) {
    KS_Librarian* librarian = CSingleton<KS_Librarian>::Instance();
    return librarian != nullptr && librarian->SetBaseDirectory(folder.parent_path().string()) &&
           librarian->SetDirectory(KVT_FILE_MODULE_DATABASE, folder.filename().string());
}

// A module-database folder "MDB" in a scratch folder of the benchmark's own; its path is empty
// when it could not be made.
struct BenchFolder {
    ScratchFolder scratch;
    fs::path mdb;

    explicit BenchFolder(const std::string& prefix) : scratch(prefix) {
        std::error_code error;
        if (!scratch.Path().empty() && fs::create_directory(scratch.Path() / "MDB", error)) {
            mdb = scratch.Path() / "MDB";
        }
    }

    // Enciphers the plain definition into the folder with the key in use; the enciphered file's
    // path, or empty.
    std::string Encipher(const std::string& plainPath) {
        if (mdb.empty()) {
            return {};
        }
        const fs::path target = mdb / (fs::path(plainPath).stem().string() + ".XMKV");
        std::ifstream plain(plainPath, std::ios::binary);
        std::ofstream enciphered(target, std::ios::binary);
        if (!plain || !enciphered || !AESBlockEncryptFile(&plain, &enciphered)) {
            return {};
        }
        return target.string();
    }
};

// Whether the block composes, reads its own bytes back and composes to the same bytes again.
inline bool RoundTrips(KM_Block& block, std::vector<std::uint8_t>& buffer) {
    std::vector<std::uint8_t> again(buffer.size());
    std::uint32_t written = 0;
    std::uint32_t consumed = 0;
    std::uint32_t rewritten = 0;
    return block.ComposeBlock(buffer.data(), static_cast<std::uint32_t>(buffer.size()), written) &&
           block.DecomposeBlock(buffer.data(), written, consumed) &&
           block.ComposeBlock(again.data(), static_cast<std::uint32_t>(again.size()), rewritten) &&
           rewritten == written &&
           std::equal(again.begin(), again.begin() + written, buffer.begin());
}

// Every block the module's "File" and "Controller" lists write, each once, in ascending ID;
// the blocks that do not round-trip on their own (diagnostic blocks hold no data until read)
// are left out and named.
inline std::vector<KM_Block*> ListedBlocks(KM_Module& module, std::string& leftOut) {
    std::set<std::uint16_t> ids;
    KM_IsAValidator lists(ITEM_TYPE_TRANSFER_LIST);
    KM_MapIterator walk(module.GetItemMap());
    walk.SetValidator(&lists);
    for (walk.First(); !walk.IsDone(); walk.Next()) {
        auto* list = dynamic_cast<KM_TransferList*>(walk.GetCurrentItem());
        if (list != nullptr && (list->GetDevice() == "File" || list->GetDevice() == "Controller")) {
            const std::vector<TRANSFER_ENTRY>& entries = list->GetEntries();
            for (int i = 0; i < list->GetNumChildren(); ++i) {
                if (static_cast<std::size_t>(i) < entries.size() &&
                    entries[static_cast<std::size_t>(i)].OutCase) {
                    ids.insert(list->GetChild(i));
                }
            }
        }
    }
    std::vector<KM_Block*> blocks;
    std::vector<std::uint8_t> buffer(KM_Block::kBufferSize);
    for (const std::uint16_t id : ids) {
        KM_Block* block = nullptr;
        if (KM_Block::SafeCast(module.GetItem(id), block) && RoundTrips(*block, buffer)) {
            blocks.push_back(block);
        } else {
            leftOut += (leftOut.empty() ? "" : ", ") +
                       (block == nullptr ? std::to_string(id) : block->DebugName());
        }
    }
    return blocks;
}

using Composed = std::vector<std::vector<std::uint8_t>>;

__attribute__((noinline)) inline bool ComposeAll(const std::vector<KM_Block*>& blocks,
                                                 Composed& composed) {
    std::vector<std::uint8_t> buffer(KM_Block::kBufferSize);
    composed.resize(blocks.size());
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        std::uint32_t written = 0;
        if (!blocks[i]->ComposeBlock(buffer.data(), static_cast<std::uint32_t>(buffer.size()),
                                     written)) {
            std::fprintf(stderr, "ComposeBlock failed for %s\n", blocks[i]->DebugName().c_str());
            return false;
        }
        composed[i].assign(buffer.begin(), buffer.begin() + written);
    }
    return true;
}

__attribute__((noinline)) inline bool DecomposeAll(const std::vector<KM_Block*>& blocks,
                                                   const Composed& composed) {
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        std::uint32_t consumed = 0;
        if (!blocks[i]->DecomposeBlock(composed[i].data(),
                                       static_cast<std::uint32_t>(composed[i].size()), consumed)) {
            std::fprintf(stderr, "DecomposeBlock failed for %s\n", blocks[i]->DebugName().c_str());
            return false;
        }
    }
    return true;
}

// AES-128-ECB over every whole 16-byte block after the file's 4-byte head, in one call.
__attribute__((noinline)) inline bool
DecipherBlocks(const std::string& bytes, const KS_FileCipher::Key& key, std::string& plain) {
    const std::size_t blocks = (bytes.size() - 4) / 16 * 16;
    plain.resize(blocks);
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int written = 0;
    const bool deciphered =
        context != nullptr &&
        EVP_DecryptInit_ex(context, EVP_aes_128_ecb(), nullptr, key.data(), nullptr) == 1 &&
        EVP_CIPHER_CTX_set_padding(context, 0) == 1 &&
        EVP_DecryptUpdate(context, reinterpret_cast<unsigned char*>(plain.data()), &written,
                          reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(blocks)) == 1;
    EVP_CIPHER_CTX_free(context);
    return deciphered;
}

} // namespace bench_common
