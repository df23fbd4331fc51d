#include "poiengine/exchange_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace poiengine {
namespace {

constexpr size_t kOutputBuffer = 2048;

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

}  // namespace

CSDExchangeFile::~CSDExchangeFile() { close(); }

void CSDExchangeFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (output_ && !temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    output_ = false;
}

Result CSDExchangeFile::createOutput(const std::string& path, Result failureCode) {
    close();
    std::string pattern = path + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    fd_ = ::mkstemp(name.data());
    if (fd_ < 0) return failureCode;
    ::fchmod(fd_, 0644);
    output_ = true;
    target_ = path;
    temporary_ = name.data();
    buffer_.clear();
    buffer_.reserve(kOutputBuffer);
    return kOk;
}

Result CSDExchangeFile::append(std::string_view text) {
    if (fd_ < 0 || !output_) return kWriteFailed;
    if (buffer_.size() + text.size() > kOutputBuffer) {
        if (!writeAll(fd_, buffer_.data(), buffer_.size())) return kWriteFailed;
        buffer_.clear();
    }
    if (text.size() > kOutputBuffer) return writeAll(fd_, text.data(), text.size()) ? kOk : kWriteFailed;
    buffer_.insert(buffer_.end(), text.begin(), text.end());
    return kOk;
}

Result CSDExchangeFile::commitOutput() {
    if (fd_ < 0 || !output_) return kWriteFailed;
    Result r = writeAll(fd_, buffer_.data(), buffer_.size()) ? kOk : kWriteFailed;
    buffer_.clear();
    if (::close(fd_) != 0 && r == kOk) r = kWriteFailed;
    fd_ = -1;
    if (r == kOk && ::rename(temporary_.c_str(), target_.c_str()) != 0) r = kWriteFailed;
    if (r == kOk) temporary_.clear();
    close();
    return r;
}

Result CSDExchangeFile::openInput(const std::string& path, int32_t lineLimit) {
    close();
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return kCreateFailed;
    lineLimit_ = lineLimit;
    readBuffer_.assign(65536, 0);
    readPos_ = readEnd_ = 0;
    eof_ = false;
    return kOk;
}

uint32_t CSDExchangeFile::readLine(std::string& line) {
    line.clear();
    if (fd_ < 0 || output_) return kReadFailure;
    uint32_t taken = 0;
    for (;;) {
        if (readPos_ == readEnd_) {
            // LF bytes alone after the last CR are not a line of their own.
            if (eof_) return line.empty() ? 0 : taken;
            ssize_t n;
            do {
                n = ::read(fd_, readBuffer_.data(), readBuffer_.size());
            } while (n < 0 && errno == EINTR);
            if (n < 0) return kReadFailure;
            readPos_ = 0;
            readEnd_ = size_t(n);
            if (n == 0) {
                eof_ = true;
                return line.empty() ? 0 : taken;
            }
        }
        const uint8_t b = readBuffer_[readPos_++];
        taken += 1;
        if (b == '\n') continue;
        if (b == '\r') return taken;
        line.push_back(char(b));
        if (int32_t(line.size()) >= lineLimit_) return taken;
    }
}

}  // namespace poiengine
