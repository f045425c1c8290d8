// Measuring an address as one number, and carrying the distance between two addresses over to
// a third: from W40001 to W40011 is 10 registers, so W40101 converts to W40111.
//
// The address value counts in the unit of the device: the register number for registers,
// register * 16 + bit for register bits, the coil or input number for coils and inputs.  The
// conversion moves the third address with the adjacent areas joined, so a distance may carry an
// address from the input registers into the holding registers or from the coils into the
// discrete inputs.
#pragma once

#include "address/reason.h"
#include "arith/offset_address.h"
#include "text/separator_scan.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace rtuaddr {

// Capacity of the work area that holds a device text with its NUL.
inline constexpr std::size_t deviceTextCapacity = 32;

// The device of an address as the address value reads it.
struct AddressDevice {
    Reason reason;              // None when a row matched; UnknownDevice when no row's prefix begins there
    std::size_t devicePosition; // where the prefix must begin: just after the first "@", else 0
    std::size_t rowIndex;       // the first row whose prefix begins there (its bounds are not looked at)
    std::string_view device;    // that row's prefix, in constant storage; empty when no row matched
};

struct AddressValue : AddressDevice {
    std::int32_t value; // the address value; the previous value when no row matched
};

// A text and the scan of its separators, so that a text is walked once whatever reads it.
struct ScannedText {
    std::string_view text;
    SeparatorScan scan;
};

[[nodiscard]] constexpr ScannedText scannedText(std::string_view text) noexcept {
    return {.text = text, .scan = scanSeparators(text)};
}

// The first row, of the table isWord selects, whose prefix begins just after the first "@" of
// the text (at 0 without "@"; a link part is not skipped).
[[nodiscard]] AddressDevice addressDevice(const ScannedText &text, bool isWord) noexcept;

// Reads text as one number by the row of addressDevice.
//   word rows, coil and input rows: each character after the prefix adds its digit value to
//     previousValue * radix, so the value builds on previousValue (the caller passes 0 for a
//     plain reading).
//   register-bit rows: register * bitSpan + bit, whatever previousValue holds.  The register is
//     read from the characters between the prefix and the first "." after it, the bit (16 bits
//     wide) from the characters after that ".".  Without such a "." the register is 0 and the
//     bit digits are read from index 0 of the whole text.
// No character is tested against the radix: a character that is no digit counts 0, A-F and
// a-f count 10-15.  The number is not tested against the row's bounds.  Arithmetic wraps
// modulo 2^32; nothing is read outside the text, whatever its length.
[[nodiscard]] AddressValue addressValue(const ScannedText &text, bool isWord, std::int32_t previousValue) noexcept;

[[nodiscard]] inline AddressValue addressValue(std::string_view text, bool isWord,
                                               std::int32_t previousValue) noexcept {
    return addressValue(scannedText(text), isWord, previousValue);
}

// Which pair of texts names different devices.
enum class DeviceMismatch : std::uint8_t {
    None,   // all three texts name the same device
    FromTo, // fromText and toText differ (the host sees -2)
    ToBase, // toText and baseText differ (the host sees -3)
};

[[nodiscard]] constexpr std::string_view describe(DeviceMismatch mismatch) noexcept {
    switch (mismatch) {
    case DeviceMismatch::None:
        return "the addresses name the same device";
    case DeviceMismatch::FromTo:
        return "the first two addresses name different devices";
    case DeviceMismatch::ToBase:
        return "the second and third addresses name different devices";
    }
    return "unknown mismatch";
}

// What the host's result buffer receives.
enum class ConversionOutput : std::uint8_t {
    Nothing,      // a device mismatch: the buffer is not touched
    CopyOfBase,   // an exact copy of baseText: distance 0, or a move that does not fit (move says why)
    MovedAddress, // the copy of baseText, then move.text over it from its first byte
};

template <Diagnostics diagnostics> struct Conversion {
    DeviceMismatch mismatch; // None unless the device texts differ
    ConversionOutput output; // what to write
    AddressValue from;       // reading of fromText
    AddressValue to;         // reading of toText
    // Reading of baseText.  The result needs only its device: its value is read for the tool.
    std::conditional_t<diagnostics == Diagnostics::Full, AddressValue, AddressDevice> base;
    std::int32_t distance; // to.value - from.value, modulo 2^32 like the values themselves
    // The move of baseText by the distance; valid when output is MovedAddress, or CopyOfBase
    // with a distance other than 0.
    std::conditional_t<diagnostics == Diagnostics::Full, OffsetAddress, Move<Diagnostics::Verdict>> move;
};

using AddressConversion = Conversion<Diagnostics::Full>;

// Reads fromText and toText with addressValue (previous value 0, device kind from dataType) and
// the device of baseText, compares the device texts byte for byte (an empty device text, no row
// matched, differs from every prefix), and, when the distance is not 0, moves baseText by it
// with the adjacent areas joined.  Only baseText is tested against the data-area bounds.  The
// low 8 bits of the host's dataType select the device kind; the item size plays no part.  The
// full form also writes the moved text into move.text.
template <Diagnostics diagnostics>
void convertScanned(const ScannedText &fromText, const ScannedText &toText, const ScannedText &baseText,
                    std::uint8_t dataType, Conversion<diagnostics> &conversion) noexcept;

extern template void convertScanned<Diagnostics::Verdict>(const ScannedText &, const ScannedText &, const ScannedText &,
                                                          std::uint8_t, Conversion<Diagnostics::Verdict> &) noexcept;
extern template void convertScanned<Diagnostics::Full>(const ScannedText &, const ScannedText &, const ScannedText &,
                                                       std::uint8_t, Conversion<Diagnostics::Full> &) noexcept;

// A host's conversion of three texts of the common form (address/common_form.h, no link part):
// the values of the first two and the device and move of the third taken from their one-pass
// readings.
struct CommonConversion {
    ConversionOutput output;         // CopyOfBase (a distance of 0) or MovedAddress
    Move<Diagnostics::Verdict> move; // as convertScanned leaves it, when MovedAddress
    std::size_t baseLength;          // characters of baseText
    bool writesStation;              // writesStationPart of baseText
};

// True when all three texts are of the common form, name one device and, for a distance other
// than 0, the move fits: common then holds what convertScanned gives for the texts.  False for
// every other case, left to convertScanned: a mismatch of devices, a move that does not fit and
// every text of another form.
[[nodiscard]] bool convertCommonForm(const char *fromText, const char *toText, const char *baseText,
                                     std::uint8_t dataType, CommonConversion &common) noexcept;

// The whole conversion of three texts, for the tool and the tests.
[[nodiscard]] AddressConversion convertAddress(std::string_view fromText, std::string_view toText,
                                               std::string_view baseText, std::uint8_t dataType) noexcept;

} // namespace rtuaddr
