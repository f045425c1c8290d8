// The address-browser queries.  The headline case is the longest list a host asks for, the bit
// "W" combination list (35535 texts of register bits W30001.00..W65535.00), timed beside two
// references in the same run: the same fill with one snprintf per piece, and a memcpy of the
// finished texts into the same buffers, the floor of any fill.
#include "browser/addr_index.h"
#include "browser/addr_strings.h"
#include "browser/addr_table.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace rtuaddr;

constexpr std::size_t bufferSize = 16;

// Host-style lists: one buffer per text, and the array of pointers the host hands over.
struct HostLists {
    explicit HostLists(std::size_t count) : storage(count * bufferSize, '\0'), pointers(count) {
        for (std::size_t k = 0; k < count; ++k) {
            pointers[k] = storage.data() + k * bufferSize;
        }
    }
    // Combination texts are appended: each buffer holds an empty text before a fill.
    void clear() {
        for (char *text : pointers) {
            text[0] = '\0';
        }
    }
    std::vector<char> storage;
    std::vector<char *> pointers;
};

BrowserLengths sizeLists(bool isWord, std::string_view name) {
    const LengthQuery query = queryBrowserLengths(isWord, name);
    if (query.outcome != LengthOutcome::Found) {
        std::abort();
    }
    return query.lengths;
}

void fillWithLibrary(benchmark::State &state, bool isWord, std::string_view name) {
    const BrowserLengths lengths = sizeLists(isWord, name);
    HostLists fields(lengths.fieldCount);
    HostLists combos(lengths.comboCount);
    for ([[maybe_unused]] auto iteration : state) {
        state.PauseTiming();
        combos.clear();
        state.ResumeTiming();
        queryBrowserTexts(isWord, name, fields.pointers.data(), combos.pointers.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * lengths.comboCount);
}

void BM_FillBitRegisterLists(benchmark::State &state) {
    fillWithLibrary(state, false, "W");
}
void BM_FillWordRegisterLists(benchmark::State &state) {
    fillWithLibrary(state, true, "W");
}
void BM_FillCoilLists(benchmark::State &state) {
    fillWithLibrary(state, false, "B");
}

// Reference: the bit "W" fill written the plain way, one snprintf per piece into the working
// buffer, then copied into the host's buffer.
void BM_FillBitRegisterListsSnprintf(benchmark::State &state) {
    const BrowserLengths lengths = sizeLists(false, "W");
    HostLists fields(lengths.fieldCount);
    HostLists combos(lengths.comboCount);
    for ([[maybe_unused]] auto iteration : state) {
        state.PauseTiming();
        combos.clear();
        state.ResumeTiming();
        std::array<char, 32> piece{};
        for (std::uint32_t k = 0; k < lengths.fieldCount; ++k) {
            const int length = std::snprintf(piece.data(), piece.size(), "%02d", static_cast<int>(k));
            std::memcpy(fields.pointers[k], piece.data(), static_cast<std::size_t>(length) + 1);
        }
        std::uint32_t registerNumber = 30001;
        for (std::uint32_t k = 0; k < lengths.comboCount; ++k) {
            char *text = combos.pointers[k];
            text += std::strlen(text);
            int length = std::snprintf(piece.data(), piece.size(), "%05d", static_cast<int>(registerNumber));
            std::memcpy(text, piece.data(), static_cast<std::size_t>(length));
            text += length;
            *text++ = '.';
            length = std::snprintf(piece.data(), piece.size(), "%02d", 0);
            std::memcpy(text, piece.data(), static_cast<std::size_t>(length) + 1);
            ++registerNumber;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * lengths.comboCount);
}

// The floor: the finished bit "W" texts, made once, copied into the same buffers.
void BM_FillBitRegisterListsMemcpy(benchmark::State &state) {
    const BrowserLengths lengths = sizeLists(false, "W");
    HostLists fields(lengths.fieldCount);
    HostLists combos(lengths.comboCount);
    queryBrowserTexts(false, "W", fields.pointers.data(), combos.pointers.data());
    const std::vector<char> finishedFields = fields.storage;
    const std::vector<char> finishedCombos = combos.storage;
    for ([[maybe_unused]] auto iteration : state) {
        state.PauseTiming();
        combos.clear();
        state.ResumeTiming();
        for (std::uint32_t k = 0; k < lengths.fieldCount; ++k) {
            std::memcpy(fields.pointers[k], finishedFields.data() + k * bufferSize, 3);
        }
        for (std::uint32_t k = 0; k < lengths.comboCount; ++k) {
            std::memcpy(combos.pointers[k], finishedCombos.data() + k * bufferSize, 9);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * lengths.comboCount);
}

void BM_LengthQuery(benchmark::State &state) {
    for ([[maybe_unused]] auto iteration : state) {
        benchmark::DoNotOptimize(queryBrowserLengths(false, "W"));
    }
}

void BM_IndexQuery(benchmark::State &state) {
    const std::array<std::string_view, 3> texts{"2@W40001.05", "1@W65535", "1@B12345"};
    const std::array<bool, 3> isWord{false, true, false};
    const std::array<std::string_view, 3> names{"W", "W", "B"};
    std::size_t i = 0;
    for ([[maybe_unused]] auto iteration : state) {
        benchmark::DoNotOptimize(browserIndex(texts[i], isWord[i], names[i]));
        i = i == 2 ? 0 : i + 1;
    }
}

BENCHMARK(BM_FillBitRegisterLists);
BENCHMARK(BM_FillBitRegisterListsSnprintf);
BENCHMARK(BM_FillBitRegisterListsMemcpy);
BENCHMARK(BM_FillWordRegisterLists);
BENCHMARK(BM_FillCoilLists);
BENCHMARK(BM_LengthQuery);
BENCHMARK(BM_IndexQuery);

} // namespace

BENCHMARK_MAIN();
