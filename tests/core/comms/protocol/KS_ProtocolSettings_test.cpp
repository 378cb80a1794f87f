/*
 * Checks how a module first recorded by a protocol is described, which protocols count as QV, and
 * how the module table treats a repeated ID.
 */
#include "comms/protocol/KS_ProtocolSettings.h"

#include <gtest/gtest.h>

namespace {

TEST(KS_ProtocolSettings, AModuleAsAProtocolFirstRecordsIt) {
    const MOD_INFO info = MakeProtocolModInfo(0x000E);
    EXPECT_EQ(info.versions[0], 0x000E);
    for (int word = 1; word < kVersionDescriptorWords; ++word) {
        EXPECT_EQ(info.versions[word], 0xFFFF) << "word " << word;
    }
    EXPECT_EQ(info.type, 254);
    ASSERT_EQ(info.compatibleTypes.count, 1);
    EXPECT_EQ(info.compatibleTypes.capacity, 8);
    EXPECT_EQ(info.compatibleTypes.pairs[0].low, 255);
    EXPECT_EQ(info.compatibleTypes.pairs[0].high, 255);
}

TEST(KS_ProtocolSettings, KVIsServedAsQV) {
    // Walks the whole range up to eProtocolSIM5, so a protocol wrongly counted as QV is caught
    // too.
    for (std::uint16_t family = 0; family <= eProtocolSIM5; ++family) {
        EXPECT_EQ(IsQVFamily(family), family == eProtocolQV || family == eProtocolKV) << family;
    }
}

TEST(KS_ProtocolSettings, AModuleTableKeepsTheFirstEntryOfAnId) {
    MOD_TABLE table;
    EXPECT_TRUE(table.try_emplace(0x0800, MakeProtocolModInfo(14)).second);
    // try_emplace leaves an existing entry alone and reports false, so 14 survives the attempt
    // with 15.
    EXPECT_FALSE(table.try_emplace(0x0800, MakeProtocolModInfo(15)).second);
    table.try_emplace(0x0100, MakeProtocolModInfo(11));
    EXPECT_EQ(table.at(0x0800).versions[0], 14);
    EXPECT_EQ(table.begin()->first, 0x0100) << "ordered by module ID";
}

} // namespace
