/*
 * Checks a parameter that stands for a run of bytes in a module's segment: how it reads them,
 * which bytes it keeps as the original, and when a write is refused, skipped or marked. The
 * helpers Read and Original turn the calls with buffers into byte vectors that can be compared.
 * ParamModule is enough for most tests; the one on change marks builds a program, module and
 * segment by hand, because it also checks that a write reaches the program's changed state.
 */
#include "model/params/KM_DataParam.h"

#include "core/model/params/ParamModule.h"
#include "program/KP_Program.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Returns the bytes read, or nothing when the read fails; ok tells a failure from an empty result.
// GetData refuses a buffer smaller than the parameter, so the tests must keep to sizes of at most
// 16. The indicator starts at a value the tests do not expect, so one that was not set would show.
Bytes Read(KM_DataParam& param, bool* ok = nullptr, PARAM_CHANGE_INDICATOR* indicator = nullptr) {
    Bytes buffer(16, 0xEE);
    std::uint32_t size = 0;
    PARAM_CHANGE_INDICATOR shown = PARAM_OUTSIDE_LIMITS;
    const bool read = param.GetData(buffer.data(), 16, size, shown);
    if (ok != nullptr) {
        *ok = read;
    }
    if (indicator != nullptr) {
        *indicator = shown;
    }
    buffer.resize(read ? size : 0);
    return buffer;
}

Bytes Original(KM_DataParam& param) {
    Bytes buffer(16, 0xEE);
    std::uint32_t size = 0;
    EXPECT_TRUE(param.GetOriginalData(buffer.data(), 16, size));
    buffer.resize(size);
    return buffer;
}

TEST(KM_DataParam, ReadsItsBytesAndKeepsTheFirstAsTheOriginal) {
    ParamModule m;
    m.SetBytes({1, 2, 3, 4, 5, 6, 7, 8});
    KM_DataParam* name = m.AddData(10, "Name", 2, 3);
    EXPECT_TRUE(name->HasData());
    EXPECT_EQ(Read(*name), (Bytes{3, 4, 5}));
    // Replaces the bytes after the first read, so the current value and the original now differ:
    // 9, 9, 9 against 3, 4, 5.
    m.SetBytes({9, 9, 9, 9, 9, 9, 9, 9});
    EXPECT_EQ(Read(*name), (Bytes{9, 9, 9}));
    EXPECT_EQ(Original(*name), (Bytes{3, 4, 5}));

    Bytes small(2);
    // The preset 77 shows that a refused read does not report a size either.
    std::uint32_t size = 77;
    PARAM_CHANGE_INDICATOR indicator = PARAM_OUTSIDE_LIMITS;
    EXPECT_FALSE(name->GetData(small.data(), 2, size, indicator)) << "buffer too small";
    EXPECT_FALSE(name->GetOriginalData(small.data(), 2, size));
    EXPECT_EQ(size, 77u);
}

TEST(KM_DataParam, ReadsFailWhereTheBytesAreNotAllThere) {
    // The address and size describe where the parameter claims to lie; writable tells whether a
    // write there succeeds although the read before it failed.
    struct Case {
        const char* name;
        std::uint16_t segmentId;
        std::uint32_t address;
        std::uint32_t size;
        bool dropData;
        bool writable;
    };
    // The segment has 8 bytes, so address 7 with size 2 needs one byte too many. At 0xFFFFFFFF the
    // sum of address and size wraps round to 1 in 32 bits, so a bounds check that simply adds them
    // would let it through. ID 5 belongs to the other data parameter, so the item is found but is
    // not a segment.
    const Case cases[] = {
        {"no such segment", 99, 0, 2, false, false},
        {"not a segment", 5, 0, 2, false, false},
        {"no data: a write makes it", ParamModule::kSegmentId, 0, 2, true, true},
        {"past the data", ParamModule::kSegmentId, 7, 2, false, false},
        {"far past the data", ParamModule::kSegmentId, 0xFFFFFFFF, 2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParamModule m;
        m.SetBytes({1, 2, 3, 4, 5, 6, 7, 8});
        m.AddData(5, "Other", 0, 1);
        KM_DataParam* param = m.AddData(10, "P", c.address, c.size);
        // Points the parameter at the segment ID of the case, which may be missing or belong to
        // another kind of item.
        param->SetLocation(c.segmentId, c.address, c.size);
        if (c.dropData) {
            m.DropData();
        }
        bool ok = true;
        EXPECT_TRUE(Read(*param, &ok).empty());
        EXPECT_FALSE(ok);
        EXPECT_EQ(Original(*param), (Bytes{0, 0})) << "original bytes made as zero";
        const Bytes data{0xA, 0xB};
        EXPECT_EQ(param->SetData(data.data(), 2, KM_ChangeMark::User), c.writable);
        // After a successful write the same parameter reads back what was written; in the other
        // cases the refused write leaves it as unreadable as before.
        EXPECT_EQ(Read(*param), c.writable ? data : Bytes{});
    }
}

TEST(KM_DataParam, SetDataWritesWithinItsSizeAndMarksWhoWrote) {
    KP_Program program;
    auto* owned = new KM_Module;
    ASSERT_TRUE(program.AddModule(owned));
    auto segment = std::make_unique<KM_Segment>(0, 8, false);
    // The plain pointers to the segment and the parameter are taken before each is moved into the
    // module, because the unique_ptr is empty afterwards.
    KM_Segment* bytes = segment.get();
    segment->InitItem(owned, 1);
    ASSERT_TRUE(owned->AddItem(std::move(segment)));
    ASSERT_TRUE(bytes->SetDataActualSize(8));
    const Bytes start{1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(bytes->SetData(start.data(), 8));
    auto made = std::make_unique<KM_DataParam>();
    made->InitItem(owned, 10);
    made->SetDebugName("Serial");
    // Segment 1, address 4, size 3: the field is the bytes 5, 6, 7 of the start data, with 4 and 8
    // as its neighbours.
    made->SetLocation(1, 4, 3);
    made->SetAccessMasks(CurrentModeBit(), CurrentModeBit());
    KM_DataParam* param = made.get();
    ASSERT_TRUE(owned->AddItem(std::move(made)));

    // Of the five writes below only three are logged: the one with equal bytes and the one that is
    // too long leave no line, so the log stands for real writes.
    LogCapture verify(KS_LogType::V, CSingleton<KS_VerifyLog>::Instance());
    const Bytes same{5, 6, 7};
    EXPECT_TRUE(param->SetData(same.data(), 3, KM_ChangeMark::User));
    EXPECT_FALSE(param->IsChanged()) << "equal bytes are not written";
    EXPECT_FALSE(program.IsChanged());

    const Bytes four{9, 9, 9, 9};
    EXPECT_FALSE(param->SetData(four.data(), 4, KM_ChangeMark::User)) << "more than its size";

    const Bytes two{0xA, 0xB};
    // An internal write changes the bytes but sets no mark, so the indicator stays unchanged
    // although the field now reads differently.
    EXPECT_TRUE(param->SetData(two.data(), 2, KM_ChangeMark::Internal));
    EXPECT_FALSE(param->IsChanged());
    PARAM_CHANGE_INDICATOR indicator = PARAM_OUTSIDE_LIMITS;
    EXPECT_EQ(Read(*param, nullptr, &indicator), (Bytes{0xA, 0xB, 0}))
        << "the rest of the field is zeroed";
    EXPECT_EQ(indicator, PARAM_UNCHANGED);

    EXPECT_TRUE(param->SetData(four.data(), 3, KM_ChangeMark::Program));
    EXPECT_TRUE(param->IsChanged());
    EXPECT_TRUE(program.IsChanged());
    Read(*param, nullptr, &indicator);
    EXPECT_EQ(indicator, PARAM_CHANGED_BY_PROGRAM);
    EXPECT_TRUE(param->SetData(two.data(), 2, KM_ChangeMark::User));
    Read(*param, nullptr, &indicator);
    EXPECT_EQ(indicator, PARAM_CHANGED_BY_USER);
    // Both marks are kept side by side and the user's takes precedence when shown. Clearing it
    // brings back the program mark left by the earlier write; the bytes are not touched.
    param->ClearUserChangeMark();
    Read(*param, nullptr, &indicator);
    EXPECT_EQ(indicator, PARAM_CHANGED_BY_PROGRAM);

    std::vector<std::uint8_t> all(8);
    ASSERT_TRUE(bytes->GetData(all.data(), 8));
    EXPECT_EQ(all, (Bytes{1, 2, 3, 4, 0xA, 0xB, 0, 8}));
    EXPECT_EQ(verify.CloseToLines(),
              (std::vector<std::string>{"SetData: Serial", "SetData: Serial", "SetData: Serial"}));
}

TEST(KM_DataParam, AWriteIsSkippedOnlyWhenTheWholeFieldWouldReadTheSame) {
    // The write clears the field and copies the bytes to its start; a field that holds the
    // bytes at its start but more after them must still be written.
    struct Case {
        const char* name;
        Bytes before; // the 6-byte field at address 1 of the segment
        Bytes written;
        Bytes after;
        // Whether the bytes are really written, seen through the change mark. SetData returns true
        // in either case, so its result cannot tell a skipped write from a real one.
        bool writes;
    };
    const Case cases[] = {
        {"a prefix of the old text",
         {'A', 'B', 'C', 'D', 'E', 'F'},
         {'A', 'B'},
         {'A', 'B', 0, 0, 0, 0},
         true},
        {"a shorter, other text",
         {'A', 'B', 'C', 'D', 'E', 'F'},
         {'X', 'Y'},
         {'X', 'Y', 0, 0, 0, 0},
         true},
        {"nothing over a text", {'A', 'B', 'C', 0, 0, 0}, {}, {0, 0, 0, 0, 0, 0}, true},
        {"a tail that is already clear",
         {'A', 'B', 0, 0, 0, 0},
         {'A', 'B'},
         {'A', 'B', 0, 0, 0, 0},
         false},
        {"the whole field again",
         {'A', 'B', 'C', 'D', 'E', 'F'},
         {'A', 'B', 'C', 'D', 'E', 'F'},
         {'A', 'B', 'C', 'D', 'E', 'F'},
         false},
        {"nothing over nothing", {0, 0, 0, 0, 0, 0}, {}, {0, 0, 0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParamModule m;
        // Places the 6-byte field between 0x11 and 0x22, so that clearing the field or copying
        // into it cannot spill over unnoticed.
        Bytes segment{0x11};
        segment.insert(segment.end(), c.before.begin(), c.before.end());
        segment.push_back(0x22);
        m.SetBytes(segment);
        KM_DataParam* name = m.AddData(10, "Name", 1, 6);
        // For the empty cases the size is 0 and data() of an empty vector may be null, so SetData
        // has to accept that pair. Over "ABC" such a write clears the field; over zeros it is
        // skipped.
        EXPECT_TRUE(name->SetData(c.written.data(), static_cast<std::uint32_t>(c.written.size()),
                                  KM_ChangeMark::User));
        EXPECT_EQ(Read(*name), c.after);
        EXPECT_EQ(name->IsChanged(), c.writes);
        const Bytes all = m.Bytes();
        EXPECT_EQ(all.front(), 0x11);
        EXPECT_EQ(all.back(), 0x22) << "the bytes beside the field stay";
    }
}

TEST(KM_DataParam, ALockedParameterTakesOnlyInternalWrites) {
    ParamModule m;
    // The last argument locks the parameter for the current mode. User and program writes are then
    // refused, and so is the reset to the default, while internal writes still get through.
    KM_DataParam* param = m.AddData(10, "Locked", 0, 2, false);
    const Bytes data{3, 4};
    EXPECT_FALSE(param->SetData(data.data(), 2, KM_ChangeMark::User));
    EXPECT_FALSE(param->SetData(data.data(), 2, KM_ChangeMark::Program));
    EXPECT_TRUE(param->SetData(data.data(), 2, KM_ChangeMark::Internal));
    EXPECT_EQ(Read(*param), data);
    EXPECT_FALSE(param->SetToDefault());
}

} // namespace
