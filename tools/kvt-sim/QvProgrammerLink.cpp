/*
 * Plays the master's side of the programmer's dialogue, one character at a time. An undisturbed
 * '~' sets m_afterPoll, and only then is the very next digit a screen request or a key; otherwise
 * Receive returns false and the digit goes to the QV command set. PressKey changes the screen or
 * the speed, and ScreenText draws the result from the same members. Armed faults replace the
 * answer to a poll and are used up by it.
 */
#include "QvProgrammerLink.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace kvt_sim {

namespace {

constexpr int kSpeedStep = 5;
constexpr int kSpeedMost = 100;

const char* ScreenName(int screen) {
    // The names are indexed by the Screen enumerators, so both must keep the same order.
    static const char* const names[] = {"home", "speed", "info"};
    return names[screen];
}

} // namespace

bool QvProgrammerLink::Receive(char c, const SimModule& master, std::string& reply) {
    const bool afterPoll = m_afterPoll;
    // Cleared on every character, so anything between '~' and a digit ends the digit's special
    // meaning.
    m_afterPoll = false;
    if (c == '?') {
        // A programmer plugged in anew starts on the home screen.
        m_screen = Screen::kHome;
        char line[48];
        std::snprintf(line, sizeof line, "\nKVT SIM TPN LINK %04X V%u\n", master.id,
                      static_cast<unsigned>(master.version));
        reply += line;
        return true;
    }
    if (c == '~') {
        reply += Poll();
        return true;
    }
    if (!afterPoll || c < '0' || c > '9') {
        return false;
    }
    if (c == '0') {
        reply += "~" + ScreenText(master);
        return true;
    }
    // The key acts before the text is built, so the answer shows the new state: '1' on the home
    // screen returns the speed screen. A key without a label gets "?".
    reply += PressKey(c - '0') ? "~" + ScreenText(master) : "?";
    return true;
}

std::string QvProgrammerLink::Poll() {
    // One poll uses up one fault, in the order tested here. The early returns leave m_afterPoll
    // false, so a digit after a disturbed poll is not taken as a key.
    if (m_faults.tpnFault) {
        m_faults.tpnFault = false;
        m_notify("fault tpn-fault: '~' answered '*'");
        return "*";
    }
    if (m_faults.tpnRefresh) {
        m_faults.tpnRefresh = false;
        m_notify("fault tpn-refresh: '~' answered '?'");
        return "?";
    }
    if (m_faults.tpnGarble > 0) {
        --m_faults.tpnGarble;
        m_notify("fault tpn-garble: '~' answered 'x', " + std::to_string(m_faults.tpnGarble) +
                 " to go");
        return "x";
    }
    m_afterPoll = true;
    return "~";
}

bool QvProgrammerLink::PressKey(int key) {
    // Recorded before the screen is looked at, so Status also lists keys the screen refused.
    // Digits 5 to 9 are not recorded, and each screen refuses them.
    if (key <= 4) {
        m_keys.push_back(key);
    }
    switch (m_screen) {
    case Screen::kHome:
        if (key == 1)
            m_screen = Screen::kSpeed;
        else if (key == 4)
            m_screen = Screen::kInfo;
        else
            return false;
        return true;
    case Screen::kSpeed:
        if (key == 1)
            m_speed = std::min(m_speed + kSpeedStep, kSpeedMost);
        else if (key == 2)
            m_speed = std::max(m_speed - kSpeedStep, 0);
        else if (key == 4)
            m_screen = Screen::kHome;
        else
            return false;
        return true;
    case Screen::kInfo:
        if (key != 4)
            return false;
        m_screen = Screen::kHome;
        return true;
    }
    return false;
}

std::string QvProgrammerLink::ScreenText(const SimModule& master) const {
    const std::string name = ScreenName(static_cast<int>(m_screen));
    std::array<std::string, 8> lines;
    switch (m_screen) {
    case Screen::kHome:
        lines = {name,
                 "MENU",
                 "",
                 "",
                 "INFO",
                 "|QV PKE MASTER",
                 "|V" + std::to_string(master.version),
                 "<READY"};
        break;
    case Screen::kSpeed:
        lines = {
            name,      "UP", "DOWN", "", "BACK", "<MAX SPEED", ">" + std::to_string(m_speed) + " %",
            "STEP 5 %"};
        break;
    case Screen::kInfo:
        lines = {name, "", "", "", "BACK", "<SERIAL", ">00001234", "|KVT SIM"};
        break;
    }
    std::string text;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        // Empty lines are sent too, so the home screen begins "{0home}{1MENU}{2}{3}{4INFO}".
        text += "{" + std::to_string(n) + lines[n] + "}";
    }
    return text + "\r\n";
}

std::string QvProgrammerLink::Status() const {
    std::string text = std::string("tpn screen ") + ScreenName(static_cast<int>(m_screen)) +
                       " speed " + std::to_string(m_speed) + " keys";
    for (const int key : m_keys) {
        text += " " + std::to_string(key);
    }
    return text + "\n";
}

} // namespace kvt_sim
