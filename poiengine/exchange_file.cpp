/*
 * Moves text between memory and one file, in one direction at a time. Output passes from append()
 * through a small buffer into a replacing FileStream, and commitOutput() is the call that puts it
 * in place. Input passes from read() through a 64 KiB block that readLine() cuts into lines.
 * createOutput() and openInput() both begin with close(), so one object can be used again for
 * either direction.
 */
#include "poiengine/exchange_file.h"

#include "platform/framework/byte_stream.h"
#include "platform/framework/exceptions.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace poiengine {
namespace {

constexpr size_t kOutputBuffer = 2048;

}  // namespace

CSDExchangeFile::CSDExchangeFile() = default;
CSDExchangeFile::~CSDExchangeFile() { close(); }

void CSDExchangeFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    output_.reset();  // an output not committed is dropped; the target stays as it was
}

Result CSDExchangeFile::createOutput(const std::string& path, Result failureCode) {
    close();
    try {
        output_ = std::make_unique<framework::FileStream>(path, framework::FileStream::Mode::Replace, 0644);
    } catch (const framework::FileException&) {
        return failureCode;
    }
    buffer_.clear();
    buffer_.reserve(kOutputBuffer);
    return kOk;
}

Result CSDExchangeFile::append(std::string_view text) {
    if (!output_) return kWriteFailed;
    try {
        // Flushing first keeps the text in order. With 2000 bytes held and 100 arriving, 2100 is
        // over 2048, so the 2000 go out and the 100 start a new buffer; a 3000-byte text is then
        // written directly.
        if (buffer_.size() + text.size() > kOutputBuffer) {
            output_->write(buffer_.data(), buffer_.size());
            buffer_.clear();
        }
        if (text.size() > kOutputBuffer) {
            output_->write(text.data(), text.size());
            return kOk;
        }
    } catch (const framework::FileException&) {
        return kWriteFailed;
    }
    buffer_.insert(buffer_.end(), text.begin(), text.end());
    return kOk;
}

Result CSDExchangeFile::commitOutput() {
    if (!output_) return kWriteFailed;
    Result r = kOk;
    try {
        output_->write(buffer_.data(), buffer_.size());
        output_->commit();
    } catch (const framework::FileException&) {
        r = kWriteFailed;
    }
    buffer_.clear();
    close();
    return r;
}

Result CSDExchangeFile::openInput(const std::string& path, int32_t lineLimit) {
    close();
    // An export killed mid-way left its temporary file beside this one; reading takes it away.
    framework::FileStream::removeStaleTemporaries(path);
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
    if (fd_ < 0) return kReadFailure;
    uint32_t taken = 0;
    for (;;) {
        if (readPos_ == readEnd_) {
            // LF bytes alone after the last CR are not a line of their own.
            if (eof_) return line.empty() ? 0 : taken;
            ssize_t n;
            // A read broken off by a signal before any data came is simply repeated.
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
        // The LF is dropped but already counted in taken. For AB CR LF C the first call gives AB
        // and 3, the second C and 2; an empty line gives 1, which keeps it apart from the 0 at the
        // end.
        if (b == '\n') continue;
        if (b == '\r') return taken;
        line.push_back(char(b));
        if (int32_t(line.size()) >= lineLimit_) return taken;
    }
}

}  // namespace poiengine
