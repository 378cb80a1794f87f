// The display of the QV remote, on the same line as the master: a fixed sequence of eight
// characters opens its link (the master does not see them), it answers the identification line
// of its model, takes its type code between "(@" and "K)", reads it back on 'U', and a line
// feed closes the link.
#pragma once

#include "QvFaults.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kvt_sim {

class QvRemoteDisplay {
public:
    static constexpr const char* kStartCode = "0000000000000000";

    // The model is a row of the remote model table, from 1.
    QvRemoteDisplay(int model, QvFaults& faults, SimNotify& notify)
        : m_model(model), m_faults(faults), m_notify(notify) {}

    // Takes the character when it is the display's: the log-on sequence, and everything while
    // the link is open. A character that breaks the sequence off is left to the master.
    bool Takes(char c, std::vector<std::uint8_t>& out);

    // "display type CODE", and "display link open" while it is.
    std::string Status() const {
        return "display type " + m_code + "\n" + (m_open ? "display link open\n" : "");
    }
    // The display loses its power with the system: its link closes, its stored code stays.
    void PowerOff() {
        m_logOnMatched = 0;
        m_open = false;
        m_phase = Phase::kIdle;
        m_typed.clear();
    }

private:
    enum class Phase { kIdle, kOpened, kCode, kClosing };

    bool LogOnTakes(char c, std::vector<std::uint8_t>& out);
    void Receive(char c, std::vector<std::uint8_t>& out);
    void Idle(char c, std::vector<std::uint8_t>& out);
    void StoreCode();
    std::string ReadBack();

    int m_model;
    QvFaults& m_faults;
    SimNotify& m_notify;
    std::size_t m_logOnMatched = 0;
    bool m_open = false;
    Phase m_phase = Phase::kIdle;
    std::string m_typed;
    std::string m_code = kStartCode;
};

} // namespace kvt_sim
