// CheckPLCAdvProp on any property kind and value, the value in an exactly sized writable buffer.
// Kinds other than 2 accept without touching the text; kind 2 accepts comma-separated numbers 0 to
// 256 and may only turn commas into NULs, exactly the first comma behind each piece on success.
//
// Input: propKind (4 bytes), then the value text.
#include "fuzz_support.h"
#include "rtuaddr.h"

#include <algorithm>
#include <vector>

using namespace rtuaddrfuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    Input input(data, size);
    const std::int32_t propKind = input.i32();
    const std::string source = input.text();

    Buffer value = Buffer::text(source);
    const std::int32_t result = CheckPLCAdvProp(propKind, value.data());
    require(result == 0 || result == 1, "CheckPLCAdvProp gives 1 or 0");
    require(value.data()[source.size()] == '\0', "CheckPLCAdvProp keeps the terminating NUL");
    if (propKind != 2) {
        require(result == 1 && value.cText() == source, "other kinds are accepted and left as they were", source);
        return 0;
    }

    // Model: every character a digit or a comma, no comma first or last, every piece at most 256.
    // Pieces are taken one ahead of the range test, so a rejection at piece j has taken piece j + 1.
    bool wellFormed = source.empty() || (source.front() != ',' && source.back() != ',');
    for (std::size_t i = 0; i < source.size() && wellFormed; ++i) {
        wellFormed = isDigit(source[i]) || source[i] == ',';
    }
    struct Piece {
        std::uint64_t value;
        std::size_t comma; // the comma that ends the piece, or npos
    };
    std::vector<Piece> pieces;
    for (std::size_t i = 0; wellFormed && i < source.size();) {
        while (i < source.size() && source[i] == ',') {
            ++i;
        }
        const std::size_t start = i;
        while (i < source.size() && source[i] != ',') {
            ++i;
        }
        if (i > start) {
            pieces.push_back({digitsValue(std::string_view(source).substr(start, i - start)),
                              i < source.size() ? i : std::string::npos});
        }
    }
    std::size_t taken = pieces.size();
    bool accepted = wellFormed;
    for (std::size_t j = 0; accepted && j < pieces.size(); ++j) {
        if (pieces[j].value > 256) {
            accepted = false;
            taken = std::min(j + 2, pieces.size());
        }
    }
    require(result == (accepted ? 1 : 0), "CheckPLCAdvProp accepts comma-separated numbers 0 to 256", source);

    std::string split = source;
    if (wellFormed) {
        for (std::size_t j = 0; j < taken; ++j) {
            if (pieces[j].comma != std::string::npos) {
                split[pieces[j].comma] = '\0';
            }
        }
    }
    require(value.bytes().substr(0, source.size()) == split,
            "the first comma behind each piece taken becomes a NUL, nothing else changes", source);
    return 0;
}
