/*
 * Holds one header block and supplies the filler bytes for scrambling it. The block is either read
 * from the filler file and owned, or lent by the caller; the ownership flag decides whether a
 * replacement or the destructor frees it. Reading the block and collecting filler share one lookup
 * of the file's path, and RescrambleHeader works in place on whichever block is held at the time.
 */
#include "geofetch/cut/cut_file_buffer.h"

#include "geofetch/tkcontrol/absfs.h"
#include "geofetch/tkcontrol/ctl_core.h"
#include "geofetch/tkcontrol/header_scramble.h"
#include "geofetch/tkcontrol/map_tag.h"
#include "platform/framework/exceptions.h"

#include <algorithm>

namespace {

// RescrambleHeader draws two halves of 1,024 bytes, then four blocks of 2,048.
constexpr size_t kFillerBytesUsed = 2 * 1024 + 4 * 2048;
constexpr size_t kChunk = 64 * 1024;

}  // namespace

CCutFileBuffer::CCutFileBuffer(TKCtlCore* control) : control_(control) {}

CCutFileBuffer::~CCutFileBuffer() { freeOwned(); }

void CCutFileBuffer::freeOwned() {
    if (owned_) delete[] buffer_;
    buffer_ = nullptr;
    owned_ = false;
}

bool CCutFileBuffer::locateFile() {
    // A path once found is kept for the life of the object, so the control is not asked again.
    if (!path_.empty()) return true;
    if (control_ == nullptr) return false;
    return control_->opGetTable(tkcontrol::kUnitSizeTableTag, &path_, nullptr, nullptr);
}

bool CCutFileBuffer::ReadHeaderBlock() {
    if (!locateFile()) return false;
    try {
        abs_file file(path_.c_str());
        if (!file.is_open()) return false;
        // Noted before the size check, so the length of a file that is too short can still be
        // asked for after the call has failed.
        length_ = file.length();
        if (length_ < kBlockBytes) return false;
        auto* block = new uint8_t[kBlockBytes];
        if (!file.readAt(0, block, kBlockBytes)) {
            delete[] block;
            return false;
        }
        // The old block is given up only after the read has succeeded; a failure leaves it in
        // place.
        freeOwned();
        buffer_ = block;
        owned_ = true;
        return true;
    } catch (const framework::FileException&) {
        return false;
    }
}

void CCutFileBuffer::SetBuffer(uint8_t* block) {
    freeOwned();
    // The caller has to keep the block alive, as RescrambleHeader writes straight into it.
    buffer_ = block;
    owned_ = false;
}

std::vector<uint8_t> CCutFileBuffer::FillerBytes(uint32_t startValue, size_t count) {
    std::vector<uint8_t> out;
    out.reserve(count);
    if (locateFile()) {
        try {
            abs_file file(path_.c_str());
            const uint64_t length = file.is_open() ? file.length() : 0;
            if (length_ == 0) length_ = length;
            if (length > 0) {
                // One pass over the file at most: past it the stream repeats what was collected.
                uint64_t position = startValue % length;
                uint64_t scanned = 0;
                std::vector<uint8_t> chunk;
                while (out.size() < count && scanned < length) {
                    // A read stops at the end of the file, so that the next one starts at 0. With
                    // 100,000 bytes and a start at 90,000 the reads are 10,000, 65,536 and 24,464
                    // bytes, together exactly one pass.
                    const size_t n = static_cast<size_t>(std::min<uint64_t>({kChunk, length - position, length - scanned}));
                    chunk.resize(n);
                    if (!file.readAt(position, chunk.data(), n)) break;
                    for (uint8_t b : chunk) {
                        if (b != 0 && out.size() < count) out.push_back(b);
                    }
                    scanned += n;
                    position = (position + n) % length;
                }
                if (scanned < length && out.size() < count) out.clear();  // the file shrank: use the fixed sequence
                // The period is fixed before the loop because `out` grows in it: a, b, c filled up
                // to 8 bytes gives a, b, c, a, b, c, a, b.
                for (size_t i = 0, period = out.size(); period > 0 && out.size() < count; ++i) out.push_back(out[i % period]);
            }
        } catch (const framework::FileException&) {
            out.clear();
        }
    }
    if (out.empty()) {
        tkcontrol::HeaderFiller fixed({}, 0);
        out.resize(count);
        fixed.fill(out.data(), count);
    }
    return out;
}

bool CCutFileBuffer::RescrambleHeader(uint32_t startValue) {
    if (buffer_ == nullptr) return false;
    tkcontrol::HeaderFiller filler(FillerBytes(startValue, kFillerBytesUsed), 0);
    tkcontrol::RescrambleHeader(buffer_, filler);
    return true;
}
