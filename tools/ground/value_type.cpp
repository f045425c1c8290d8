#include "ground/value_type.h"

#include "ground/plain_text.h"

#include <charconv>

namespace rtuaddr::ground {

std::optional<ValueType> parseValueType(std::string_view text) {
    // Any case, and other tools' names (INT, REAL, Float32, ...), stand for the tool's own.
    if (const auto name = canonicalTypeName(text)) {
        for (const ValueTypeInfo &info : valueTypeTable) {
            if (info.name == *name) {
                return info.type;
            }
        }
    }
    const auto dataType = parseDataType(text);
    if (!dataType) {
        return std::nullopt;
    }
    return valueTypeOfDataType(*dataType);
}

std::optional<std::string_view> canonicalTypeName(std::string_view text) {
    text = trimBlanks(text);
    if (text.empty()) {
        return std::nullopt;
    }
    for (const auto &entry : valueTypeTable) {
        if (sameLooseName(text, entry.name)) {
            return entry.name;
        }
    }
    for (const auto &entry : dataTypeSynonyms) {
        if (sameLooseName(text, entry.name)) {
            return entry.canonical;
        }
    }
    return std::nullopt;
}

std::optional<std::string_view> refusedTypeReason(std::string_view text) {
    text = trimBlanks(text);
    for (const auto &entry : refusedTypeNames) {
        if (!text.empty() && sameLooseName(text, entry.name)) {
            return entry.reason;
        }
    }
    return std::nullopt;
}

std::optional<std::uint8_t> parseDataType(std::string_view text) {
    text = trimBlanks(text);
    if (const auto name = canonicalTypeName(text)) {
        for (const auto &entry : valueTypeTable) {
            if (entry.name == *name) {
                return entry.dataType;
            }
        }
    }
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > 255) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

std::string dataTypeNameList() {
    std::string list;
    for (const auto &entry : valueTypeTable) {
        if (!list.empty()) {
            list += ", ";
        }
        list += entry.name;
    }
    return list;
}

DriverItems driverItems(ValueType type, std::uint32_t length, std::uint32_t count) {
    const ValueTypeInfo &info = valueTypeInfo(type);
    if (type == ValueType::String) {
        return {.dataType = info.dataType, .items = std::uint64_t{valueRegisters(type, length)} * count};
    }
    return {.dataType = info.dataType, .items = count};
}

std::string typeName(ValueType type, std::uint32_t length) {
    std::string name(valueTypeInfo(type).name);
    if (type == ValueType::String) {
        // appended apart: GCC 12 misjudges "[" + to_string here (-Wrestrict)
        name += '[';
        name += std::to_string(length);
        name += ']';
    }
    return name;
}

ValueType valueTypeOfDataType(std::uint8_t dataType) {
    switch (dataType) {
    case 0:
        return ValueType::Bool;
    case 2:
        return ValueType::Int32;
    case 6:
        return ValueType::Int64;
    default:
        return ValueType::Int16;
    }
}

} // namespace rtuaddr::ground
