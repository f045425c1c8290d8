// GetOffsetAddr on any text, data type, count and direction.  resultOut is sized for the text or
// 25 bytes, whichever is larger.  A failure must leave the copy of the text and nothing else; a
// success must write the moved address as the device-range rows give it, and moving that result
// back by the same count must land on the same register and bit.
//
// Input: dataType (4 bytes), count (4), isForward (4), then the address text.
#include "fuzz_support.h"
#include "offset_model.h"
#include "rtuaddr.h"

#include <algorithm>

using namespace rtuaddrfuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    Input input(data, size);
    const std::int32_t dataType = input.i32();
    const std::uint32_t count = input.u32();
    const std::int32_t isForward = input.i32();
    const std::string source = input.text();

    const Buffer text = Buffer::text(source);
    Buffer result(std::max<std::size_t>(source.size() + 1, longestOffsetResult + 1));
    const std::int32_t status = GetOffsetAddr(text.data(), dataType, count, isForward, result.data());

    require(status == 0 || status == 1, "GetOffsetAddr gives 1 or 0");
    require(text.cText() == source, "GetOffsetAddr leaves the text as it was");
    const std::string expected = expectedMove(source, dataType, count, isForward != 0, false);
    if (status == 0) {
        require(result.bytes().substr(0, source.size() + 1) == std::string_view(source.c_str(), source.size() + 1) &&
                    result.untouchedFrom(source.size() + 1),
                "a failing GetOffsetAddr leaves a copy of the text and nothing else", source);
        require(expected.empty(), "GetOffsetAddr refuses a move that fits", source + " -> " + expected);
        return 0;
    }

    const std::string_view written = result.cText();
    require(written.size() <= longestOffsetResult, "the moved address has at most 24 characters", written);
    require(result.untouchedFrom(std::max(source.size(), written.size()) + 1),
            "GetOffsetAddr writes nothing behind the copy and the result", source);
    require(written == expected, "GetOffsetAddr writes the moved address",
            source + " -> " + std::string(written) + " (expected " + expected + ")");

    // Moving back by the same count lands where the text started.
    if (written.size() <= longestOffsetText) {
        const Buffer movedText = Buffer::text(written);
        Buffer back(std::max<std::size_t>(written.size() + 1, longestOffsetResult + 1));
        require(GetOffsetAddr(movedText.data(), dataType, count, isForward != 0 ? 0 : 1, back.data()) == 1,
                "a moved address moves back by the same count", written);
        const bool isWord = (dataType & 0xFF) != 0;
        const Pieces original = piecesOf(source, isWord);
        const Pieces returned = piecesOf(back.cText(), isWord);
        require(returned.parsed && returned.prefix == original.prefix, "moving back keeps the device",
                std::string(back.cText()));
        // The station part is carried only when the first "@" of the text is not its first character.
        const std::size_t at = source.find('@');
        if (at != std::string::npos && at >= 1) {
            require(returned.station == original.station, "moving back keeps the station part",
                    std::string(back.cText()));
        }
        const bool registerBits = !isWord && original.prefix == "W";
        const bool coils = !isWord && original.prefix == "B";
        const NumberParts from = numberParts(original.number, registerBits, coils);
        const NumberParts to = numberParts(returned.number, registerBits, coils);
        require(from.word == to.word && from.bit == to.bit, "moving back lands on the same register and bit",
                source + " -> " + std::string(written) + " -> " + std::string(back.cText()));
    }
    return 0;
}
