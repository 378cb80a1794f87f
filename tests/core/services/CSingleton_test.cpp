#include "services/CSingleton.tpp"

#include <gtest/gtest.h>

#include <atomic>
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

} // namespace

template class CSingleton<Counted>;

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
