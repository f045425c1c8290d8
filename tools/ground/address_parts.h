// The parts of an address text as the driver's parser splits it: the link part ends at the
// first "#", the station part at the first "@" behind it, and the rest names the device and its
// number ("1#2@W40001.05": link "1", station "2", device "W40001.05").  Every reader of the tool
// that needs a part of an address takes it here, so that none splits a text another way.
#pragma once

#include "text/separator_scan.h"

#include <string_view>

namespace rtuaddr::ground {

struct AddressParts {
    std::string_view link;    // the text before the first "#"
    std::string_view station; // the text between the link part and the first "@" behind it
    std::string_view device;  // the rest
    bool hasLink = false;
    bool hasStation = false;
};

[[nodiscard]] constexpr AddressParts addressParts(std::string_view text) noexcept {
    const SeparatorScan scan = scanSeparators(text);
    AddressParts parts;
    std::size_t begin = 0;
    std::size_t stretch = 0;
    if (scan.hash[0] != noPosition) {
        parts.hasLink = true;
        parts.link = text.substr(0, scan.hash[0]);
        begin = scan.hash[0] + 1;
        stretch = 1;
    }
    // The first "@" behind the link part; a second "#" does not end the station part.
    std::size_t at = scan.at[stretch];
    if (at != noPosition) {
        parts.hasStation = true;
        parts.station = text.substr(begin, at - begin);
        begin = at + 1;
    }
    parts.device = text.substr(begin);
    return parts;
}

} // namespace rtuaddr::ground
