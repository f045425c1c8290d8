// What a list row says of a tag's value beyond its address: the names of types and byte orders
// as real exports spell them, the Byte Order and Word Order cells together, the scaling both
// ways, and the access words.
#include "ground/value_type.h"
#include "plan/byte_order.h"
#include "plan/engineering.h"
#include "plan/float_guess.h"
#include "plan/request_plan.h"
#include "plan/row_tag.h"
#include "plan/type_shape.h"
#include "plan/write_plan.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace rtuaddr::plan {

using namespace rtuaddr::ground;
using namespace rtuaddr::taglist;

namespace {

// A digit in a type name counts bytes in some exports and bits in others: the 4 of Float4 and the
// 32 of REAL32 both name a 32-bit float. Int8 could then mean one byte or eight, so it is refused,
// as the plain one-byte names are. A change to the parser has to keep both readings apart.
TEST(ExportNames, TypeNamesOfRealExportsNameTheirType) {
    const struct {
        std::string text;
        std::optional<ValueType> type; // empty: refused with a reason
    } cases[] = {
        {"Int2",            ValueType::Int16 },
        {"INT4",            ValueType::Int32 },
        {"Float4",          ValueType::Float },
        {"float8",          ValueType::Double},
        {"REAL32",          ValueType::Float },
        {"float32",         ValueType::Float },
        {"UDINT",           ValueType::Uint32},
        {"LINT",            ValueType::Int64 },
        {"ULINT",           ValueType::Uint64},
        {"Float (32 bit)",  ValueType::Float },
        {"Float(32-bit)",   ValueType::Float },
        {"Double (64 bit)", ValueType::Double},
        {"Int (32 bit)",    ValueType::Int32 },
        {"Word",            ValueType::Uint16},
        {"SINT",            std::nullopt     },
        {"USINT",           std::nullopt     },
        {"BYTE",            std::nullopt     },
        {"Int8",            std::nullopt     },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const ParsedType parsed = parseTypeShape(c.text);
        if (c.type) {
            // The fatal form stops the test here on a missing shape, since the next lines
            // dereference the optional; the streamed problem shows why the name was refused.
            ASSERT_TRUE(parsed.shape.has_value()) << parsed.problem;
            EXPECT_EQ(parsed.shape->type, *c.type);
            EXPECT_EQ(parsed.shape->count, std::nullopt); // "(32 bit)" is no array count
        } else {
            EXPECT_FALSE(parsed.shape.has_value());
            EXPECT_NE(parsed.problem.find("give "), std::string::npos) << parsed.problem; // says what to give
        }
    }
    // An array of a sized name still takes its count.
    const ParsedType array = parseTypeShape("Float4[3]");
    // The two numbers in Float4[3] play different parts: the 4 belongs to the type name and only
    // the bracketed 3 may become the count.
    ASSERT_TRUE(array.shape.has_value());
    EXPECT_EQ(array.shape->count, 3U);
}

// Case, spaces, hyphens and underscores do not change a name's meaning. The letters give the place
// of each byte of a 32-bit value, A being the highest. Byte Swap exchanges the two bytes within
// each register, so it turns ABCD into BADC, and after Little Endian it turns DCBA into CDAB,
// which is why that name equals Word Swap.
TEST(ExportNames, OrderNamesOfRealExportsNameTheirOrder) {
    const struct {
        std::string text;
        std::optional<ByteOrder> order;
    } cases[] = {
        {"Big Endian",              ByteOrder::Abcd},
        {"big-endian",              ByteOrder::Abcd},
        {"Little Endian",           ByteOrder::Dcba},
        {"Word Swap",               ByteOrder::Cdab},
        {"Low Word First",          ByteOrder::Cdab},
        {"LOW_WORD_FIRST",          ByteOrder::Cdab},
        {"Byte Swap",               ByteOrder::Badc},
        {"Big Endian Byte Swap",    ByteOrder::Badc},
        {"Little Endian Byte Swap", ByteOrder::Cdab},
        {"high-first",              ByteOrder::Abcd},
        {"dcba",                    ByteOrder::Dcba},
        {"Middle",                  std::nullopt   },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // Comparing the optionals themselves covers both outcomes: a known name must give its
        // order, and an unknown one such as Middle must give an empty optional rather than fall
        // back to a default order.
        EXPECT_EQ(parseByteOrder(c.text), c.order);
    }
}

// Beside a Word Order cell, a worded byte order speaks only of the two bytes inside a register.
// Little Endian with high-first swaps the bytes but keeps the high word in front: ABCD becomes
// BADC. Byte Swap with Word Swap does both, giving DCBA. An order in letters already fixes the
// words, so the second cell may only confirm it: CDAB with low-first passes, ABCD with low-first
// is a contradiction.
TEST(ExportNames, ByteOrderAndWordOrderCellsMakeOneOrderOrDisagree) {
    const struct {
        std::optional<std::string_view> bytes;
        std::optional<std::string_view> words;
        std::optional<ByteOrder> order; // empty: a problem
    } cases[] = {
        {std::nullopt,    "low-first",      ByteOrder::Cdab},
        {"ABCD",          std::nullopt,     ByteOrder::Abcd},
        {"Big Endian",    "Low Word First", ByteOrder::Cdab}, // the bytes of a register, the words
        {"Little Endian", "high-first",     ByteOrder::Badc},
        {"Byte Swap",     "Word Swap",      ByteOrder::Dcba},
        {"CDAB",          "low-first",      ByteOrder::Cdab},
        {"ABCD",          "low-first",      std::nullopt   }, // a letter order says the words too
        {"DCBA",          "high-first",     std::nullopt   },
        {"BADC",          "Big Endian",     ByteOrder::Badc},
        {"ABCD",          "sideways",       std::nullopt   },
    };
    for (const auto &c : cases) {
        // An absent cell shows as "-" in the trace, so the first row reads "- / low-first". The
        // views are turned into strings because the pieces are joined with +.
        SCOPED_TRACE(std::string(c.bytes.value_or("-")) + " / " + std::string(c.words.value_or("-")));
        const RowOrder row = rowOrder(c.bytes, c.words);
        EXPECT_EQ(row.order, c.order);
        // Exactly one of the two results is set: a row has either an order and an empty problem,
        // or a problem and no order.
        EXPECT_EQ(row.problem.empty(), c.order.has_value()) << row.problem;
    }
}

// A raw range and an EU range make a scale of EU span over raw span, and an offset that brings the
// raw low end to the EU low end. For raw 4000 to 20000 and EU 0 to 10 the scale is 10 / 16000 =
// 0.000625 and the offset 0 - 4000 * 0.000625 = -2.5. Equal raw ends leave a span of 0 to divide
// by, so 5 to 5 is refused. Where a row has both forms they must agree: 50 / 100 matches a Scale
// of 0.5 but not 0.1.
TEST(Scaling, ReadsScaleOffsetAndRangesAndRefusesBadCells) {
    // The range cells default to absent, so a row that tests only Scale and Offset can stop after
    // two arguments. Absent differs from present but unreadable: the first brings no complaint
    // about the cell, the second does.
    const auto cells = [](std::optional<std::string_view> scale, std::optional<std::string_view> offset,
                          std::optional<std::string_view> rawLow = std::nullopt,
                          std::optional<std::string_view> rawHigh = std::nullopt,
                          std::optional<std::string_view> euLow = std::nullopt,
                          std::optional<std::string_view> euHigh = std::nullopt) {
        return ScalingCells{
            .scale = scale, .offset = offset, .rawLow = rawLow, .rawHigh = rawHigh, .euLow = euLow, .euHigh = euHigh};
    };
    // clang-format off
    const struct {
        ScalingCells cells;
        ValueType type;
        // The same text "0,1" is 0.1 with this set and no number without it, so the separator
        // comes from the caller and is not guessed from the cell.
        bool decimalComma;
        std::optional<double> scale; // empty: not scaled
        double offset;
        std::string problem; // a part of it
    } cases[] = {
        {cells("0.1", "-40"), ValueType::Int16, false, 0.1, -40, ""},
        {cells("0,1", "-40"), ValueType::Int16, true, 0.1, -40, ""},
        {cells(std::nullopt, std::nullopt, "0", "27648", "0", "100"), ValueType::Int16, false, 100.0 / 27648, 0, ""},
        {cells(std::nullopt, std::nullopt, "4000", "20000", "0", "10"), ValueType::Uint16, false, 10.0 / 16000, -2.5,
         ""},
        {cells("1", "0"), ValueType::Bool, false, std::nullopt, 0, ""}, // an export's default: no scaling
        {cells("0.1", "-40"), ValueType::Bool, false, std::nullopt, 0, "a bool takes no scaling"},
        {cells("0.1", std::nullopt), ValueType::String, false, std::nullopt, 0, "a string takes no scaling"},
        {cells("x", std::nullopt), ValueType::Int16, false, std::nullopt, 0, "the Scale cell \"x\" is no number"},
        {cells("0,1", std::nullopt), ValueType::Int16, false, std::nullopt, 0, "is no number"},
        {cells("0", std::nullopt), ValueType::Int16, false, std::nullopt, 0, "a Scale of 0"},
        {cells(std::nullopt, std::nullopt, "0", "100"), ValueType::Int16, false, std::nullopt, 0, "no EU Low, EU High"},
        {cells(std::nullopt, std::nullopt, "5", "5", "0", "1"), ValueType::Int16, false, std::nullopt, 0,
         "maps no raw value"},
        {cells("0.5", "0", "0", "100", "0", "50"), ValueType::Int16, false, 0.5, 0, ""}, // both, agreeing
        {cells("0.1", "0", "0", "100", "0", "50"), ValueType::Int16, false, std::nullopt, 0, "two scalings"},
    };
    // clang-format on
    for (const auto &c : cases) {
        // Rows that expect a problem are labelled with it, the others with their scale, where 1
        // stands in for a row that is not scaled.
        SCOPED_TRACE(c.problem.empty() ? std::to_string(c.scale.value_or(1)) : c.problem);
        const RowScaling read = readScaling(c.cells, c.type, c.decimalComma);
        // A row with a problem must also carry no scaling, so that a caller cannot apply half of a
        // refused row. The remaining checks are for accepted rows, hence the continue.
        if (!c.problem.empty()) {
            EXPECT_NE(read.problem.find(c.problem), std::string::npos) << read.problem;
            EXPECT_FALSE(read.scaling.has_value());
            continue;
        }
        EXPECT_EQ(read.problem, "");
        // No problem does not imply a scaling: the bool with Scale 1 and Offset 0 is accepted and
        // still yields none. The check is fatal because the values are dereferenced below.
        ASSERT_EQ(read.scaling.has_value(), c.scale.has_value());
        if (c.scale) {
            // The scales drawn from ranges are quotients such as 100 / 27648, so they are compared
            // within a few units in the last place and not bit for bit.
            EXPECT_DOUBLE_EQ(read.scaling->scale, *c.scale);
            EXPECT_DOUBLE_EQ(read.scaling->offset, c.offset);
        }
    }
}

// Reading computes raw * scale + offset and writing inverts it: 650 * 0.1 - 40 = 25, and (25 + 40)
// / 0.1 = 650. The range check applies to the raw value after the inversion, not to the number
// that was typed.
TEST(Scaling, EngineeringValuesGoBothWaysAndTheTypeBoundsTheRawValue) {
    const Scaling temperature{.scale = 0.1, .offset = -40};
    EXPECT_EQ(scaledText("650", temperature), "25");
    EXPECT_EQ(scaledText("3", Scaling{.scale = 0.1, .offset = 0}), "0.3"); // no 0.30000000000000004
    EXPECT_EQ(scaledText("400", temperature), "0");
    // Text that is not a finite number passes through unscaled, so a float register holding NaN
    // still shows as such.
    EXPECT_EQ(scaledText("nan", temperature), "nan");
    const Scaling level{.scale = 100.0 / 27648, .offset = 0};
    EXPECT_EQ(scaledText("13824", level), "50");

    PlanTag tag = plainTag("W40001", ValueType::Int16);
    tag.scaling = temperature;
    // The tag is captured by reference, so a later change to its type or scaling takes effect in
    // the calls that follow it.
    const auto registers = [&](std::string_view text, bool decimalComma = false) {
        return encodeTagValues(tag, text, ByteOrder::Abcd, decimalComma);
    };
    EXPECT_EQ(registers("25").registers, std::vector<std::uint16_t>{650});
    // (25.04 + 40) / 0.1 is 650.4, which rounds to 650.
    EXPECT_EQ(registers("25,04", true).registers, std::vector<std::uint16_t>{650}); // the nearest raw value
    EXPECT_EQ(registers("-43.2").registers, std::vector<std::uint16_t>{0xFFE0});    // raw -32
    // (4000 + 40) / 0.1 = 40400 passes the int16 maximum of 32767. Nothing is encoded, not even a
    // clamped value, and the problem names both the typed and the raw number so that the user can
    // see where the limit was hit.
    const EncodedValue tooHot = registers("4000");
    EXPECT_TRUE(tooHot.registers.empty());
    EXPECT_EQ(tooHot.problem, "4000 is raw 40400: 40400 is outside the range of int16 (-32768 to 32767)");
    EXPECT_NE(registers("warm").problem.find("is not a number"), std::string::npos);
    // With the type now unsigned, a raw value below zero has no encoding: (-45 + 40) / 0.1 = -50.
    // As int16 the same raw value would fit.
    tag.type = ValueType::Uint16;
    EXPECT_NE(registers("-45").problem.find("outside the range of uint16"), std::string::npos);
    // A value between two raw values is written as the nearer, and the note says what it reads.
    EXPECT_EQ(roundingNote("25", Scaling{.scale = 10, .offset = 0}, ValueType::Int16, false),
              "25 is raw 2.5, written as the nearest whole raw value 2, which reads 20");
    EXPECT_EQ(roundingNote("25", temperature, ValueType::Int16, false), std::nullopt); // 650 exactly
    // A float tag can hold the raw value 0.255 with its fraction, so nothing is rounded to a whole
    // number and no note is due.
    EXPECT_EQ(roundingNote("2.55", Scaling{.scale = 10, .offset = 0}, ValueType::Float, false), std::nullopt);
    // An array with a decimal comma: its values separated by ';'.
    PlanTag floats = plainTag("W40001", ValueType::Float, 2);
    // Once the comma marks decimals it can no longer part values, so the semicolon does. 1.5 is
    // 0x3FC00000 and -2.25 is 0xC0100000, each laid out high word first over two registers.
    EXPECT_EQ(encodeTagValues(floats, "1,5;-2,25", ByteOrder::Abcd, true).registers,
              (std::vector<std::uint16_t>{0x3FC0, 0x0000, 0xC010, 0x0000}));
    // Here "1,5" is the single value 1.5 while the tag holds two, so the text is refused. The
    // message names the separator because a user may have meant the values 1 and 5.
    EXPECT_NE(encodeTagValues(floats, "1,5", ByteOrder::Abcd, true).problem.find("separated by semicolons"),
              std::string::npos);
    // Without scaling and decimal comma the writer is the codec's own.
    EXPECT_EQ(encodeTagValues(floats, "1.5,-2.25", ByteOrder::Abcd, false).registers,
              (std::vector<std::uint16_t>{0x3FC0, 0x0000, 0xC010, 0x0000}));
}

// Long forms, initials and either case give the same access. A word that is not known yields
// Unstated together with a problem, so a caller can tell a bad cell from a stated access.
TEST(Access, ReadsTheWordsOfExports) {
    const struct {
        std::string text;
        TagAccess access;
        bool problem;
    } cases[] = {
        {"Read Only",  TagAccess::ReadOnly,  false},
        {"RO",         TagAccess::ReadOnly,  false},
        {"R",          TagAccess::ReadOnly,  false},
        {"Read/Write", TagAccess::ReadWrite, false},
        {"RW",         TagAccess::ReadWrite, false},
        {"r/w",        TagAccess::ReadWrite, false},
        {"Write Only", TagAccess::WriteOnly, false},
        {"W",          TagAccess::WriteOnly, false},
        {"maybe",      TagAccess::Unstated,  true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const RowAccess read = readAccess(c.text);
        EXPECT_EQ(read.access, c.access);
        EXPECT_EQ(!read.problem.empty(), c.problem);
    }
}

TEST(RowTag, ARowsCellsGiveItsTagTypeOrderScalingUnitsAndAccess) {
    // The cells are value-initialized, so roles not set below stay in their default state. The
    // array is indexed by the numeric value of the column role, which ties its size to that
    // enumeration.
    RowCells cells{};
    const auto set = [&](ColumnRole role, std::string_view text) { cells[static_cast<std::size_t>(role)] = text; };
    set(ColumnRole::Type, "REAL");
    set(ColumnRole::ByteOrder, "Big Endian");
    set(ColumnRole::WordOrder, "Low Word First");
    set(ColumnRole::Scale, "0,5");
    set(ColumnRole::Units, " bar ");
    set(ColumnRole::Access, "Read Only");
    // The tag starts as an int16 so that the check for a float below proves the Type cell replaced
    // the type.
    PlanTag tag = plainTag("W40001", ValueType::Int16);
    // An empty return means the row was accepted. The last argument turns on the decimal comma,
    // without which the Scale cell "0,5" would be refused.
    EXPECT_EQ(applyRowCells(cells, tag, true), "");
    EXPECT_EQ(tag.type, ValueType::Float);
    EXPECT_EQ(tag.order, ByteOrder::Cdab);
    ASSERT_TRUE(tag.scaling.has_value());
    EXPECT_DOUBLE_EQ(tag.scaling->scale, 0.5);
    EXPECT_EQ(tag.units, "bar");
    EXPECT_EQ(tag.access, TagAccess::ReadOnly);
    // The same row where the two order cells disagree is refused, the tag's order left unset.
    set(ColumnRole::ByteOrder, "ABCD");
    // A fresh tag is needed here: the first one already holds CDAB, so it could not show that a
    // refused row leaves the order unset.
    PlanTag refused = plainTag("W40001", ValueType::Int16);
    EXPECT_NE(applyRowCells(cells, refused, true).find("disagree"), std::string::npos);
    EXPECT_EQ(refused.order, std::nullopt);
}

// The first four rows hold the same float, 2.5 or 0x40200000, stored in each of the four orders.
// Only one order may give a believable number: 0x4020 0x0000 read as CDAB is 0x00004020, which is
// subnormal, and read as BADC it is 0x20400000, about 1.6e-19. Few decimal digits are the other
// sign of a real value, which is why 123.456 is proposed and pi at full float precision is not.
TEST(FloatGuess, ProposesAFloatOnlyWhereOneOrderReadsAsAPlausibleNumber) {
    const struct {
        std::uint16_t first, second;
        std::optional<ByteOrder> order;
        std::string value;
    } cases[] = {
        {0x4020, 0x0000, ByteOrder::Abcd, "2.5"    },
        {0x0000, 0x4020, ByteOrder::Cdab, "2.5"    },
        {0x2040, 0x0000, ByteOrder::Badc, "2.5"    },
        {0x0000, 0x2040, ByteOrder::Dcba, "2.5"    },
        {0x42F6, 0xE979, ByteOrder::Abcd, "123.456"},
        {0x0000, 0x0000, std::nullopt,    ""       }, // zero: not normal, in every order
        {0x0064, 0x0065, std::nullopt,    ""       }, // two counters side by side
        {0x4049, 0x0FDB, std::nullopt,    ""       }, // pi to the float's last digit: no engineer writes it so
        {0xFFFE, 0x7960, std::nullopt,    ""       }, // the int32 -100000
        {0x3F80, 0x3F80, std::nullopt,    ""       }, // 1.0039 both ways: still not few digits
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " " + std::to_string(c.second));
        const auto guess = guessFloat(c.first, c.second);
        // This has to be fatal for the rows where a guess is expected but missing; the block below
        // would otherwise skip its checks without a word.
        ASSERT_EQ(guess.has_value(), c.order.has_value());
        if (guess) {
            EXPECT_EQ(guess->order, *c.order);
            EXPECT_EQ(guess->value, c.value);
        }
    }
}

} // namespace
} // namespace rtuaddr::plan
