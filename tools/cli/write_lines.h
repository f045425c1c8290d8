// write's work on its lines: the tags that go over each line and their write plan, each step
// sent (or shown by --dry-run) and its answer checked, the values read back by --verify, and what
// became of each tag as lines of text or JSON objects.
#pragma once

#include "cli/device_options.h"
#include "cli/device_values.h"
#include "cli/write_steps.h"
#include "plan/write_plan.h"

#include <optional>
#include <string>
#include <vector>

namespace rtuaddr::cli {

// The tags and values that write was given, with the warnings about their list.
struct WriteInput {
    std::vector<plan::PlanTag> tags;
    std::vector<std::string> values;
    bool names = false;
    std::vector<std::string> warnings; // of the tag list
};

// The tags that go over one line, their plan and what became of each.
struct LineWrite {
    std::optional<std::uint8_t> link; // the --line's link; empty for --port or --tcp
    ground::LinkTarget target;
    WriteInput input;
    plan::WritePlan plan;
    std::vector<TagOutcome> outcomes;
    link::Link opened;
};

// The tags of the input by the line they go over: each --line takes its link's, in the order of
// the lines; without --line every tag goes over the one line.
[[nodiscard]] std::vector<LineWrite> writesByLine(const DeviceSettings &settings, const WriteInput &input);

// The values of one line written step by step as its plan lays them out, each answer checked;
// "wrote ..." for each step that was written, unless json.
void sendWrites(const Io &io, LineWrite &write, const plan::WriteChoices &choices, bool json);

// The lines of a step that is not sent: the request and its frame.
void dryRunStep(const Io &io, const plan::WritePlan &plan, const plan::WriteStep &step, bool tcp, bool names,
                std::vector<TagOutcome> &outcomes);

// Reads every tag that was written back and compares its registers with the value written, so
// that 1.10 and 1.1 are the same float.
void verifyWrites(const Io &io, link::LinkContext &link, const plan::WritePlan &plan, std::vector<TagOutcome> &outcomes,
                  const DeviceSettings &settings, const ground::LinkTarget &target, const Arguments &arguments,
                  bool names);

// Each tag's outcome as one JSON object, with the link of its line where there is one.
void writeJson(const Io &io, const plan::WritePlan &plan, const std::vector<TagOutcome> &outcomes, bool names, bool tcp,
               std::optional<std::uint8_t> link);

} // namespace rtuaddr::cli
