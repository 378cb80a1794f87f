/*
 * Covers the map that holds a module's items by ID, and the iterator and validators that walk it.
 * Items come in either owned, in which case the map deletes them, or as references, which it
 * leaves alone; a counter raised by each destroyed test item tells the two apart. A walk visits
 * IDs in ascending order and stops only at items its validator accepts. It must be started with
 * First, and again after each Attach.
 */
#include "model/items/KM_ItemMap.h"

#include "core/model/items/TestItem.h"
#include "model/items/KM_ItemIterator.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<std::uint16_t> WalkIds(KM_ItemMap& map, const KM_ValidatorABC* validator) {
    KM_MapIterator walk(map);
    // The iterator receives the validator as a plain pointer, so the caller's validator must
    // outlive the walk. Null lets every item through.
    walk.SetValidator(validator);
    std::vector<std::uint16_t> ids;
    for (walk.First(); !walk.IsDone(); walk.Next()) {
        ids.push_back(walk.GetCurrentItem()->GetID());
    }
    return ids;
}

TEST(KM_ItemMap, OwningAddRefusesNullIdZeroAndDuplicatesAndDeletesWhatItRefuses) {
    int destroyed = 0;
    {
        KM_ItemMap map;
        EXPECT_FALSE(map.AddItem(nullptr));
        EXPECT_FALSE(map.AddItem(MakeItem(4, 0, &destroyed)));
        // The refused item is already gone when AddItem returns, so a caller must not go on using
        // a pointer to it.
        EXPECT_EQ(destroyed, 1);
        auto first = MakeItem(4, 7, &destroyed);
        KM_ItemABC* kept = first.get();
        EXPECT_TRUE(map.AddItem(std::move(first)));
        // Only the ID decides: type 6 is refused because ID 7 is taken by an item of type 4, and
        // that first item stays.
        EXPECT_FALSE(map.AddItem(MakeItem(6, 7, &destroyed)));
        EXPECT_EQ(destroyed, 2);
        EXPECT_EQ(map.FindItem(7), kept);
        EXPECT_EQ(map.Size(), 1u);
    }
    EXPECT_EQ(destroyed, 3); // the map deleted what it owned
}

TEST(KM_ItemMap, ReplaceDeletesTheOldItemFirst) {
    int oldDestroyed = 0;
    int newDestroyed = 0;
    KM_ItemMap map;
    ASSERT_TRUE(map.AddItem(MakeItem(22, 4, &oldDestroyed)));
    auto replacement = MakeItem(23, 4, &newDestroyed);
    KM_ItemABC* expected = replacement.get();
    EXPECT_TRUE(map.ReplaceItem(std::move(replacement)));
    EXPECT_EQ(oldDestroyed, 1);
    EXPECT_EQ(newDestroyed, 0);
    EXPECT_EQ(map.FindItem(4), expected);
    // With no item under ID 5 the call simply adds one, which brings the size to 2.
    EXPECT_TRUE(map.ReplaceItem(MakeItem(23, 5)));
    EXPECT_EQ(map.Size(), 2u);
    // ID 0 is refused here too, and the refused item is deleted just as with AddItem.
    EXPECT_FALSE(map.ReplaceItem(MakeItem(23, 0, &newDestroyed)));
    EXPECT_EQ(newDestroyed, 1);
    EXPECT_FALSE(map.ReplaceItem(nullptr));
}

TEST(KM_ItemMap, ReferencesAreNeverDeletedAndKeepTheFirstOfTwo) {
    int destroyed = 0;
    // The items live outside the map's block, so the count of 0 at the end covers the map's
    // destructor as well as Clear.
    TestItem first(4, 3, &destroyed);
    TestItem second(4, 3, &destroyed);
    {
        KM_ItemMap copyMap;
        EXPECT_TRUE(copyMap.AddItemReference(&first));
        // A second reference with the same ID reports success but does not replace the first,
        // unlike an owning add, which answers false.
        EXPECT_TRUE(copyMap.AddItemReference(&second));
        EXPECT_FALSE(copyMap.AddItemReference(nullptr));
        EXPECT_EQ(copyMap.FindItem(3), &first);
        copyMap.Clear();
        EXPECT_EQ(copyMap.Size(), 0u);
        EXPECT_TRUE(copyMap.AddItemReference(&second));
    }
    EXPECT_EQ(destroyed, 0);
}

TEST(KM_ItemMap, RemoveHandsTheItemBack) {
    int destroyed = 0;
    auto owned = MakeItem(4, 9, &destroyed);
    std::unique_ptr<KM_ItemABC> taken;
    {
        KM_ItemMap map;
        ASSERT_TRUE(map.AddItem(std::move(owned)));
        // Ownership is taken before the removal: RemoveItem only unlinks the item and returns a
        // bool, so the pointer has to be fetched while the map still knows it.
        taken.reset(map.FindItem(9));
        EXPECT_TRUE(map.RemoveItem(9));
        EXPECT_FALSE(map.RemoveItem(9));
        EXPECT_EQ(map.FindItem(9), nullptr);
    }
    EXPECT_EQ(destroyed, 0);
    taken.reset();
    EXPECT_EQ(destroyed, 1);
}

TEST(KM_ItemMap, AutomaticIdsRunFrom0x8000To0xFFFEThenFailUntilCleared) {
    KM_ItemMap map;
    std::uint16_t id = 0;
    ASSERT_TRUE(map.AllocateID(id));
    EXPECT_EQ(id, 0x8000);
    ASSERT_TRUE(map.AllocateID(id));
    EXPECT_EQ(id, 0x8001);
    int handedOut = 2;
    while (map.AllocateID(id)) {
        ++handedOut;
    }
    // 0xFFFE - 0x8000 + 1 = 0x7FFF IDs, counting the two taken before the loop. The failing call
    // leaves the last ID in the variable.
    EXPECT_EQ(handedOut, 0x7FFF);
    EXPECT_EQ(id, 0xFFFE);
    EXPECT_FALSE(map.AllocateID(id));
    EXPECT_EQ(id, 0xFFFE);
    // Clearing also restarts the numbering; otherwise the used-up range would stay used up.
    map.Clear();
    ASSERT_TRUE(map.AllocateID(id));
    EXPECT_EQ(id, 0x8000);
}

class KM_MapIteratorTest : public testing::Test {
protected:
    void SetUp() override {
        // Added out of order: the walk is by ascending ID.
        const std::pair<std::uint16_t, std::int32_t> items[] = {{40, 34}, {3, 17}, {0x8001, 4},
                                                                {12, 22}, {7, 19}, {2, 18}};
        for (const auto& [id, type] : items) {
            auto item = MakeItem(type, id);
            if (id == 12 || id == 40) {
                // Keeping the low 16 bits adds 0x08 to the flags the item already has.
                item->ModifyFlags(0xFFFF, 0x08);
            }
            ASSERT_TRUE(map.AddItem(std::move(item)));
        }
    }
    KM_ItemMap map;
};

TEST_F(KM_MapIteratorTest, WalksInAscendingIdThroughEachValidator) {
    struct Case {
        const char* name;
        std::unique_ptr<KM_ValidatorABC> inner;
        std::vector<std::uint16_t> expected;
    };
    // The property range picks IDs 2, 3 and 7, whose types are 18, 17 and 19. ID 12 has type 22
    // and falls outside.
    Case cases[] = {
        {"every item", nullptr, {2, 3, 7, 12, 40, 0x8001}},
        {"one type", std::make_unique<KM_IsAValidator>(ITEM_TYPE_PROPERTY_STRING), {2}},
        {"module properties 16-20",
         std::make_unique<KM_IsOneOfValidator>(ITEM_TYPE_PROPERTY_FIRST, ITEM_TYPE_PROPERTY_LAST),
         {2, 3, 7}},
        {"a flag", std::make_unique<KM_FlagIsSetValidator>(0x08), {12, 40}},
        {"nothing", std::make_unique<KM_IsAValidator>(ITEM_TYPE_TABLE), {}},
    };
    for (Case& c : cases) {
        // The inner filter moves into the wrapper, so each case can be run only once.
        KM_ItemValidator validator(std::move(c.inner));
        EXPECT_EQ(WalkIds(map, &validator), c.expected) << c.name;
    }
    EXPECT_EQ(WalkIds(map, nullptr), (std::vector<std::uint16_t>{2, 3, 7, 12, 40, 0x8001}));
}

TEST_F(KM_MapIteratorTest, AValidatorThatAcceptsNothingLeavesTheWalkDoneAtOnce) {
    KM_ItemValidator validator(std::make_unique<KM_FlagIsSetValidator>(0x400));
    KM_MapIterator walk;
    EXPECT_TRUE(walk.IsDone());
    walk.Attach(map);
    EXPECT_TRUE(walk.IsDone()); // attaching does not start the walk
    walk.SetValidator(&validator);
    EXPECT_FALSE(walk.First());
    EXPECT_TRUE(walk.IsDone());
    EXPECT_EQ(walk.GetCurrentItem(), nullptr);
    // Moving on from a finished walk is allowed and leaves it finished.
    walk.Next();
    EXPECT_TRUE(walk.IsDone());
}

TEST_F(KM_MapIteratorTest, AttachingStopsAWalkAndFirstStartsAgain) {
    KM_MapIterator walk(map);
    ASSERT_TRUE(walk.First());
    walk.Next();
    EXPECT_EQ(walk.GetCurrentItem()->GetID(), 3);
    // Attaching drops the position even when the map is the same one. The walk stood on ID 3 and
    // restarts at the lowest, 2.
    walk.Attach(&map);
    EXPECT_EQ(walk.GetCurrentItem(), nullptr);
    ASSERT_TRUE(walk.First());
    EXPECT_EQ(walk.GetCurrentItem()->GetID(), 2);
    KM_ItemMap empty;
    walk.Attach(empty);
    EXPECT_FALSE(walk.First());
    EXPECT_TRUE(walk.IsDone());
}

TEST(KM_ItemValidator, RefusesNullAndDelegatesToTheFilterItOwns) {
    // Without an inner filter any non-null item passes; setting the filter to null further down
    // returns to that state.
    KM_ItemValidator validator;
    TestItem segment(34);
    EXPECT_FALSE(validator.IsValid(nullptr));
    EXPECT_TRUE(validator.IsValid(&segment));
    validator.SetValidator(std::make_unique<KM_IsAValidator>(ITEM_TYPE_BLOCK));
    EXPECT_FALSE(validator.IsValid(&segment));
    validator.SetValidator(nullptr);
    EXPECT_TRUE(validator.IsValid(&segment));
    TestItem netVar(27);
    TestItem publicTarget(22);
    KM_IsOneOfValidator properties(ITEM_TYPE_PROPERTY_FIRST, ITEM_TYPE_PROPERTY_LAST);
    for (std::int32_t type : {15, 16, 17, 18, 19, 20, 21, 22}) {
        TestItem item(type);
        EXPECT_EQ(properties.IsValid(&item), type >= 16 && type <= 20) << type;
    }
}

} // namespace
