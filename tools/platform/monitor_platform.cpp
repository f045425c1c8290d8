/*
 * Turns a sample's clock time into text and asks the system how many rows a terminal shows. The
 * local-time writers share one path: localTime splits the time into calendar fields, UTC offset
 * and milliseconds, formatted writes the fields, and millisText adds the fraction that strftime
 * has no format for. The UTC branch of spreadsheetTimeText makes the same split itself, with
 * gmtime in place of localtime.
 */
#include "platform/monitor_platform.h"

#include <array>
#include <ctime>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace rtuaddr::platform {

namespace {

struct LocalTime {
    std::tm fields{};
    long offsetSeconds = 0; // east of UTC
    int millis = 0;
};

LocalTime localTime(SampleTime time) {
    LocalTime local;
    const auto since = time.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    local.millis = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(since - seconds).count());
    const std::time_t whole = static_cast<std::time_t>(seconds.count());
#ifdef _WIN32
    localtime_s(&local.fields, &whole);
    // The offset of the local time, its daylight saving included: the local fields read as UTC.
    std::tm copy = local.fields;
    // _mkgmtime may rewrite the fields it is given, so it works on the copy. Local 14:00 at 13:00
    // UTC gives 3600.
    local.offsetSeconds = static_cast<long>(_mkgmtime(&copy) - whole);
#else
    localtime_r(&whole, &local.fields);
    local.offsetSeconds = local.fields.tm_gmtoff;
#endif
    // duration_cast cuts toward zero, so a time before 1970 leaves a negative rest: 1.250 s before
    // the epoch gives -1 s and -250 ms, written as .000.
    if (local.millis < 0) {
        local.millis = 0;
    }
    return local;
}

std::string formatted(const char *format, const std::tm &fields) {
    std::array<char, 64> text{};
    // strftime returns 0 when the text does not fit, which yields an empty string.
    const std::size_t length = std::strftime(text.data(), text.size(), format, &fields);
    return {text.data(), length};
}

// Holds for 0 to 99 only: 7 gives "07".
std::string twoDigits(long value) {
    return std::string(1, static_cast<char>('0' + value / 10)) + static_cast<char>('0' + value % 10);
}

// Adding 1000 keeps the leading zeros, and the point then replaces the 1: 45 becomes "1045", then
// ".045". The value must lie in 0 to 999.
std::string millisText(int millis) {
    std::string text = std::to_string(1000 + millis);
    text[0] = '.';
    return text;
}

} // namespace

std::string localTimeText(SampleTime time) {
    const LocalTime local = localTime(time);
    return formatted("%H:%M:%S", local.fields) + millisText(local.millis);
}

std::string isoTimeText(SampleTime time) {
    const LocalTime local = localTime(time);
    // The sign is written apart from the digits, so the division works on the magnitude: -12600 s
    // is 210 minutes, written "-03:30".
    const long offset = local.offsetSeconds < 0 ? -local.offsetSeconds : local.offsetSeconds;
    const long minutes = offset / 60;
    return formatted("%Y-%m-%dT%H:%M:%S", local.fields) + millisText(local.millis) +
           (local.offsetSeconds < 0 ? "-" : "+") + twoDigits(minutes / 60 % 100) + ":" + twoDigits(minutes % 60);
}

std::string spreadsheetTimeText(SampleTime time, bool utc) {
    if (!utc) {
        const LocalTime local = localTime(time);
        return formatted("%Y-%m-%d %H:%M:%S", local.fields) + millisText(local.millis);
    }
    const auto since = time.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    const int millis = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(since - seconds).count());
    const std::time_t whole = static_cast<std::time_t>(seconds.count());
    std::tm fields{};
#ifdef _WIN32
    gmtime_s(&fields, &whole);
#else
    gmtime_r(&whole, &fields);
#endif
    return formatted("%Y-%m-%d %H:%M:%S", fields) + millisText(millis < 0 ? 0 : millis);
}

int terminalRows(std::FILE *stream) {
#ifdef _WIN32
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (handle == INVALID_HANDLE_VALUE || GetConsoleScreenBufferInfo(handle, &info) == 0) {
        return 0;
    }
    // The visible window counts, not the whole scroll buffer. Both edges are inclusive: 0 to 29 is
    // 30 rows.
    return info.srWindow.Bottom - info.srWindow.Top + 1;
#else
    winsize size{};
    if (::ioctl(::fileno(stream), TIOCGWINSZ, &size) != 0) {
        return 0;
    }
    return size.ws_row;
#endif
}

} // namespace rtuaddr::platform
