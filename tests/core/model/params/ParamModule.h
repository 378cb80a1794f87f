// A module for the parameter and display tests: one 8-byte segment (item 1) holding data, and
// helpers that add value and data parameters over it. Items are editable and visible in the
// current GUI mode unless a test says otherwise.
#pragma once

#include "model/items/KM_Module.h"
#include "model/params/KM_DataParam.h"
#include "model/params/KM_ValueParam.h"
#include "model/segments/KM_Segment.h"
#include "services/KS_Security.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The access bit of the GUI mode the tests run in, and one it lacks.
inline std::uint16_t CurrentModeBit() {
    KS_Security* security = CSingleton<KS_Security>::Instance();
    security->SetUiMode(UIMODE_STANDARD);
    return KS_AccessBits::P;
}
inline constexpr std::uint16_t kOtherModeBit = KS_AccessBits::D;

class ParamModule {
public:
    static constexpr std::uint16_t kSegmentId = 1;
    static constexpr std::uint32_t kSegmentSize = 8;

    ParamModule() {
        auto segment = std::make_unique<KM_Segment>(0, kSegmentSize, false);
        m_segment = segment.get();
        Add(kSegmentId, std::move(segment));
        SetBytes(std::vector<std::uint8_t>(kSegmentSize, 0));
    }

    template <class Item> Item* Add(std::uint16_t id, std::unique_ptr<Item> item) {
        Item* added = item.get();
        added->InitItem(&module, id);
        EXPECT_TRUE(module.AddItem(std::move(item)));
        return added;
    }

    // A value parameter of the byte at the index (or any field), with the builder's maximum of
    // 2^width - 1.
    KM_ValueParam* AddValue(std::uint16_t id, const std::string& name, KM_BitLocation location,
                            bool editable = true) {
        auto param = std::make_unique<KM_ValueParam>();
        param->SetDebugName(name);
        param->SetSegmentID(kSegmentId);
        param->SetLocation(location);
        const std::uint32_t maximum =
            location.bitWidth == 0 || location.bitWidth >= 32
                ? 0xFFFFFFFFu
                : static_cast<std::uint32_t>((std::uint64_t{1} << location.bitWidth) - 1);
        param->AddLimit(std::make_unique<KM_FixedLimit>(KM_LimitABC::Maximum, maximum));
        const std::uint16_t mode = CurrentModeBit();
        param->SetAccessMasks(editable ? mode : kOtherModeBit, mode);
        return Add(id, std::move(param));
    }
    KM_ValueParam* AddByte(std::uint16_t id, const std::string& name, std::uint32_t index,
                           bool editable = true) {
        return AddValue(id, name, KM_BitLocation{index, 0, 8}, editable);
    }

    KM_DataParam* AddData(std::uint16_t id, const std::string& name, std::uint32_t address,
                          std::uint32_t size, bool editable = true) {
        auto param = std::make_unique<KM_DataParam>();
        param->SetDebugName(name);
        param->SetLocation(kSegmentId, address, size);
        const std::uint16_t mode = CurrentModeBit();
        param->SetAccessMasks(editable ? mode : kOtherModeBit, mode);
        return Add(id, std::move(param));
    }

    void SetBytes(const std::vector<std::uint8_t>& bytes) {
        ASSERT_TRUE(m_segment->SetDataActualSize(static_cast<std::uint32_t>(bytes.size())));
        ASSERT_TRUE(m_segment->SetData(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
    }
    void SetByte(std::uint32_t index, std::uint8_t value) {
        ASSERT_TRUE(m_segment->WriteBits(KM_BitLocation{index, 0, 8}, value));
    }
    std::vector<std::uint8_t> Bytes() const {
        std::vector<std::uint8_t> bytes(m_segment->GetDataActualSize());
        EXPECT_TRUE(m_segment->GetData(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
        return bytes;
    }
    // Leaves the segment without valid bytes.
    void DropData() { m_segment->SetData(nullptr, 0); }

    KM_Module module;

private:
    KM_Segment* m_segment = nullptr;
};
