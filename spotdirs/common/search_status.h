#pragma once
// The status texts of the directories' searches and the protocol by which a search reports to the
// host's ISpotSearchStatusCallback. Without a callback every report is skipped.
#include "appservices/spot_directory.h"

#include <string_view>

namespace spotdirs {

using spotdir::SearchStatus;

// The text that goes with a status code ("" for a code outside 0 to 8). Code 8 carries the address
// search's postal-code text; the web directories pass their own texts for it.
std::string_view statusText(SearchStatus code);

// Reports one search to a callback (or to nobody).
class StatusReporter {
public:
    explicit StatusReporter(spotdir::ISpotSearchStatusCallback* callback) : callback_(callback) {}

    bool silent() const { return callback_ == nullptr; }
    // OnStartSearching(0, searching), the callback's reference added first; null hands none over.
    void start(spotdir::ISpotSearching* searching);
    // OnProgress with any code and its text (or the given one).
    void progress(uint32_t progress, uint32_t progressMax, SearchStatus code, std::string_view text = {});
    // A completion with hits: OnProgress(max, max, 3, text) alone.
    void completed(uint32_t progressMax);
    // A final report of codes 4 to 8: OnProgress(99, 100, code, text), then OnStopSearching(result, text).
    void finished(SearchStatus code, com::HRESULT result, std::string_view text = {});

private:
    spotdir::ISpotSearchStatusCallback* callback_;
};

}  // namespace spotdirs
