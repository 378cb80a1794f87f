// Opens the comms and port logs into a test folder and reads back what the code wrote there.
#pragma once

#include "comms/transport/KS_CommsTrace.h"
#include "services/KP_CommsLogStream.h"
#include "support/TempFolder.h"

#include <string>

class CommsLogCapture {
public:
    CommsLogCapture() {
        KS_CommsTrace::RestartPortLog();
        KP_CommsLogStream::CommsLog().Open(m_folder / "comms.txt");
        KP_CommsLogStream::PortLog().Open(m_folder / "port.txt");
    }
    ~CommsLogCapture() {
        KP_CommsLogStream::CommsLog().Close();
        KP_CommsLogStream::PortLog().Close();
    }
    CommsLogCapture(const CommsLogCapture&) = delete;
    CommsLogCapture& operator=(const CommsLogCapture&) = delete;

    std::string Comms() const { return ReadWholeFile(m_folder / "comms.txt"); }
    std::string Port() const { return ReadWholeFile(m_folder / "port.txt"); }

private:
    TempFolder m_folder;
};
