#include "plan/value_type.h"

#include "taglist/csv.h"

namespace rtuaddr::cli {

std::optional<ValueType> parseValueType(std::string_view text) {
    text = trimBlanks(text);
    for (const ValueTypeInfo &info : valueTypeTable) {
        if (text.size() == info.name.size()) {
            bool same = true;
            for (std::size_t i = 0; i < text.size(); ++i) {
                const char c = (text[i] >= 'A' && text[i] <= 'Z') ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
                same = same && c == info.name[i];
            }
            if (same) {
                return info.type;
            }
        }
    }
    const auto dataType = parseDataType(text);
    if (!dataType) {
        return std::nullopt;
    }
    switch (*dataType) {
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

} // namespace rtuaddr::cli
