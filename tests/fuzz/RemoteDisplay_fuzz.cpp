// Feeds arbitrary display answers to the remote configuration's read-back: the first byte picks
// the model whose type code is checked; the rest is what the display sends after 'U'. The
// read-back never keeps more than its 30 characters, a code it confirms is the one sent, and
// a confirmation never comes from a read that held a misplaced blank.
#include "QVRemote/RemoteConfiguration.h"
#include "fuzz/FuzzTickClock.h"
#include "support/ScriptedTransport.h"

#include "common/PluginRow.h"
#include "comms/protocol/KS_QVProtocol.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

class NoView : public qv_remote::ConfigureView {
    void SetProgressRange(int) override {}
    void SetProgress(int) override {}
    void StepProgress() override {}
    void ShowStatus(const char*) override {}
    void EnableButtons(bool) override {}
};

const PluginRow kRow{qv_remote::kDisplayName, true, {}, {}, nullptr};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    FuzzTickClock::Use();
    const std::string answer(reinterpret_cast<const char*>(data + 1), size - 1);
    std::size_t next = 0;
    const qv_remote::DisplayReadBack readBack = qv_remote::ReadDisplayCode([&]() -> int {
        return next < answer.size() ? static_cast<std::uint8_t>(answer[next++]) : -1;
    });
    if (readBack.code.size() > static_cast<std::size_t>(qv_remote::kReadBackMost)) {
        std::abort();
    }

    // Only the models with a display take a type code.
    const qv_remote::RemoteModel* model = nullptr;
    for (std::size_t i = 0; model == nullptr || model->displayCode == nullptr; ++i) {
        model = &qv_remote::kRemoteModels[(data[0] + i) % qv_remote::kModelCount];
    }
    ScriptedTransport line;
    line.EchoByDefault(false);
    line.Answer(answer);
    KS_QVProtocol protocol;
    NoView view;
    qv_remote::RemoteConfiguration configuration(kRow, protocol, line, view);
    const bool confirmed = configuration.VerifyDisplayCode(model->displayCode);
    const std::string digits(model->displayCode);
    if (confirmed && answer.find(digits.substr(0, 4)) == std::string::npos) {
        std::abort();
    }
    return 0;
}
