/*
 * Turns the answers to a plan's requests into one reading per tag, and readings into text.
 * tagReadings first gathers each tag's words from the requests that serve it, then cuts them into
 * values, so a tag split over several requests is decoded only once it is whole. Errors stay with
 * the tag they concern and leave the others readable. valueTexts relies on the layout set here,
 * where zero registers per value means one word, 0 or 1, for each value.
 */
#include "plan/tag_values.h"

#include <algorithm>
#include <span>

namespace rtuaddr::plan {

using namespace rtuaddr::ground;
using namespace rtuaddr::messages;

// results must run parallel to plan.requests, as readSplitting leaves them. order serves the tags
// that have no byte order of their own.
std::vector<TagReading> tagReadings(const RequestPlan &plan, const std::vector<RequestResult> &results,
                                    const LinkTarget &target, ByteOrder order) {
    const std::size_t tagCount = plan.tags.size();
    std::vector<TagReading> readings(tagCount);
    // Every tag's registers or bits side by side in one buffer: tag t's from offsets[t].
    std::vector<std::size_t> offsets(tagCount + 1, 0);
    for (std::size_t t = 0; t < tagCount; ++t) {
        const TagPlace &place = plan.places[t];
        // A running sum in which a tag without a place takes no room: spans of 2, none and 4 give
        // offsets 0, 2, 2 and 6. The extra last entry is the size of the buffer.
        offsets[t + 1] = offsets[t] + (place.problem.empty() ? place.span : 0);
        if (!place.problem.empty()) {
            readings[t].error = place.problem;
        }
    }
    std::vector<std::uint16_t> words(offsets.back());
    for (std::size_t r = 0; r < plan.requests.size() && r < results.size(); ++r) {
        const Request &request = plan.requests[r];
        const RequestResult &result = results[r];
        const bool registers = readsRegisters(request);
        std::string failure; // the request's error in words, told once for all its tags
        for (const std::size_t t : request.tags) {
            TagReading &reading = readings[t];
            // The first error stands. One failed part fails the whole tag, whatever its other
            // requests answered.
            if (!reading.error.empty()) {
                continue;
            }
            // A tag read by several requests carries the time of the latest one, and a failed
            // answer counts as well.
            reading.at = std::max(reading.at, result.at);
            if (result.error.failed()) {
                if (failure.empty()) {
                    failure = describeLinkError(result.error, subjectOf(request), target);
                }
                reading.error = failure;
                continue;
            }
            const TagPlace &place = plan.places[t];
            // Only the overlap of tag and request is copied. A tag of 200 registers from 100, read
            // as 125 and 75, takes addresses 100 to 224 from the first request and 225 to 299 from
            // the second, which land at its words 0 to 124 and 125 to 199.
            const std::uint32_t from = std::max(place.start, request.start);
            const std::uint32_t to = std::min(place.start + place.span, request.start + request.quantity);
            std::uint16_t *tagWords = words.data() + offsets[t];
            for (std::uint32_t address = from; address < to; ++address) {
                tagWords[address - place.start] =
                    registers ? result.registers[address - request.start] : result.bits[address - request.start];
            }
        }
    }
    for (std::size_t t = 0; t < tagCount; ++t) {
        TagReading &reading = readings[t];
        if (!reading.error.empty()) {
            continue;
        }
        const PlanTag &tag = plan.tags[t];
        const TagPlace &place = plan.places[t];
        const std::uint16_t *tagWords = words.data() + offsets[t];
        reading.raw.assign(tagWords, tagWords + place.span);
        reading.type = tag.type;
        reading.order = tag.order.value_or(order);
        reading.scaling = tag.scaling;
        // Zero marks values that are single bits, whether taken out of registers or read as coils
        // and inputs. Code that divides by this number has to test for it first.
        reading.registersPerValue = place.area->registerBit ? 0 : valueRegisters(tag.type, tag.length);
        if (place.area->registerBit) {
            reading.words.resize(tag.count);
            for (std::uint32_t i = 0; i < tag.count; ++i) {
                // Counted from bit 0 of the tag's first register and carried on into the next
                // ones. From bit 14, four values are bits 14 and 15 of the first register and bits
                // 0 and 1 of the second.
                const std::uint32_t bit = place.bit + i;
                reading.words[i] = (tagWords[bit / 16] >> (bit % 16)) & 1U;
            }
        } else if (reading.registersPerValue == 0) {
            reading.words.resize(tag.count);
            for (std::uint32_t i = 0; i < tag.count; ++i) {
                reading.words[i] = tagWords[i] != 0 ? 1 : 0;
            }
        } else {
            reading.words.assign(tagWords, tagWords + std::size_t{tag.count} * reading.registersPerValue);
        }
        // Checked now so that the tag is marked as failed before anyone asks for its texts.
        if (valueTypeInfo(tag.type).bcd) {
            // Registers that hold no value of the type (a BCD digit above 9) fail the tag.
            for (std::uint32_t i = 0; i < tag.count; ++i) {
                const std::span<const std::uint16_t> value(
                    reading.words.data() + std::size_t{i} * reading.registersPerValue, reading.registersPerValue);
                const DecodedValue decoded = decodeValue(tag.type, value, reading.order);
                if (!decoded.problem.empty()) {
                    // Values are numbered from 1, and only when the tag has more than one.
                    reading.error =
                        (tag.count > 1 ? "value " + std::to_string(i + 1) + ": " : std::string()) + decoded.problem;
                    // One bad value drops the whole tag's words, while raw keeps the registers as
                    // they were read.
                    reading.words.clear();
                    break;
                }
            }
        }
        reading.ok = reading.error.empty();
    }
    return readings;
}

// Leaves out the time, the scaling and raw. A register bit thus counts as unchanged when only
// other bits of its register differ.
bool sameValues(const TagReading &a, const TagReading &b) {
    return a.ok == b.ok && a.error == b.error && a.type == b.type && a.order == b.order &&
           a.registersPerValue == b.registersPerValue && a.words == b.words;
}

// A failed reading gives an empty list, not a list of empty texts, so a caller must not index it
// by value number.
std::vector<std::string> valueTexts(const TagReading &reading) {
    std::vector<std::string> texts;
    if (!reading.ok) {
        return texts;
    }
    if (reading.registersPerValue == 0) {
        texts.reserve(reading.words.size());
        for (const std::uint16_t word : reading.words) {
            texts.push_back(boolText(word != 0));
        }
        return texts;
    }
    // Cannot divide by zero, as bit values have returned above.
    const std::size_t count = reading.words.size() / reading.registersPerValue;
    texts.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::span<const std::uint16_t> value(reading.words.data() + i * reading.registersPerValue,
                                                   reading.registersPerValue);
        std::string text = decodeValue(reading.type, value, reading.order).text;
        // Scaling works on the decoded text and leaves the reading's words raw. Bit values are
        // never scaled.
        texts.push_back(reading.scaling ? scaledText(text, *reading.scaling) : std::move(text));
    }
    return texts;
}

// The last reference is inclusive, hence the minus one: ten holding registers from address 0 are
// 40001 to 40010. The quantity must be at least 1, or the unsigned sum falls below the start.
RequestSubject subjectOf(const Request &request) {
    return {.station = request.station,
            .function = request.function,
            .area = request.area,
            .firstReference = referenceOf(request, request.start),
            .lastReference = referenceOf(request, request.start + request.quantity - 1)};
}

} // namespace rtuaddr::plan
