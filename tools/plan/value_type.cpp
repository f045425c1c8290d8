/*
 * Resolves a type's text in stages: a known synonym is replaced by the tool's own name, that name
 * is looked up in valueTypeTable, and only text that matches no row is tried as a driver data
 * type.
 */
#include "plan/value_type.h"

#include "plan/request_plan.h"
#include "taglist/csv.h"

namespace rtuaddr::cli {

std::optional<ValueType> parseValueType(std::string_view text) {
    // Other tools' names (INT, REAL, Float32, ...) stand for the tool's own.
    text = canonicalTypeName(text).value_or(trimBlanks(text));
    for (const ValueTypeInfo &info : valueTypeTable) {
        if (text.size() == info.name.size()) {
            bool same = true;
            for (std::size_t i = 0; i < text.size(); ++i) {
                // Only the text is folded to lower case, because the table's names are already
                // written so.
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
    return valueTypeOfDataType(*dataType);
}

} // namespace rtuaddr::cli
