#include "platform/MessageTarget.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(MessageTarget, APostReachesOnlyATargetThatStillExists) {
    auto target = std::make_unique<QueueMessageTarget>();
    MessageTarget* address = target.get();
    EXPECT_TRUE(PostToLiveTarget(address, 0xC001, 1, 2));
    EXPECT_EQ(target->Pending(), 1u);
    target.reset();
    EXPECT_FALSE(PostToLiveTarget(address, 0xC001, 1, 2)) << "destroyed: nothing is called";
    EXPECT_FALSE(PostToLiveTarget(nullptr, 0xC001, 1, 2));
}

} // namespace
