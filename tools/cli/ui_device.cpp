#include "cli/ui_device.h"

#include "cli/device_options.h"
#include "cli/device_values.h"
#include "cli/list_options.h"
#include "cli/output_capture.h"
#include "cli/page_commands.h"
#include "messages/device_messages.h"
#include "protocol/frames.h"
#include "protocol/function_codes.h"
#include "protocol/transport.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace rtuaddr::cli {

namespace {

// poll's options, with --interval defaulting to a second.
constexpr std::array<OptionDef, 16> deviceOwnOptions{
    OptionDef{
              .name = "interval", .valueName = "SECONDS", .help = "time from the start of one scan to the next (default 1)"},
    portOptionDef,
    tcpOptionDef,
    rtuOverTcpOptionDef,
    echoOptionDef,
    typeOptionDef,
    stationOptionDef,
    linkOptionDef,
    strictOptionDef,
    timeoutOptionDef,
    retriesOptionDef,
    wordOrderOptionDef,
    byteOrderOptionDef,
    baudOptionDef,
    parityOptionDef,
    stopBitsOptionDef,
};
constexpr auto deviceOptions = withListOptions(deviceOwnOptions);

// The options that name the device and its line, handed on to write.
constexpr std::array<std::string_view, 11> lineOptions{"port",    "tcp",     "rtu-over-tcp", "echo",
                                                       "timeout", "retries", "word-order",   "byte-order",
                                                       "baud",    "parity",  "stop-bits"};

std::int64_t epochMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string hexText(const std::vector<std::uint8_t> &bytes) {
    std::string text;
    constexpr std::string_view digits = "0123456789ABCDEF";
    for (const std::uint8_t byte : bytes) {
        text += text.empty() ? "" : " ";
        text += digits[byte >> 4U];
        text += digits[byte & 0x0FU];
    }
    return text;
}

void putWord(std::vector<std::uint8_t> &bytes, std::uint32_t word) {
    bytes.push_back(static_cast<std::uint8_t>(word >> 8U));
    bytes.push_back(static_cast<std::uint8_t>(word & 0xFFU));
}

// A frame as it goes on the line: the station and PDU with the CRC on RTU, behind the MBAP header
// on TCP (the transaction number is libmodbus's own and not known here: shown as 0).
std::vector<std::uint8_t> framed(std::uint8_t station, const std::vector<std::uint8_t> &pdu, bool tcp) {
    return tcp ? tcpAdu(0, station, pdu) : rtuAdu(station, pdu);
}

// The answer's frame, from what libmodbus checked and handed back: its data, or the exception.
std::vector<std::uint8_t> answerPdu(const Request &request, const RequestResult &result) {
    std::vector<std::uint8_t> pdu{request.function};
    if (result.error.fault == LinkFault::Exception) {
        return {exceptionAnswerCode(request.function), result.error.exception};
    }
    if (readsRegisters(request)) {
        pdu.push_back(static_cast<std::uint8_t>(2 * result.registers.size()));
        for (const std::uint16_t word : result.registers) {
            putWord(pdu, word);
        }
        return pdu;
    }
    const std::size_t byteCount = (result.bits.size() + 7) / 8;
    pdu.push_back(static_cast<std::uint8_t>(byteCount));
    for (std::size_t i = 0; i < byteCount; ++i) {
        std::uint8_t byte = 0;
        for (std::size_t bit = 0; bit < 8 && i * 8 + bit < result.bits.size(); ++bit) {
            byte = static_cast<std::uint8_t>(byte | ((result.bits[i * 8 + bit] != 0 ? 1U : 0U) << bit));
        }
        pdu.push_back(byte);
    }
    return pdu;
}

class PolledDevice final : public ui::DeviceSession {
public:
    PolledDevice(DeviceSettings settings, RequestPlan plan, Link link, std::uint32_t interval, ui::Fields lineArguments)
        : settings_(std::move(settings)), plan_(std::move(plan)), link_(std::move(link)), interval_(interval),
          lineArguments_(std::move(lineArguments)), good_(plan_.requests.size()), failed_(plan_.requests.size()),
          lastValues_(plan_.tags.size()), lastTimes_(plan_.tags.size()) {}

    [[nodiscard]] std::string planJson() const override {
        JsonArray tags;
        for (std::size_t t = 0; t < plan_.tags.size(); ++t) {
            const PlanTag &tag = plan_.tags[t];
            JsonObject object;
            object.text("address", tag.address)
                .text("name", tag.name)
                .number("line", static_cast<std::int64_t>(tag.line))
                .text("type", valueTypeInfo(tag.type).name)
                .number("count", tag.count);
            if (!plan_.places[t].problem.empty()) {
                object.text("problem", plan_.places[t].problem);
            }
            tags.raw(object.finish());
        }
        JsonArray requests;
        for (const Request &request : plan_.requests) {
            JsonArray served;
            for (const std::size_t tag : request.tags) {
                served.number(static_cast<std::int64_t>(tag));
            }
            JsonObject object;
            object.number("station", request.station)
                .number("function", request.function)
                .text("area", request.area->modbusArea)
                .number("start", request.start)
                .number("quantity", request.quantity)
                .number("firstReference", referenceOf(request, request.start))
                .number("lastReference", referenceOf(request, request.start + request.quantity - 1))
                .raw("tags", served.finish());
            requests.raw(object.finish());
        }
        JsonObject object;
        object.text("target", describeTarget(settings_.link))
            .boolean("tcp", transportOf(settings_.link.transport).mbap)
            .number("intervalMillis", interval_)
            .raw("tags", tags.finish())
            .raw("requests", requests.finish());
        return object.finish();
    }

    [[nodiscard]] std::string scanJson() override {
        const std::int64_t started = epochMillis();
        std::string lineEvent;
        if (!link_ || lineLost_) {
            retake();
            lineEvent = link_ && !lineLost_ ? "open again" : "";
        }
        std::vector<RequestResult> results(plan_.requests.size());
        if (link_) {
            results = scanOnce(*link_, plan_);
        } else {
            for (RequestResult &result : results) {
                result.error = openError_;
            }
        }
        const std::int64_t finished = epochMillis();
        const std::vector<TagReading> readings = tagReadings(plan_, results, settings_.link, settings_.order);
        ++scans_;
        JsonArray requests;
        for (std::size_t r = 0; r < results.size(); ++r) {
            const Request &request = plan_.requests[r];
            const LinkError &error = results[r].error;
            lineLost_ = lineLost_ || error.fault == LinkFault::LineLost;
            ++(error.failed() ? failed_[r] : good_[r]);
            std::vector<std::uint8_t> asked{request.function};
            putWord(asked, request.start);
            putWord(asked, request.quantity);
            JsonObject object;
            object.boolean("ok", !error.failed())
                .number("good", static_cast<std::int64_t>(good_[r]))
                .number("failed", static_cast<std::int64_t>(failed_[r]))
                .text("sent", hexText(framed(request.station, asked, transportOf(settings_.link.transport).mbap)));
            if (error.failed()) {
                object.text("error", describeLinkError(error, subjectOf(request), settings_.link));
            }
            const bool answered = !error.failed() || error.fault == LinkFault::Exception;
            if (answered) {
                object.text("received", hexText(framed(request.station, answerPdu(request, results[r]),
                                                       transportOf(settings_.link.transport).mbap)));
            }
            requests.raw(object.finish());
        }
        JsonArray tags;
        for (std::size_t t = 0; t < readings.size(); ++t) {
            const TagReading &reading = readings[t];
            JsonObject object;
            if (reading.ok) {
                lastValues_[t] = valueTexts(reading);
                lastTimes_[t] = finished;
                JsonArray values;
                for (const std::string &value : lastValues_[t]) {
                    values.text(value);
                }
                object.raw("values", values.finish());
            } else {
                object.text("error", reading.error);
                if (lastTimes_[t] != 0) {
                    JsonArray values;
                    for (const std::string &value : lastValues_[t]) {
                        values.text(value);
                    }
                    object.raw("last", values.finish());
                }
            }
            if (!plan_.tags[t].units.empty()) {
                object.text("units", plan_.tags[t].units); // the engineering value's, for the page to show
            }
            object.number("time", lastTimes_[t]);
            tags.raw(object.finish());
        }
        JsonObject object;
        object.boolean("connected", true)
            .number("scan", static_cast<std::int64_t>(scans_))
            .number("time", started)
            .number("millis", finished - started)
            .text("line", lineEvent)
            .raw("requests", requests.finish())
            .raw("tags", tags.finish());
        return object.finish();
    }

    void release() override { link_.reset(); }

    void retake() override {
        if (link_) {
            lineLost_ = reopenLink(*link_).failed();
            return;
        }
        OpenedLink opened = openLink(settings_.link);
        if (opened.error.failed()) {
            openError_ = opened.error;
            openError_.fault = LinkFault::LineLost;
            openError_.detail = describeOpenError(opened.error, settings_.link);
            return;
        }
        link_ = std::move(opened.link);
        lineLost_ = false;
    }

    [[nodiscard]] ui::Fields deviceOptions() const override { return lineArguments_; }
    [[nodiscard]] std::uint32_t intervalMillis() const override { return interval_; }

private:
    DeviceSettings settings_;
    RequestPlan plan_;
    Link link_;
    std::uint32_t interval_;
    ui::Fields lineArguments_;
    std::vector<std::uint64_t> good_;
    std::vector<std::uint64_t> failed_;
    std::vector<std::vector<std::string>> lastValues_;
    std::vector<std::int64_t> lastTimes_;
    std::uint64_t scans_ = 0;
    bool lineLost_ = false;
    LinkError openError_;
};

std::optional<std::uint32_t> intervalOption(const Arguments &arguments) {
    const auto text = arguments.value("interval");
    if (!text) {
        return 1000;
    }
    double seconds = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), seconds);
    if (text->empty() || error != std::errc() || end != text->data() + text->size() || !std::isfinite(seconds) ||
        seconds < 0.1 || seconds > 3600) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(std::lround(seconds * 1000.0));
}

} // namespace

std::span<const OptionDef> uiDeviceOptions() {
    return deviceOptions;
}

std::unique_ptr<ui::DeviceSession> openUiDevice(const ui::CommandCall &call, ui::CommandOutput &failure) {
    if (failure.refused = pageRefusal(call); !failure.refused.empty()) {
        failure.status = exitUsage;
        return nullptr;
    }
    OutputCapture err;
    const Arguments parsed = callArguments(call);
    DeviceSettings settings;
    std::optional<std::uint32_t> interval;
    std::string problem;
    if (parsed.positional.size() != 1) {
        problem = "the device is read by the plan of one tag list";
    } else if (auto settingsError = readDeviceSettings(parsed, settings)) {
        problem = *settingsError;
    } else if (!settings.hasTarget) {
        problem = "give the device with --port DEVICE, --tcp HOST[:PORT] or --rtu-over-tcp HOST[:PORT]";
    } else if (interval = intervalOption(parsed); !interval) {
        problem = "--interval SECONDS must be a number from 0.1 to 3600";
    }
    if (!problem.empty() || err.stream() == nullptr) {
        failure.status = exitUsage;
        failure.err = "rtuaddr: ui: " + problem + "\n";
        return nullptr;
    }
    const Io io{.out = err.stream(), .err = err.stream(), .json = false};
    PlannedLink planned = planAndOpen("ui", parsed, settings, io);
    if (planned.status) {
        failure.status = *planned.status;
        failure.err = err.finish();
        return nullptr;
    }
    ui::Fields lineArguments;
    for (const auto &option : parsed.options) {
        if (std::find(lineOptions.begin(), lineOptions.end(), option.first) != lineOptions.end()) {
            lineArguments.push_back(option);
        }
    }
    return std::make_unique<PolledDevice>(std::move(settings), std::move(planned.plan), std::move(planned.opened.link),
                                          *interval, std::move(lineArguments));
}

} // namespace rtuaddr::cli
