// The data areas on the wire: each address's function codes, protocol address, bit and items
// read, and which texts name a bit.
#include "protocol/modbus_map.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

using namespace rtuaddr;
using namespace rtuaddr::protocol;

namespace {

// Runs element addresses through modbusMapping and compares the read function code, the protocol
// address counted from 0, the bit and the number of items. It then looks areas up by their code
// with modbusAreaOf to see which write functions they carry. A second table asks isBitAddress
// whether an address text names a single bit. The tests share no state, so a row can be added
// without regard to the others.
TEST(ModbusMapping, EveryAreaHasItsFunctionCodesAndReference) {
    struct Case {
        bool isWord;
        std::size_t row;
        // Words and register bits carry their number in wordPart, and bitPart is the bit within
        // the register. Coils and inputs leave wordPart at 0 and count in bitPart: coil 10000
        // becomes protocol address 9999, input 10001 becomes 0.
        std::uint32_t wordPart, bitPart, quantity;
        std::uint8_t read;
        std::uint32_t address, bit, items;
    };
    // clang-format off
    const std::vector<Case> cases{
        {true,  0, 40001, 0,     2, 0x03, 0,     0,  2},
        {true,  0, 65535, 0,     1, 0x03, 25534, 0,  1},
        {true,  1, 30001, 0,     4, 0x04, 0,     0,  4},
        {true,  1, 40000, 0,     1, 0x04, 9999,  0,  1},
        {false, 0, 40001, 15,    9, 0x03, 0,     15, 1}, // a register bit reads its one register
        {false, 1, 30001, 3,     1, 0x04, 0,     3,  1},
        {false, 2, 0,     1,     1, 0x01, 0,     0,  1},
        {false, 2, 0,     10000, 8, 0x01, 9999,  0,  8},
        {false, 3, 0,     10001, 1, 0x02, 0,     0,  1},
        {false, 3, 0,     20000, 0, 0x02, 9999,  0,  1}, // a count of 0 reads one
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.isWord ? "word" : "bit") << " row " << c.row << " " << c.wordPart << "/"
                                        << c.bitPart);
        const ModbusMapping mapping = modbusMapping(c.isWord, c.row, c.wordPart, c.bitPart, c.quantity);
        // The checks below read through area, so a null pointer has to end the test here.
        ASSERT_NE(mapping.area, nullptr);
        EXPECT_EQ(mapping.area->readFunction, c.read);
        EXPECT_EQ(mapping.protocolAddress, c.address);
        EXPECT_EQ(mapping.bit, c.bit);
        EXPECT_EQ(mapping.quantity, c.items);
    }
    EXPECT_EQ(modbusAreaOf(0x00)->writeSingle, 0x06);
    EXPECT_EQ(modbusAreaOf(0x00)->writeMultiple, 0x10);
    EXPECT_EQ(modbusAreaOf(0x82)->writeSingle, 0x05);
    EXPECT_EQ(modbusAreaOf(0x82)->writeMultiple, 0x0F);
    EXPECT_EQ(modbusAreaOf(0x80)->writeSingle, 0x16); // a register bit: the mask write alone
    EXPECT_EQ(modbusAreaOf(0x80)->writeMultiple, 0);
    // A write function of 0 means that the area has none.
    EXPECT_EQ(modbusAreaOf(0x81)->writeSingle, 0);
    EXPECT_EQ(modbusAreaOf(0x01)->writeSingle, 0);
    EXPECT_EQ(modbusAreaOf(0x83)->writeSingle, 0);
    // A code without an area gives a null pointer, which callers must test before use.
    EXPECT_EQ(modbusAreaOf(0x42), nullptr);
    EXPECT_EQ(functionCodeText(0x0F), "0x0F");
}

// What stands before '#' or '@' does not change the verdict: "1#2@B5" is a bit as "B1" is,
// "1#W40001" is a word as "W40001" is. A word becomes a bit only through its suffix, as in ".3".
TEST(BitAddresses, AreCoilsInputsAndRegisterBitsWhateverStandsBefore) {
    const std::vector<std::pair<std::string, bool>> cases{
        {"W40001",   false},
        {"B1",       true },
        {"b1",       true },
        {"W40001.3", true },
        {"2@B5",     true },
        {"1#2@B5",   true },
        {"1#W40001", false},
        {" B1",      true },
        {"",         false},
        {"X1",       false}
    };
    for (const auto &[text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(isBitAddress(text), expected);
    }
}

} // namespace
