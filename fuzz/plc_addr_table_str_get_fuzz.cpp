// plcAddrTableLenGet followed by plcAddrTableStrGet, with any device kinds and names for either
// call (the host may break the calling order).  The lists are the host's: one exactly sized heap
// buffer per text, 3 bytes for a field text and 9 for a combination text (the longest texts the
// browser tables give, 2 and 8 characters, with their NULs), as many as the counts that the latest
// successful length query left.  The fill must stay inside them and leave every text terminated.
//
// Input: isWord of the length query (1 byte), isWord of the fill (1), then the two device names.
#include "fuzz_support.h"
#include "rtuaddr.h"

#include <memory>
#include <vector>

using namespace rtuaddrfuzz;

namespace {

constexpr std::size_t fieldBytes = 3;
constexpr std::size_t comboBytes = 9;

// One heap block per text, allocated once for the longest list and cleared before each run.
struct Lists {
    std::vector<std::unique_ptr<char[]>> fieldStore;
    std::vector<std::unique_ptr<char[]>> comboStore;
    std::vector<char *> fields;
    std::vector<char *> combos;

    void prepare(std::size_t fieldCount, std::size_t comboCount) {
        while (fieldStore.size() < fieldCount) {
            fieldStore.emplace_back(new char[fieldBytes]);
            fields.push_back(fieldStore.back().get());
        }
        while (comboStore.size() < comboCount) {
            comboStore.emplace_back(new char[comboBytes]);
            combos.push_back(comboStore.back().get());
        }
        for (std::size_t i = 0; i < fieldCount; ++i) {
            std::memset(fields[i], sentinel, fieldBytes);
        }
        for (std::size_t i = 0; i < comboCount; ++i) {
            std::memset(combos[i], sentinel, comboBytes);
            combos[i][0] = '\0'; // a combination buffer holds an empty text on entry
        }
    }
};

bool hasRecord(std::uint8_t isWord, std::string_view name) {
    return isWord != 0 ? name == "W" : name == "W" || name == "B";
}

bool terminated(const char *text, std::size_t size) {
    return std::memchr(text, '\0', size) != nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static Lists lists;
    Input input(data, size);
    const std::uint8_t lengthKind = input.byte();
    const std::uint8_t fillKind = input.byte();
    const std::string lengthName = input.text();
    const std::string fillName = input.text();

    // A known length query first, so that the counts do not depend on the inputs run before.
    std::int32_t fieldCount = 0;
    std::int32_t comboCount = 0;
    std::int32_t first = 0;
    std::int32_t last = 0;
    require(plcAddrTableLenGet(1, "W", &fieldCount, &comboCount, &first, &last) == 1, "word W has a record");
    std::size_t expectedFields = static_cast<std::size_t>(fieldCount);
    std::size_t expectedCombos = static_cast<std::size_t>(comboCount);

    const Buffer name = Buffer::text(lengthName);
    const std::int32_t lengthResult =
        plcAddrTableLenGet(lengthKind, name.data(), &fieldCount, &comboCount, &first, &last);
    require(lengthResult == 1, "plcAddrTableLenGet gives 1 for the browser's records and unknown names");
    if (hasRecord(lengthKind, lengthName)) {
        require(fieldCount > 0 && comboCount > 0, "a record has a field list and a combination list", lengthName);
        expectedFields = static_cast<std::size_t>(fieldCount);
        expectedCombos = static_cast<std::size_t>(comboCount);
    } else {
        require(fieldCount == 0 && comboCount == 0, "an unknown device has no lists", lengthName);
    }
    require(expectedFields <= 16 && expectedCombos <= 35535, "the lists are at most 16 and 35535 long");

    lists.prepare(expectedFields, expectedCombos);
    const Buffer fill = Buffer::text(fillName);
    require(plcAddrTableStrGet(fillKind, fill.data(), lists.fields.data(), lists.combos.data()) == 1,
            "plcAddrTableStrGet gives 1");

    const bool fills = hasRecord(fillKind, fillName);
    for (std::size_t i = 0; i < expectedFields; ++i) {
        const char *text = lists.fields[i];
        if (fills) {
            require(terminated(text, fieldBytes) && text[0] != '\0', "every field text is written and terminated");
        } else {
            require(text[0] == sentinel, "nothing is written for a device without a record", fillName);
        }
    }
    for (std::size_t i = 0; i < expectedCombos; ++i) {
        const char *text = lists.combos[i];
        if (fills) {
            require(terminated(text, comboBytes) && text[0] != '\0',
                    "every combination text is written and terminated");
        } else {
            require(text[0] == '\0', "nothing is written for a device without a record", fillName);
        }
    }
    return 0;
}
