// Other tools' address notations and their translation into the driver's own: Modicon reference
// numbers (40001, 400001, 4x00001, 4:00001), 0-based designators (HR0, IR0, C0, DI0), a function
// code with a 0-based address from a device manual (FC3:256, FC3 0x0100), Schneider's located
// variables (%MW100, %MW110.3, %M10), and register bits written 40001.5, 40001:5 or 40001/5.  A text that reads more
// than one way is translated only when the caller names the notation.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rtuaddr::notation {

enum class Notation : std::uint8_t { Auto, Ref5, Ref6, Ref, Prefixed, ZeroBased, OneBased, FunctionCode, Schneider };

// One convention: its name for --from, an example, what it denotes and where it comes from.
struct NotationRow {
    Notation notation;
    std::string_view name;
    std::string_view example;
    std::string_view meaning;
    std::string_view source;
};

inline constexpr std::array<NotationRow, 10> notationTable{
    {
     {.notation = Notation::Auto,
         .name = "auto",
         .example = "4x00001, HR0, FC3:256, 400001",
         .meaning = "every form below that reads one way only; a number of 5 digits or fewer, and a designator "
                    "with any number but 0 (HR1), are refused",
         .source = "this tool"},
     {.notation = Notation::Ref5,
         .name = "ref5",
         .example = "40001, 30001, 10001, 00001, 40001.5",
         .meaning = "5-digit reference: first digit the area (0 coils, 1 discrete inputs, 3 input registers, 4 "
                    "holding registers), then the 1-based number 0001-9999",
         .source = "Modicon Modbus Protocol Reference Guide (PI-MBUS-300): 0x, 1x, 3x, 4x references"},
     {.notation = Notation::Ref6,
         .name = "ref6",
         .example = "400001, 300001, 100001, 000001",
         .meaning = "6-digit reference: the area digit, then the 1-based number 00001-65536",
         .source = "Modicon extended (6-digit) references, reaching 65536 per area, as OPC servers' Modbus drivers "
                   "offer them"},
     {.notation = Notation::Ref,
         .name = "ref",
         .example = "40001, 400001",
         .meaning = "ref5 or ref6, by the number of digits",
         .source = "as ref5 and ref6"},
     {.notation = Notation::Prefixed,
         .name = "prefixed",
         .example = "4x00001, 4x0001, 4:00001, 3x0001.5",
         .meaning = "the area digit and \"x\" or \":\", then the 1-based number",
         .source = "Modicon documentation (4x); the colon form (4:00001) of some Modicon/Schneider programming tools"},
     {.notation = Notation::ZeroBased,
         .name = "zero-based",
         .example = "HR0, IR0, C0, DI0, HR5.3",
         .meaning = "area designator (HR holding registers, IR input registers, C coils, DI discrete inputs), then "
                    "the 0-based protocol address",
         .source = "Modbus Application Protocol V1.1b3, 4.3-4.4: the four tables and their 0-based PDU addresses"},
     {.notation = Notation::OneBased,
         .name = "one-based",
         .example = "HR1, IR1, C1, DI1, HR1.3",
         .meaning = "area designator, then the 1-based number of the item: HR1 is the first holding register",
         .source = "SCADA and HMI tools that count their designators from 1, as the reference numbers count"},
     {.notation = Notation::FunctionCode,
         .name = "fc1 ... fc16",
         .example = "FC3:256, FC3 0x0100, fc1:0",
         .meaning = "function code (1, 5, 15 coils; 2 discrete inputs; 3, 6, 16 holding registers; 4 input "
                    "registers), then the 0-based address, decimal or hexadecimal (0x)",
         .source = "Modbus Application Protocol V1.1b3, 6: function codes and 0-based starting addresses, as device "
                   "manuals list them"},
     {.notation = Notation::Schneider,
         .name = "schneider",
         .example = "%MW100, %MW110.3, %MW110:X3, %M10",
         .meaning = "Schneider's located variables: %MW i is holding register i and %M i coil i, both 0-based; bit j "
                    "of a word is %MWi.j, or %MWi:Xj",
         .source = "Schneider Electric's Modicon PLCs (Control Expert, formerly Unity Pro; PL7 for the :X form of a "
                   "bit; Machine Expert): their Modbus server maps %M to the coils and %MW to the holding registers, "
                   "from address 0"},
     {.notation = Notation::Auto,
         .name = "(register bits)",
         .example = "40001.5, 40001:5, 40001/5, 4x00001.5",
         .meaning = "a register in any form above, then its bit 0-15 (0 the least significant) after \".\", \":\" or "
                    "\"/\"",
         .source = "HMI tag editors: \".\" is the usual separator, \":\" and \"/\" the forms some editors export"},
     }
};

struct NotationChoice {
    Notation notation = Notation::Auto;
    std::uint8_t functionCode = 0; // for Notation::FunctionCode
};

// A --from value: auto, ref5, ref6, ref, prefixed, zero-based, one-based, schneider, fc1 to fc6, fc15, fc16.
[[nodiscard]] std::optional<NotationChoice> parseNotationName(std::string_view name);
// The values --from takes, for messages and help.
[[nodiscard]] std::string_view notationNameList();

enum class TranslationStatus : std::uint8_t {
    Native,       // already the driver's notation: kept as it is
    Translated,   // result holds the driver's address
    NoEquivalent, // names no address of the driver: another notation's form beyond the driver's
                  // areas, or a text (translated or not) that the driver refuses
    Ambiguous,    // reads more than one way: --from must say which
    Unknown,      // no notation the translator knows
};

// The form of a text already in the driver's notation.
inline constexpr std::string_view nativeForm = "the driver's own notation";

struct Translation {
    TranslationStatus status = TranslationStatus::Unknown;
    std::string result;  // the driver's address, link and station parts kept
    std::string form;    // "6-digit", "4x", "0-based HR": the form, for messages
    std::string message; // why there is no result, or the candidates of an ambiguous text
};

// Translates one address text read in the given notation.
[[nodiscard]] Translation translateAddress(std::string_view text, NotationChoice from);

// For an address text the driver refuses: what to write when the text is in another notation
// ("400001 is the 6-digit reference form of W40001: write W40001"); empty when it is in none.
[[nodiscard]] std::optional<std::string> notationHint(std::string_view text);

} // namespace rtuaddr::notation
