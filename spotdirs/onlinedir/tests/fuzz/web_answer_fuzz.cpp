// Fuzz entry for the web search's answer: the bytes are the answer file as the exchange stored it.
// Reading it must end with hits or with a text for the user, never both empty-handed and "ok" with
// hits missing their made-up ids; anything else aborts the run. The corpus holds small answers
// copied from the tests' answers/ (local_dtd.xml and the secret files stay out: they only make
// sense beside the files they name).
#include "spotdirs/onlinedir/search_answer.h"
#include "testing/fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path file = torvek_fuzz::scratchFolder() / "_TMPBSC.tmp";
    torvek_fuzz::writeFile(file, data, size);
    std::vector<onlinedir::WebSpotRecord> records;
    int reports = 0;
    auto count = [](void* context, uint32_t progress, uint32_t, com::BSTR, bool final) -> int {
        FUZZ_CHECK(progress <= 99 && !final);
        ++*static_cast<int*>(context);
        return 0;
    };
    onlinedir::AnswerOutcome out = onlinedir::ParseSearchAnswer(file.string(), records, count, &reports, 50);
    FUZZ_CHECK(out.ok != !out.error.empty());
    FUZZ_CHECK(reports == static_cast<int>(records.size()));
    if (!out.ok) FUZZ_CHECK(records.empty());
    for (const auto& r : records) FUZZ_CHECK(!r.ID.empty());
    return 0;
}
