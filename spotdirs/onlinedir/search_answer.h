#pragma once
// The answer of the web search (the POIX layout): a status in its header, the hits in its body.
//
//   <poix class="..."><header><statusdescription/><status>204</status></header>
//     <body><spotlist><spot><source><recordid/></source><position><point><longitude/><latitude/>
//     </point></position><name/>...<genre class="..."/></spot></spotlist></body></poix>
#include "spotdirs/onlinedir/search_exchange.h"

#include <cstdint>
#include <string>
#include <vector>

namespace onlinedir {

// One hit; texts UTF-8, positions in 1/256 arc-second.
struct WebSpotRecord {
    std::string ID;
    int32_t Longitude = 0;
    int32_t Latitude = 0;
    std::string Name;
    std::string NamePronounce;
    std::string ZipCode;
    std::string Address;
    std::string AddressPronounce;
    std::string Tel;
    std::string Fax;
    std::string URL;
    std::string Mail;
    std::string Description;
    int32_t PrefCode = 0;
    int32_t Order = 0;
    int32_t HighwayCode = 0;
    std::string GenreCode;
};

struct AnswerOutcome {
    bool ok = false;
    std::string error;        // the text for the user when it failed
    std::string answerClass;  // the document element's "class"
};

// Reads the answer file (its encoding detected, no DTD validation, nothing external loaded) and
// appends its hits to `records`. Spots without a record id get "<file>\t<n>", without an order n
// (n counts the spots read, from 0). With a progress function, each spot is reported (status 1),
// the progress going on from `progress` by one for every second spot, held at 99. A progress function
// answering other than 0 stops the reading: the outcome fails with the abort text, the hits read so
// far stay in `records`.
AnswerOutcome ParseSearchAnswer(const std::string& answerFile, std::vector<WebSpotRecord>& records,
                                ProgressFunction progressFunction = nullptr, void* context = nullptr,
                                uint32_t progress = 0);

}  // namespace onlinedir
