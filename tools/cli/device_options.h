// The options that the commands talking to a device share: the tags and their plan, the serial
// line, the word order, and where the device is (--port, --tcp or --rtu-over-tcp) and whether its
// line echoes (--echo).
#pragma once

#include "cli/commands.h"
#include "cli/line_options.h"
#include "cli/list_options.h"
#include "link/modbus_link.h"
#include "messages/device_messages.h"
#include "plan/map_plan.h"
#include "plan/request_plan.h"
#include "plan/row_tag.h"
#include "plan/serial_line.h"
#include "taglist/tag_list.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace rtuaddr::cli {

inline constexpr OptionDef typeOptionDef{
    .name = "type",
    .valueName = "T",
    .help = "value type of the addresses given on the command line (and of tags without a type): bool, int16, "
            "uint16, int32, uint32, float, int64, uint64, double, bcd16, bcd32, string[N]; an array as T[COUNT] "
            "(real[10]); default bool for a B address or one with \".\", else int16"};
inline constexpr OptionDef countOptionDef{
    .name = "count", .valueName = "N", .help = "values of the type at each address given (default 1)"};
inline constexpr OptionDef stationOptionDef{
    .name = "station", .valueName = "S", .help = "station of the addresses without one (default 1)"};
inline constexpr OptionDef maxRegistersOptionDef{
    .name = "max-registers", .valueName = "N", .help = "registers one read request may ask for (1-125, default 125)"};
inline constexpr OptionDef maxBitsOptionDef{.name = "max-bits",
                                            .valueName = "N",
                                            .help =
                                                "coils or inputs one read request may ask for (1-2000, default 2000)"};
inline constexpr OptionDef maxGapOptionDef{
    .name = "max-gap",
    .valueName = "N",
    .help = "unused registers or bits a request may read to join two neighbouring requests (default 0)"};
inline constexpr OptionDef deviceMapOptionDef{
    .name = "device-map",
    .valueName = "FILE",
    .help = "the device's present ranges (scan --map --out-map): join requests across gaps it holds when that takes "
            "less time",
    .file = true};
inline constexpr OptionDef baudOptionDef{.name = "baud",
                                         .valueName = "BAUD",
                                         .help =
                                             "baud rate, 1200 to 921600 (default 9600, from the driver description)"};
inline constexpr OptionDef parityOptionDef{
    .name = "parity", .valueName = "P", .help = "none, even or odd (default even, the Modbus serial-line default)"};
inline constexpr OptionDef stopBitsOptionDef{.name = "stop-bits", .valueName = "N", .help = "1 or 2 (default 1)"};
inline constexpr OptionDef wordOrderOptionDef{
    .name = "word-order",
    .valueName = "ORDER",
    .help = "high-first (default: the register at the lower address holds the high word) or low-first"};
inline constexpr OptionDef byteOrderOptionDef{
    .name = "byte-order",
    .valueName = "ORDER",
    .help = "ABCD (default: high word first, high byte first), BADC (bytes swapped), CDAB (low word first) or DCBA "
            "(both); a tag list's Byte Order column wins"};
inline constexpr OptionDef portOptionDef{
    .name = "port", .valueName = "DEVICE", .help = "serial port of the Modbus RTU line (/dev/ttyUSB0, COM3)"};
inline constexpr OptionDef tcpOptionDef{
    .name = "tcp", .valueName = "HOST[:PORT]", .help = "talk Modbus TCP to HOST (port 502 unless given)"};
inline constexpr OptionDef rtuOverTcpOptionDef{
    .name = "rtu-over-tcp",
    .valueName = "HOST[:PORT]",
    .help = "send RTU frames with their CRC over TCP to a serial device server at HOST (port 502 unless given)"};
inline constexpr OptionDef echoOptionDef{
    .name = "echo",
    .valueName = "MODE",
    .help = "auto (default: an echoing RS-485 adapter is recognised and its echo dropped), on (drop every "
            "request's echo) or off (take the line as clean)"};
inline constexpr OptionDef timeoutOptionDef{
    .name = "timeout",
    .valueName = "MS",
    .help = "time for each whole answer beyond its own time on the line (default 1000)"};
inline constexpr OptionDef retriesOptionDef{
    .name = "retries",
    .valueName = "N",
    .help = "tries again at once after a timeout or a bad answer (default 0): a dead request takes "
            "about (N+1) x --timeout"};
inline constexpr OptionDef scaleOptionDef{
    .name = "scale",
    .valueName = "FACTOR",
    .help = "the addresses given hold raw values: value = raw x FACTOR + OFFSET (a list's Scale column wins)"};
inline constexpr OptionDef offsetOptionDef{
    .name = "offset", .valueName = "OFFSET", .help = "added to raw x --scale (default 0)"};
inline constexpr OptionDef csvOptionDef{.name = "csv", .valueName = "", .help = "answer as CSV"};

struct DeviceSettings {
    plan::PlanLimits limits;
    std::uint8_t station = 1;
    std::optional<ground::ValueType> type;
    std::uint32_t length = 0; // characters of a string --type (string[20])
    std::uint32_t count = 1;
    taglist::ListOptions list;                // --column, --station-column, ..., --from
    std::optional<std::uint8_t> selectedLink; // --link: the link whose tags are read
    bool strict = false;                      // a warning about the list is an error
    plan::ByteOrder order = plan::ByteOrder::Abcd;
    std::optional<plan::Scaling> scaling; // --scale and --offset, for the addresses given
    std::optional<std::string> deviceMap; // --device-map: plan within the device's ranges
    ground::LinkTarget link;              // serial settings, port or host, timeout and retries
    std::vector<LineOption> lines;        // --line N=CONNECTION: a line for each link
    bool hasTarget = false;               // --port, --tcp or a --line
};

// Reads the options above that the command has; the message of the first bad one.  The
// options named in ownOptions mean something else to the command (poll's --count counts polls,
// serve's --station and --tcp are the stations and the address it serves): they are left to it,
// and the settings keep their defaults.
[[nodiscard]] std::optional<std::string> readDeviceSettings(const Arguments &arguments, DeviceSettings &settings,
                                                            std::span<const std::string_view> ownOptions = {});

// A tag list that cannot be used: the message, and the exit status (exitFile when the file cannot
// be opened or read, exitUsage when it is no tag list).
struct TagsProblem {
    std::string message;
    int status;
};

// The tags of the positional arguments: a tag list for each one that names a file ("-" is
// standard input), else an address with --type and --count; the tags of the link of --link only.
// The warnings about the lists (no type column, a station of an address that differs from its
// column) go to warnings, "FILE: message" or "FILE:LINE: message".  The problem when a list
// cannot be read, when its tags lie on more than one link, or, under --strict, when there is a
// warning.  With allLinks the tags of every link are kept, for a caller that takes some of them
// and then calls selectLinkTags on those (write --list).
[[nodiscard]] std::optional<TagsProblem> collectTags(const Arguments &arguments, const DeviceSettings &settings,
                                                     std::vector<plan::PlanTag> &tags,
                                                     std::vector<std::string> &warnings, bool allLinks = false);

// The tags of the link of --link only; the problem when, without --link or --line, they lie on
// more than one, or when a link of theirs has no --line.
[[nodiscard]] std::optional<TagsProblem> selectLinkTags(const DeviceSettings &settings,
                                                        std::vector<plan::PlanTag> &tags);

// The plan of the tags: within the device map's ranges with --device-map (as planWithMap joins
// them at the line's settings and the turnaround), else as makePlan cuts them.  The problem when
// the map cannot be read.
[[nodiscard]] std::optional<TagsProblem> planTags(std::vector<plan::PlanTag> tags, const DeviceSettings &settings,
                                                  double turnaroundMicros, plan::MapPlan &planned);

// A device command stopped before it talks to the device: the message as one JSON object with
// --json, else a line on standard error.  Returns status.
int deviceCommandFailure(std::string_view command, const Arguments &arguments, const Io &io, const std::string &message,
                         int status);

// The link of a tag: the one its address names, else its list's or --link's.
[[nodiscard]] std::uint8_t tagLink(const plan::PlanTag &tag);

// "B1", "Pump1_Run (B1)": a tag as messages name it.
[[nodiscard]] std::string tagLabel(const plan::PlanTag &tag);

// The mbpoll target of the settings: the port given, the TCP host, or the placeholder.
[[nodiscard]] plan::MbpollTarget mbpollTarget(const DeviceSettings &settings);

} // namespace rtuaddr::cli

namespace rtuaddr::cli {

// The plan of one encoded address, as encode and lint --json show it: the requests that read
// count items of the data type at the driver's serial settings.
[[nodiscard]] plan::RequestPlan encodingPlan(const EncodedAddress &encoded, std::uint8_t dataType, std::uint32_t count);

// The plan of an encoded address in encode's text: each request and its mbpoll command, the
// reason it is not read, a station warning.
void writeEncodingPlan(const Io &io, const plan::RequestPlan &plan);

// The same as members of the "modbus" object: quantity (what the plan reads in all), mbpoll (its
// first command), requests, and notRead and warning where they apply.
void addEncodingPlanJson(messages::JsonObject &modbus, const plan::RequestPlan &plan);

} // namespace rtuaddr::cli
