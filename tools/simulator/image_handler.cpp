/*
 * Decodes one Modbus request PDU, carries it out on a station's image and builds the answer PDU in
 * the caller's buffer. answerRequest is the way in: it refuses functions it does not serve, then
 * wrong lengths, and only then hands over to a handler, so the handlers read their fixed fields
 * without checking the size again. A data-area handler checks quantities or values where its
 * function has limits on them, then the addresses through rangeFault, and touches the image last,
 * so a refused request leaves the image as it was. Each handler returns the length of what it
 * wrote, for exceptions too.
 */
#include "simulator/image_handler.h"

#include "catalogue/device_ranges.h"
#include "protocol/limits.h"

#include <algorithm>

namespace rtuaddr::simulator {

using namespace rtuaddr::protocol;

namespace {

// Items of each data area, from the device-range tables: every address the driver can name.
constexpr std::uint32_t holdingCount = wordRangeTable[0].wordMax - wordRangeTable[0].wordMin + 1;
// Both ends of a table row belong to the area, hence the + 1.
constexpr std::uint32_t inputRegisterCount = wordRangeTable[1].wordMax - wordRangeTable[1].wordMin + 1;
constexpr std::uint32_t coilCount = bitRangeTable[2].bitMax - bitRangeTable[2].bitMin + 1;
constexpr std::uint32_t discreteInputCount = bitRangeTable[3].bitMax - bitRangeTable[3].bitMin + 1;

// The quantities one request may carry are protocol/limits.h's; 0x17 writes at most this many
// registers, as its read part takes room in the answer's PDU.
constexpr std::uint32_t maxReadWriteRegisters = 121;

using Reply = std::span<std::uint8_t, maxPduBytes>;

// Reads a 16-bit field, high byte first: 0x01 0x2C gives 300. There is no bounds check, so pdu[at
// + 1] must exist; the length check in answerRequest has to come before. The result is 32 bits
// wide so that callers can add two fields without wrapping.
std::uint32_t word(std::span<const std::uint8_t> pdu, std::size_t at) {
    return (std::uint32_t{pdu[at]} << 8U) | pdu[at + 1];
}

// The counterpart of word(): high byte first, and bits above the low 16 are dropped by the casts.
void putWord(Reply reply, std::size_t at, std::uint32_t value) {
    reply[at] = static_cast<std::uint8_t>(value >> 8U);
    reply[at + 1] = static_cast<std::uint8_t>(value);
}

// The outcome of the checks every data-area request goes through: 0 when it may be served.
struct Area {
    // The area is named by its read function, the same key that PresentAddresses and
    // AddressException use.
    std::uint8_t readFunction;
    std::uint32_t size;
};

// Folds each function into the area it works on, so that a write is checked against the same
// addresses and exceptions as a read. The default takes 0x03, 0x06, 0x10, 0x16 and 0x17, and would
// take an unknown function as well, so a new function on another area needs its own case.
Area areaOf(std::uint8_t function) {
    switch (function) {
    case function::readCoils:
    case function::writeSingleCoil:
    case function::writeMultipleCoils:
        return {function::readCoils, coilCount};
    case function::readDiscreteInputs:
        return {function::readDiscreteInputs, discreteInputCount};
    case function::readInputRegisters:
        return {function::readInputRegisters, inputRegisterCount};
    default:
        return {function::readHoldingRegisters, holdingCount};
    }
}

// Exception 02 for a range outside the area or the device's addresses, an exception asked for
// on one of its addresses, else 0.
std::uint8_t rangeFault(const HandlerSetup &setup, std::uint8_t function, std::uint32_t first, std::uint32_t count) {
    const Area area = areaOf(function);
    // The sum cannot wrap, as both terms come from 16-bit fields held in 32 bits: first 65535 with
    // count 2 gives 65537. A range that ends exactly at the area's size passes.
    if (first + count > area.size ||
        (setup.present != nullptr && !setup.present->has(area.readFunction, first, count))) {
        return exceptionIllegalAddress;
    }
    // Entries are tried in list order and the first one inside the range decides the code. The end
    // is exclusive: first 10 with count 5 meets faults on 10 to 14. An entry on an address the
    // device does not have never gets this far, since exception 02 has been returned already.
    for (const AddressException &fault : setup.exceptions) {
        if (fault.readFunction == area.readFunction && fault.address >= first && fault.address < first + count) {
            return fault.code;
        }
    }
    return 0;
}

// Returns a reference into the image, not a copy. Anything but 0x02 gets the coils, so only
// functions 0x01 and 0x02 belong here.
std::vector<std::uint8_t> &bitsOf(StationImage &image, std::uint8_t function) {
    return function == function::readDiscreteInputs ? image.discreteInputs : image.coils;
}

// Anything but 0x04 gets the holding registers.
std::vector<std::uint16_t> &registersOf(StationImage &image, std::uint8_t function) {
    return function == function::readInputRegisters ? image.inputRegisters : image.holdingRegisters;
}

std::size_t readBitsAnswer(StationImage &image, const HandlerSetup &setup, std::span<const std::uint8_t> pdu,
                           Reply reply) {
    // Function at 0, first address at 1 and 2, quantity at 3 and 4; the multiple writes begin the
    // same way.
    const std::uint32_t first = word(pdu, 1);
    const std::uint32_t count = word(pdu, 3);
    // The quantity is judged before the addresses, so a count of 0 gets exception 03 even where
    // the address is out of the area as well. It also guarantees rangeFault a range that is not
    // empty.
    if (count < 1 || count > maxReadBits) {
        return exceptionAnswer(pdu[0], exceptionIllegalValue, reply);
    }
    if (const std::uint8_t fault = rangeFault(setup, pdu[0], first, count); fault != 0) {
        return exceptionAnswer(pdu[0], fault, reply);
    }
    const std::vector<std::uint8_t> &bits = bitsOf(image, pdu[0]);
    // Rounded up to whole bytes: 10 bits give 17 / 8 = 2.
    const std::size_t bytes = (count + 7) / 8;
    reply[0] = pdu[0];
    reply[1] = static_cast<std::uint8_t>(bytes);
    // The loop only sets ones, so the bytes must start at zero; otherwise old contents of reply
    // would show up as set bits, also in the unused high bits of the last byte.
    std::fill_n(reply.begin() + 2, bytes, std::uint8_t{0});
    for (std::uint32_t i = 0; i < count; ++i) {
        if (bits[first + i] != 0) {
            // The first bit asked for is the lowest bit of the first data byte: i = 9 lands in
            // reply[3], bit 1.
            reply[2 + i / 8] = static_cast<std::uint8_t>(reply[2 + i / 8] | (1U << (i % 8)));
        }
    }
    return 2 + bytes;
}

// Writes the function, the byte count and the registers for both 0x03/0x04 and the read half of
// 0x17. It checks nothing: the caller must have passed the range through rangeFault and kept count
// within its limit, since the byte count has only one byte. Two registers give a byte count of 4
// and a length of 6.
std::size_t putRegisters(const std::vector<std::uint16_t> &registers, std::uint8_t function, std::uint32_t first,
                         std::uint32_t count, Reply reply) {
    reply[0] = function;
    reply[1] = static_cast<std::uint8_t>(count * 2);
    for (std::uint32_t i = 0; i < count; ++i) {
        putWord(reply, 2 + static_cast<std::size_t>(i) * 2, registers[first + i]);
    }
    return 2 + std::size_t{count} * 2;
}

std::size_t readRegistersAnswer(StationImage &image, const HandlerSetup &setup, std::span<const std::uint8_t> pdu,
                                Reply reply) {
    const std::uint32_t first = word(pdu, 1);
    const std::uint32_t count = word(pdu, 3);
    // As for bits, a bad quantity outranks a bad address.
    if (count < 1 || count > maxReadRegisters) {
        return exceptionAnswer(pdu[0], exceptionIllegalValue, reply);
    }
    if (const std::uint8_t fault = rangeFault(setup, pdu[0], first, count); fault != 0) {
        return exceptionAnswer(pdu[0], fault, reply);
    }
    return putRegisters(registersOf(image, pdu[0]), pdu[0], first, count, reply);
}

// 0x05, 0x06 and 0x16 answer with the request itself.
std::size_t echo(std::span<const std::uint8_t> pdu, Reply reply) {
    // The whole request is copied, so this suits only functions whose request is short and of
    // fixed length, and pdu must not lie in the same buffer as reply.
    std::copy(pdu.begin(), pdu.end(), reply.begin());
    return pdu.size();
}

std::size_t writeSingleAnswer(StationImage &image, const HandlerSetup &setup, std::span<const std::uint8_t> pdu,
                              Reply reply) {
    const std::uint32_t address = word(pdu, 1);
    const std::uint32_t value = word(pdu, 3);
    // A coil is switched by 0xFF00 or 0x0000 alone and any other value gets exception 03. A
    // register takes all 16-bit values, so 0x06 skips this test.
    if (pdu[0] == function::writeSingleCoil && value != 0xFF00 && value != 0x0000) {
        return exceptionAnswer(pdu[0], exceptionIllegalValue, reply);
    }
    if (const std::uint8_t fault = rangeFault(setup, pdu[0], address, 1); fault != 0) {
        return exceptionAnswer(pdu[0], fault, reply);
    }
    if (pdu[0] == function::writeSingleCoil) {
        // The image holds coils as 0 or 1, while the echo sends back the request's own 0xFF00.
        image.coils[address] = value != 0 ? 1 : 0;
    } else {
        image.holdingRegisters[address] = static_cast<std::uint16_t>(value);
    }
    return echo(pdu, reply);
}

std::size_t writeCoilsAnswer(StationImage &image, const HandlerSetup &setup, std::span<const std::uint8_t> pdu,
                             Reply reply) {
    const std::uint32_t first = word(pdu, 1);
    const std::uint32_t count = word(pdu, 3);
    // The byte count must agree with the quantity: 10 coils need (10 + 7) / 8 = 2 bytes. The loop
    // below finds its data by the quantity, not by the byte count, and so relies on this test.
    if (count < 1 || count > maxWriteBits || pdu[5] != (count + 7) / 8) {
        return exceptionAnswer(pdu[0], exceptionIllegalValue, reply);
    }
    if (const std::uint8_t fault = rangeFault(setup, pdu[0], first, count); fault != 0) {
        return exceptionAnswer(pdu[0], fault, reply);
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        // Unpacks in the order readBitsAnswer packs: coil i = 9 is bit 1 of pdu[7].
        image.coils[first + i] = static_cast<std::uint8_t>((std::uint32_t{pdu[6 + i / 8]} >> (i % 8)) & 1U);
    }
    // The answer repeats function, first address and quantity, without the byte count and the
    // data.
    std::copy_n(pdu.begin(), 5, reply.begin());
    return 5;
}

std::size_t writeRegistersAnswer(StationImage &image, const HandlerSetup &setup, std::span<const std::uint8_t> pdu,
                                 Reply reply) {
    const std::uint32_t first = word(pdu, 1);
    const std::uint32_t count = word(pdu, 3);
    // Each register takes two data bytes, so 3 registers must announce 6.
    if (count < 1 || count > maxWriteRegisters || pdu[5] != count * 2) {
        return exceptionAnswer(pdu[0], exceptionIllegalValue, reply);
    }
    if (const std::uint8_t fault = rangeFault(setup, pdu[0], first, count); fault != 0) {
        return exceptionAnswer(pdu[0], fault, reply);
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        // The data begins after the byte count at 5: register i = 2 is read from bytes 10 and 11.
        const std::size_t at = 6 + static_cast<std::size_t>(i) * 2;
        image.holdingRegisters[first + i] = static_cast<std::uint16_t>(word(pdu, at));
    }
    std::copy_n(pdu.begin(), 5, reply.begin());
    return 5;
}

// 0x16: the register becomes (register AND andMask) OR (orMask AND NOT andMask).
std::size_t maskWriteAnswer(StationImage &image, const HandlerSetup &setup, std::span<const std::uint8_t> pdu,
                            Reply reply) {
    const std::uint32_t address = word(pdu, 1);
    if (const std::uint8_t fault = rangeFault(setup, pdu[0], address, 1); fault != 0) {
        return exceptionAnswer(pdu[0], fault, reply);
    }
    // Both masks may hold any value, so there is no exception 03 to give here.
    const std::uint32_t andMask = word(pdu, 3);
    const std::uint32_t orMask = word(pdu, 5);
    std::uint16_t &target = image.holdingRegisters[address];
    // With the register at 0x1234, andMask 0xFF00 and orMask 0x0056 the result is 0x1200 | 0x0056
    // = 0x1256. The inversion is done in 32 bits, but its high ones meet only zeros in orMask.
    target = static_cast<std::uint16_t>((target & andMask) | (orMask & ~andMask));
    return echo(pdu, reply);
}

// 0x17: the write first, then the read, as Modbus orders them.
std::size_t readWriteAnswer(StationImage &image, const HandlerSetup &setup, std::span<const std::uint8_t> pdu,
                            Reply reply) {
    // Read address and quantity come first, then write address and quantity, the byte count at 9
    // and the data from 10.
    const std::uint32_t readFirst = word(pdu, 1);
    const std::uint32_t readCount = word(pdu, 3);
    const std::uint32_t writeFirst = word(pdu, 5);
    const std::uint32_t writeCount = word(pdu, 7);
    if (readCount < 1 || readCount > maxReadRegisters || writeCount < 1 || writeCount > maxReadWriteRegisters ||
        pdu[9] != writeCount * 2) {
        return exceptionAnswer(pdu[0], exceptionIllegalValue, reply);
    }
    // Both ranges are checked before anything is written, so a bad read range does not leave a
    // half-done request behind. If both are at fault, the code of the write range is the one sent.
    std::uint8_t fault = rangeFault(setup, pdu[0], writeFirst, writeCount);
    if (fault == 0) {
        fault = rangeFault(setup, pdu[0], readFirst, readCount);
    }
    if (fault != 0) {
        return exceptionAnswer(pdu[0], fault, reply);
    }
    for (std::uint32_t i = 0; i < writeCount; ++i) {
        const std::size_t at = 10 + static_cast<std::size_t>(i) * 2;
        image.holdingRegisters[writeFirst + i] = static_cast<std::uint16_t>(word(pdu, at));
    }
    // Reads from the image just changed: writing 7 to address 5 and reading address 5 in one
    // request answers 7.
    return putRegisters(image.holdingRegisters, pdu[0], readFirst, readCount, reply);
}

// 0x2B/0x0E with the basic objects: vendor name (0), product code (1), revision (2), read as a
// stream (codes 1 to 3, from the object asked for) or one at a time (code 4).
std::size_t identificationAnswer(const DeviceIdentity &identity, std::span<const std::uint8_t> pdu, Reply reply) {
    const std::uint8_t code = pdu[2];
    std::uint8_t object = pdu[3];
    constexpr std::uint8_t lastBasic = 2;
    // Codes 1 to 3 give the same stream, as there are only basic objects to send.
    if (code < 1 || code > 4) {
        return exceptionAnswer(pdu[0], exceptionIllegalValue, reply);
    }
    if (object > lastBasic) {
        if (code == 4) {
            return exceptionAnswer(pdu[0], exceptionIllegalAddress, reply);
        }
        object = 0; // a stream from an object the device does not have starts at the first
    }
    const std::array<const std::string *, 3> objects{&identity.vendor, &identity.product, &identity.revision};
    reply[0] = pdu[0];
    reply[1] = pdu[1];
    reply[2] = code;
    reply[3] = 0x81; // basic identification, as a stream and one object at a time
    reply[4] = 0x00; // no more follows
    reply[5] = 0x00;
    // Objects start after the seven header bytes; the last of these, the number of objects, is
    // known only after the loop.
    std::size_t length = 7;
    std::uint8_t count = 0;
    // Code 4 makes one pass, for the object asked for; a stream runs on to the last. Code 1 from
    // object 1 sends objects 1 and 2, with a count of 2.
    for (std::uint8_t id = object; id <= (code == 4 ? object : lastBasic); ++id) {
        // Cutting each text at 64 bytes bounds the answer at 7 + 3 * (2 + 64) = 205 bytes and
        // keeps the size within its single byte.
        const std::size_t size = std::min<std::size_t>(objects[id]->size(), 64);
        reply[length] = id;
        reply[length + 1] = static_cast<std::uint8_t>(size);
        std::copy_n(objects[id]->begin(), size, reply.begin() + static_cast<std::ptrdiff_t>(length + 2));
        length += 2 + size;
        ++count;
    }
    reply[6] = count;
    return length;
}

// 0x11: the server id, the run indicator (on), then the identity as given: vendor;product;revision.
std::size_t serverIdAnswer(const HandlerSetup &setup, std::span<const std::uint8_t> pdu, Reply reply) {
    // The identity must not be null; answerRequest lets 0x11 through only when one is set.
    const DeviceIdentity &identity = *setup.identity;
    const std::string text = identity.vendor + ";" + identity.product + ";" + identity.revision;
    // Leaves room for the four bytes before the text; a longer text is cut short.
    const std::size_t size = std::min<std::size_t>(text.size(), maxPduBytes - 4);
    reply[0] = pdu[0];
    // The byte count takes in the server id and the run indicator: a text of 20 bytes gives 22,
    // and an answer of 24 bytes.
    reply[1] = static_cast<std::uint8_t>(size + 2);
    reply[2] = setup.serverId;
    reply[3] = 0xFF;
    std::copy_n(text.begin(), size, reply.begin() + 4);
    return 4 + size;
}

} // namespace

// All four areas have their full size from the start, with every bit and register 0. The handlers
// depend on that size: once rangeFault has passed a range, they index the vectors directly.
StationImage newStationImage() {
    return StationImage{.coils = std::vector<std::uint8_t>(coilCount),
                        .discreteInputs = std::vector<std::uint8_t>(discreteInputCount),
                        .holdingRegisters = std::vector<std::uint16_t>(holdingCount),
                        .inputRegisters = std::vector<std::uint16_t>(inputRegisterCount)};
}

// The first call, even with a count of 0, limits the whole device: areas that were never added to
// then have no address at all. readFunction must be 1 to 4, as it is the index plus one. Marks add
// up over calls, and an area only grows as far as needed: add(3, 10, 5) makes it at least 15 long
// and marks 10 to 14.
void PresentAddresses::add(std::uint8_t readFunction, std::uint32_t first, std::uint32_t count) {
    limited = true;
    std::vector<bool> &area = areas[readFunction - 1U];
    if (area.size() < first + count) {
        area.resize(first + count, false);
    }
    std::fill_n(area.begin() + static_cast<std::ptrdiff_t>(first), count, true);
}

// True only if the whole range is marked; one gap refuses it. Addresses past the end of the vector
// were never added and count as absent.
bool PresentAddresses::has(std::uint8_t readFunction, std::uint32_t first, std::uint32_t count) const {
    if (!limited) {
        return true;
    }
    const std::vector<bool> &area = areas[readFunction - 1U];
    for (std::uint32_t address = first; address < first + count; ++address) {
        if (address >= area.size() || !area[address]) {
            return false;
        }
    }
    return true;
}

std::size_t exceptionAnswer(std::uint8_t function, std::uint8_t code, std::span<std::uint8_t, maxPduBytes> reply) {
    reply[0] = exceptionAnswerCode(function);
    reply[1] = code;
    return 2;
}

std::size_t answerRequest(StationImage &image, const HandlerSetup &setup, std::span<const std::uint8_t> pdu,
                          std::span<std::uint8_t, maxPduBytes> reply) {
    // Without a function code there is nothing to answer, not even with an exception; length 0
    // tells the caller so.
    if (pdu.empty()) {
        return 0;
    }
    const std::uint8_t function = pdu[0];
    const bool identified = setup.identity != nullptr;
    // The gate for the switch below: a new function needs both a place here and a case there, or
    // it ends in the default. The size test guards pdu[1], as the length has not been checked yet.
    const bool served = (function >= function::readCoils && function <= function::writeSingleRegister) ||
                        function == function::writeMultipleCoils || function == function::writeMultipleRegisters ||
                        function == function::maskWriteRegister || function == function::readWriteRegisters ||
                        (identified && function == function::reportServerId) ||
                        (identified && function == function::encapsulatedInterface && pdu.size() >= 2 &&
                         pdu[1] == function::readDeviceIdentification);
    if (!served) {
        return exceptionAnswer(function, exceptionIllegalFunction, reply);
    }
    // A request shorter or longer than its function's layout is not read any further.
    if (requestPduLength(pdu) != static_cast<int>(pdu.size())) {
        return exceptionAnswer(function, exceptionIllegalValue, reply);
    }
    switch (function) {
    case function::readCoils:
    case function::readDiscreteInputs:
        return readBitsAnswer(image, setup, pdu, reply);
    case function::readHoldingRegisters:
    case function::readInputRegisters:
        return readRegistersAnswer(image, setup, pdu, reply);
    case function::writeSingleCoil:
    case function::writeSingleRegister:
        return writeSingleAnswer(image, setup, pdu, reply);
    case function::writeMultipleCoils:
        return writeCoilsAnswer(image, setup, pdu, reply);
    case function::writeMultipleRegisters:
        return writeRegistersAnswer(image, setup, pdu, reply);
    case function::maskWriteRegister:
        return maskWriteAnswer(image, setup, pdu, reply);
    case function::readWriteRegisters:
        return readWriteAnswer(image, setup, pdu, reply);
    case function::reportServerId:
        return serverIdAnswer(setup, pdu, reply);
    // Only 0x2B/0x0E is left here, and it was served only because an identity is set, so the
    // pointer can be followed.
    default:
        return identificationAnswer(*setup.identity, pdu, reply);
    }
}

} // namespace rtuaddr::simulator
