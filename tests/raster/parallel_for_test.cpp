/*
 * Exercises ParallelFor, which splits an inclusive range into chunks run by the caller and by
 * workers, and PlanParallelFor, which reports the split without running it. Processor count and
 * worker switch are process-wide settings, so the tests set them first and the fixture puts them
 * back. Bodies may run on several threads at once, hence the atomics and mutexes around what they
 * record. The later tests cover nested runs, the rounding mode and which error reaches the caller.
 */
#include "raster/parallel_for.h"

#include "raster/linear_bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace markplate {
namespace {

// Sets the processor count (and the worker switch) for one test and restores the defaults after it.
class ParallelForTest : public ::testing::Test {
protected:
    void TearDown() override {
        // A processor count of 0 drops the override. This runs even when a fatal assertion leaves
        // the test early, so a forced count does not leak into the next test.
        SetParallelForProcessorCount(0);
        SetParallelForEnabled(true);
    }
};

TEST_F(ParallelForTest, CallsEveryValueExactlyOnce) {
    struct Case {
        int32_t First, Last, MinChunk, ThreadsPerCore, Processors;
    };
    // Reversed ranges such as 5..4 and 10..0 are empty and must cause no call; the others include
    // negative starts, chunks larger than the range and more processors than values.
    const Case cases[] = {
        {0, 0, 1, 1, 4},    {0, 99, 1, 1, 2},  {-50, 49, 16, 1, 4}, {5, 4, 1, 1, 4},
        {10, 0, 1, 1, 1},   {0, 2, 1, 1, 2},   {0, 30, 1, 1, 16},   {3, 1002, 1, 4, 8},
        {0, 999, 16, 1, 1}, {7, 7, 16, 2, 32}, {0, 15, 100, 1, 4},  {0, 1, 1, 1, 64},
    };
    for (const Case& c : cases) {
        SetParallelForProcessorCount(c.Processors);
        const int32_t count = std::max(0, c.Last - c.First + 1);
        // The counters start at zero, and the spare one keeps the array non-empty for an empty
        // range.
        auto calls = std::make_unique<std::atomic<int>[]>(static_cast<size_t>(count) + 1);
        std::atomic<int> outside{0};
        ParallelFor(
            c.First, c.Last,
            [&](int32_t value) {
                // A value outside the range is counted apart, because using it as an index would
                // write past the counters.
                if (value < c.First || value > c.Last)
                    ++outside;
                else
                    ++calls[value - c.First];
            },
            c.MinChunk, c.ThreadsPerCore);
        EXPECT_EQ(outside.load(), 0);
        for (int32_t i = 0; i < count; ++i)
            ASSERT_EQ(calls[i].load(), 1) << "value " << c.First + i << " of " << c.First << ".." << c.Last
                                          << " on " << c.Processors << " processors";
        // By the time ParallelFor returns, its workers must have left the running count, or later
        // plans would get fewer threads.
        EXPECT_EQ(ParallelForRunningWorkers(), 0);
    }
}

TEST_F(ParallelForTest, ExtremeRangeEndsDoNotOverflow) {
    SetParallelForProcessorCount(4);
    std::vector<int32_t> seen;
    std::mutex lock;
    // A loop that steps past Last before comparing would overflow here, as INT32_MAX has no
    // successor in int32_t.
    ParallelFor(INT32_MAX - 2, INT32_MAX, [&](int32_t value) {
        std::lock_guard<std::mutex> guard(lock);
        seen.push_back(value);
    });
    // Chunks may finish in any order, so the values are sorted before comparing.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<int32_t>{INT32_MAX - 2, INT32_MAX - 1, INT32_MAX}));
}

TEST_F(ParallelForTest, SingleProcessorRunsInOrderOnTheCallingThread) {
    // Two settings must each force a serial run: one processor, or eight processors with workers
    // switched off. Four threads per core are requested in both, and neither may start a worker
    // because of it.
    for (bool disabled : {false, true}) {
        SetParallelForProcessorCount(disabled ? 8 : 1);
        SetParallelForEnabled(!disabled);
        std::vector<int32_t> order;
        bool otherThread = false;
        const auto caller = std::this_thread::get_id();
        ParallelFor(
            -3, 40,
            [&](int32_t value) {
                otherThread |= std::this_thread::get_id() != caller;
                // No lock is needed while everything stays on the calling thread, which
                // otherThread verifies.
                order.push_back(value);
            },
            1, 4);
        EXPECT_FALSE(otherThread);
        ASSERT_EQ(order.size(), 44u);
        for (size_t i = 0; i < order.size(); ++i)
            EXPECT_EQ(order[i], -3 + static_cast<int32_t>(i));
    }
}

TEST_F(ParallelForTest, ChunksRunInIncreasingOrderOnSeveralThreads) {
    SetParallelForProcessorCount(4);
    std::mutex lock;
    std::vector<std::pair<std::thread::id, int32_t>> calls;
    ParallelFor(0, 399, [&](int32_t value) {
        // The lock protects the vector. Calls from different threads may interleave in it, but
        // those of one thread keep their order, which the checks below rely on.
        std::lock_guard<std::mutex> guard(lock);
        calls.emplace_back(std::this_thread::get_id(), value);
    });
    std::map<std::thread::id, std::vector<int32_t>> byThread;
    for (auto& [thread, value] : calls)
        byThread[thread].push_back(value);
    EXPECT_EQ(byThread.size(), 4u); // 400 values in 4 chunks of 100, one thread each
    for (auto& [thread, values] : byThread) {
        EXPECT_EQ(values.size(), 100u);
        EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
        // With 100 sorted values, a span of 99 shows that the thread got one contiguous block.
        EXPECT_EQ(values.back() - values.front(), 99);
    }
}

// The expected plans follow from threads = processors x threads per core, held between 1 and 16,
// then chunk size = count div threads but at least MinChunk, then chunks = count div size but at
// least one. For 0..99 on 4 processors with MinChunk 16 and 2 per core: 8 threads, 100 div 8 = 12
// raised to 16, 100 div 16 = 6 chunks, the last holding 20 values. An empty range gives size and
// count 0.
TEST_F(ParallelForTest, PlanFollowsTheThreadCountRules) {
    struct Case {
        int32_t Processors;
        bool Enabled;
        int32_t First, Last, MinChunk, ThreadsPerCore;
        // Expected lists thread count, chunk size and chunk count in that order.
        TParallelForPlan Expected;
    };
    const Case cases[] = {
        {1, true, 0, 99, 1, 4, {1, 100, 1}},    // one processor: one thread
        {4, false, 0, 99, 1, 1, {1, 100, 1}},   // workers not allowed
        {4, true, 0, 99, 1, 1, {4, 25, 4}},     //
        {4, true, 0, 9, 1, 1, {4, 2, 5}},       // count div chunk size may exceed the thread count
        {4, true, 0, 99, 16, 2, {8, 16, 6}},    // the last chunk takes the remainder
        {32, true, 0, 999, 1, 1, {16, 62, 16}}, // at most 16 threads
        {4, true, 0, 2, 16, 1, {4, 16, 1}},     // fewer values than one chunk
        {4, true, 5, 4, 1, 1, {4, 0, 0}},       // empty range
        {2, true, 0, 99, 1, 0, {1, 100, 1}},    // at least one thread
    };
    for (const Case& c : cases) {
        SetParallelForProcessorCount(c.Processors);
        SetParallelForEnabled(c.Enabled);
        TParallelForPlan plan = PlanParallelFor(c.First, c.Last, c.MinChunk, c.ThreadsPerCore);
        EXPECT_EQ(plan.ThreadCount, c.Expected.ThreadCount) << c.Processors << " " << c.Last;
        EXPECT_EQ(plan.ChunkSize, c.Expected.ChunkSize) << c.Processors << " " << c.Last;
        EXPECT_EQ(plan.ChunkCount, c.Expected.ChunkCount) << c.Processors << " " << c.Last;
    }
}

TEST_F(ParallelForTest, RunningWorkersLowerTheThreadCountOfNestedRuns) {
    SetParallelForProcessorCount(4);
    std::atomic<int32_t> nestedThreads{0};
    std::atomic<int32_t> runningSeen{0};
    ParallelFor(0, 3, [&](int32_t value) {
        if (value == 3) { // the last chunk runs on a worker
            // The running count is read before the plan. If 3 workers are seen and one then ends,
            // the plan gives 2 threads, still at least 4 - 3. In the opposite order a worker
            // ending in between could break that lower bound.
            runningSeen = ParallelForRunningWorkers();
            nestedThreads = PlanParallelFor(0, 99, 1, 1).ThreadCount;
        }
    });
    // The asking worker is still running; others may have ended between the two reads.
    EXPECT_GE(runningSeen.load(), 1);
    // The asking worker counts as running, so at most 4 - 1 threads remain for a nested run.
    EXPECT_LE(nestedThreads.load(), 3);
    EXPECT_GE(nestedThreads.load(), 4 - runningSeen.load());
    EXPECT_EQ(ParallelForRunningWorkers(), 0);
}

// The rounding mode is per-thread state, so a worker has to be running in the caller's mode for
// results not to depend on which thread computes a value.
TEST_F(ParallelForTest, WorkersComputeWithTheCallersRoundingMode) {
    SetParallelForProcessorCount(4);
    const int saved = std::fegetround();
    std::fesetround(FE_UPWARD);
    std::atomic<int> wrongMode{0};
    std::atomic<int> calls{0};
    ParallelFor(0, 63, [&](int32_t) {
        ++calls;
        if (std::fegetround() != FE_UPWARD)
            ++wrongMode;
    });
    // The mode is restored before the checks so that the rest of the test program does not go on
    // rounding upward.
    std::fesetround(saved);
    EXPECT_EQ(calls.load(), 64);
    EXPECT_EQ(wrongMode.load(), 0);
}

TEST_F(ParallelForTest, WorkerErrorIsRaisedOnTheCallingThreadAfterAllChunks) {
    SetParallelForProcessorCount(4);
    std::atomic<int> calls{0};
    try {
        ParallelFor(0, 399, [&](int32_t value) {
            // Counting comes before the throw, so value 350 is included: 300..350 makes 51 calls.
            ++calls;
            if (value == 350) // inside the last chunk, on a worker
                throw ELinearBitmap("worker failed");
        });
        FAIL() << "no error";
    } catch (const ELinearBitmap& error) {
        EXPECT_EQ(error.Message(), "worker failed");
    }
    // The other chunks ran to their end; the failing one stopped at its error.
    EXPECT_EQ(calls.load(), 300 + 51);
    EXPECT_EQ(ParallelForRunningWorkers(), 0);
}

TEST_F(ParallelForTest, ErrorsWinOverAbortsAndTheCallersErrorComesFirst) {
    SetParallelForProcessorCount(4);
    // Chunks: 0..99 (caller), 100..199, 200..299, 300..399.
    auto run = [](auto body) -> std::string {
        try {
            ParallelFor(0, 399, body);
        } catch (const EAbort&) {
            return "abort";
        } catch (const Exception& error) {
            return error.Message();
        }
        return "none";
    };
    // Aborts in the chunks before and after the failing one must not hide its error.
    EXPECT_EQ(run([](int32_t v) {
                  if (v == 100 || v == 300)
                      throw EAbort();
                  if (v == 250)
                      throw Exception("kept");
              }),
              "kept");
    // With no real error to report, the abort itself reaches the caller.
    EXPECT_EQ(run([](int32_t v) {
                  if (v == 150)
                      throw EAbort();
              }),
              "abort");
    // The caller's own chunk and a worker both fail; the caller's error is reported whichever was
    // thrown first.
    EXPECT_EQ(run([](int32_t v) {
                  if (v == 10)
                      throw Exception("caller");
                  if (v == 110)
                      throw Exception("worker");
              }),
              "caller");
    EXPECT_EQ(run([](int32_t) {}), "none");
    EXPECT_EQ(ParallelForRunningWorkers(), 0);
}

} // namespace
} // namespace markplate
