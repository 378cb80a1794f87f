#include "services/CSingleton.tpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

std::atomic<int> g_constructions{0};

struct Counted {
    Counted() {
        ++g_constructions;
        // Widen the window in which a second thread could also construct.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
};

// Its first construction fails, as when memory runs out.
struct FailsFirst {
    static inline int attempts = 0;
    FailsFirst() {
        if (++attempts == 1) {
            throw std::runtime_error("no room");
        }
    }
};

} // namespace

template class CSingleton<Counted>;
template class CSingleton<FailsFirst>;

TEST(CSingleton, ManyThreadsGetOneObjectAndDestroyRefusesAnother) {
    std::vector<std::thread> threads;
    std::vector<Counted*> seen(8, nullptr);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] { seen[i] = CSingleton<Counted>::Instance(); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(g_constructions.load(), 1);
    for (Counted* pointer : seen) {
        EXPECT_EQ(pointer, seen[0]);
        EXPECT_NE(pointer, nullptr);
    }
    EXPECT_EQ(CSingleton<Counted>::Instance(), seen[0]);

    CSingleton<Counted>::Destroy();
    EXPECT_EQ(CSingleton<Counted>::Instance(), nullptr);
    EXPECT_EQ(g_constructions.load(), 1);
}

TEST(CSingleton, AFailedConstructionLeavesNoObjectAndFreesTheLock) {
    EXPECT_EQ(CSingleton<FailsFirst>::Instance(), nullptr);
    // Would wait for ever if the failed attempt had kept the creation mutex.
    FailsFirst* made = CSingleton<FailsFirst>::Instance();
    EXPECT_NE(made, nullptr);
    EXPECT_EQ(CSingleton<FailsFirst>::Instance(), made);
    EXPECT_EQ(FailsFirst::attempts, 2);
    CSingleton<FailsFirst>::Destroy();
}
