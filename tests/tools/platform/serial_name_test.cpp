// The serial-port names the tool hands to libmodbus on Windows: COM10 and above open only in the
// device namespace, so a plain COMn gains the prefix and every other name is kept.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

struct SerialNameCase {
    std::string_view given;
    std::string_view opened;
};

TEST(SerialName, PrefixesPlainComNamesOnly) {
    const SerialNameCase cases[] = {
        {.given = "COM3",         .opened = R"(\\.\COM3)"  },
        {.given = "COM10",        .opened = R"(\\.\COM10)" },
        {.given = "com256",       .opened = R"(\\.\com256)"},
        {.given = R"(\\.\COM10)", .opened = R"(\\.\COM10)" },
        {.given = "COM",          .opened = "COM"          },
        {.given = "COM1x",        .opened = "COM1x"        },
        {.given = "COMA",         .opened = "COMA"         },
        {.given = "/dev/ttyUSB0", .opened = "/dev/ttyUSB0" },
        {.given = "",             .opened = ""             },
    };
    for (const SerialNameCase &c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(rtuaddr::platform::windowsSerialName(c.given), c.opened);
    }
}

} // namespace
