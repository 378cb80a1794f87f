/*
 * Reads the service blocks into byte buffers, shows their fields, and writes edited fields back
 * with a fresh checksum. The first timer tick starts ReadData, and a keep-alive follows that
 * restarts the timer for the next one. Only fields marked modified are put into the buffers, so
 * the other bytes go back as they were read; a write therefore needs a complete read of a known
 * layout first. m_busy holds off ticks and debug mode during a read or write, and the divisors,
 * which follow the schedule type, turn stored counts into the units shown.
 */
#include "Caretrack/ServiceData.h"

#include "comms/protocol/KS_QVProtocol.h"

#include <algorithm>
#include <limits>

namespace caretrack {

namespace {

// Both version fields must hold this value before WriteData is allowed.
constexpr std::uint32_t kKnownLayout = 1;
// The buffer outlasts a reply one word longer than the block.
constexpr std::size_t kSpareBytes = 2;

// The most significant byte comes first: bytes 0x12 0x34 give 0x1234, or 4660. The result has 32
// bits, so a field may be at most four bytes wide.
std::uint32_t ValueAt(const std::vector<std::uint8_t>& buffer, const ServiceField& field) {
    std::uint32_t value = 0;
    for (int i = 0; i < field.width; ++i) {
        value = (value << 8) | buffer[static_cast<std::size_t>(field.offset + i)];
    }
    return value;
}

// The reverse of ValueAt, filled from the last byte back: 4660 in two bytes stores 0x34, then 0x12
// before it. Bits beyond the width are dropped, which is why ValuesFit runs first.
void StoreAt(std::vector<std::uint8_t>& buffer, const ServiceField& field, std::uint64_t value) {
    for (int i = field.width - 1, shift = 0; i >= 0; --i, shift += 8) {
        buffer[static_cast<std::size_t>(field.offset + i)] =
            static_cast<std::uint8_t>(value >> shift);
    }
}

// Two bytes give 65535. Eight are handled apart because shifting a 64-bit value by 64 is
// undefined.
std::uint64_t LargestOf(const ServiceField& field) {
    return field.width >= 8 ? std::numeric_limits<std::uint64_t>::max()
                            : (std::uint64_t{1} << (8 * field.width)) - 1;
}

// Sums everything but the last two bytes and puts the result there, high byte first, so it must
// run after the last field of the block is stored.
void StoreChecksum(std::vector<std::uint8_t>& buffer, std::uint16_t length) {
    std::uint16_t sum = 0;
    KS_QVProtocol::CalcChecksum(buffer.data(), length - 2u, true, sum);
    buffer[length - 2u] = static_cast<std::uint8_t>(sum >> 8);
    buffer[length - 1u] = static_cast<std::uint8_t>(sum);
}

// Stops at the 32-bit limit instead of wrapping: 5000000000 becomes 4294967295, not 705032704.
std::uint32_t Clamped(std::uint64_t value) {
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

// The counter time to service runs against for the schedule type; -1 for none.
int CounterOf(std::uint64_t type) {
    switch (type) {
    case kDriveTime:
        return field::kDriveTime;
    case kOnTime:
        return field::kPowerOnTime;
    case kDriveCycles:
        return field::kDriveCycles;
    default:
        return -1;
    }
}

} // namespace

// Nothing is read yet; Tick does that when the first timer fires.
void ServiceData::Open() {
    m_view.StartTimer(kFirstTimer, kFirstTickMs);
}

// A copy of the block without the spare bytes, empty until a read has been tried.
std::vector<std::uint8_t> ServiceData::Block(int index) const {
    const std::vector<std::uint8_t>& buffer = m_buffers[static_cast<std::size_t>(index)];
    if (buffer.empty()) {
        return {};
    }
    return {buffer.begin(),
            buffer.begin() + kServiceBlocks[static_cast<std::size_t>(index)].length};
}

void ServiceData::ReadData() {
    m_busy = true;
    // Cleared before the first block, so a read that fails halfway leaves writing refused even
    // though earlier blocks are already shown.
    m_readWhole = false;
    m_view.ShowStatus(texts::kReading);
    for (std::size_t index = 0; index < kServiceBlocks.size(); ++index) {
        const ServiceBlock& block = kServiceBlocks[index];
        std::vector<std::uint8_t>& buffer = m_buffers[index];
        // Sized on the first read only; later reads fill the same buffer.
        if (buffer.empty()) {
            buffer.assign(block.length + kSpareBytes, 0);
        }
        if (!m_link.ReadBlock(block.number, buffer.data(), block.length)) {
            m_view.ShowStatus(texts::kReadFailed);
            m_busy = false;
            return;
        }
        ShowBlock(static_cast<int>(index));
    }
    const ServiceField& version14 = kServiceFields[field::kVersion14];
    const ServiceField& version15 = kServiceFields[field::kVersion15];
    // With another layout the values stay on show, but m_readWhole stays false and WriteData
    // refuses.
    if (ValueAt(m_buffers[0], version14) == kKnownLayout &&
        ValueAt(m_buffers[1], version15) == kKnownLayout) {
        m_readWhole = true;
        m_view.ShowStatus(texts::kReceived);
    } else {
        m_view.ShowStatus(texts::kIncompatible);
        m_view.ShowVersionError(texts::kIncompatible);
    }
    m_busy = false;
}

void ServiceData::ShowBlock(int index) {
    for (int f = 0; f < kFieldCount; ++f) {
        const ServiceField& serviceField = kServiceFields[static_cast<std::size_t>(f)];
        if (serviceField.block != index) {
            continue;
        }
        const std::uint32_t value =
            ValueAt(m_buffers[static_cast<std::size_t>(index)], serviceField);
        // The type is applied before the divisor is looked up, so the fields that follow in the
        // table are shown in its unit.
        if (f == field::kScheduleType) {
            FollowScheduleType(value);
        }
        m_fields[static_cast<std::size_t>(f)]->SetValue(value, Divisors::Of(f));
        // A value from the module is no edit; left marked, it would be stored again by WriteData.
        m_fields[static_cast<std::size_t>(f)]->SetModified(false);
    }
}

void ServiceData::FollowScheduleType(std::uint32_t type) {
    Divisors::FollowScheduleType(type);
    m_view.ShowUnits(UnitText(type));
}

// Nothing goes out until the read was whole, every edited value fits, and both the fields and the
// checksums of all blocks are in the buffers.
void ServiceData::WriteData() {
    if (!m_readWhole) {
        m_view.ShowStatus(texts::kNotRead);
        return;
    }
    if (!ValuesFit()) {
        return;
    }
    m_busy = true;
    m_view.ShowStatus(texts::kWriting);
    for (std::size_t index = 0; index < kServiceBlocks.size(); ++index) {
        StoreModified(static_cast<int>(index));
        StoreChecksum(m_buffers[index], kServiceBlocks[index].length);
    }
    if (!m_link.OpenServiceWrite()) {
        m_view.ShowStatus(texts::kNotReady);
        m_busy = false;
        return;
    }
    const bool sent = SendBlocks();
    // ResultGood stands first so that the module is asked for its result even when sending failed.
    const bool good = ResultGood() && sent;
    m_view.ShowStatus(good ? texts::kWritten : texts::kWriteFailed);
    m_busy = false;
}

// Every modified field holds a number its bytes can carry; else the first that does not is
// named and nothing is written.
bool ServiceData::ValuesFit() {
    for (int f = 0; f < kFieldCount; ++f) {
        const ItemContainerIf& container = *m_fields[static_cast<std::size_t>(f)];
        if (!container.GetModified()) {
            continue;
        }
        const ServiceField& serviceField = kServiceFields[static_cast<std::size_t>(f)];
        const std::optional<std::uint64_t> value = container.GetValue(Divisors::Of(f));
        // A two-byte field takes 65535 but refuses 65536; text that is no number gives no value
        // and is refused too.
        if (!value || *value > LargestOf(serviceField)) {
            m_view.ShowStatus(std::string(texts::kOutOfRange) + serviceField.label);
            return false;
        }
    }
    return true;
}

void ServiceData::StoreModified(int index) {
    for (int f = 0; f < kFieldCount; ++f) {
        const ServiceField& serviceField = kServiceFields[static_cast<std::size_t>(f)];
        const ItemContainerIf& container = *m_fields[static_cast<std::size_t>(f)];
        if (serviceField.block == index && container.GetModified()) {
            // ValuesFit has already turned away modified fields without a value, so the 0 is only
            // a fallback.
            StoreAt(m_buffers[static_cast<std::size_t>(index)], serviceField,
                    container.GetValue(Divisors::Of(f)).value_or(0));
        }
    }
}

// Program mode, both blocks (each up to three times, the second only after the first went),
// back out of program mode and the service write closed: true when all of it went.
bool ServiceData::SendBlocks() {
    bool good = m_link.EnterProgramMode();
    for (std::size_t index = 0; good && index < kServiceBlocks.size(); ++index) {
        const ServiceBlock& block = kServiceBlocks[index];
        bool written = false;
        for (int tries = 0; !written && tries < kWriteTries; ++tries) {
            written = m_link.WriteBlock(block.number, m_buffers[index].data(), block.length);
        }
        good = written;
    }
    // Both calls run whatever happened before, and each result is kept apart so that no
    // short-circuit skips one: after a failed block the module must still be taken out of program
    // mode.
    const bool left = m_link.LeaveProgramMode();
    const bool closed = m_link.CloseServiceWrite();
    return good && left && closed;
}

// The module's own word on the service write: '3' done, '&' failed; anything else, or nothing,
// decides nothing, and too many of those fail it.
bool ServiceData::ResultGood() {
    // The limit counts answers that may pass, so one more poll than that is made: a limit of 3
    // would give four.
    for (int undecided = 0; undecided <= kUndecidedAnswers; ++undecided) {
        const int answer = m_link.PollResult();
        if (answer == '&') {
            return false;
        }
        if (answer == '3') {
            return true;
        }
    }
    return false;
}

void ServiceData::ScheduleTypeChanged() {
    ItemContainerIf& type = *m_fields[field::kScheduleType];
    ItemContainerIf& since = *m_fields[field::kSinceService];
    // Field 7 keeps its value and is shown in the new unit.
    const std::optional<std::uint64_t> sinceValue =
        since.GetValue(Divisors::Of(field::kSinceService));
    // The old value was read above with the old divisor; from here on Divisors::Of answers for the
    // new type. A type that is no number counts as kOff.
    FollowScheduleType(Clamped(type.GetValue(1).value_or(kOff)));
    if (sinceValue) {
        // A change of unit is no edit, so the flag is put back as it was.
        const bool modified = since.GetModified();
        since.SetValue(Clamped(*sinceValue), Divisors::Of(field::kSinceService));
        since.SetModified(modified);
    }
    UpdateTimeToService();
}

// Works out due value times divisor minus counter: due at 500 with a divisor of 60 gives 30000,
// and a counter of 28800 leaves 1200. Without a schedule type that has a counter, the field stays
// as it is.
void ServiceData::UpdateTimeToService() {
    const std::optional<std::uint64_t> type = m_fields[field::kScheduleType]->GetValue(1);
    const int counterField = type ? CounterOf(*type) : -1;
    if (counterField < 0) {
        return;
    }
    const std::optional<std::uint64_t> due = m_fields[field::kDueAt]->GetValue(1);
    const std::optional<std::uint64_t> counter =
        m_fields[static_cast<std::size_t>(counterField)]->GetValue(Divisors::Of(counterField));
    if (!due || !counter) {
        return; // Write names the field that is no number
    }
    const std::uint32_t divisor = Divisors::Of(field::kToService);
    // One above the field's largest value is still too large for ValuesFit, yet keeps the product
    // within 64 bits for a due field of up to four bytes.
    const std::uint64_t dueValue =
        std::min<std::uint64_t>(*due, LargestOf(kServiceFields[field::kDueAt]) + 1);
    const std::uint64_t dueIn = dueValue * divisor;
    // A chair past its service has none to go, not the rest of the counter's range.
    const std::uint64_t toGo = dueIn > *counter ? dueIn - *counter : 0;
    ItemContainerIf& toService = *m_fields[field::kToService];
    toService.SetValue(Clamped(toGo), divisor);
    // The value is derived, not typed, so it must be marked for WriteData to store it.
    toService.SetModified(true);
}

// Includes both first and last. The zeros reach the module only with the next WriteData.
void ServiceData::ClearFields(int first, int last) {
    for (int f = first; f <= last; ++f) {
        m_fields[static_cast<std::size_t>(f)]->SetValue(0, Divisors::Of(f));
        m_fields[static_cast<std::size_t>(f)]->SetModified(true);
    }
}

void ServiceData::ClearChairData() {
    ClearFields(field::kFirstChair, field::kLastChair);
    // Time to service depends on a counter, which may be among the fields just cleared.
    UpdateTimeToService();
}

void ServiceData::ClearBatteryData() {
    ClearFields(field::kFirstBattery, field::kLastBattery);
}

void ServiceData::EnterDebugMode() {
    if (m_busy || !m_view.ConfirmDebugMode()) {
        return;
    }
    // The new divisors apply to what is shown next, so everything is read again; edits not yet
    // written are replaced.
    Divisors::EnterDebugMode();
    ReadData();
}

void ServiceData::Tick(int timerId) {
    if (m_busy) {
        return;
    }
    // Stopped before the read and the keep-alive, so no tick comes in while they or a question to
    // the user run; KeepAlive starts it again.
    m_view.StopTimer();
    if (timerId == kFirstTimer) {
        ReadData();
    }
    KeepAlive();
}

// Counts failures in a row, and one success resets the count. With kFailuresPassed at 4, say, the
// fifth failure asks. Abort returns without restarting the timer; every other way ends in the
// restart below.
void ServiceData::KeepAlive() {
    if (m_link.KeepAlive()) {
        m_failedKeepAlives = 0;
    } else if (++m_failedKeepAlives > kFailuresPassed) {
        m_view.ShowStatus(texts::kConnectionLost);
        switch (m_view.AskLostConnection()) {
        case AbortRetryIgnore::kAbort:
            m_view.Close();
            return;
        case AbortRetryIgnore::kRetry:
            m_view.ShowStatus(texts::kReconnecting);
            if (m_link.LogOnAgain()) {
                m_view.ShowStatus(texts::kConnected);
                m_failedKeepAlives = 0;
            } else {
                // Still lost: the next failed keep-alive asks again.
                m_view.ShowStatus(texts::kConnectionLost);
            }
            break;
        case AbortRetryIgnore::kIgnore:
            m_failedKeepAlives = 0;
            break;
        }
    }
    m_view.StartTimer(kKeepAliveTimer, kKeepAliveMs);
}

} // namespace caretrack
