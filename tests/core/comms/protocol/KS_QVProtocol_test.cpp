#include "comms/protocol/KS_QVProtocol.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// The 16-bit sum of the data's big-endian words.
std::uint16_t WordSum(const std::vector<std::uint8_t>& data) {
    std::uint16_t total = 0;
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        total = static_cast<std::uint16_t>(total + ((data[i] << 8) | data[i + 1]));
    }
    return total;
}

TEST(KS_QVProtocol, ChecksumVectors) {
    struct Case {
        std::vector<std::uint8_t> data;
        bool initAllOnes;
        std::uint16_t seed;
        std::uint16_t expected;
    };
    const Case cases[] = {
        {{0x12, 0x34, 0x56, 0x78}, false, 0, 0x9754},
        {{0x12, 0x34, 0x56, 0x78}, true, 0, 0x9753},
        {{0x12, 0x34, 0x56, 0x78}, true, 1, 0x9752},
        {{}, true, 0, 0xFFFF},
        {{}, false, 5, 0xFFFB},
        // Borrows wrap at 16 bits.
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x02}, false, 0, 0x0000},
        {{0x80, 0x00, 0x80, 0x00}, true, 0xFFFF, 0x0000},
    };
    for (const Case& c : cases) {
        std::uint16_t sum = c.seed;
        KS_QVProtocol::CalcChecksum(c.data.data(), static_cast<std::uint32_t>(c.data.size()),
                                    c.initAllOnes, sum);
        EXPECT_EQ(sum, c.expected) << "start " << c.initAllOnes << " seed " << c.seed;
    }
}

TEST(KS_QVProtocol, WordsChecksumAndSeedAddUpToTheStartValue) {
    const std::vector<std::uint8_t> data = {0x12, 0x34, 0x56, 0x78, 0xFE, 0xDC, 0x00, 0x01};
    for (const bool initAllOnes : {false, true}) {
        for (const std::uint16_t seed : {0x0000, 0x1210, 0xFFFF}) {
            std::uint16_t sum = seed;
            KS_QVProtocol::CalcChecksum(data.data(), 8, initAllOnes, sum);
            const auto total = static_cast<std::uint16_t>(WordSum(data) + sum + seed);
            EXPECT_EQ(total, initAllOnes ? 0xFFFF : 0x0000) << "seed " << seed;
        }
    }
}

TEST(KS_QVProtocol, ChecksumReadsNoByteBeyondTheLength) {
    // The odd last byte lies past what may be read; under the address sanitizer a read of it
    // fails the test, and the sum is that of the whole words alone.
    auto* data = new std::uint8_t[3]{0x12, 0x34, 0x99};
    std::uint16_t sum = 0;
    KS_QVProtocol::CalcChecksum(data, 3, false, sum);
    EXPECT_EQ(sum, static_cast<std::uint16_t>(0 - 0x1234));
    delete[] data;
}

} // namespace
