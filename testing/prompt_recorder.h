#pragma once
// Stands in for the user at the suite's message boxes and counts its beeps while it lives: each box
// is kept and answered with the next of the given answers, then with OK. Both hooks are removed
// when the recorder goes, so one test's answers never reach the next.
#include "platform/ui/message_box.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace torvek_testing {

class PromptRecorder {
public:
    explicit PromptRecorder(std::vector<int> answers = {}) : answers_(std::move(answers)) {
        ui::setMessageBoxHook([this](const ui::MessageBoxRequest& r) {
            shown.push_back(r);
            messages.push_back(r.text);
            return next_ < answers_.size() ? answers_[next_++] : ui::IDOK;
        });
        ui::setBeepHook([this](ui::Icon) { ++beeps; });
    }
    ~PromptRecorder() {
        ui::setMessageBoxHook({});
        ui::setBeepHook({});
    }
    PromptRecorder(const PromptRecorder&) = delete;
    PromptRecorder& operator=(const PromptRecorder&) = delete;

    const std::vector<std::string>& texts() const { return messages; }
    // Forgets what was shown so far (both lists).
    void clear() {
        shown.clear();
        messages.clear();
    }

    std::vector<ui::MessageBoxRequest> shown;
    std::vector<std::string> messages;  // the texts of `shown`
    int beeps = 0;

private:
    std::vector<int> answers_;
    std::size_t next_ = 0;
};

}  // namespace torvek_testing
