// The one-pass readings of the common address form against the general paths, on every input:
// wherever a fast path takes a text, the general path must reach the same result from the same
// texts, byte for byte; wherever it gives up, it must have written nothing but what the general
// path then writes too.
//
// Input: flags (1 byte: bit 0 word devices for the range check and the index, bit 1 forward),
// defaultLink (1), defaultStation (1), dataType (1), count (4), then four texts: the address, a
// second and a third address (the conversion's), and a device text (the range check's and the
// index's).
#include "fuzz_support.h"

#include "address/address_encoding.h"
#include "address/common_encoding.h"
#include "address/common_form.h"
#include "address/range_resolution.h"
#include "arith/address_conversion.h"
#include "arith/offset_address.h"
#include "browser/addr_index.h"
#include "catalogue/device_ranges.h"
#include "text/number_reading.h"

#include <array>
#include <cstring>
#include <string>
#include <string_view>

using namespace rtuaddrfuzz;
using namespace rtuaddr;

namespace {

// Both halves are compared flag and value alike, so the two readers must also agree on the value
// they leave for a half that is not all digits.
bool sameReading(const NumberReading &a, const NumberReading &b) {
    return a.length == b.length && a.dot == b.dot && a.head.allDigits == b.head.allDigits &&
           a.head.value == b.head.value && a.tail.allDigits == b.tail.allDigits && a.tail.value == b.tail.value;
}

// GetAddrData's encoding: the fast path's bytes, or nothing written and the text left to the general path.
void checkEncoding(const std::string &address, std::uint8_t link, std::uint8_t station, std::uint8_t dataType,
                   std::uint32_t count) {
    // Each path gets its own copy because encoding may change the text in place; one shared buffer
    // would let the first pass hide what the second does to the original.
    Buffer fastText = Buffer::text(address);
    Buffer generalText = Buffer::text(address);
    // The buffer starts out filled with the sentinel, which is what lets the give-up branch below
    // tell whether a byte was written.
    Buffer fastBytes(addrDataLength);
    const bool taken = encodeCommonHostText(fastText.data(), link, station, dataType, count,
                                            reinterpret_cast<std::uint8_t *>(fastBytes.data()));
    Encoding<Diagnostics::Verdict> general{};
    // This runs before the branch because both outcomes need it: after a give-up its text is the
    // reference for the retry, after an acceptance its numbers are turned into the bytes to
    // compare.
    encodeHostText(generalText.data(), link, station, dataType, count, general);
    if (!taken) {
        require(fastBytes.untouchedFrom(0), "a text the fast encoding gives up on gets no bytes", address);
        // The general path then upper-cases what the fast pass may have begun to.
        encodeHostText(fastText.data(), link, station, dataType, count, general);
        // Comparing the whole buffers, terminating NUL included, shows that a half-finished fast
        // pass leaves nothing behind that changes how the general path rewrites the text.
        require(fastText.bytes() == generalText.bytes(), "the general path leaves the same text after a fast try",
                address);
        return;
    }
    require(general.reason == Reason::None, "the general path accepts what the fast encoding accepts", address);
    std::array<std::uint8_t, addrDataLength> bytes{};
    // The general path yields numbers rather than bytes here, so they go through writeAddrData
    // first; the fast path has written its bytes directly.
    writeAddrData(general, dataType != 0, bytes.data());
    require(std::memcmp(bytes.data(), fastBytes.data(), bytes.size()) == 0, "same 7 bytes on both paths", address);
    require(fastText.bytes() == generalText.bytes(), "same text after both paths", address);
}

// lint's encoding of a text of known length, which may hold a NUL: where the pass takes it, the
// general path accepts the same text with the same row, numbers and bytes, and leaves the same text.
void checkParts(const std::string &address, std::uint8_t link, std::uint8_t station, std::uint8_t dataType,
                std::uint32_t count) {
    // The copy is made by size, not up to a NUL, so a NUL inside address stays in the buffer and
    // address.size() still covers the text behind it.
    Buffer fastText = Buffer::text(address);
    std::string generalText = address;
    CommonEncoding common{};
    const bool taken = encodeCommonParts(fastText.data(), address.size(), link, station, dataType, count, common);
    const EncodedAddress general = encodeAddress(generalText, link, station, dataType, count);
    // A give-up ends the check without looking at fastText, so this function says nothing about
    // the text that a refused fast try leaves.
    if (!taken) {
        return;
    }
    require(general.reason == Reason::None, "the general path accepts what lint's fast encoding accepts", address);
    // The row and numbers are compared ahead of the bytes so that a failure names the part that
    // differs and not just a byte mismatch.
    require(common.parts.rowIndex == general.range.rowIndex && common.parts.wordPart == general.range.wordPart &&
                common.parts.bitPart == general.range.bitPart,
            "same row and numbers on both paths", address);
    std::array<std::uint8_t, addrDataLength> bytes{};
    writeAddrData(common.parts, dataType != 0, bytes.data());
    require(bytes == general.bytes, "same 7 bytes on both paths", address);
    // The buffer holds one NUL more than generalText, so substr cuts it off. cText() would not do
    // here, as it stops at a NUL inside the address and would leave the rest unchecked.
    require(fastText.bytes().substr(0, address.size()) == generalText, "same text after both paths", address);
    // The bound is tested first because it guards the indexing behind it. The letter is looked up
    // in the text as encoding left it, and only an upper-case W or B passes.
    require(common.prefixIndex < address.size() &&
                (generalText[common.prefixIndex] == 'W' || generalText[common.prefixIndex] == 'B'),
            "the prefix stands where the pass says", address);
}

// CheckPLCValueRange: the number read in one pass and judged by the prefix's rows.
void checkRange(const std::string &device, const std::string &number, bool isWord) {
    const Buffer numberText = Buffer::text(number);
    NumberReading common{};
    // Where the one-pass reader refuses the number there is no common row to judge, so neither the
    // walk nor the range check is run.
    if (!readCommonNumber<true>(numberText.data(), common)) {
        return;
    }
    const NumberReading reading = readNumber(numberText.data());
    require(sameReading(common, reading), "the common number reads as readNumber reads it", number);
    const Buffer deviceText = Buffer::text(device);
    // Word or bit device and joining are template arguments, so the run-time flags pick among four
    // instantiations. Only the first character of the device is passed; for an empty device that
    // is the terminating NUL, which Buffer::text always supplies.
    const CommonRow row = isWord ? commonRowOfDevice<true, false>(*deviceText.data(), common, 0)
                                 : commonRowOfDevice<false, false>(*deviceText.data(), common, 0);
    // Both settings are tried for each input: areas kept apart with a word count of 0, reusing
    // row, and areas joined with a count of 5. The 5 given to commonRowOfDevice must equal the
    // wordCount given to resolveRange, or the two would answer different questions.
    for (const bool join : {false, true}) {
        const CommonRow joined = join ? (isWord ? commonRowOfDevice<true, true>(*deviceText.data(), common, 5)
                                                : commonRowOfDevice<false, true>(*deviceText.data(), common, 5))
                                      : row;
        // No row means the fast path gave up for this setting only, so the loop goes on: the
        // joined lookup is still checked when the separate one found nothing.
        if (joined.rowIndex == noRow) {
            continue;
        }
        const RangeResolution walk = resolveRange(devicePrefixOf(deviceText.data()), number, isWord,
                                                  {.joinAdjacentAreas = join, .wordCount = join ? 5U : 0U});
        require(walk.reason == Reason::None, "the walk accepts what the common row accepts", number);
        require(walk.rowIndex == joined.rowIndex && walk.wordPart == joined.wordPart &&
                    walk.bitPart == joined.bitPart && walk.bounds.wordMin == joined.bounds.wordMin &&
                    walk.bounds.wordMax == joined.bounds.wordMax && walk.bounds.bitMin == joined.bounds.bitMin &&
                    walk.bounds.bitMax == joined.bounds.bitMax,
                "same row, parts and bounds on both paths", number);
    }
    // checkValueRange is held against the row found without joining; a row found only with joined
    // areas does not count here.
    if (row.rowIndex != noRow) {
        require(checkValueRange(devicePrefixOf(deviceText.data()), number, isWord) == Reason::None,
                "the range check accepts what the common row accepts", number);
    }
}

// Renders a move so that two paths can be compared by their final text. The length comes from
// writeMovedText, not from a search for a NUL, so a wrong length shows up as a difference too.
std::string movedText(bool writesStation, const Move<Diagnostics::Verdict> &move) {
    std::array<char, addressTextCapacity> out{};
    const std::size_t length = writeMovedText(out.data(), writesStation, move);
    return {out.data(), length};
}

// GetOffsetAddr: the move of a text of the common form.
void checkMove(const std::string &address, std::uint8_t dataType, std::uint32_t count, bool isForward) {
    const Buffer text = Buffer::text(address);
    CommonMove common{};
    if (!moveCommonForm(text.data(), dataType, count, isForward, common)) {
        return;
    }
    // The general path works from a scan of the separators, which also supplies the text length
    // that the fast move has to have measured by itself.
    const SeparatorScan scan = scanSeparators(text.data());
    Move<Diagnostics::Verdict> general{};
    moveScanned({text.data(), scan.length}, scan, dataType, count, isForward, false, general);
    require(general.reason == Reason::None, "the general move accepts what the fast move accepts", address);
    require(common.length == scan.length, "the fast move measures the text", address);
    require(common.writesStation == writesStationPart(scan), "both paths agree on the station part", address);
    require(common.move.range.rowIndex == general.range.rowIndex && common.move.wordPart == general.wordPart &&
                common.move.bitPart == general.bitPart,
            "same row and moved parts on both paths", address);
    // Each side is rendered with its own station flag and its own move, so this also catches a
    // difference in anything writeMovedText uses that the checks above do not compare.
    require(movedText(common.writesStation, common.move) == movedText(writesStationPart(scan), general),
            "same moved text on both paths", address);
}

// ConvertAddress: three texts of the common form.
void checkConversion(const std::string &from, const std::string &to, const std::string &base, std::uint8_t dataType) {
    const Buffer fromText = Buffer::text(from);
    const Buffer toText = Buffer::text(to);
    const Buffer baseText = Buffer::text(base);
    CommonConversion common{};
    if (!convertCommonForm(fromText.data(), toText.data(), baseText.data(), dataType, common)) {
        return;
    }
    // The scan of the base text is kept in a variable because it is needed again below to decide
    // whether the station part is written.
    const ScannedText baseScan = scannedText({baseText.data(), base.size()});
    Conversion<Diagnostics::Verdict> general{};
    convertScanned(scannedText(from), scannedText(to), baseScan, dataType, general);
    const std::string all = from + " " + to + " " + base;
    // The fast conversion has no result for differing devices to compare, so whenever it takes the
    // three texts the general path must have found no mismatch.
    require(general.mismatch == DeviceMismatch::None, "the general path finds one device too", all);
    require(general.output == common.output, "same output on both paths", all);
    require(common.baseLength == base.size(), "the fast conversion measures the base text", all);
    // The moves are compared only when the output is a moved address; for any other output,
    // agreeing on the kind of output and the base length is enough.
    if (common.output == ConversionOutput::MovedAddress) {
        require(common.writesStation == writesStationPart(baseScan.scan), "both paths agree on the station", all);
        require(movedText(common.writesStation, common.move) ==
                    movedText(writesStationPart(baseScan.scan), general.move),
                "same converted text on both paths", all);
    }
}

// plcAddrTableIdxGet: station@name number.
void checkIndex(const std::string &address, const std::string &device, bool isWord) {
    const Buffer text = Buffer::text(address);
    const Buffer name = Buffer::text(device);
    BrowserIndex common{};
    if (!commonBrowserIndex(text.data(), isWord, name.data(), common)) {
        return;
    }
    // One character more than the longest table name is kept, so an overlong device is still seen
    // as too long and is not cut down to a name that could match. A shorter device passes whole.
    const BrowserIndex general =
        browserIndex(address, isWord, std::string_view(device).substr(0, maxTableNameLength + 1));
    require(general.found && common.found, "the general index finds the record the fast index found", address);
    require(general.stationNumber == common.stationNumber && general.fieldIndex == common.fieldIndex &&
                general.comboIndex == common.comboIndex,
            "same station and positions on both paths", address);
}

} // namespace

// The leading bytes are read in a fixed order, 4 single bytes and 4 for count, 8 in all, so
// reordering the reads changes what saved inputs mean. Flags of 3, for example, set both isWord
// and isForward. Each check builds its own buffers from the strings, so none depends on another
// having run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    Input input(data, size);
    const std::uint8_t flags = input.byte();
    const std::uint8_t defaultLink = input.byte();
    const std::uint8_t defaultStation = input.byte();
    const std::uint8_t dataType = input.byte();
    const std::uint32_t count = input.u32();
    const std::string address = input.text();
    const std::string second = input.text();
    const std::string third = input.text();
    const std::string device = input.text();
    const bool isWord = (flags & 1U) != 0;
    const bool isForward = (flags & 2U) != 0;

    checkEncoding(address, defaultLink, defaultStation, dataType, count);
    checkParts(address, defaultLink, defaultStation, dataType, count);
    // Input::text() never returns a NUL, so one is put in here: "W40001" and "B1" make a text of 6
    // + 1 + 2 = 9 characters. The count constructor is needed because a "\0" literal would append
    // nothing.
    checkParts(address + std::string(1, '\0') + second, defaultLink, defaultStation, dataType, count);
    // The address text serves as the number here, so this check gets past its first step only for
    // inputs that begin as a plain number, while the encoding checks look for a device prefix.
    checkRange(device, address, isWord);
    checkMove(address, dataType, count, isForward);
    checkConversion(address, second, third, dataType);
    checkIndex(address, device, isWord);
    return 0;
}
