// Sets the process's umask for one scope and puts the earlier one back, so that no test leaves
// the next one a umask it did not choose.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : m_saved(::umask(mask)) {}
    ~UmaskScope() { ::umask(m_saved); }
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

private:
    mode_t m_saved;
};
