/*
 * Shares the line with the master by claiming characters: Takes returns true for those the display
 * uses up. While the link is closed, LogOnTakes matches the opening sequence; once it is open,
 * Receive handles each character until a line feed. A type code is collected in m_typed and
 * becomes m_code only when its closing "K)" is complete, so ReadBack shows the old code until
 * then.
 */
#include "QvRemoteDisplay.h"

#include "common/RemoteModels.h"

#include <cstring>

namespace kvt_sim {

namespace {

void DisplayEmit(std::vector<std::uint8_t>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}

} // namespace

bool QvRemoteDisplay::Takes(char c, std::vector<std::uint8_t>& out) {
    if (m_faults.displaySilent) {
        // A deaf display: the line is the master's alone.
        m_open = false;
        m_logOnMatched = 0;
        return false;
    }
    if (m_open) {
        Receive(c, out);
        return true;
    }
    return LogOnTakes(c, out);
}

bool QvRemoteDisplay::LogOnTakes(char c, std::vector<std::uint8_t>& out) {
    const char* logOn = qv_remote::kDisplayLogon;
    if (c != logOn[m_logOnMatched]) {
        m_logOnMatched = 0;
        return false;
    }
    // Characters matched so far are taken without an echo; only the complete sequence is answered.
    if (++m_logOnMatched < std::strlen(logOn)) {
        return true;
    }
    m_logOnMatched = 0;
    m_open = true;
    m_phase = Phase::kIdle;
    // Without a model or a banner the answer is CR LF alone, which still shows that the link is
    // open.
    const qv_remote::RemoteModel* model = qv_remote::ModelOfRow(m_model);
    DisplayEmit(out,
                std::string(model != nullptr && model->banner != nullptr ? model->banner : "") +
                    "\r\n");
    return true;
}

void QvRemoteDisplay::Receive(char c, std::vector<std::uint8_t>& out) {
    // Closes the link in every phase, so a code not yet finished is never stored.
    if (c == '\n') {
        m_open = false;
        return;
    }
    switch (m_phase) {
    case Phase::kOpened:
        if (c == '@') {
            out.push_back('@');
            m_typed.clear();
            m_phase = Phase::kCode;
            return;
        }
        break;
    case Phase::kCode:
        out.push_back(static_cast<std::uint8_t>(c));
        // Everything before 'K' joins the code unchecked: "(@1234K)" stores "1234".
        if (c == 'K') {
            m_phase = Phase::kClosing;
        } else {
            m_typed.push_back(c);
        }
        return;
    case Phase::kClosing:
        if (c == ')') {
            out.push_back(')');
            m_phase = Phase::kIdle;
            StoreCode();
            return;
        }
        break;
    case Phase::kIdle:
        break;
    }
    // A character that does not fit drops the unfinished command and is then read as a new one, so
    // a second '(' opens the code entry again.
    m_phase = Phase::kIdle;
    Idle(c, out);
}

void QvRemoteDisplay::Idle(char c, std::vector<std::uint8_t>& out) {
    if (c == '(') {
        out.push_back('(');
        m_phase = Phase::kOpened;
    } else if (c == 'U') {
        DisplayEmit(out, "U\r\n" + ReadBack() + "\r\n");
    }
}

void QvRemoteDisplay::StoreCode() {
    // The closing ')' has already been echoed, so the sender can notice the loss only by reading
    // the code back.
    if (m_faults.displayStale) {
        m_faults.displayStale = false;
        m_notify("fault display-stale: the type code " + m_typed + " not stored");
        return;
    }
    m_code = m_typed;
}

std::string QvRemoteDisplay::ReadBack() {
    std::string text;
    for (std::size_t i = 0; i < m_code.size(); i += 4) {
        text += (i == 0 ? "" : " ") + m_code.substr(i, 4);
    }
    // With "12345678" stored, the read-back "1234 5678" becomes "12 34 5678". An empty code leaves
    // the fault armed for a later read-back, and the min keeps the position inside a one-character
    // code.
    if (m_faults.displayBlank && !text.empty()) {
        m_faults.displayBlank = false;
        text.insert(std::min<std::size_t>(2, text.size()), " ");
        m_notify("fault display-blank: a blank inside the read-back's first group");
    }
    return text;
}

} // namespace kvt_sim
