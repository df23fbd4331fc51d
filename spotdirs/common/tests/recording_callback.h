#pragma once
// A host's status callback that writes down every call as one line, and may stop the search from
// inside one of them (as a host's Cancel button would, run during a callback).
#include "appservices/spot_directory.h"
#include "platform/com/object.h"

#include <cstdio>
#include <string>
#include <vector>

namespace spotdirs_testing {

class RecordingCallback : public com::Object<RecordingCallback, spotdir::ISpotSearchStatusCallback> {
public:
    // Call Abort on the handed-over ISpotSearching during the n-th OnProgress (1-based); 0 never.
    int abortAtProgress = 0;
    std::vector<std::string> calls;
    com::Ptr<spotdir::ISpotSearching> searching;  // the reference handed over, kept until the stop

    com::HRESULT OnStartSearching(uint32_t reserved, spotdir::ISpotSearching* s) override {
        calls.push_back("start " + std::to_string(reserved) + (s ? " searching" : " none"));
        searching = com::Ptr<spotdir::ISpotSearching>::adopt(s);
        return com::S_OK;
    }
    com::HRESULT OnProgress(uint32_t progress, uint32_t max, uint32_t code, com::BSTR text) override {
        calls.push_back("progress " + std::to_string(progress) + "/" + std::to_string(max) + " code " +
                        std::to_string(code) + " " + std::string(com::bstrView(text)));
        if (++progressCalls_ == abortAtProgress && searching) searching->Abort();
        return com::S_OK;
    }
    com::HRESULT OnStopSearching(com::HRESULT hr, com::BSTR text) override {
        char code[16];
        std::snprintf(code, sizeof code, "%08X", static_cast<unsigned>(hr));
        calls.push_back(std::string("stop ") + code + " " + std::string(com::bstrView(text)));
        searching = nullptr;
        return com::S_OK;
    }

private:
    int progressCalls_ = 0;
};

}  // namespace spotdirs_testing
