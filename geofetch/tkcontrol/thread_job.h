#pragma once
// A job run on a worker thread behind a progress window: the job's Run works, reads the cancel
// flag between steps and posts its progress, which the window turns into calls on its own thread.
//
//   class CopyJob : public CThreadJob {
//       int Run() override {
//           for (int i = 0; i < n && !IsCancelled(); ++i) { step(i); PostProgress((i + 1) * 100 / n); }
//           PostProgress(IsCancelled() ? -1 : 0);
//           return 0;
//       }
//   };
//   job.Start([&](uint32_t message, intptr_t wParam, intptr_t lParam) { queue to the GUI }, kMessage);
//
// Progress values by convention: a percent while working, 0 when finished, -1 when cancelled.
// The same non-zero value is posted once however often it is asked (a job posts per step, the
// window redraws per percent); 0 and -1 always go out.
#include "tkcontrol_export.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

class TKCONTROL_EXPORT CThreadJob {
public:
    // Called on the worker thread with the message given to Start and the posted values.
    using ProgressSink = std::function<void(uint32_t message, intptr_t wParam, intptr_t lParam)>;

    CThreadJob();
    CThreadJob(const CThreadJob&) = delete;
    CThreadJob& operator=(const CThreadJob&) = delete;
    // Waits for a running job's thread: derived jobs call Wait() in their own destructor, since
    // their Run must not outlive their members.
    virtual ~CThreadJob();

    // Clears the cancel flag, the result and the last posted value and runs Run on a new thread.
    // False when the thread could not be made, or a job of this object still runs.
    bool Start(ProgressSink sink, uint32_t message);
    // Asks Run to stop at its next look at the flag.
    void Cancel() { cancelled_.store(true); }
    bool IsCancelled() const { return cancelled_.load(); }
    // True from Start until Run has returned and its result is stored.
    bool IsRunning() const { return running_.load(); }
    // Run's answer, once IsRunning is false.
    int GetResult() const { return result_.load(); }
    // Joins the thread of the last Start (nothing when none runs).
    void Wait();

protected:
    virtual int Run() = 0;
    // Hands (wParam, lParam) to the sink, unless there is no sink or no message, or wParam is a
    // percent equal to the previous wParam posted since Start (0 and -1 always go out).
    void PostProgress(intptr_t wParam, intptr_t lParam = 0);

private:
    std::thread thread_;
    std::mutex postLock_;
    ProgressSink sink_;
    uint32_t message_ = 0;
    intptr_t lastPosted_ = 0;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> running_{false};
    std::atomic<int> result_{0};
};
