// Reaches the file container's process-wide warning flag, so that a test can see the
// development-database warning come once and leave the flag as it found it.
#pragma once

#include "services/files/KS_FileInfo.h"

class KS_FileInfoPeer {
public:
    // The process has not given the warning for the scope's life; afterwards as before.
    class UnwarnedScope {
    public:
        UnwarnedScope() : m_given(KS_FileInfo::s_developmentWarningGiven.exchange(false)) {}
        ~UnwarnedScope() { KS_FileInfo::s_developmentWarningGiven.store(m_given); }
        UnwarnedScope(const UnwarnedScope&) = delete;
        UnwarnedScope& operator=(const UnwarnedScope&) = delete;

    private:
        bool m_given;
    };
};
