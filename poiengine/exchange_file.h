#pragma once
// One text or card file being exchanged.
//
// Output is a replacement of the target (platform/framework/byte_stream.h), put in place only
// when everything was written, so a refused or failed export leaves an existing file as it was
// and a crash leaves the old file or the new one whole. Text is buffered 2048 bytes at a time;
// the buffer belongs to this file.
//
// Input is read line by line: LF bytes are skipped, CR ends a line (not kept), and a line also
// ends at the length limit or at the end of the file.
#include "poiengine/result_codes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace framework {
class FileStream;
}

namespace poiengine {

class CSDExchangeFile {
public:
    static constexpr int32_t kCardLineLimit = 258;
    static constexpr int32_t kTextLineLimit = 65535;
    static constexpr uint32_t kReadFailure = 0xFFFF;

    CSDExchangeFile();
    ~CSDExchangeFile();
    CSDExchangeFile(const CSDExchangeFile&) = delete;
    CSDExchangeFile& operator=(const CSDExchangeFile&) = delete;

    // failureCode: what a file that cannot be made answers (11 for text, 18 for cards).
    Result createOutput(const std::string& path, Result failureCode);
    // 15 when buffered text cannot be written.
    Result append(std::string_view text);
    // Writes the rest and puts the file in place (15 on failure).
    Result commitOutput();

    // 18 when the file cannot be opened; a missing file is not created.
    Result openInput(const std::string& path, int32_t lineLimit);
    // Bytes taken for the line (its CR counted), 0 at the end, kReadFailure when reading fails.
    uint32_t readLine(std::string& line);

    // Closes without putting an output in place.
    void close();

private:
    int fd_ = -1;  // input
    std::unique_ptr<framework::FileStream> output_;
    std::vector<char> buffer_;
    int32_t lineLimit_ = 0;
    std::vector<uint8_t> readBuffer_;
    size_t readPos_ = 0;
    size_t readEnd_ = 0;
    bool eof_ = false;
};

}  // namespace poiengine
