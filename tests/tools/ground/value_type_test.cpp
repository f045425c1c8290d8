// The value types by the names of tag lists and other tools, and the driver's data types.
#include "ground/value_type.h"
#include "messages/messages.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

using namespace rtuaddr;
using namespace rtuaddr::ground;

namespace {

TEST(DataTypes, NamesAndNumbersGiveTheDataType) {
    // Several names share one number because it does not tell signed from unsigned or integer from
    // float: int32, uint32 and float all give 2. It is not a register count either, since the
    // 64-bit types give 6. Case and surrounding blanks do not matter. A plain number is taken as
    // it is when it fits 8 bits, so "007" gives 7 and "256" nothing, and a sign is refused even in
    // "+1".
    const std::vector<std::pair<std::string, std::optional<std::uint8_t>>> cases{
        {"bool",    0           },
        {"BOOL",    0           },
        {"int16",   1           },
        {"uint16",  1           },
        {"int32",   2           },
        {"Float",   2           },
        {"uint32",  2           },
        {"int64",   6           },
        {"uint64",  6           },
        {"double",  6           },
        {" int32 ", 2           },
        {"0",       0           },
        {"255",     255         },
        {"007",     7           },
        {"256",     std::nullopt},
        {"-1",      std::nullopt},
        {"+1",      std::nullopt},
        {"",        std::nullopt},
        {"REAL",    2           }, // IEC 61131-3
        {"INT",     1           },
        {"UINT",    1           },
        {"DINT",    2           },
        {"UDINT",   2           },
        {"LREAL",   6           },
        {"BCD",     1           }, // OPC servers
        {"LBCD",    2           },
        {"LINT",    6           },
        {"ULINT",   6           },
        {"WORD",    1           },
        {"DWORD",   2           },
        {"Boolean", 0           }, // HMI and OPC names
        {"Float32", 2           },
        {"Float64", 6           },
        {"Int16",   1           },
        {"UInt32",  2           },
        {"string",  1           }, // a register per two characters: driverType adds the length
        {"SINT",    std::nullopt}, // 8-bit types have no register form the driver knows
        {"2x",      std::nullopt}
    };
    // The checks run in one loop on the same line, so the trace is what names the failing text.
    for (const auto &[text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parseDataType(text), expected);
    }
    // The list holds one name per type, without synonyms such as REAL or DINT, and its order is
    // part of what is checked.
    EXPECT_EQ(dataTypeNameList(),
              "bool, int16, uint16, int32, uint32, float, int64, uint64, double, bcd16, bcd32, string");
}

TEST(DataTypes, ValueTypesOfTheDeviceCommandsTakeTheSameSynonyms) {
    // Here the distinctions that the data type number drops must survive: DINT, UDINT and REAL all
    // give 2 above, but Int32, Uint32 and Float here. WORD and DWORD are read as unsigned, like
    // UINT and UDINT, so a register of 0xFFFF named WORD is 65535 and not -1.
    const std::vector<std::pair<std::string, ValueType>> cases{
        {"INT",     ValueType::Int16 },
        {"UINT",    ValueType::Uint16},
        {"WORD",    ValueType::Uint16},
        {"DINT",    ValueType::Int32 },
        {"UDINT",   ValueType::Uint32},
        {"DWORD",   ValueType::Uint32},
        {"REAL",    ValueType::Float },
        {"Float32", ValueType::Float },
        {"LINT",    ValueType::Int64 },
        {"ULINT",   ValueType::Uint64},
        {"LREAL",   ValueType::Double},
        {"Boolean", ValueType::Bool  },
    };
    for (const auto &[text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parseValueType(text), expected);
    }
}

} // namespace
