// A program that starts as Orvane6 does as far as its single instance goes, for the tests that
// need real processes: probe <identifier> [word...]. The first start prints "first" and then,
// for every hand-over, "line:" with the line and "open:" with the file it names; it ends when
// its standard input closes. A later start prints "handed over" and ends with 0, one that could
// hand nothing over prints "failed", then "why:" with the reason, and ends with 1.
#include "instance/CSingleInstance.h"
#include "instance/StartArguments.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

namespace {

class Probe : public Vesk::CSingleInstance {
public:
    ~Probe() override { Stop(); }

    // Held while the start says what it became, so a hand-over that arrives at once is printed
    // after "first".
    std::mutex& OutputLock() { return m_lock; }

    void WakeUp(const std::string& commandLine) override {
        std::lock_guard<std::mutex> guard(m_lock);
        std::cout << "line:" << commandLine << "\nopen:" << FileOfLine(commandLine) << std::endl;
    }

private:
    std::mutex m_lock;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: probe <identifier> [word...]\n";
        return 2;
    }
    std::vector<std::string> words{argv[0]};
    words.insert(words.end(), argv + 2, argv + argc);
    words = WithAbsoluteFiles(words, std::filesystem::current_path());
    Probe probe;
    std::unique_lock<std::mutex> output(probe.OutputLock());
    if (!probe.Create(argv[1], Vesk::CSingleInstance::QuotedLine(words))) {
        if (probe.HandedOver()) {
            std::cout << "handed over" << std::endl;
            return 0;
        }
        std::cout << "failed\nwhy:" << probe.Failure() << std::endl;
        return 1;
    }
    std::cout << "first" << std::endl;
    output.unlock();
    // Standard input stays open as long as the test wants this instance to run.
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
    return 0;
}
