// The hand-held programmer's link on the QV master: '?' asks for the identification line, '~'
// polls, and a digit right after '~' asks for the screen (0) or presses a key (1 to 4). Three
// screens (home, speed, info) and a speed value that lives as long as the simulator.
#pragma once

#include "QvFaults.h"

#include <string>
#include <vector>

namespace kvt_sim {

class QvProgrammerLink {
public:
    QvProgrammerLink(QvFaults& faults, SimNotify& notify) : m_faults(faults), m_notify(notify) {}

    // Takes the character when it belongs to the link, appending the answer to reply; false
    // leaves it to the QV command set.
    bool Receive(char c, const SimModule& master, std::string& reply);
    // "tpn screen NAME speed N keys K K ...", every key 1 to 4 received.
    std::string Status() const;

private:
    enum class Screen { kHome, kSpeed, kInfo };

    std::string Poll();
    // Does the key's action on the current screen; false when the screen does not label it.
    bool PressKey(int key);
    std::string ScreenText(const SimModule& master) const;

    QvFaults& m_faults;
    SimNotify& m_notify;
    Screen m_screen = Screen::kHome;
    int m_speed = 80;
    bool m_afterPoll = false;
    std::vector<int> m_keys;
};

} // namespace kvt_sim
