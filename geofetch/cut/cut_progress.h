#pragma once
// How a cut-out reports its progress. The writer never touches a window: it calls the host's
// CutProgress object on the thread that runs the cut-out, and reads its own running flag at fixed
// checkpoints. A host that shows progress runs the cut-out on a worker thread, shows the calls in
// its own widgets (queued onto its GUI thread) and clears the flag through the cancel function it
// was given.
//
// The four progress messages keep the names of their registered window messages, so hosts and
// logs can name them as before.
#include "geofetch_export.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace cutout {

enum class CutMessage { SetRange, SetPos, SetStep, StepIt };

// "CutProgressSetRange", "CutProgressSetPos", "CutProgressSetStep", "CutProgressStepIt".
GEOFETCH_EXPORT const char* CutMessageName(CutMessage message);

// Status texts of the cut-out's steps.
inline constexpr const char* kStatusComputingUnits = "切り出しのユニットの計算中...";
inline constexpr const char* kStatusPreparing = "切り出しの準備中...";
inline constexpr const char* kStatusRunning = "切り出しの実行中...";

// What the host shows. Calls arrive on the thread that runs the cut-out.
class GEOFETCH_EXPORT CutProgress {
public:
    virtual ~CutProgress();
    virtual void SetRange(int lower, int upper) = 0;
    virtual void SetPos(int position) = 0;
    virtual void SetStep(int step) = 0;
    virtual void StepIt() = 0;
    virtual void SetStatusText(const std::string& utf8) = 0;
};

// Sends one progress message (value in wParam, as the window messages carried it) when there is a
// receiver: SetRange sets the range 0 to value.
GEOFETCH_EXPORT void SendCutProgress(CutProgress* progress, CutMessage message, int value);

// The running flag of one cut-out: set when it starts, cleared by Cancel from any thread.
class GEOFETCH_EXPORT CutRunningFlag {
public:
    bool IsRunning() const { return running_.load(std::memory_order_acquire); }
    void Cancel() { running_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> running_{true};
};

// Makes the progress receiver of a cut-out asked to show its progress (EnableUI not 0); `cancel`
// clears that cut-out's running flag. Null: the cut-out runs without one.
using CutProgressFactory = std::function<std::unique_ptr<CutProgress>(std::function<void()> cancel)>;

// Installs the process's factory; an empty one removes it. Answers the previous one.
GEOFETCH_EXPORT CutProgressFactory SetCutProgressFactory(CutProgressFactory factory);
GEOFETCH_EXPORT CutProgressFactory GetCutProgressFactory();

}  // namespace cutout
