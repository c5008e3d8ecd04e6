// Per-frame cost of the frame copy and of the (set-up only) palette upload.
#include <benchmark/benchmark.h>

#include <memory>

#include "display/screen.h"
#include "platform/test/test_platform.h"

namespace {

void presentFrameBench(benchmark::State& state) {
    auto frame = std::make_unique<FrameBuffer>();
    frame->fill(3);
    for (auto _ : state) {
        presentFrame(*frame);
        testEvents.clear();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 64000);
}
BENCHMARK(presentFrameBench);

}  // namespace
