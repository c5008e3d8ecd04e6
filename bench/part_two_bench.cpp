// Part two's frame and its stages, each averaged over the 1024 frames of
// the motion's cycle, beside the two plain frame copies every frame makes
// anyway (backdrop into the frame, frame to the screen).
//
//   build/bench/part_two_bench
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "display/screen.h"
#include "display/sine_tables.h"
#include "effects/parttwo/cull_sort.h"
#include "effects/parttwo/part_two_frame.h"
#include "effects/parttwo/transform.h"
#include "platform/test/test_platform.h"

namespace {

// The motion counter wraps modulo this value, so every benchmark averages over the same 1024
// frames.
constexpr uint32_t cycle = 1024;

// Deterministic inputs for the stages. The constructor also builds both sine tables, so any
// benchmark that makes a Pictures has them ready.
struct Pictures {
    std::unique_ptr<EnvTexture> texture = std::make_unique<EnvTexture>();
    // 65536 bytes against the frame's 64000; the copies take only frame->size() bytes of it.
    std::vector<uint8_t> backdrop = std::vector<uint8_t>(65536);
    std::unique_ptr<FrameBuffer> frame = std::make_unique<FrameBuffer>();

    Pictures() {
        buildSineTable();
        buildRealSineTable();
        // Seed 1, and the texture is drawn before the backdrop, so both are the same on every run.
        std::mt19937 random(1);
        for (uint8_t& texel : *texture) {
            texel = static_cast<uint8_t>(random());
        }
        for (uint8_t& pixel : backdrop) {
            pixel = static_cast<uint8_t>(random());
        }
    }
};

// What each frame of the cycle hands from one stage to the next.
struct CycleFrame {
    PartTwoMotion motion;
    // Per-vertex outputs, meshVertexCount each, and the draw order trimmed to that frame's
    // visibleCount.
    std::vector<int32_t> screenX, screenY, depth, texU, texV, drawOrder;
};

// Runs the full frame once for each n and saves what the transform and the cull-and-sort produced.
// The later stages can then be timed alone on real inputs. This is computed once per process, on
// first use.
const std::vector<CycleFrame>& cycleFrames() {
    static const std::vector<CycleFrame> frames = [] {
        const Pictures pictures;  // builds the tables
        std::vector<CycleFrame> all;
        auto work = std::make_unique<PartTwoWork>();
        for (uint32_t n = 0; n < cycle; ++n) {
            // The same arguments as BM_PartTwoFrame, so the stage benchmarks see the same frames
            // as the whole-frame benchmark.
            const PartTwoMotion motion = partTwoMotion(n, n, n);
            composePartTwoFrame(motion, *work, pictures.backdrop, *pictures.texture, *pictures.frame);
            // Copies only the first meshVertexCount entries of each work array.
            const auto vertices = [](const auto& array) {
                return std::vector<int32_t>(array.begin(), array.begin() + meshVertexCount);
            };
            all.push_back({motion, vertices(work->screenX), vertices(work->screenY), vertices(work->depth),
                           vertices(work->texU), vertices(work->texV),
                           std::vector<int32_t>(work->drawOrder.begin(), work->drawOrder.begin() + work->visibleCount)});
        }
        return all;
    }();
    return frames;
}

// The whole frame plus the copy to the display, with n stepping through the cycle.
void BM_PartTwoFrame(benchmark::State& state) {
    Pictures pictures;
    auto work = std::make_unique<PartTwoWork>();
    uint32_t n = 0;
    for (auto _ : state) {
        composePartTwoFrame(partTwoMotion(n, n, n), *work, pictures.backdrop, *pictures.texture, *pictures.frame);
        presentFrame(*pictures.frame);
        testEvents.clear();
        n = (n + 1) % cycle;
    }
}
BENCHMARK(BM_PartTwoFrame);

void BM_TwoFrameCopies(benchmark::State& state) {
    Pictures pictures;
    for (auto _ : state) {
        std::copy_n(pictures.backdrop.begin(), pictures.frame->size(), pictures.frame->begin());
        // Forces the backdrop copy to be completed before presentFrame reads the frame.
        benchmark::ClobberMemory();
        presentFrame(*pictures.frame);
        testEvents.clear();
    }
}
BENCHMARK(BM_TwoFrameCopies);

void BM_TransformMesh(benchmark::State& state) {
    Pictures pictures;
    auto work = std::make_unique<PartTwoWork>();
    // A view onto work's arrays, so transformMesh writes its results into work.
    const ProjectedVertices out{work->screenX, work->screenY, work->depth, work->texU, work->texV};
    uint32_t n = 0;
    for (auto _ : state) {
        const PartTwoMotion m = partTwoMotion(n, n, n);
        transformMesh(m.turnAngle, m.rollAngle, m.turnAngle, m.rollAngle, meshVertices, meshNormals, out,
                      meshVertexCount, m.dx, m.dy, m.dz);
        benchmark::DoNotOptimize(work->screenX.data());
        benchmark::ClobberMemory();
        n = (n + 1) % cycle;
    }
}
BENCHMARK(BM_TransformMesh);

// Takes the saved screen positions and depths, so only the culling and sorting are timed;
// visibleCount is written but not read.
void BM_CullAndSort(benchmark::State& state) {
    const std::vector<CycleFrame>& frames = cycleFrames();
    std::vector<int32_t> drawOrder(drawOrderEntries);
    int32_t visibleCount = 0;
    uint32_t n = 0;
    for (auto _ : state) {
        const CycleFrame& f = frames[n];
        cullAndSortFaces(meshFaces, f.screenX, f.screenY, f.depth, drawOrder, meshFaceCount, visibleCount);
        benchmark::DoNotOptimize(drawOrder.data());
        benchmark::ClobberMemory();
        n = (n + 1) % cycle;
    }
}
BENCHMARK(BM_CullAndSort);

// Draws each frame's saved visible faces in their saved order. The frame is never cleared, so only
// the fills are timed.
void BM_FillFaces(benchmark::State& state) {
    const std::vector<CycleFrame>& frames = cycleFrames();
    Pictures pictures;
    uint32_t n = 0;
    for (auto _ : state) {
        const CycleFrame& f = frames[n];
        for (const int32_t face : f.drawOrder) {
            fillEnvMappedTriangle(f.screenX, f.screenY, f.texU, f.texV, meshFaces, face, *pictures.texture,
                                  *pictures.frame);
        }
        benchmark::ClobberMemory();
        n = (n + 1) % cycle;
    }
}
BENCHMARK(BM_FillFaces);

}  // namespace
