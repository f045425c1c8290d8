#include "cli/write_steps.h"

#include "protocol/frames.h"
#include "protocol/modbus_map.h"

namespace rtuaddr::cli {

using namespace rtuaddr::ground;
using namespace rtuaddr::protocol;
using namespace rtuaddr::messages;
using namespace rtuaddr::plan;
using namespace rtuaddr::link;

namespace {

// A bit of a holding register, by reading the register and writing it back with the bit changed.
LinkError readModifyWrite(LinkContext &link, const WriteStep &step, std::uint8_t function) {
    std::vector<std::uint16_t> word;
    if (LinkError error = readRegisters(link, step.station, function::readHoldingRegisters, step.start, 1, word);
        error.failed()) {
        return error;
    }
    const auto bit = static_cast<std::uint16_t>(1U << step.bit);
    word[0] = static_cast<std::uint16_t>(step.bitValue ? (word[0] | bit) : (word[0] & ~bit));
    return writeRegistersWith(link, step.station, function, step.start, word);
}

} // namespace

RequestSubject subjectOf(const WriteStep &step, std::uint8_t function) {
    const std::uint32_t first = step.area->referenceBase + step.start;
    return {.station = step.station,
            .function = function,
            .area = step.area,
            .firstReference = first,
            .lastReference = first + step.quantity() - 1};
}

std::vector<std::uint8_t> stepPdu(const WriteStep &step) {
    if (step.registerBit && step.function == function::maskWriteRegister) {
        const auto bit = static_cast<std::uint16_t>(1U << step.bit);
        return maskWritePdu(step.start, static_cast<std::uint16_t>(~bit), step.bitValue ? bit : 0);
    }
    if (step.registerBit) {
        return readPdu(function::readHoldingRegisters, step.start, 1);
    }
    if (step.function == function::writeSingleCoil) {
        return writeCoilPdu(step.start, step.bits[0] != 0);
    }
    if (step.function == function::writeMultipleCoils) {
        return writeCoilsPdu(step.start, step.bits);
    }
    return step.function == function::writeSingleRegister ? writeRegisterPdu(step.start, step.registers[0])
                                                          : writeRegistersPdu(step.start, step.registers);
}

LinkError sendStep(LinkContext &link, const WriteStep &step, const WriteChoices &choices, const LinkTarget &target,
                   TagOutcome &outcome) {
    outcome.function = step.function;
    if (!step.registerBit) {
        return step.area->readFunction == function::readCoils
                   ? writeCoilsWith(link, step.station, step.function, step.start, step.bits)
                   : writeRegistersWith(link, step.station, step.function, step.start, step.registers);
    }
    const std::uint8_t registerFunction = choices.registerFunction.value_or(function::writeSingleRegister);
    if (step.function != function::maskWriteRegister) {
        outcome.bitWrite = "read-modify-write";
        return readModifyWrite(link, step, registerFunction);
    }
    const auto bit = static_cast<std::uint16_t>(1U << step.bit);
    LinkError error =
        maskWriteRegister(link, step.station, step.start, static_cast<std::uint16_t>(~bit), step.bitValue ? bit : 0);
    if (choices.bitWrite != BitWrite::Auto || error.fault != LinkFault::Exception ||
        error.exception != exception::illegalFunction) {
        return error;
    }
    outcome.warning = describeLinkError(error, subjectOf(step, function::maskWriteRegister), target) +
                      ": holding register " + std::to_string(step.area->referenceBase + step.start) +
                      " was read (0x03) and written back (" + functionCodeText(registerFunction) + ") with bit " +
                      std::to_string(step.bit) + " changed; another writer could have changed the register in between";
    outcome.bitWrite = "read-modify-write";
    outcome.function = registerFunction;
    return readModifyWrite(link, step, registerFunction);
}

} // namespace rtuaddr::cli
