// A guess at the type of two neighbouring registers of a device nobody has described: a float in
// the one byte order where they read as a number an engineer would write, for a draft tag list
// to propose and a person to confirm.
#pragma once

#include "plan/byte_order.h"

#include <cstdint>
#include <optional>
#include <string>

namespace rtuaddr::plan {

// The float two registers hold (first at the lower address) in the one order of the four where
// it is plausible: a normal number (no zero, no denormal, NaN or infinity) of magnitude 1e-3 to
// 1e7, written in at most 6 significant digits.  Empty when no order, or more than one, gives
// such a number: then nothing is guessed.
struct FloatGuess {
    ByteOrder order;
    std::string value; // "2.5"
};
[[nodiscard]] std::optional<FloatGuess> guessFloat(std::uint16_t first, std::uint16_t second);

} // namespace rtuaddr::plan
