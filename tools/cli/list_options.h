// The options of every command that reads a tag list, read into the reader's ListOptions once.
#pragma once

#include "cli/commands.h"
#include "taglist/tag_rows.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>

namespace rtuaddr::cli {

// clang-format off
inline constexpr std::array<OptionDef, 6> listOptionDefs{{
    {.name = "column",         .valueName = "NAME",     .help = "CSV column of the addresses (default: Address, Modbus Address, Addr, Register, Register Address, Tag Address, PLC Address, IO Address, Device Address)"},
    {.name = "station-column", .valueName = "NAME",     .help = "CSV column of the stations (default: Station, Unit ID, Slave ID, Slave, Device ID, Node); a station in the address wins"},
    {.name = "type-column",    .valueName = "NAME",     .help = "CSV column of the data types (default: Type, Data Type, Value Type, Tag Type, DType, Format)"},
    {.name = "name-column",    .valueName = "NAME",     .help = "CSV column of the tag names (default: Name, Tag, Tag Name, Symbol, Variable, Variable Name, Item Name)"},
    {.name = "delimiter",      .valueName = "D",        .help = "CSV delimiter: \",\", \";\" or \"tab\" (default: a \"sep=\" first line, else found in the header)"},
    {.name = "from",           .valueName = "NOTATION", .help = "read the addresses in this notation first: auto, ref5, ref6, ref, prefixed, zero-based, one-based, fc1 ... fc16 (see 'translate --notations')"},
}};
// clang-format on

inline constexpr OptionDef strictOptionDef{
    .name = "strict", .valueName = "", .help = "a warning about the list (no type column, ...) is an error"};
inline constexpr OptionDef linkOptionDef{
    .name = "link", .valueName = "L", .help = "link of the addresses without one (default 0): the tags that are read"};

// The options of a command followed by the list options.
template <std::size_t N>
constexpr std::array<OptionDef, N + listOptionDefs.size()> withListOptions(const std::array<OptionDef, N> &own) {
    std::array<OptionDef, N + listOptionDefs.size()> all{};
    for (std::size_t i = 0; i < N; ++i) {
        all[i] = own[i];
    }
    for (std::size_t i = 0; i < listOptionDefs.size(); ++i) {
        all[N + i] = listOptionDefs[i];
    }
    return all;
}

// The list options given; the message of the first bad one.
[[nodiscard]] std::optional<std::string> readListOptions(const Arguments &arguments, taglist::ListOptions &options);

// The --from value, for commands that take it without a list; the message when it is no notation.
[[nodiscard]] std::optional<std::string> readNotationOption(const Arguments &arguments,
                                                            std::optional<notation::NotationChoice> &from);

} // namespace rtuaddr::cli
