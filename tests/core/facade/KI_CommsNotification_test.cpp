/*
 * Builds posted messages by hand, reads each through KI_CommsNotification and compares the code,
 * the number and the log-on module IDs with a table of cases.
 */
#include "facade/KI_CommsNotification.h"

#include "comms/protocol/KS_ProtocolSettings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Read as a window reads them: the log-on's map comes out as its count and IDs, every other
// code's number as posted.
TEST(KI_CommsNotification, TypedReadingOfWhatTheCommsThreadPosted) {
    // Has to outlive the loop, because the first case carries only its address in the message
    // parameter. The IDs are listed out of order here and expected in ascending order.
    const MOD_TABLE found{{0x0800, MakeProtocolModInfo(15)},
                          {0x0100, MakeProtocolModInfo(12)},
                          {0x0A00, MakeProtocolModInfo(3)}};
    struct Case {
        const char* what;
        WParam code;
        LParam parameter;
        long number;
        std::vector<std::uint16_t> logonIds;
    };
    // A log-on whose parameter is 0 has to read as no modules, not be followed as a pointer. The
    // -512 shows that the sign survives the way from the parameter to the number.
    const Case cases[] = {
        {"log-on with three modules",
         eCommsLogonComplete,
         reinterpret_cast<LParam>(&found),
         3,
         {0x0100, 0x0800, 0x0A00}},
        {"log-on without a map", eCommsLogonComplete, 0, 0, {}},
        {"progress backwards", eCommsProgress, -512, -512, {}},
        {"read of 4096 bytes starts", eCommsProgramReadStarted, 4096, 4096, {}},
        {"no system", eCommsNoSystem, 0, 0, {}},
    };
    for (const Case& c : cases) {
        const KI_CommsNotification notification(PostedMessage{0xC000, c.code, c.parameter});
        EXPECT_EQ(notification.Code(), static_cast<KS_CommsCode>(c.code)) << c.what;
        EXPECT_EQ(notification.Number(), c.number) << c.what;
        EXPECT_EQ(notification.LogonModuleIds(), c.logonIds) << c.what;
    }
}

} // namespace
