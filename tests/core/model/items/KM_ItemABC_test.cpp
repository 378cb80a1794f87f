/*
 * Checks what items have in common: type-checked casts, initial values, flags, copying, access
 * rights, and look-up of other items through the parent module. The cast test drives one template
 * over a table of type ranges, using small classes that can carry any type code. The access test
 * changes the security singleton, which outlives the test, so it switches security on again before
 * it ends. The last test covers the child list shared by items with a list, which stores plain IDs
 * in the order they were added.
 */
#include "model/items/KM_ItemABC.h"

#include "core/model/items/TestItem.h"
#include "core/model/params/TestValueParam.h"
#include "model/items/KM_Module.h"
#include "model/items/KM_ModuleProperty.h"
#include "model/params/KM_ParamABC.h"
#include "model/segments/KM_SegmentHandler.h"
#include "services/KS_Security.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// An object of the cast's target class carrying any item type code.
template <class Target> class Typed : public Target {
public:
    // The this-> is required: the base is a template parameter, so the inherited name can only be
    // looked up once the template is instantiated.
    explicit Typed(std::int32_t code) { this->SetItemType(static_cast<ITEM_TYPE>(code)); }
};

// The words property needs a property ID in its constructor, which Typed cannot pass on, hence a
// class of its own.
class TypedProperty : public KM_ModulePropertyWords {
public:
    explicit TypedProperty(std::int32_t code) : KM_ModulePropertyWords(1) {
        SetItemType(static_cast<ITEM_TYPE>(code));
    }
};

// One family of item types with the code range its cast must accept; both ends are inclusive.
struct CastRange {
    const char* cast;
    std::int32_t low;
    std::int32_t high;
    bool (*accepts)(std::int32_t code);
};

// Casts an object of the target class with the code; a refused cast must answer null.
template <class Target, class Object = Typed<Target>> bool Accepts(std::int32_t code) {
    Object object(code);
    // Starting at the object itself makes a refusal visible, since the cast then has to overwrite
    // the pointer with null.
    Target* out = &object;
    const bool accepted = Target::SafeCast(&object, out);
    EXPECT_EQ(out, accepted ? static_cast<Target*>(&object) : nullptr) << code;
    return accepted;
}

TEST(KM_ItemABC, SafeCastsAcceptExactlyTheirFamilyOverEveryCode) {
    // Families nest. Code 4 passes as item, parameter and value parameter; code 6 passes only as
    // item and parameter, as value parameters end at 5.
    const CastRange families[] = {
        {"item", 1, 52, &Accepts<KM_ItemABC, TestItem>},
        {"parameter", 2, 7, &Accepts<KM_ParamABC, TestValueParam>},
        {"value parameter", 3, 5, &Accepts<KM_ValueParamABC, TestValueParam>},
        {"module property", 16, 20, &Accepts<KM_ModulePropertyABC, TypedProperty>},
        {"item with list", 28, 35, &Accepts<KM_ItemWithListABC>},
        {"segment handler", 37, 50, &Accepts<KM_SegmentHandlerABC, Typed<KM_StdHandler>>},
    };
    for (const CastRange& family : families) {
        // Codes 0 and 53 lie just outside the widest range, 1 to 52, so both of its edges are
        // tried from outside as well.
        for (std::int32_t code = 0; code <= 53; ++code) {
            EXPECT_EQ(family.accepts(code), code >= family.low && code <= family.high)
                << family.cast << " code " << code;
        }
    }
    KM_ItemABC* item = nullptr;
    KM_ItemWithListABC* list = nullptr;
    EXPECT_FALSE(KM_ItemABC::SafeCast(nullptr, item));
    EXPECT_FALSE(KM_ItemWithListABC::SafeCast(nullptr, list));
}

TEST(KM_ItemABC, ConstructedWithTheDocumentedValues) {
    TestItem item(0);
    EXPECT_EQ(item.GetItemType(), ITEM_TYPE_NONE);
    EXPECT_EQ(item.GetID(), 0);
    EXPECT_EQ(item.GetParent(), nullptr);
    EXPECT_EQ(item.GetFlags(), 0x01u);
    EXPECT_FALSE(item.GetLastVisibility());
    // The text ID starts at 7 to show that the failing call still writes 0. The string overload
    // below succeeds instead and answers "<null>" until a debug name is set.
    std::uint32_t textId = 7;
    EXPECT_FALSE(item.GetName(textId));
    EXPECT_EQ(textId, 0u);
    std::string name;
    EXPECT_TRUE(item.GetName(name));
    EXPECT_EQ(name, "<null>");
    item.SetDebugName("MaxSpeed");
    EXPECT_TRUE(item.GetName(name));
    EXPECT_EQ(name, "MaxSpeed");
    std::unique_ptr<KM_ItemABC> saved;
    EXPECT_FALSE(item.SaveItemState(saved));
    EXPECT_EQ(saved, nullptr);
    EXPECT_FALSE(item.RestoreItemState(&item));
}

TEST(KM_ItemABC, ModifyFlagsKeepsThenSets) {
    struct Case {
        ITEM_FLAGS before, keep, set, after;
    };
    // The result is (before & keep) | set. In the third case 0x0F9 & ~0xB0 leaves 0x049; in the
    // second, keep 0xFFFF strips bit 0x10000 and leaves 0x01, which with 0x20 makes 0x21.
    const Case cases[] = {
        {0x01, 0xFFFF, 0x08, 0x09},           // set one bit
        {0x10001, 0xFFFF, 0x20, 0x21},        // setting with 0xFFFF drops bits above it
        {0x0F9, ~ITEM_FLAGS{0xB0}, 0, 0x049}, // clear 0x10, 0x20, 0x80
        {0x0F9, 0, 0x208, 0x208},             // replace by another item's flags
        {0x400, 0xFFFFFFFF, 0, 0x400},        // keep everything
    };
    for (const Case& c : cases) {
        TestItem item(4);
        // Keeping nothing removes the initial flag 0x01, so the item starts with exactly the flags
        // of the case.
        item.ModifyFlags(0, c.before);
        item.ModifyFlags(c.keep, c.set);
        EXPECT_EQ(item.GetFlags(), c.after) << std::hex << c.before << " " << c.keep;
    }
    TestItem item(4);
    // 0x28 is 0x20 and 0x08. It shares only 0x20 with 0x21, which is enough for IsFlagSet but not
    // for AllFlagsAreSet.
    item.ModifyFlags(0, 0x28);
    EXPECT_TRUE(item.IsFlagSet(0x21));
    EXPECT_FALSE(item.AllFlagsAreSet(0x21));
    EXPECT_TRUE(item.AllFlagsAreSet(0x28));
    EXPECT_FALSE(item.IsFlagSet(0x10));
}

TEST(KM_ItemABC, CopyTakesEveryFieldAlong) {
    KM_Module module;
    module.SetModuleID(0x0A00);
    TestItem item(17, 0x21);
    item.InitItem(&module, 0x21);
    item.SetDebugName("Prop");
    item.SetTextIds(5, 6);
    item.SetAccessMasks(0x20, 0x30);
    // Keeping the low 16 bits preserves the initial 0x01, hence 0x401 in the copy.
    item.ModifyFlags(0xFFFF, 0x400);
    item.SetLastVisibility(true);
    TestItem copy(item);
    EXPECT_EQ(copy.GetItemType(), 17);
    EXPECT_EQ(copy.GetID(), 0x21);
    EXPECT_EQ(copy.GetParent(), &module);
    EXPECT_EQ(copy.GetFlags(), 0x401u);
    EXPECT_EQ(copy.DebugName(), "Prop");
    EXPECT_EQ(copy.GetDescriptionId(), 6u);
    EXPECT_EQ(copy.GetEditMask(), 0x20);
    EXPECT_EQ(copy.GetViewMask(), 0x30);
    // The hash joins the parent's module ID 0x0A00 and the item ID 0x21, so it depends on the
    // parent having been copied.
    EXPECT_EQ(copy.GetUniqueHash(), 0x0A000021u);
    EXPECT_TRUE(copy.GetLastVisibility());
    copy.SetDescriptionId(9);
    EXPECT_EQ(copy.GetDescriptionId(), 9u);
    EXPECT_EQ(item.GetDescriptionId(), 6u);
}

TEST(KM_ItemABC, AccessFollowsTheModeAndTheMasks) {
    KS_Security* security = CSingleton<KS_Security>::Instance();
    ASSERT_NE(security, nullptr);
    ASSERT_TRUE(security->SetUiMode(UIMODE_STANDARD)); // access letter P
    KM_Module module;
    TestItem item(4, 3);
    item.InitItem(&module, 3);
    // The mode's letter P is in the view mask but not in the edit mask, so the item can be seen
    // and not changed.
    item.SetAccessMasks(KS_AccessBits::D, KS_AccessBits::P | KS_AccessBits::O);
    EXPECT_TRUE(item.CanView());
    EXPECT_FALSE(item.CanEdit());
    item.SetAccessMasks(0, 0);
    EXPECT_FALSE(item.CanView());
    // With security disabled even an empty mask grants access. It must be enabled again, or later
    // tests in the process would run without access checks.
    security->DisableSecurity(true);
    EXPECT_TRUE(item.CanEdit());
    security->DisableSecurity(false);
    EXPECT_FALSE(item.CanEdit());
}

TEST(KM_ItemABC, PointerToItemLooksInTheSameModule) {
    KM_Module module;
    auto owned = MakeItem(34, 9);
    KM_ItemABC* target = owned.get();
    ASSERT_TRUE(module.AddItem(std::move(owned)));
    TestItem item(4);
    // The search goes through the parent module, so an item that was never given one finds
    // nothing.
    EXPECT_EQ(item.GetPointerToItem(9), nullptr); // no module
    item.InitItem(&module, 10);
    EXPECT_EQ(item.GetPointerToItem(9), target);
    EXPECT_EQ(item.GetPointerToItem(8), nullptr);
}

class TestListItem : public KM_ItemWithListABC {};

TEST(KM_ItemWithListABC, ChildrenKeepOrderAndDuplicates) {
    TestListItem list;
    EXPECT_EQ(list.GetItemType(), ITEM_TYPE_NONE);
    EXPECT_EQ(list.GetReferenceID(), 0);
    EXPECT_TRUE(list.AddChild(5));
    EXPECT_TRUE(list.AddChild(3));
    EXPECT_TRUE(list.AddChild(5));
    ASSERT_EQ(list.GetNumChildren(), 3);
    EXPECT_EQ(list.GetChild(0), 5);
    EXPECT_EQ(list.GetChild(1), 3);
    EXPECT_EQ(list.GetChild(2), 5);
    // An index out of range on either side answers 0. The item map refuses ID 0, so this cannot be
    // confused with an item held there.
    EXPECT_EQ(list.GetChild(-1), 0);
    EXPECT_EQ(list.GetChild(3), 0);
    list.ClearChildren();
    EXPECT_EQ(list.GetNumChildren(), 0);
    EXPECT_EQ(list.GetChild(0), 0);
}

} // namespace
