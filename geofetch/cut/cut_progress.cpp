/*
 * Turns progress messages into calls on the host's receiver and keeps the process-wide factory for
 * such receivers. A mutex guards the factory, so one thread can install it while another fetches
 * it.
 */
#include "geofetch/cut/cut_progress.h"

#include <mutex>
#include <utility>

namespace cutout {

namespace {

std::mutex factoryLock;
// The local static is built on first use, so it is ready even for a call made during static
// initialization. The reference may be used only while factoryLock is held.
CutProgressFactory& installedFactory() {
    static CutProgressFactory factory;
    return factory;
}

}  // namespace

CutProgress::~CutProgress() = default;

const char* CutMessageName(CutMessage message) {
    switch (message) {
    case CutMessage::SetRange: return "CutProgressSetRange";
    case CutMessage::SetPos: return "CutProgressSetPos";
    case CutMessage::SetStep: return "CutProgressSetStep";
    case CutMessage::StepIt: return "CutProgressStepIt";
    }
    return "";
}

void SendCutProgress(CutProgress* progress, CutMessage message, int value) {
    if (progress == nullptr) return;
    switch (message) {
    case CutMessage::SetRange: progress->SetRange(0, value); break;
    case CutMessage::SetPos: progress->SetPos(value); break;
    case CutMessage::SetStep: progress->SetStep(value); break;
    case CutMessage::StepIt: progress->StepIt(); break;
    }
}

CutProgressFactory SetCutProgressFactory(CutProgressFactory factory) {
    std::lock_guard<std::mutex> lock(factoryLock);
    return std::exchange(installedFactory(), std::move(factory));
}

CutProgressFactory GetCutProgressFactory() {
    std::lock_guard<std::mutex> lock(factoryLock);
    // The copy is made before the lock is released, so the caller can run it without holding the
    // mutex.
    return installedFactory();
}

}  // namespace cutout
