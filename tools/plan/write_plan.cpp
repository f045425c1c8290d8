/*
 * Plans writes in passes over the tags. Each tag is first placed and encoded, or given a refusal
 * that keeps it out of the later passes while the others go on. The remaining tags are sorted by
 * station, kind and address, so that finding overlaps and joining adjacent items both need only a
 * look at the neighbour before. The function of a joined run is settled last, because it depends
 * on how many items ended up in it. Places, refusals and encoded words share the tag's index
 * throughout.
 */
#include "plan/write_plan.h"
#include "protocol/function_codes.h"

#include "ground/plain_text.h"
#include "messages/device_messages.h"
#include "messages/messages.h"
#include "protocol/limits.h"

#include <algorithm>
#include <tuple>

namespace rtuaddr::plan {

using namespace rtuaddr::ground;
using namespace rtuaddr::protocol;
using namespace rtuaddr::messages;

namespace {

// "Speed (W40010)", "W40010": a tag as the messages name it.
std::string tagText(const PlanTag &tag) {
    return tag.name.empty() ? displayText(tag.address) : displayText(tag.name) + " (" + displayText(tag.address) + ")";
}

// Goes by the area's read function, so place.area must be set; planWrites asks only about tags
// that placeRefusal has let through.
bool isCoil(const TagPlace &place) {
    return place.area->readFunction == function::readCoils;
}

// Why the tag cannot be written, before its value is looked at; empty when it can.
std::string placeRefusal(const PlanTag &tag, const TagPlace &place, bool tcp) {
    if (!tag.problem.empty()) {
        return tag.problem;
    }
    if (!place.problem.empty()) {
        return place.problem;
    }
    // The area is dereferenced from here on, which is why a problem of the place itself is
    // returned first.
    if (place.area->writeSingle == 0) {
        return std::string(place.area->areaName) + " are read-only: Modbus has no function that writes them";
    }
    // Over Modbus TCP the station is the unit id, sent as read sends it (0 to 247 and 255); on a
    // serial line a write goes to 1 to 247 only.
    if (std::string unsent = unsentWriteReason(place.station, tcp); !unsent.empty()) {
        return unsent;
    }
    // An array of coils is a run of coils, written as one (0x0F); a register's bits are written
    // one at a time.
    if (tag.count != 1 && place.area->registerBit) {
        return "write takes one bit of a register at a time, not " + std::to_string(tag.count);
    }
    return {};
}

// A run of registers or coils side by side, as one request: the function its size and the
// caller's choice give.
WriteStep runStep(const WriteChoices &choices, std::uint8_t station, const ModbusArea *area, std::uint32_t start,
                  bool coils) {
    WriteStep step;
    step.station = station;
    step.area = area;
    step.start = start;
    // 0 stands for no forced function; settleFunction replaces it once no more items can join the
    // run.
    step.function = coils ? choices.coilFunction.value_or(0) : choices.registerFunction.value_or(0);
    return step;
}

// Call it only after the last item has joined the step, since the choice follows the final size:
// one register gives writeSingleRegister, two give writeMultipleRegisters. A forced function is
// not 0 and stays as it is.
void settleFunction(WriteStep &step, bool coils) {
    const std::size_t size = coils ? step.bits.size() : step.registers.size();
    if (step.function == 0) {
        step.function = coils ? (size == 1 ? function::writeSingleCoil : function::writeMultipleCoils)
                              : (size == 1 ? function::writeSingleRegister : function::writeMultipleRegisters);
    }
}

} // namespace

std::string stepItems(const WriteStep &step) {
    // Messages show reference numbers, not the 0-based address: with a referenceBase of 40001,
    // four registers from start 9 are named 40010 to 40013.
    const std::uint32_t first = step.area->referenceBase + step.start;
    if (step.registerBit) {
        return std::string(step.area->itemName) + " " + std::to_string(first) + "." + std::to_string(step.bit);
    }
    const std::uint32_t quantity = step.quantity();
    if (quantity == 1) {
        return std::string(step.area->itemName) + " " + std::to_string(first);
    }
    return std::string(step.area->modbusArea) + " " + std::to_string(first) + " to " +
           std::to_string(first + quantity - 1);
}

// Text that needs no conversion goes whole to encodeValues. Otherwise it is split here, and each
// item is turned into raw text and encoded on its own, so that a problem can name the item by its
// position. The first bad item ends the work and no registers are returned.
EncodedValue encodeTagValues(const PlanTag &tag, std::string_view text, ByteOrder order, bool decimalComma) {
    if (!tag.scaling && !decimalComma) {
        return encodeValues(tag.type, tag.length, tag.count, text, order);
    }
    if (tag.type == ValueType::String) {
        return encodeValues(tag.type, tag.length, tag.count, text, order); // characters, not numbers
    }
    // With a decimal comma the values of an array are separated by ';' ("1,5;2;-3").
    const char separator = decimalComma ? ';' : ',';
    EncodedValue all;
    std::uint32_t given = 0;
    std::size_t from = 0;
    while (true) {
        // A single value is not split, so a separator inside it stays part of the item and is
        // judged with it.
        const std::size_t end = tag.count > 1 ? text.find(separator, from) : std::string_view::npos;
        const std::string_view item = trimBlanks(text.substr(from, end == std::string_view::npos ? end : end - from));
        ++given;
        // Items beyond the array's size are counted but not encoded, so that the message below can
        // say how many were given: three values for an array of two end in "not 3".
        if (given <= tag.count) {
            const std::string where = tag.count > 1 ? "value " + std::to_string(given) + ": " : std::string();
            std::string raw(item);
            if (tag.scaling) {
                RawText converted = rawTextOf(item, *tag.scaling, tag.type, decimalComma);
                if (!converted.problem.empty()) {
                    return {.registers = {}, .problem = where + converted.problem};
                }
                raw = std::move(converted.text);
            } else if (const auto comma = raw.find(','); comma != std::string::npos && tag.type != ValueType::Bool) {
                // Only the first comma becomes a point, "12,5" to "12.5"; a second one stays in
                // the text for encodeValue to judge.
                raw[comma] = '.';
            }
            EncodedValue one = encodeValue(tag.type, raw, order, tag.length);
            if (!one.problem.empty()) {
                std::string problem = where;
                if (tag.scaling) {
                    // The raw text is named beside the item because the problem is about the raw
                    // value, which the user never typed.
                    problem.append(item).append(" is raw ").append(raw).append(": ");
                }
                problem += one.problem;
                return {.registers = {}, .problem = std::move(problem)};
            }
            all.registers.insert(all.registers.end(), one.registers.begin(), one.registers.end());
        }
        if (end == std::string_view::npos) {
            break;
        }
        from = end + 1;
    }
    if (given != tag.count) {
        return {.registers = {},
                .problem = "an array of " + std::to_string(tag.count) + " takes " + std::to_string(tag.count) +
                           " values separated by " + (decimalComma ? "semicolons" : "commas") + ", not " +
                           std::to_string(given)};
    }
    return all;
}

WritePlan planWrites(std::vector<PlanTag> tags, std::vector<std::string> values, const WriteChoices &choices,
                     bool tcp) {
    WritePlan plan;
    plan.tags = std::move(tags);
    plan.values = std::move(values);
    plan.refusal.resize(plan.tags.size());
    // The registers (or the one bit) of each tag's value.
    std::vector<std::vector<std::uint16_t>> words(plan.tags.size());
    for (std::size_t t = 0; t < plan.tags.size(); ++t) {
        const PlanTag &tag = plan.tags[t];
        // A place is added for refused tags too; skipping one would shift the index of every later
        // tag.
        plan.places.push_back(placeTag(tag, choices.station));
        const TagPlace &place = plan.places.back();
        // The first reason found is kept, and a value is encoded only when there is none. force
        // lifts just the list's Read Only mark below, not an area that has no write function.
        std::string refusal = placeRefusal(tag, place, tcp);
        // The list's word for the tag, judged before anything is sent, as a read-only area is.
        if (refusal.empty() && tag.access == TagAccess::ReadOnly && !choices.force) {
            refusal = "the tag list marks it Read Only: not written (--force writes it all the same)";
        }
        if (refusal.empty()) {
            EncodedValue value =
                encodeTagValues(tag, plan.values[t], tag.order.value_or(choices.order), choices.decimalComma);
            refusal = value.problem;
            words[t] = std::move(value.registers);
        }
        if (refusal.empty() && words[t].size() > maxWriteRegisters) {
            refusal = "the value takes " + std::to_string(words[t].size()) + " registers, more than the " +
                      std::to_string(maxWriteRegisters) + " one write request (0x10) may hold";
        }
        plan.refusal[t] = std::move(refusal);
    }
    // The tags to write by station, area and address; two that share a register or coil would
    // give it two values, so nothing is written.
    std::vector<std::size_t> order;
    for (std::size_t t = 0; t < plan.tags.size(); ++t) {
        if (plan.refusal[t].empty()) {
            order.push_back(t);
        }
    }
    // false sorts before true: within a station registers come before coils, and a whole register
    // comes before the bits of the same register.
    const auto key = [&](std::size_t t) {
        const TagPlace &place = plan.places[t];
        return std::tuple(place.station, isCoil(place), place.start, place.area->registerBit, place.bit);
    };
    std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
    for (std::size_t i = 1; i < order.size(); ++i) {
        const TagPlace &before = plan.places[order[i - 1]];
        const TagPlace &place = plan.places[order[i]];
        const bool bothBits = before.area->registerBit && place.area->registerBit;
        // With the tags sorted by start, any overlap also shows between some pair of neighbours. A
        // value at 10 with a span of 2 overlaps a bit of register 11, since 11 < 12, but bits 3
        // and 4 of register 11 may both be written.
        const bool overlap = before.station == place.station && isCoil(before) == isCoil(place) &&
                             place.start < before.start + before.span && (!bothBits || before.bit == place.bit);
        if (overlap) {
            // Returning before any step is built leaves the steps empty, so there is nothing a
            // caller could send by mistake.
            plan.problem = tagText(plan.tags[order[i - 1]]) + " and " + tagText(plan.tags[order[i]]) +
                           " share a register or coil: one write cannot give it two values; nothing is written";
            return plan;
        }
    }
    for (const std::size_t t : order) {
        const TagPlace &place = plan.places[t];
        const bool coil = isCoil(place);
        if (place.area->registerBit) {
            WriteStep step = runStep(choices, place.station, place.area, place.start, false);
            step.registerBit = true;
            step.bit = place.bit;
            step.bitValue = words[t][0] != 0;
            // Auto is planned with the mask function just as Mask is. A forced registerFunction
            // counts for a bit only when its register is read and written back.
            step.function = choices.bitWrite == BitWrite::ReadModifyWrite
                                ? choices.registerFunction.value_or(function::writeSingleRegister)
                                : std::uint8_t{function::maskWriteRegister};
            step.tags = {t};
            plan.steps.push_back(std::move(step));
            continue;
        }
        const std::size_t limit = coil ? maxWriteBits : maxWriteRegisters;
        // 0x05 and 0x06 write one item each: a value of several registers takes one request each.
        const bool single = (coil ? choices.coilFunction : choices.registerFunction) ==
                            (coil ? function::writeSingleCoil : function::writeSingleRegister);
        WriteStep *last = plan.steps.empty() ? nullptr : &plan.steps.back();
        for (std::size_t i = 0; i < words[t].size(); ++i) {
            const std::uint32_t address = place.start + static_cast<std::uint32_t>(i);
            const std::size_t size = last == nullptr ? 0 : (coil ? last->bits.size() : last->registers.size());
            // An item joins only when it directly follows the last one of the same station and
            // kind. Runs cross tag borders, and the limit can fall within a tag: with 123
            // registers allowed, a value of two that begins as the 123rd leaves its second
            // register to the next step.
            const bool joins = last != nullptr && !last->registerBit && last->station == place.station &&
                               (last->area->readFunction == function::readCoils) == coil &&
                               last->start + size == address && size < limit && !single;
            if (!joins) {
                plan.steps.push_back(runStep(choices, place.station, place.area, address, coil));
                // push_back may move the steps in memory, so the pointer must be taken again.
                last = &plan.steps.back();
            }
            if (coil) {
                last->bits.push_back(static_cast<std::uint8_t>(words[t][i] != 0 ? 1 : 0));
            } else {
                last->registers.push_back(words[t][i]);
            }
            // A tag's items are added one after another, so comparing with the last entry is
            // enough to list it once per step.
            if (last->tags.empty() || last->tags.back() != t) {
                last->tags.push_back(t);
            }
        }
    }
    for (WriteStep &step : plan.steps) {
        // Bit steps already have their function, and their empty registers would give
        // settleFunction a size of 0.
        if (!step.registerBit) {
            settleFunction(step, step.area->readFunction == function::readCoils);
        }
    }
    return plan;
}

} // namespace rtuaddr::plan
