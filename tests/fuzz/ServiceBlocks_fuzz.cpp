// Any bytes as the power module's service blocks and its answers: the first 20 bytes are block
// 14 and the next 60 block 15 as read, then one byte picks the field typed into and the rest is
// the text typed there and, after a zero byte, the answers to the result poll. Nothing may crash,
// a write may follow only a read of both blocks in the known layout, and every block written
// must carry a checksum that makes its words sum to 0xFFFF.
#include "Caretrack/ServiceData.h"
#include "plugins/Caretrack/FakeControls.h"

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

namespace {

using namespace caretrack;
using Bytes = std::vector<std::uint8_t>;

class Link : public ServiceLink {
public:
    Bytes blocks[2];
    std::deque<int> answers;
    std::vector<Bytes> written;

    bool ReadBlock(std::uint16_t number, std::uint8_t* buffer, std::uint16_t length) override {
        const Bytes& block = blocks[number == 14 ? 0 : 1];
        if (block.size() != length)
            return false;
        std::copy(block.begin(), block.end(), buffer);
        return true;
    }
    bool OpenServiceWrite() override { return true; }
    bool EnterProgramMode() override { return true; }
    bool WriteBlock(std::uint16_t, const std::uint8_t* data, std::uint16_t length) override {
        written.emplace_back(data, data + length);
        return true;
    }
    bool LeaveProgramMode() override { return true; }
    bool CloseServiceWrite() override { return true; }
    int PollResult() override {
        if (answers.empty())
            return -1;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    bool KeepAlive() override { return true; }
    bool LogOnAgain() override { return true; }
};

class View : public ServiceView {
public:
    std::string status;
    void ShowStatus(const std::string& text) override { status = text; }
    void ShowUnits(const std::string&) override {}
    void ShowVersionError(const std::string&) override {}
    AbortRetryIgnore AskLostConnection() override { return AbortRetryIgnore::kIgnore; }
    bool ConfirmDebugMode() override { return false; }
    void StartTimer(int, int) override {}
    void StopTimer() override {}
    void Close() override {}
};

bool SumsToAllOnes(const Bytes& block) {
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i + 1 < block.size(); i += 2) {
        sum = static_cast<std::uint16_t>(sum + (block[i] << 8) + block[i + 1]);
    }
    return sum == 0xFFFF;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 81) {
        return 0;
    }
    Link link;
    link.blocks[0].assign(data, data + 20);
    link.blocks[1].assign(data + 20, data + 80);
    const int typedField = data[80] % kFieldCount;
    const std::string rest(reinterpret_cast<const char*>(data + 81), size - 81);
    const std::size_t zero = rest.find('\0');
    const std::string typed = rest.substr(0, zero);
    if (zero != std::string::npos) {
        for (const char c : rest.substr(zero + 1)) {
            link.answers.push_back(static_cast<unsigned char>(c));
        }
    }

    caretrack_test::FakeFields panel;
    View view;
    ServiceData service(link, view, panel.fields);
    service.ReadData();
    const bool known = data[0] == 1 && data[20] == 1;
    panel.texts[static_cast<std::size_t>(typedField)].text = typed;
    panel.texts[static_cast<std::size_t>(typedField)].modified = true;
    service.UpdateTimeToService();
    service.WriteData();
    if (!known && !link.written.empty()) {
        std::abort();
    }
    for (const Bytes& block : link.written) {
        if ((block.size() != 20 && block.size() != 60) || !SumsToAllOnes(block)) {
            std::abort();
        }
    }
    (void)ScaledValue(typed, kSecondsPerHour);
    return 0;
}
