#pragma once
// Cutting a receiver burst into sentences, shared by every receiver that speaks NMEA-style text.
//
//   burst    := { noise CR LF | sentence } ...        (bytes after the last CR LF are dropped)
//   sentence := "$" id { "," field } [ "*" hh ] CR LF
//   id       := the text from "$" up to the first ","  (empty when the sentence has no ",")
//   hh       := two hexadecimal digits, either case: the exclusive-or of every byte between
//               "$" and "*"
//
// A line end that comes before the next "$" ends the tail of a sentence cut by the previous
// burst (or noise) and is skipped. A sentence whose "*" is not followed by its right checksum
// is dropped: line noise must not move the car. A sentence without "*" is kept. A sentence is
// at most 2048 bytes, the size of one read.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace positioning {

constexpr size_t kMaxSentence = 2048;

// Whether the sentence ("$" to CR LF) carries no checksum or the right one.
bool ChecksumAccepted(std::string_view sentence);

// Calls visit(sentence) for every complete, accepted sentence of the burst, CR LF included.
template <class Visit>
void ForEachSentence(std::string_view burst, Visit&& visit) {
    size_t pos = 0;
    for (;;) {
        size_t dollar = burst.find('$', pos);
        size_t lineEnd = burst.find("\r\n", pos);
        if (lineEnd == std::string_view::npos) return;  // nothing complete is left
        if (dollar == std::string_view::npos || lineEnd < dollar) {
            pos = lineEnd + 2;
            continue;
        }
        std::string_view sentence = burst.substr(dollar, lineEnd + 2 - dollar);
        pos = lineEnd + 2;
        if (sentence.size() <= kMaxSentence && ChecksumAccepted(sentence)) visit(sentence);
    }
}

// The fields of one sentence, read from a fixed start (just after the id and its comma). A
// field runs to the next ",", or when none follows to the next "*"; when neither follows the
// sentence ends there, so a sentence without "*" loses its last field.
class SentenceFields {
public:
    SentenceFields(std::string_view sentence, size_t start) : text_(sentence), pos_(start) {
        if (sentence.size() <= start) pos_ = std::string_view::npos;
    }
    bool next(std::string_view& field) {
        if (pos_ == std::string_view::npos || pos_ > text_.size()) return false;
        size_t end = text_.find(',', pos_);
        if (end == std::string_view::npos) end = text_.find('*', pos_);
        if (end == std::string_view::npos) {
            pos_ = std::string_view::npos;
            return false;
        }
        field = text_.substr(pos_, end - pos_);
        pos_ = end + 1;
        return true;
    }

private:
    std::string_view text_;
    size_t pos_;
};

}  // namespace positioning
