// An entry for checking the replay itself: answers 1 (an error libFuzzer does not accept) for an
// input beginning with "bad", and aborts for one beginning with "crash".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size >= 5 && std::memcmp(data, "crash", 5) == 0) std::abort();
    if (size >= 3 && std::memcmp(data, "bad", 3) == 0) return 1;
    return 0;
}
