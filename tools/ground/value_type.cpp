#include "plan/value_type.h"

#include "plan/request_plan.h"
#include "taglist/csv.h"

namespace rtuaddr::cli {

namespace {

// The value types are the tag lists' data type names, row for row, with the same data types.
constexpr bool sameNamesAsTagLists() {
    if (valueTypeTable.size() != dataTypeNames.size()) {
        return false;
    }
    for (std::size_t i = 0; i < valueTypeTable.size(); ++i) {
        if (valueTypeTable[i].name != dataTypeNames[i].name ||
            valueTypeTable[i].dataType != dataTypeNames[i].dataType) {
            return false;
        }
    }
    return true;
}
static_assert(sameNamesAsTagLists());

} // namespace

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

} // namespace rtuaddr::cli
