// Values in registers: every type in every byte order, the forms a value may be written in, and
// the types a tag list or --type may name (string[20], REAL[10], bcd16).
#include "ground/value_type.h"
#include "plan/type_shape.h"
#include "plan/value_codec.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

namespace rtuaddr::plan {

using namespace rtuaddr::ground;

namespace {

using Registers = std::vector<std::uint16_t>;

// Each row gives its registers for Abcd, and the Cdab input is made from them, so one table serves
// both orders. Some rows repeat the same bits under another type: 0xFF85 is 65413 as uint16 and
// 65413 - 65536 = -123 as int16, which shows that the type alone decides the sign.
TEST(ValueCodec, DecodesEveryTypeInBothWordOrders) {
    const struct {
        ValueType type;
        Registers highFirst;
        std::string text;
    } cases[] = {
        {ValueType::Int16,  {0xFF85},                         "-123"                },
        {ValueType::Uint16, {0xFF85},                         "65413"               },
        {ValueType::Int32,  {0xFFFE, 0x7960},                 "-100000"             },
        {ValueType::Uint32, {0xFFFE, 0x7960},                 "4294867296"          },
        {ValueType::Float,  {0x4020, 0x0000},                 "2.5"                 },
        {ValueType::Float,  {0x7FC0, 0x0000},                 "nan"                 },
        {ValueType::Int64,  {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFE}, "-2"                  },
        {ValueType::Uint64, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, "18446744073709551615"},
        {ValueType::Double, {0x400A, 0x0000, 0x0000, 0x0000}, "3.25"                },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(decodeValue(c.type, c.highFirst, ByteOrder::Abcd).text, c.text);
        // Whole registers are reversed and the bytes within each stay put, which is what Cdab
        // means: -100000 goes from FFFE 7960 to 7960 FFFE. A type of one register is the same in
        // both orders.
        const Registers lowFirst(c.highFirst.rbegin(), c.highFirst.rend());
        EXPECT_EQ(decodeValue(c.type, lowFirst, ByteOrder::Cdab).text, c.text);
        // A NaN is only decoded. Many bit patterns are NaN and all read as the same text, so the
        // text cannot say which registers to expect back.
        if (c.text != "nan") {
            EXPECT_EQ(encodeValue(c.type, c.text, ByteOrder::Abcd).registers, c.highFirst);
            EXPECT_EQ(encodeValue(c.type, c.text, ByteOrder::Cdab).registers, lowFirst);
        }
    }
}

// One value of each type in each byte order, the registers written out by hand from the layout:
// A is the most significant byte (a string's first character).
struct LayoutCase {
    ValueType type;
    // Characters of a string; 0 for the types whose size is fixed by the type itself.
    std::uint32_t length;
    std::string text;
    // Taking 287454020, which is 0x11223344: abcd is 1122 3344, badc swaps the bytes in each
    // register (2211 4433), cdab swaps the registers (3344 1122), and dcba does both (4433 2211).
    Registers abcd, badc, cdab, dcba;
};

// SCOPED_TRACE streams the whole case, which needs this operator. It prints the type's name beside
// the text because a text alone, such as a plain number, does not say which type failed.
std::ostream &operator<<(std::ostream &out, const LayoutCase &c) {
    return out << valueTypeInfo(c.type).name << " " << c.text;
}

// Every row is checked in both directions, so its text must be spelled just as the decoder prints
// it: "2.50" would encode to the same registers as "2.5" but fail when it is compared with the
// decoded text.
TEST(ValueCodec, LaysOutEveryTypeInEveryByteOrder) {
    // The size must follow the rows. One row too many does not compile, while one too few leaves a
    // value-initialised case at the end, with empty text and registers, that the loop would still
    // run.
    const std::array<LayoutCase, 11> cases{
        {
         {ValueType::Int16, 0, "4386", {0x1122}, {0x2211}, {0x1122}, {0x2211}},
         {ValueType::Uint16, 0, "65281", {0xFF01}, {0x01FF}, {0xFF01}, {0x01FF}},
         {ValueType::Int32, 0, "287454020", {0x1122, 0x3344}, {0x2211, 0x4433}, {0x3344, 0x1122}, {0x4433, 0x2211}},
         {ValueType::Uint32,
             0,
             "4294967294",
             {0xFFFF, 0xFFFE},
             {0xFFFF, 0xFEFF},
             {0xFFFE, 0xFFFF},
             {0xFEFF, 0xFFFF}},
         {ValueType::Float, 0, "2.5", {0x4020, 0x0000}, {0x2040, 0x0000}, {0x0000, 0x4020}, {0x0000, 0x2040}},
         {ValueType::Uint64,
             0,
             "72623859790382856",
             {0x0102, 0x0304, 0x0506, 0x0708},
             {0x0201, 0x0403, 0x0605, 0x0807},
             {0x0708, 0x0506, 0x0304, 0x0102},
             {0x0807, 0x0605, 0x0403, 0x0201}},
         {ValueType::Int64,
             0,
             "-2",
             {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFE},
             {0xFFFF, 0xFFFF, 0xFFFF, 0xFEFF},
             {0xFFFE, 0xFFFF, 0xFFFF, 0xFFFF},
             {0xFEFF, 0xFFFF, 0xFFFF, 0xFFFF}},
         {ValueType::Double, 0, "3.25", {0x400A, 0, 0, 0}, {0x0A40, 0, 0, 0}, {0, 0, 0, 0x400A}, {0, 0, 0, 0x0A40}},
         {ValueType::Bcd16, 0, "1234", {0x1234}, {0x3412}, {0x1234}, {0x3412}},
         {ValueType::Bcd32, 0, "12345678", {0x1234, 0x5678}, {0x3412, 0x7856}, {0x5678, 0x1234}, {0x7856, 0x3412}},
         // Characters go on from register to register in every order; only the byte swap moves them.
            {ValueType::String,
             5,
             "PUMP1",
             {0x5055, 0x4D50, 0x3100},
             {0x5550, 0x504D, 0x0031},
             {0x5055, 0x4D50, 0x3100},
             {0x5550, 0x504D, 0x0031}},
         }
    };
    for (const LayoutCase &c : cases) {
        SCOPED_TRACE(c);
        // Pairs each order with the field that holds its registers. The pointers refer into the
        // case at hand, which outlives this array.
        const std::array<std::pair<ByteOrder, const Registers *>, 4> orders{
            {{ByteOrder::Abcd, &c.abcd},
             {ByteOrder::Badc, &c.badc},
             {ByteOrder::Cdab, &c.cdab},
             {ByteOrder::Dcba, &c.dcba}}
        };
        for (const auto &[order, registers] : orders) {
            SCOPED_TRACE(byteOrderName(order));
            // The length goes to the encoder only; the decoder works from the registers it is
            // given. For PUMP1 a length of 5 makes 3 registers, the last one 0x3100, and the NUL
            // that fills it ends the text again at five characters.
            EXPECT_EQ(encodeValue(c.type, c.text, order, c.length).registers, *registers);
            const DecodedValue decoded = decodeValue(c.type, *registers, order);
            EXPECT_EQ(decoded.text, c.text);
            // A value that decodes must leave the problem empty, since a text and a problem are
            // the two outcomes a reader of DecodedValue tells apart.
            EXPECT_EQ(decoded.problem, "");
        }
    }
}

// The length fixes how many registers a string fills, whatever its text: "AB" in a string of 6
// still takes three, so that writing a short text also clears what a longer one left behind.
TEST(ValueCodec, StringsArePaddedWithNulAndEndAtTheFirst) {
    EXPECT_EQ(encodeValue(ValueType::String, "AB", ByteOrder::Abcd, 6).registers, (Registers{0x4142, 0, 0}));
    // An odd length is rounded up to whole registers: 3 characters need 2 registers, and an empty
    // text fills both with NUL.
    EXPECT_EQ(encodeValue(ValueType::String, "", ByteOrder::Abcd, 3).registers, (Registers{0, 0}));
    // What follows the first NUL is not part of the string; blanks are.
    EXPECT_EQ(decodeValue(ValueType::String, Registers{0x4100, 0x4243}, ByteOrder::Abcd).text, "A");
    // 0x20 is a blank: the registers hold " A" and then two blanks, and both the leading and the
    // trailing ones come back, so the decoder must not trim.
    EXPECT_EQ(decodeValue(ValueType::String, Registers{0x2041, 0x2020}, ByteOrder::Abcd).text, " A  ");
    // A text that is too long is refused, not cut: 7 characters do not fit in 6, and a shortened
    // name would be a different value.
    EXPECT_EQ(encodeValue(ValueType::String, "PUMP-01", ByteOrder::Abcd, 6).problem,
              "\"PUMP-01\" has 7 characters, more than the 6 of string[6]");
    // Length 0 stands for a length that was not given. Without one the number of registers is
    // unknown, so even a one-character text is refused.
    EXPECT_EQ(encodeValue(ValueType::String, "A", ByteOrder::Abcd, 0).problem,
              "a string needs its length: string[N], or a Length column");
}

// Each group of four bits must be a decimal digit. In 0x12A4 the third is A, so the value fails as
// a whole and the text stays empty instead of showing the digits that could be read.
TEST(ValueCodec, RegistersThatHoldNoBcdNumberFailTheValue) {
    const DecodedValue bad16 = decodeValue(ValueType::Bcd16, Registers{0x12A4}, ByteOrder::Abcd);
    EXPECT_EQ(bad16.problem, "0x12A4 is no BCD number: each hexadecimal digit must be 0 to 9");
    EXPECT_EQ(bad16.text, "");
    // The digits are judged after the byte order has put them in place.
    EXPECT_EQ(decodeValue(ValueType::Bcd32, Registers{0x0000, 0x00F0}, ByteOrder::Cdab).problem,
              "0x00F00000 is no BCD number: each hexadecimal digit must be 0 to 9");
    // The upper end of bcd32: nine is a valid digit in all eight places.
    EXPECT_EQ(decodeValue(ValueType::Bcd32, Registers{0x9999, 0x9999}, ByteOrder::Abcd).text, "99999999");
}

// A prefix makes the text a bit pattern of the type's width, which is why 0xFFFF fits an int16
// although 65535 does not. 8#777 is 7*64 + 7*8 + 7 = 511, or 0x01FF. A single underscore may stand
// between digits, in decimal too, and the case of letters does not matter.
TEST(ValueCodec, TakesHexadecimalBinaryAndIecLiteralsAsTheBitsOfTheValue) {
    const struct {
        ValueType type;
        std::string text;
        // A bool's value comes back here as well, as a single 0 or 1, even though it may be
        // written to a coil.
        Registers registers;
    } cases[] = {
        {ValueType::Uint16, "0x047F",             {0x047F}                        },
        {ValueType::Uint16, "16#047F",            {0x047F}                        },
        {ValueType::Uint16, "16#047f",            {0x047F}                        },
        {ValueType::Uint16, "2#0101",             {0x0005}                        },
        {ValueType::Uint16, "0b0101",             {0x0005}                        },
        {ValueType::Uint16, "0B1111_0000",        {0x00F0}                        },
        {ValueType::Uint16, "8#777",              {0x01FF}                        },
        {ValueType::Int16,  "0xFFFF",             {0xFFFF}                        }, // -1: the bits, not a number
        {ValueType::Int16,  "16#00_FF",           {0x00FF}                        },
        {ValueType::Int32,  "0x80000000",         {0x8000, 0x0000}                },
        {ValueType::Uint64, "0xFFFFFFFFFFFFFFFF", {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}},
        {ValueType::Int16,  "+12",                {0x000C}                        },
        {ValueType::Int16,  "1_000",              {0x03E8}                        },
        {ValueType::Bool,   "TRUE",               {1}                             },
        {ValueType::Bool,   "True",               {1}                             },
        {ValueType::Bool,   "ON",                 {1}                             },
        {ValueType::Bool,   "FALSE",              {0}                             },
        {ValueType::Bool,   "Off",                {0}                             },
        {ValueType::Bool,   "0x1",                {1}                             },
        {ValueType::Bool,   "2#0",                {0}                             },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const EncodedValue value = encodeValue(c.type, c.text, ByteOrder::Abcd);
        // Checked before the registers, so that a form wrongly refused shows the encoder's own
        // reason first.
        EXPECT_EQ(value.problem, "");
        EXPECT_EQ(value.registers, c.registers);
    }
}

// Decimal numbers are held to the type's numeric range and prefixed ones to its number of bits:
// 0x10000 needs 17 bits and fails for int16. Numbers beyond 64 bits, such as 18446744073709551616,
// which is 2 to the power of 64, must be reported as out of range and not wrap round to 0.
TEST(ValueCodec, RefusesValuesOutsideTheirType) {
    const struct {
        ValueType type;
        std::string text;
        // Compared in full, so a change to the wording of a message in the encoder has to be made
        // here too.
        std::string problem;
    } cases[] = {
        {ValueType::Int16,  "32768",                "32768 is outside the range of int16 (-32768 to 32767)"                         },
        {ValueType::Int16,  "-32769",               "-32769 is outside the range of int16 (-32768 to 32767)"                        },
        {ValueType::Uint16, "65536",                "65536 is outside the range of uint16 (0 to 65535)"                             },
        {ValueType::Uint16, "-1",                   "-1 is outside the range of uint16 (0 to 65535)"                                },
        {ValueType::Int32,  "2147483648",           "2147483648 is outside the range of int32 (-2147483648 to 2147483647)"          },
        {ValueType::Uint64, "18446744073709551616",
         "18446744073709551616 is outside the range of uint64 (0 to 18446744073709551615)"                                          },
        {ValueType::Int64,  "-9223372036854775809",
         "-9223372036854775809 is outside the range of int64 (-9223372036854775808 to 9223372036854775807)"                         },
        {ValueType::Float,  "1e39",                 "1e39 is outside the range of float (-3.40282e+38 to 3.40282e+38)"              },
        {ValueType::Int16,  "1.5",                  "\"1.5\" is not a whole number"                                                 },
        {ValueType::Float,  "fast",                 "\"fast\" is not a number"                                                      },
        {ValueType::Bool,   "2",                    "a bool is 0 or 1 (or true/false, on/off), not \"2\""                           },
        {ValueType::Bool,   "yes",                  "a bool is 0 or 1 (or true/false, on/off), not \"yes\""                         },
        {ValueType::Int16,  "0x10000",              "\"0x10000\" has more than the 16 bits of int16"                                },
        {ValueType::Uint32, "0x1_0000_0000",        "\"0x1_0000_0000\" has more than the 32 bits of uint32"                         },
        {ValueType::Int16,  "-0x10",                "\"-0x10\": a hexadecimal, octal or binary value gives the bits, without a sign"},
        {ValueType::Int16,  "2#012",                "\"2#012\" is not a whole number"                                               },
        {ValueType::Int16,  "0x",                   "\"0x\" is not a whole number"                                                  },
        {ValueType::Int16,  "16#_FF",               "\"16#_FF\" is not a whole number"                                              },
        {ValueType::Int16,  "1__0",                 "\"1__0\" is not a whole number"                                                },
        {ValueType::Float,  "0x10",                 "a float is written in decimal, not \"0x10\""                                   },
        {ValueType::Bcd16,  "10000",                "10000 is outside the range of bcd16 (0 to 9999)"                               },
        {ValueType::Bcd16,  "-1",                   "-1 is outside the range of bcd16 (0 to 9999)"                                  },
        {ValueType::Bcd32,  "100000000",            "100000000 is outside the range of bcd32 (0 to 99999999)"                       },
        {ValueType::Bcd16,  "0x1234",               "a BCD value is written in decimal (1234 is held as 0x1234), not \"0x1234\""    },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const EncodedValue value = encodeValue(c.type, c.text, ByteOrder::Abcd);
        EXPECT_EQ(value.problem, c.problem);
        // A refused value yields no registers at all, so nothing half encoded can be taken for a
        // result.
        EXPECT_TRUE(value.registers.empty());
    }
    // The last values inside the range, next to the 32768 and -32769 refused above: 32767 is
    // 0x7FFF and -32768 is 0x8000.
    EXPECT_EQ(encodeValue(ValueType::Int16, "32767", ByteOrder::Abcd).registers, Registers{0x7FFF});
    EXPECT_EQ(encodeValue(ValueType::Int16, "-32768", ByteOrder::Abcd).registers, Registers{0x8000});
    // The lowest int64 has no positive counterpart: 9223372036854775808 does not fit the type. An
    // encoder that read the digits as an int64 first and then negated them would fail here.
    EXPECT_EQ(encodeValue(ValueType::Int64, "-9223372036854775808", ByteOrder::Abcd).registers,
              (Registers{0x8000, 0, 0, 0}));
}

// The two numbers after the type are the length, used by strings, and the count. Elements are
// split at commas, may have blanks around them and may each use another notation: "1, -1,0x10"
// gives 0x0001, 0xFFFF and 0x0010.
TEST(ValueCodec, AnArrayTakesExactlyItsCountOfValues) {
    EXPECT_EQ(encodeValues(ValueType::Int16, 0, 3, "1, -1,0x10", ByteOrder::Abcd).registers,
              (Registers{0x0001, 0xFFFF, 0x0010}));
    // The byte order works inside each value and leaves the elements in their places: 2.5 is 4020
    // 0000 and becomes 0000 4020, still ahead of -2.5, which becomes 0000 C020.
    EXPECT_EQ(encodeValues(ValueType::Float, 0, 2, "2.5,-2.5", ByteOrder::Cdab).registers,
              (Registers{0x0000, 0x4020, 0x0000, 0xC020}));
    // Each string is padded to its own two registers, so the second starts at a fixed place
    // however short the first is: AB takes 4142 0000, then CDE takes 4344 4500.
    EXPECT_EQ(encodeValues(ValueType::String, 4, 2, "AB,CDE", ByteOrder::Abcd).registers,
              (Registers{0x4142, 0x0000, 0x4344, 0x4500}));
    // Too few values are refused like too many; the missing ones are not filled with zeros.
    EXPECT_EQ(encodeValues(ValueType::Int16, 0, 3, "1,2", ByteOrder::Abcd).problem,
              "an array of 3 takes 3 values separated by commas, not 2");
    EXPECT_EQ(encodeValues(ValueType::Int16, 0, 2, "1,2,3", ByteOrder::Abcd).problem,
              "an array of 2 takes 2 values separated by commas, not 3");
    // Elements are numbered from 1 in the message, and the element's own problem follows the
    // number.
    EXPECT_EQ(encodeValues(ValueType::Int16, 0, 2, "1,x", ByteOrder::Abcd).problem,
              "value 2: \"x\" is not a whole number");
    // A single string keeps its commas.
    EXPECT_EQ(encodeValues(ValueType::String, 4, 1, "A,B", ByteOrder::Abcd).registers, (Registers{0x412C, 0x4200}));
}

// The word orders are other names for two of the four: high-first is Abcd and low-first is Cdab,
// both with the bytes of a register unswapped. ABDC uses the right letters but is no order, and an
// empty text gives no default.
TEST(ByteOrders, TakeTheFourNamesInAnyCaseAndTheWordOrders) {
    const std::vector<std::pair<std::string, std::optional<ByteOrder>>> cases{
        {"ABCD",       ByteOrder::Abcd},
        {"badc",       ByteOrder::Badc},
        {"CdAb",       ByteOrder::Cdab},
        {"DCBA",       ByteOrder::Dcba},
        {"high-first", ByteOrder::Abcd},
        {"low-first",  ByteOrder::Cdab},
        {"ABDC",       std::nullopt   },
        {"",           std::nullopt   },
    };
    for (const auto &[text, order] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parseByteOrder(text), order);
    }
    EXPECT_EQ(parseWordOrder("low-first"), ByteOrder::Cdab);
    // parseWordOrder knows the word orders only, so a four-letter name that parseByteOrder takes
    // is refused here.
    EXPECT_EQ(parseWordOrder("CDAB"), std::nullopt);
}

// What a size in brackets means depends on the type: for a string the first is its length and the
// second its count, for other types the only one is the count. So string[8][4] is four strings of
// 8 characters, while REAL[10] is ten floats.
TEST(TypeShapes, ReadTheLengthOfAStringAndTheCountOfAnArray) {
    const struct {
        std::string text;
        ValueType type;
        // 0 when the text names no length, as for a plain String.
        std::uint32_t length;
        // Empty when no count is written, which keeps a plain type apart from an array of one.
        std::optional<std::uint32_t> count;
    } cases[] = {
        {"string[20]",   ValueType::String, 20, std::nullopt},
        {"STRING[20]",   ValueType::String, 20, std::nullopt},
        {"STRING(8)",    ValueType::String, 8,  std::nullopt},
        {"String",       ValueType::String, 0,  std::nullopt},
        {"string[8][4]", ValueType::String, 8,  4           },
        {"REAL[10]",     ValueType::Float,  0,  10          },
        {" Word [ 3 ] ", ValueType::Uint16, 0,  3           },
        {"BOOL[16]",     ValueType::Bool,   0,  16          },
        {"bcd16",        ValueType::Bcd16,  0,  std::nullopt},
        {"BCD",          ValueType::Bcd16,  0,  std::nullopt},
        {"LBCD",         ValueType::Bcd32,  0,  std::nullopt},
        {"bcd32[2]",     ValueType::Bcd32,  0,  2           },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const ParsedType parsed = parseTypeShape(c.text);
        // Asserted and not merely expected, because the lines below dereference the shape.
        ASSERT_TRUE(parsed.shape.has_value()) << parsed.problem;
        EXPECT_EQ(parsed.shape->type, c.type);
        EXPECT_EQ(parsed.shape->length, c.length);
        EXPECT_EQ(parsed.shape->count, c.count);
    }
    // Texts with the problem each must give. The limits are tried just outside: lengths 0 and 251
    // around 1 to 250, and count 0 below 1.
    const std::vector<std::pair<std::string, std::string>> refused{
        {"STRING",          ""                                                                                }, // no problem of its own: the caller asks for the length
        {"TEXT[4]",         ""                                                                                }, // an unknown type, named as such by the caller
        {"string[0]",       "a string's length is 1 to 250 characters, not \"0\""                             },
        {"string[251]",     "a string's length is 1 to 250 characters, not \"251\""                           },
        {"REAL[0]",         "an array's count is 1 to 1000000 values, not \"0\""                              },
        {"REAL[x]",         "an array's count is 1 to 1000000 values, not \"x\""                              },
        {"REAL[10",         "\"REAL[10\" is no type: write NAME, NAME[COUNT] or string[LENGTH][COUNT]"        },
        {"REAL[2][3]",      "\"REAL[2][3]\": only a string takes two sizes, its length and its count"         },
        {"string[2][3][4]", "\"string[2][3][4]\" is no type: write NAME, NAME[COUNT] or string[LENGTH][COUNT]"},
    };
    for (const auto &[text, problem] : refused) {
        SCOPED_TRACE(text);
        const ParsedType parsed = parseTypeShape(text);
        // The one row that is parsed: STRING gives a shape whose length is still 0. It leaves the
        // loop here, before the checks for a refusal.
        if (text == "STRING") {
            ASSERT_TRUE(parsed.shape.has_value());
            EXPECT_EQ(parsed.shape->length, 0U);
            continue;
        }
        // A missing shape is the sign of a refusal, not a filled problem: TEXT[4] gives no shape
        // and an empty problem, so a caller that looked only at the problem would take it as
        // accepted.
        EXPECT_FALSE(parsed.shape.has_value());
        EXPECT_EQ(parsed.problem, problem);
    }
}

// Two characters share a register and an odd one takes a whole one: 20 characters need 10
// registers, 5 need 3.
TEST(TypeShapes, AStringIsARunOfSingleRegistersToTheDriver) {
    EXPECT_EQ(valueRegisters(ValueType::String, 20), 10U);
    EXPECT_EQ(valueRegisters(ValueType::String, 5), 3U);
    // Strings are counted in registers: four strings of 3 registers each make 12 items, with the
    // same data type whatever their length.
    EXPECT_EQ(driverItems(ValueType::String, 5, 4).items, 12U);
    EXPECT_EQ(driverItems(ValueType::String, 5, 4).dataType, 1U);
    EXPECT_EQ(driverItems(ValueType::Bcd32, 0, 3).dataType, 2U);
    // A bcd32 is counted in values, unlike a string: three values are 3 items, though each fills
    // two registers.
    EXPECT_EQ(driverItems(ValueType::Bcd32, 0, 3).items, 3U);
    EXPECT_EQ(driverItems(ValueType::Bool, 0, 16).dataType, 0U);
}

} // namespace
} // namespace rtuaddr::plan
