// Why a file could not be opened, in words that send the user to the cause: a file that another
// program holds open (on Windows, Excel holds a list or a log it shows) said as such, any other
// reason in the system's words for errno, never a run-time's "Unknown error".
#pragma once

#include <string>
#include <string_view>

namespace rtuaddr::ground {

// Right after a failed fopen of the file shown as shownName, with the errno it left: "tags.csv
// is open in another program (close it there)", "No such file or directory", ...
[[nodiscard]] std::string fileOpenReason(std::string_view shownName, int error);

} // namespace rtuaddr::ground
