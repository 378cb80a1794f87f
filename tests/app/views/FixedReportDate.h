// The date a report test prints: noon on 13 December 2026 (UTC), the same day in every time zone
// of a test machine, with month names of the C locale whatever the machine's is.
#pragma once

#include <clocale>
#include <ctime>
#include <string>

namespace report_test {

inline std::time_t TheThirteenth() {
    std::tm noon{};
    noon.tm_year = 2026 - 1900;
    noon.tm_mon = 11;
    noon.tm_mday = 13;
    noon.tm_hour = 12;
    return timegm(&noon);
}

class CTimeLocale {
public:
    CTimeLocale() : m_previous(std::setlocale(LC_TIME, nullptr)) { std::setlocale(LC_TIME, "C"); }
    ~CTimeLocale() { std::setlocale(LC_TIME, m_previous.c_str()); }
    CTimeLocale(const CTimeLocale&) = delete;
    CTimeLocale& operator=(const CTimeLocale&) = delete;

private:
    std::string m_previous;
};

} // namespace report_test
