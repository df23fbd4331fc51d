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
// burst (or noise) and is skipped; a "$" followed by another "$" before the line end began a
// sentence that was cut, and only the last one counts. A sentence with a "*" must end in "*",
// its two hexadecimal digits and CR LF, and they must be its checksum: line noise must not move
// the car. A sentence without "*" passes the framing; whether it is complete is for its parser
// to judge, which knows how many fields the sentence type has. A sentence is at most 2048
// bytes, the size of one read.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace positioning {

constexpr size_t kMaxSentence = 2048;

// Whether the sentence ("$" to CR LF) carries no checksum or the right one.
bool ChecksumAccepted(std::string_view sentence);

// Whether the sentence carries a checksum ("*").
inline bool HasChecksum(std::string_view sentence) { return sentence.find('*') != std::string_view::npos; }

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
        // A "$" before the line end starts a new sentence: the text before it was cut (a
        // buffer overrun, a receiver restarted mid-sentence) and never ended.
        dollar = burst.rfind('$', lineEnd);
        std::string_view sentence = burst.substr(dollar, lineEnd + 2 - dollar);
        pos = lineEnd + 2;
        if (sentence.size() <= kMaxSentence && ChecksumAccepted(sentence)) visit(sentence);
    }
}

// The fields of one sentence, read from a fixed start (just after the id and its comma). A
// field runs to the next ","; the last one ends at the "*", or, in a sentence without one, at
// the line end.
class SentenceFields {
public:
    SentenceFields(std::string_view sentence, size_t start) : pos_(start) {
        size_t star = sentence.find('*');
        if (star != std::string_view::npos) {
            sentence = sentence.substr(0, star);
        } else if (sentence.size() >= 2 && sentence.substr(sentence.size() - 2) == "\r\n") {
            sentence.remove_suffix(2);
        }
        text_ = sentence;
        if (sentence.size() < start) pos_ = std::string_view::npos;
    }
    bool next(std::string_view& field) {
        if (pos_ == std::string_view::npos) return false;
        size_t end = text_.find(',', pos_);
        if (end == std::string_view::npos) {
            field = text_.substr(pos_);
            pos_ = std::string_view::npos;
            return true;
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
