/*
 * Splits a range of integers into contiguous chunks and runs them on the calling thread and on
 * worker threads started for that run. PlanParallelFor sizes the chunks from the processor count
 * and the workers already running in the process. Given several chunks and processors, ParallelFor
 * starts a worker for each chunk but the first, which it runs itself. Workers record their
 * exceptions in the run's process object, and the caller joins them before raising one. The
 * atomics hold the settings and the worker count that concurrent runs share.
 */
#include "raster/parallel_for.h"

#include <algorithm>
#include <cfenv>
#include <system_error>
#include <thread>
#include <vector>

namespace markplate {

namespace {

constexpr int32_t MaxThreads = 16;

std::atomic<bool> WorkersAllowed{true};
std::atomic<int32_t> ProcessorCountOverride{0};
std::atomic<int32_t> RunningWorkers{0};

int32_t SystemProcessorCount() {
    // hardware_concurrency may answer 0 when the count is unknown; that becomes 1 here.
    static const int32_t count = static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
    return count;
}

} // namespace

// An exception leaving a thread's function would end the program, so whatever the chunk raises is
// kept for the calling thread.
void TMultiCoreProcess::RunChunkCaught(int32_t First, int32_t Last) noexcept {
    try {
        RunChunk(First, Last);
    } catch (...) {
        RecordError(std::current_exception());
    }
}

void TMultiCoreProcess::RecordError(std::exception_ptr Error) noexcept {
    bool isAbort = false;
    try {
        std::rethrow_exception(Error);
    } catch (const EAbort&) {
        isAbort = true;
    } catch (...) {
    }
    // The lock makes the check and the two writes one step: an abort followed by an error ends as
    // the error, and a later abort changes nothing.
    std::lock_guard<std::mutex> lock(FErrorLock);
    TErrorState state = FErrorState.load();
    if (state == TErrorState::Error || (state == TErrorState::Abort && isAbort))
        return;
    FError = Error;
    FErrorState.store(isAbort ? TErrorState::Abort : TErrorState::Error);
}

void TMultiCoreProcess::RaiseKeptError() {
    std::exception_ptr error;
    {
        std::lock_guard<std::mutex> lock(FErrorLock);
        error = FError;
    }
    if (error)
        std::rethrow_exception(error);
}

void TParallelForProcess::RunChunk(int32_t First, int32_t Last) {
    // A 64-bit counter lets the loop end when Last is INT32_MAX, where a 32-bit one would
    // overflow.
    for (int64_t value = First; value <= Last; ++value)
        FBody(static_cast<int32_t>(value));
}

void SetParallelForEnabled(bool Enabled) {
    WorkersAllowed.store(Enabled);
}

bool ParallelForEnabled() {
    return WorkersAllowed.load();
}

int32_t ParallelForProcessorCount() {
    int32_t count = ProcessorCountOverride.load();
    return count > 0 ? count : SystemProcessorCount();
}

void SetParallelForProcessorCount(int32_t Count) {
    ProcessorCountOverride.store(std::max(0, Count));
}

int32_t ParallelForRunningWorkers() {
    return RunningWorkers.load();
}

TParallelForPlan PlanParallelFor(int32_t First, int32_t Last, int32_t MinChunk, int32_t ThreadsPerCore) {
    TParallelForPlan plan;
    if (!WorkersAllowed.load()) {
        plan.ThreadCount = 1;
    } else {
        int32_t processors = ParallelForProcessorCount();
        if (processors < 2) {
            plan.ThreadCount = processors;
        } else {
            // Workers of other runs are subtracted, so a nested or simultaneous call gets fewer
            // threads, down to one.
            int64_t wanted = int64_t{ThreadsPerCore} * processors - RunningWorkers.load();
            plan.ThreadCount = static_cast<int32_t>(std::clamp<int64_t>(wanted, 1, MaxThreads));
        }
    }
    int64_t count = int64_t{Last} - First + 1;
    if (count <= 0)
        return plan;
    // For 0 to 99 with 8 threads and MinChunk 1, a chunk holds 100 / 8 = 12 values and there are
    // 100 / 12 = 8 chunks, the last running from 84 to 99. With MinChunk 30 there are 3 chunks, of
    // 30, 30 and 40 values.
    int64_t chunkSize = std::max<int64_t>(std::max(MinChunk, 1), count / plan.ThreadCount);
    plan.ChunkSize = static_cast<int32_t>(std::min<int64_t>(chunkSize, INT32_MAX));
    plan.ChunkCount = static_cast<int32_t>(std::max<int64_t>(1, count / plan.ChunkSize));
    return plan;
}

void ParallelFor(int32_t First, int32_t Last, const std::function<void(int32_t)>& Body, int32_t MinChunk,
                 int32_t ThreadsPerCore) {
    const TParallelForPlan plan = PlanParallelFor(First, Last, MinChunk, ThreadsPerCore);
    if (plan.ChunkCount == 0)
        return;
    TParallelForProcess process(Body);
    auto chunkFirst = [&](int32_t chunk) {
        return static_cast<int32_t>(First + int64_t{plan.ChunkSize} * chunk);
    };
    auto chunkLast = [&](int32_t chunk) {
        if (chunk == plan.ChunkCount - 1)
            return Last;
        return static_cast<int32_t>(First + int64_t{plan.ChunkSize} * (chunk + 1) - 1);
    };

    if (ParallelForProcessorCount() < 2 || plan.ChunkCount == 1) {
        for (int32_t chunk = 0; chunk < plan.ChunkCount; ++chunk)
            process.RunChunk(chunkFirst(chunk), chunkLast(chunk));
        return;
    }

    // Workers compute exactly as this thread does: same rounding and precision.
    std::fenv_t environment;
    std::fegetenv(&environment);

    std::vector<std::thread> workers;
    workers.reserve(static_cast<size_t>(plan.ChunkCount - 1));
    std::vector<int32_t> unstarted;
    for (int32_t chunk = 1; chunk < plan.ChunkCount; ++chunk) {
        // Counted before the thread exists, so that the thread's own decrement cannot come first.
        RunningWorkers.fetch_add(1);
        try {
            workers.emplace_back(
                [&process, &environment, first = chunkFirst(chunk), last = chunkLast(chunk)] {
                    std::fesetenv(&environment);
                    process.RunChunkCaught(first, last);
                    RunningWorkers.fetch_sub(1);
                });
        } catch (const std::system_error&) {
            // No thread to be had: this chunk runs on the calling thread after its own.
            RunningWorkers.fetch_sub(1);
            unstarted.push_back(chunk);
        }
    }

    std::exception_ptr callerError;
    try {
        process.RunChunk(chunkFirst(0), chunkLast(0));
        for (int32_t chunk : unstarted)
            process.RunChunk(chunkFirst(chunk), chunkLast(chunk));
    } catch (...) {
        callerError = std::current_exception();
    }
    // Joining comes before any rethrow: the workers use process and environment in this stack
    // frame, and destroying a joinable thread ends the program.
    for (std::thread& worker : workers)
        worker.join();
    if (callerError)
        std::rethrow_exception(callerError);
    process.RaiseKeptError();
}

} // namespace markplate
