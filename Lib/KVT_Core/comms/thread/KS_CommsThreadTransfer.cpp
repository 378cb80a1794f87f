// The comms thread as the "Controller" transfer target: block operations only schedule work in
// the block cache or copy from it; the thread performs the scheduled blocks after EndTransfer.
#include "comms/thread/KS_CommsThread.h"

#include "comms/thread/KS_CommsNotifications.h"
#include "services/KS_Log.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// The cache keeps block lengths as 16-bit values.
constexpr std::uint32_t kLongestBlock = std::numeric_limits<std::uint16_t>::max();

// A longer block cut to 16 bits would make the controller take another block's size.
bool FitsTheCache(const char* operation, std::uint16_t block, std::uint16_t subBlock,
                  std::uint32_t length) {
    // The limit itself passes: 65535 bytes still fit. 65536 would be cut to 0 and 65540 to 4,
    // which is why both callers cast to 16 bits only after this check.
    if (length <= kLongestBlock) {
        return true;
    }
    KS_LOG_MSG(kCommsThreadSource, KS_LogType::E,
               "KS_CommsThread::%s() - block %u sub-block %u of %u bytes is too long, refused\n",
               operation, static_cast<unsigned>(block), static_cast<unsigned>(subBlock),
               static_cast<unsigned>(length));
    return false;
}

// StartTransfer accepts any value, so EndTransfer uses this to leave the cache alone and post
// nothing for a direction outside the three.
bool IsTransferDirection(std::int32_t direction) {
    return direction == KS_TransferIF::eOutput || direction == KS_TransferIF::eInput ||
           direction == KS_TransferIF::eInputPreload;
}

} // namespace

void KS_CommsThread::GetName(std::string& name) {
    name = "Controller";
}

// Suspends the thread first, so the cache and the link can then be used from the caller's thread.
// If the thread does not suspend in time, the answer is false and the previous direction stays in
// place. Each successful start needs an EndTransfer, which enables the thread again.
bool KS_CommsThread::StartTransfer(std::int32_t direction) {
    if (!Suspend(SuspendWaitMs())) {
        return false;
    }
    m_direction = direction;
    // Only a write or a preload clears the schedule and starts the order number again at 0. A
    // plain eInput leaves both as they are.
    if (direction == eOutput || direction == eInputPreload) {
        KS_CommsContext& context = Context();
        context.m_blockCache->StopScheduledTransfers();
        context.m_blockCache->SetOrderNumber(0);
        // Without a protocol the addressing is skipped and the start still succeeds.
        if (KS_CommsProtocolABC* protocol = context.Protocol()) {
            protocol->SetTalkingModule(0, kAddressingTries);
        }
    }
    return true;
}

bool KS_CommsThread::EndTransfer() {
    // A thread that did not answer stays suspended and would drop the Transfer: once more, and
    // then the transfer is given up so that whoever waits for its end hears of it.
    if (!Enable(SuspendWaitMs()) && !Enable(SuspendWaitMs())) {
        KS_LOG_MSG(kCommsThreadSource, KS_LogType::E,
                   "KS_CommsThread::EndTransfer() failed - the thread could not be enabled, "
                   "transfer abandoned\n");
        if (IsTransferDirection(m_direction)) {
            Context().m_blockCache->StopScheduledTransfers();
            PostTransferFailure();
        }
        return false;
    }
    const std::int32_t direction = m_direction;
    // The rearm comes before the post, so its effect on the cache is in place when the thread
    // takes the Transfer event.
    if (direction == eInput) {
        Context().m_blockCache->RearmUnsynchronised();
    }
    if (IsTransferDirection(direction)) {
        Context().PostEvent(eEventTransfer);
    }
    return true;
}

// Takes the failure code and clears it in one atomic step, so a second call finds 0 and notifies
// nobody. The success and start codes are dropped even when no failure code was set.
void KS_CommsThread::PostTransferFailure() {
    KS_CommsContext& context = Context();
    const std::uint32_t failure = context.m_failureCode.exchange(0);
    context.m_successCode = 0;
    context.m_startCode = 0;
    if (failure != 0) {
        context.m_observers.Notify(failure, 0);
    }
}

// True only means that the event was posted. The outcome comes later through the observers, as
// eCommsPowerCycleDone or eCommsPowerCycleFailed.
bool KS_CommsThread::PowerCycle(bool fast) {
    Context().PostEvent(fast ? eEventFastPowerCycle : eEventPowerCycle);
    return true;
}

std::int32_t KS_CommsThread::GetDirection() {
    return m_direction;
}

// Module 0 stands for no master. On false, moduleId keeps the value the caller gave it.
bool KS_CommsThread::GetMasterModule(std::uint16_t& moduleId) {
    KS_CommsProtocolABC* protocol = Context().Protocol();
    const std::uint16_t master = protocol == nullptr ? 0 : protocol->GetMasterModule();
    if (master == 0) {
        return false;
    }
    moduleId = master;
    return true;
}

// Only the id decides: it must be among the context's current modules, while version, direction
// and types are ignored. A refused id leaves the earlier selection standing, so later block
// operations still address that module.
bool KS_CommsThread::SelectModule(std::uint16_t moduleId, std::uint16_t /*version*/,
                                  std::int32_t /*direction*/,
                                  const RANGE_LIST* /*compatibleTypes*/) {
    MOD_INFO info;
    if (!Context().FindCurrentModule(moduleId, info)) {
        return false;
    }
    m_selectedModule = moduleId;
    return true;
}

// Clears whatever is selected, whether or not it is the module named.
bool KS_CommsThread::DeselectModule(std::uint16_t /*moduleId*/) {
    m_selectedModule = 0;
    return true;
}

bool KS_CommsThread::AddModuleToScan(std::uint16_t moduleId, MOD_INFO /*info*/) {
    return Context().AddModuleToScan(moduleId);
}

// False has two forms. With nothing selected, the outputs become 0 and kNoModuleVersion. With a
// selected module that is no longer among the current ones, moduleId is filled and version is left
// untouched.
bool KS_CommsThread::GetSelectedModule(std::uint16_t& moduleId, std::uint16_t& version) {
    const std::uint16_t selected = m_selectedModule;
    if (selected == 0) {
        moduleId = 0;
        version = KS_CommsProtocolABC::kNoModuleVersion;
        return false;
    }
    moduleId = selected;
    MOD_INFO info;
    if (!Context().FindCurrentModule(selected, info)) {
        return false;
    }
    version = info.versions[0];
    return true;
}

// Copies all of info.versions. An array parameter is only a pointer, so its bound is not enforced
// and the caller must provide that many words. The result has to be checked before the descriptor
// is used, since the copy comes before the test for a selection of 0.
bool KS_CommsThread::GetSelectedModuleVerDescriptor(
    std::uint16_t descriptor[kVersionDescriptorWords]) {
    const std::uint16_t selected = m_selectedModule;
    MOD_INFO info;
    if (!Context().FindCurrentModule(selected, info)) {
        return false;
    }
    std::copy(std::begin(info.versions), std::end(info.versions), descriptor);
    return selected != 0;
}

bool KS_CommsThread::SetSelectedModuleVerDescriptor(
    const std::uint16_t /*descriptor*/[kVersionDescriptorWords]) {
    return true;
}

// True means the write was scheduled, not that the controller has taken it. The read command goes
// along with the write command, because an entry with Verify set has the block read back.
bool KS_CommsThread::OutputBlock(std::uint16_t block, std::uint16_t subBlock,
                                 const BLOCK_INFO& info, const TRANSFER_ENTRY& entry,
                                 const std::uint8_t* data, std::uint32_t length) {
    if (!FitsTheCache("OutputBlock", block, subBlock, length)) {
        return false;
    }
    Context().m_blockCache->ScheduleWrite(
        m_selectedModule, block, subBlock, info.WriteCmd, info.ReadCmd, info.FormatType,
        static_cast<std::uint16_t>(length), data, entry.Verify, entry.Critical, entry.NoCache);
    return true;
}

// There is no result to return, so a block that is too long is only logged and never scheduled.
// The caller notices it when InputBlock finds no item for it.
void KS_CommsThread::ScheduleInputBlock(std::uint16_t block, std::uint16_t subBlock,
                                        const BLOCK_INFO& info, const TRANSFER_ENTRY& entry,
                                        std::uint32_t length) {
    if (!FitsTheCache("ScheduleInputBlock", block, subBlock, length)) {
        return;
    }
    Context().m_blockCache->ScheduleRead(m_selectedModule, block, subBlock, info.ReadCmd,
                                         info.FormatType, static_cast<std::uint16_t>(length),
                                         entry.Critical, entry.NoCache);
}

// Serves the block from the cache, or reads it over the link on the calling thread when the item
// has no data yet. The caller therefore has to be between StartTransfer and EndTransfer. The
// buffer and length are written only on success.
bool KS_CommsThread::InputBlock(std::uint16_t block, std::uint16_t subBlock,
                                const BLOCK_INFO& /*info*/, const TRANSFER_ENTRY& /*entry*/,
                                std::uint8_t* buffer, std::uint32_t bufferSize,
                                std::uint32_t& length) {
    KS_CommsContext& context = Context();
    const std::shared_ptr<BlockCacheItem> item =
        context.m_blockCache->Find(m_selectedModule, block, subBlock);
    // A block that was never scheduled has no item and is not fetched here.
    if (item == nullptr) {
        return false;
    }
    if (item->Data() == nullptr) {
        // The comms thread waits suspended, so the link is this thread's for the read.
        KS_CommsProtocolABC* protocol = context.Protocol();
        if (protocol == nullptr) {
            return false;
        }
        // A block whose read failed or was stopped has nothing pending: it is read again, or
        // the transfer would take it as in sync without any data.
        if (!item->m_inSync && !item->m_readPending && !item->m_writePending) {
            item->m_readPending = true;
        }
        item->Transfer(*protocol);
        // The read is judged by whether the item now holds data, not by a result from Transfer.
        if (item->Data() == nullptr) {
            return false;
        }
    }
    const std::size_t held = item->m_data.size();
    // A buffer that is too small is refused as a whole rather than filled in part: 100 bytes held
    // and room for 64 give false, with length unchanged.
    if (bufferSize < held) {
        return false;
    }
    std::memcpy(buffer, item->Data(), held);
    length = static_cast<std::uint32_t>(held);
    return true;
}

// GetMasterModule takes the master from the protocol, so the id given here has no effect on it.
bool KS_CommsThread::MarkMasterModule(std::uint16_t /*moduleId*/) {
    return true;
}

// An item that is scheduled but still without data counts as existing, so InputBlock can fail
// after a true answer here.
bool KS_CommsThread::BlockExistsToInput(std::uint16_t moduleId, std::uint16_t block,
                                        std::uint16_t subBlock) {
    return Context().m_blockCache->Find(moduleId, block, subBlock) != nullptr;
}

void KS_CommsThread::BlockLeftUnread(std::uint16_t moduleId, std::uint16_t block,
                                     std::uint16_t subBlock) {
    Context().AddBlockNotInSync(KS_BlockKey{moduleId, block, subBlock});
}
