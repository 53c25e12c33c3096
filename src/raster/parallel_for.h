// The row-parallel loop: runs a body for every value of a range, split into chunks over worker threads.
#pragma once

#include "platform/errors.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>

namespace markplate {

// One run split into chunks; it keeps the run's error state. The first error wins, an abort is kept only
// while no error was.
class TMultiCoreProcess {
public:
    enum class TErrorState { None, Error, Abort };

    virtual ~TMultiCoreProcess() = default;

    // Runs the values First..Last of one chunk.
    virtual void RunChunk(int32_t First, int32_t Last) = 0;

    // Runs a chunk and records what it raised instead of letting it escape (used by the worker threads).
    void RunChunkCaught(int32_t First, int32_t Last) noexcept;
    // Records an error or abort raised by a chunk.
    void RecordError(std::exception_ptr Error) noexcept;

    TErrorState ErrorState() const { return FErrorState.load(); }
    // Raises the kept error or abort again, if there is one.
    void RaiseKeptError();

private:
    std::atomic<TErrorState> FErrorState{TErrorState::None};
    std::mutex FErrorLock;
    std::exception_ptr FError;
};

// The process whose chunk calls Body for every value of the chunk, in increasing order.
class TParallelForProcess : public TMultiCoreProcess {
public:
    explicit TParallelForProcess(const std::function<void(int32_t)>& Body) : FBody(Body) {}
    void RunChunk(int32_t First, int32_t Last) override;

private:
    const std::function<void(int32_t)>& FBody;
};

// Runs Body for every value First..Last (none when First > Last). MinChunk is the smallest chunk (at
// least 1); ThreadsPerCore scales the thread count with the processor count. Bodies of different values
// may run at the same time on different threads; each chunk runs its values in increasing order. The
// first error of any chunk is raised again on the calling thread after every worker has ended.
void ParallelFor(int32_t First, int32_t Last, const std::function<void(int32_t)>& Body, int32_t MinChunk = 1,
                 int32_t ThreadsPerCore = 1);

// Allows or forbids worker threads (on by default). A library turns it on once it is loaded.
void SetParallelForEnabled(bool Enabled);
bool ParallelForEnabled();

// The processor count ParallelFor works with: the system's, asked once, unless replaced here (0 returns
// to the system's count).
int32_t ParallelForProcessorCount();
void SetParallelForProcessorCount(int32_t Count);

// The number of worker threads running now.
int32_t ParallelForRunningWorkers();

// The thread count and chunking of one run, as ParallelFor computes them.
struct TParallelForPlan {
    int32_t ThreadCount = 1;
    int32_t ChunkSize = 0;
    int32_t ChunkCount = 0;
};
TParallelForPlan PlanParallelFor(int32_t First, int32_t Last, int32_t MinChunk, int32_t ThreadsPerCore);

} // namespace markplate
