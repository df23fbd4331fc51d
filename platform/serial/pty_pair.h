#pragma once
// Test support: a pseudo-terminal pair that plays a receiver. The code under test opens the
// terminal side by its path, as it would open a serial port; the test writes the receiver's
// output into the controlling side and reads back what the code sent.
#include <chrono>
#include <string>
#include <string_view>

namespace serial_testing {

class PtyPair {
public:
    PtyPair();  // throws std::runtime_error when no pseudo-terminal can be made
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    // The terminal side, what a port path names.
    const std::string& path() const { return path_; }
    int controller() const { return controller_; }
    // A descriptor of the terminal side, for reading the line settings the code applied.
    int terminal() const { return terminal_; }

    // Writes the bytes with one write(), as a receiver sends one burst; false when the write
    // was refused or short.
    bool writeBurst(std::string_view bytes);
    // Reads what the code under test sent until count bytes came or the limit passed (the
    // limit guards against a hang; tests assert the bytes, not the time).
    std::string read(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Ends the receiver: the terminal side sees a hang-up.
    void hangUp();

private:
    int controller_ = -1;
    int terminal_ = -1;
    std::string path_;
};

}  // namespace serial_testing
