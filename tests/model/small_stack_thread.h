// Runs work on a thread with a small stack, as a host program may give the plug-in, and hands its
// errors back to the caller.
#pragma once

#include <pthread.h>

#include <exception>
#include <functional>
#include <stdexcept>

namespace markplate::testing {

constexpr size_t kHostStackBytes = size_t{1} << 20;

inline void RunOnSmallStack(const std::function<void()>& Work, size_t StackBytes = kHostStackBytes) {
    struct Job {
        const std::function<void()>* Work;
        std::exception_ptr Error;
    } job{&Work, nullptr};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, StackBytes);
    pthread_t thread;
    const int started = pthread_create(
        &thread, &attributes,
        [](void* Data) -> void* {
            auto* job = static_cast<Job*>(Data);
            try {
                (*job->Work)();
            } catch (...) {
                job->Error = std::current_exception();
            }
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attributes);
    if (started != 0)
        throw std::runtime_error("cannot start a thread");
    pthread_join(thread, nullptr);
    if (job.Error)
        std::rethrow_exception(job.Error);
}

} // namespace markplate::testing
