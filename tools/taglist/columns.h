// The columns of a tag list: header names matched without regard to case, blanks, "_" and "-"
// against one table of the names HMI and PLC tools export.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rtuaddr::taglist {

// What a column of a tag list holds.  A row carries one cell per role (tag_rows.h), so a new
// column is a new role here and its names in columnSynonyms.
enum class ColumnRole : unsigned char {
    Address,
    Station,
    LinkNumber,
    Type,
    Name,
    FunctionCode,
    Access,
    Value,
    Length,
    Count,
    ByteOrder,
    Behaviour,
    WordOrder,
    Scale,
    Offset,
    RawLow,
    RawHigh,
    EuLow,
    EuHigh,
    Units
};
inline constexpr std::size_t columnRoleCount = 20;

struct ColumnSynonym {
    ColumnRole role;
    std::string_view name; // as tools write it; compared as normalizedColumnName gives it
};

// "Address", "Modbus Address", "Tag_Address" and "tag-address" all name the address column.  A
// name earlier in the table wins over a later one of the same role; "Device Address" is the
// address column of a list that has no other, and else the station column, as device manuals
// call a station.
// clang-format off
inline constexpr std::array<ColumnSynonym, 90> columnSynonyms{{
    {.role = ColumnRole::Address,      .name = "Address"         },
    {.role = ColumnRole::Address,      .name = "Modbus Address"  },
    {.role = ColumnRole::Address,      .name = "Addr"            },
    {.role = ColumnRole::Address,      .name = "Register"        },
    {.role = ColumnRole::Address,      .name = "Register Address"},
    {.role = ColumnRole::Address,      .name = "Tag Address"     },
    {.role = ColumnRole::Address,      .name = "PLC Address"     },
    {.role = ColumnRole::Address,      .name = "IO Address"      },
    {.role = ColumnRole::Address,      .name = "Device Address"  },
    {.role = ColumnRole::Station,      .name = "Station"         },
    {.role = ColumnRole::Station,      .name = "Unit ID"         },
    {.role = ColumnRole::Station,      .name = "Slave ID"        },
    {.role = ColumnRole::Station,      .name = "Slave"           },
    {.role = ColumnRole::Station,      .name = "Device ID"       },
    {.role = ColumnRole::Station,      .name = "Node"            },
    {.role = ColumnRole::Station,      .name = "Device Address"  },
    {.role = ColumnRole::LinkNumber,         .name = "Link"            },
    {.role = ColumnRole::LinkNumber,         .name = "Channel"         },
    {.role = ColumnRole::Type,         .name = "Type"            },
    {.role = ColumnRole::Type,         .name = "Data Type"       },
    {.role = ColumnRole::Type,         .name = "Value Type"      },
    {.role = ColumnRole::Type,         .name = "Tag Type"        },
    {.role = ColumnRole::Type,         .name = "DType"           },
    {.role = ColumnRole::Type,         .name = "Format"          },
    {.role = ColumnRole::Name,         .name = "Name"            },
    {.role = ColumnRole::Name,         .name = "Tag"             },
    {.role = ColumnRole::Name,         .name = "Tag Name"        },
    {.role = ColumnRole::Name,         .name = "Symbol"          },
    {.role = ColumnRole::Name,         .name = "Variable"        },
    {.role = ColumnRole::Name,         .name = "Variable Name"   },
    {.role = ColumnRole::Name,         .name = "Item Name"       },
    {.role = ColumnRole::FunctionCode, .name = "Function"        },
    {.role = ColumnRole::FunctionCode, .name = "Function Code"   },
    {.role = ColumnRole::FunctionCode, .name = "FC"              },
    {.role = ColumnRole::Access,       .name = "Access"          },
    {.role = ColumnRole::Access,       .name = "Read/Write"      },
    {.role = ColumnRole::Access,       .name = "R/W"             },
    {.role = ColumnRole::Value,        .name = "Value"           },
    {.role = ColumnRole::Value,        .name = "Initial Value"   },
    {.role = ColumnRole::Value,        .name = "Default"         },
    // A string's length and an array's count, as OPC servers and HMI tag editors export them.
    {.role = ColumnRole::Length,       .name = "Length"          },
    {.role = ColumnRole::Length,       .name = "String Length"   },
    {.role = ColumnRole::Length,       .name = "Len"             },
    {.role = ColumnRole::Count,        .name = "Count"           },
    {.role = ColumnRole::Count,        .name = "Array Size"      },
    {.role = ColumnRole::Count,        .name = "Array Count"     },
    {.role = ColumnRole::Count,        .name = "Array Length"    },
    {.role = ColumnRole::Count,        .name = "Elements"        },
    // Byte Order and Word Order are two columns of OPC-style exports that make one order together.
    {.role = ColumnRole::ByteOrder,    .name = "Byte Order"      },
    {.role = ColumnRole::ByteOrder,    .name = "Endianness"      },
    {.role = ColumnRole::ByteOrder,    .name = "Endian"          },
    {.role = ColumnRole::ByteOrder,    .name = "Swap"            },
    {.role = ColumnRole::WordOrder,    .name = "Word Order"      },
    {.role = ColumnRole::WordOrder,    .name = "Word Swap"       },
    {.role = ColumnRole::Behaviour,    .name = "Behaviour"       },
    {.role = ColumnRole::Behaviour,    .name = "Behavior"        },
    {.role = ColumnRole::Behaviour,    .name = "Simulation"      },
    // Scaling: value = raw x Scale + Offset, or the linear map of Raw Low..High onto EU Low..High.
    {.role = ColumnRole::Scale,        .name = "Scale"           },
    {.role = ColumnRole::Scale,        .name = "Scale Factor"    },
    {.role = ColumnRole::Scale,        .name = "Scaling Factor"  },
    {.role = ColumnRole::Scale,        .name = "Multiplier"      },
    {.role = ColumnRole::Scale,        .name = "Gain"            },
    {.role = ColumnRole::Offset,       .name = "Offset"          },
    {.role = ColumnRole::Offset,       .name = "Scale Offset"    },
    {.role = ColumnRole::RawLow,       .name = "Raw Low"         },
    {.role = ColumnRole::RawLow,       .name = "Raw Min"         },
    {.role = ColumnRole::RawLow,       .name = "Raw Minimum"     },
    {.role = ColumnRole::RawLow,       .name = "Raw Zero"        },
    {.role = ColumnRole::RawHigh,      .name = "Raw High"        },
    {.role = ColumnRole::RawHigh,      .name = "Raw Max"         },
    {.role = ColumnRole::RawHigh,      .name = "Raw Maximum"     },
    {.role = ColumnRole::RawHigh,      .name = "Raw Full"        },
    {.role = ColumnRole::RawHigh,      .name = "Raw Span"        },
    {.role = ColumnRole::EuLow,        .name = "EU Low"          },
    {.role = ColumnRole::EuLow,        .name = "EU Min"          },
    {.role = ColumnRole::EuLow,        .name = "Scaled Low"      },
    {.role = ColumnRole::EuLow,        .name = "Scaled Min"      },
    {.role = ColumnRole::EuLow,        .name = "Eng Low"         },
    {.role = ColumnRole::EuLow,        .name = "Eng Min"         },
    {.role = ColumnRole::EuHigh,       .name = "EU High"         },
    {.role = ColumnRole::EuHigh,       .name = "EU Max"          },
    {.role = ColumnRole::EuHigh,       .name = "Scaled High"     },
    {.role = ColumnRole::EuHigh,       .name = "Scaled Max"      },
    {.role = ColumnRole::EuHigh,       .name = "Eng High"        },
    {.role = ColumnRole::EuHigh,       .name = "Eng Max"         },
    {.role = ColumnRole::Units,        .name = "Units"           },
    {.role = ColumnRole::Units,        .name = "Unit"            },
    {.role = ColumnRole::Units,        .name = "Eng Units"       },
    {.role = ColumnRole::Units,        .name = "Engineering Units"},
    {.role = ColumnRole::Units,        .name = "EU"              },
}};
// clang-format on

// The role in words, for messages: "address", "station", "function code".
[[nodiscard]] std::string_view columnRoleName(ColumnRole role);

// A header name as it is compared: lower case, blanks, tabs, "_" and "-" removed.
[[nodiscard]] std::string normalizedColumnName(std::string_view name);

// The first column whose name is a synonym of the role (synonyms earlier in the table win over
// later ones); empty when there is none.
[[nodiscard]] std::optional<std::size_t> findColumnByRole(const std::vector<std::string> &header, ColumnRole role);

// The first column named name, compared as normalizedColumnName does; empty when there is none.
[[nodiscard]] std::optional<std::size_t> findNamedColumn(const std::vector<std::string> &header, std::string_view name);

// True when the first line of a list with no delimiter is the header of a one-column CSV: a
// synonym of the address column, such as "Address", rather than an address.
[[nodiscard]] bool isAddressHeader(std::string_view firstLine);

// True for a file name that ends in ".csv", in any case ("TAGS.CSV" as Windows tools save it).
[[nodiscard]] bool hasCsvExtension(std::string_view path);

// True for a file name that ends in ".csv" or ".txt", in any case: a tag list, not an address.
[[nodiscard]] bool hasListExtension(std::string_view path);

// The one rule of every command that reads a tag list: the list is a CSV, its first line the
// header, when that line holds a delimiter (foundDelimiter, from detectDelimiter) or is a name of
// the address column alone ("Address"), when the file name ends in .csv in any case, or when an
// option says so (a delimiter or a column given).
[[nodiscard]] bool readsAsCsv(std::string_view path, std::string_view firstLine, char foundDelimiter, bool optionGiven);

// What the first line of a list decides: whether the list is a CSV (readsAsCsv), and for a CSV
// the delimiter and the header's names, blanks and tabs trimmed.
struct ListLayout {
    bool csv;
    char delimiter;                 // '\0' for a plain list
    std::vector<std::string> names; // empty for a plain list
};

// The layout of a list whose first data line is firstLine.  The delimiter is givenDelimiter when
// an option gives one, else the one detectDelimiter finds, else ","; optionGiven is readsAsCsv's.
[[nodiscard]] ListLayout firstLineLayout(std::string_view path, std::string_view firstLine, bool optionGiven,
                                         std::optional<char> givenDelimiter);

// A type or name column, unless it is the address column itself: then the list has none.
[[nodiscard]] std::optional<std::size_t> besideAddress(std::optional<std::size_t> column, std::size_t address);

// The header's names, each quoted as messages show texts, comma-separated: for the message that
// says which columns a list has.
[[nodiscard]] std::string columnList(const std::vector<std::string> &names);

// The synonyms of a role, comma-separated as a person writes them ("Address, Modbus Address").
[[nodiscard]] std::string columnSynonymList(ColumnRole role);

} // namespace rtuaddr::taglist
