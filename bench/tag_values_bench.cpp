// The values of a poll's tags from the answers of one scan: tags of several types spread over the
// requests of a plan, with the answers already in memory, as poll has them after each scan.
#include "cli/device_values.h"

#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

namespace {

using namespace rtuaddr::ground;
using namespace rtuaddr::ground;
using namespace rtuaddr::plan;
using namespace rtuaddr::plan;

// tagCount tags one after the other from W40001: int16, float and uint32 in turn.
RequestPlan pollPlan(std::size_t tagCount) {
    std::vector<PlanTag> tags;
    std::uint32_t reference = 40001;
    constexpr std::array<ValueType, 3> types{ValueType::Int16, ValueType::Float, ValueType::Uint32};
    for (std::size_t i = 0; i < tagCount; ++i) {
        PlanTag tag;
        tag.type = types[i % types.size()];
        tag.address = "W";
        tag.address += std::to_string(reference); // appended apart: GCC 12's -Wrestrict misjudges "W" + ...
        reference += valueTypeInfo(tag.type).registers;
        tags.push_back(std::move(tag));
    }
    return makePlan(std::move(tags), PlanLimits{}, 1);
}

std::vector<RequestResult> answers(const RequestPlan &plan) {
    std::vector<RequestResult> results(plan.requests.size());
    for (std::size_t r = 0; r < plan.requests.size(); ++r) {
        results[r].registers.resize(plan.requests[r].quantity);
        for (std::size_t i = 0; i < results[r].registers.size(); ++i) {
            results[r].registers[i] = static_cast<std::uint16_t>(r * 131 + i);
        }
    }
    return results;
}

void BM_TagReadings(benchmark::State &state) {
    const RequestPlan plan = pollPlan(static_cast<std::size_t>(state.range(0)));
    const std::vector<RequestResult> results = answers(plan);
    const LinkTarget target;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tagReadings(plan, results, target, ByteOrder::Abcd));
    }
    state.counters["requests"] = static_cast<double>(plan.requests.size());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_TagReadings)->Arg(100)->Arg(2000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
