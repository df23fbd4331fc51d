/*
 * Runs a derived job's Run on a worker thread and hands its progress to a sink. The sink and last
 * posted value are shared under a mutex; the cancel flag, running flag and result are atomics.
 */
#include "geofetch/tkcontrol/thread_job.h"

#include <system_error>

CThreadJob::CThreadJob() = default;

CThreadJob::~CThreadJob() { Wait(); }

bool CThreadJob::Start(ProgressSink sink, uint32_t message) {
    if (running_.load()) return false;
    // A finished thread is still joinable, and assigning over a joinable std::thread ends the
    // process.
    Wait();
    {
        std::lock_guard<std::mutex> lock(postLock_);
        sink_ = std::move(sink);
        message_ = message;
        lastPosted_ = 0;
    }
    cancelled_.store(false);
    result_.store(0);
    running_.store(true);
    try {
        thread_ = std::thread([this] {
            const int result = Run();
            // Stored before running_ falls, so whoever sees IsRunning false reads the final
            // result.
            result_.store(result);
            running_.store(false);
        });
    } catch (const std::system_error&) {
        running_.store(false);
        return false;
    }
    return true;
}

void CThreadJob::Wait() {
    // A thread cannot join itself, so a Wait from inside Run returns at once.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void CThreadJob::PostProgress(intptr_t wParam, intptr_t lParam) {
    ProgressSink sink;
    uint32_t message = 0;
    {
        std::lock_guard<std::mutex> lock(postLock_);
        if (!sink_ || message_ == 0) return;
        // A finished (0) or cancelled (-1) job is always told.
        if (wParam != 0 && wParam != -1 && wParam == lastPosted_) return;
        lastPosted_ = wParam;
        sink = sink_;
        message = message_;
    }
    // Called without the lock, so the sink may itself post progress.
    sink(message, wParam, lParam);
}
