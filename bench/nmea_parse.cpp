// Sentences parsed per second: whole receiver bursts through the framing and the parser.
#include "positioning/common/nmea_parser.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

// The checksum is the XOR of the bytes between "$" and "*", so it is taken over the body alone.
// The cast to unsigned char keeps a byte above 0x7F from sign-extending, which holds the sum
// within 0 to 255 and its text to two hex digits.
std::string sentence(const std::string& body) {
    unsigned sum = 0;
    for (char c : body) sum ^= static_cast<unsigned char>(c);
    // "*", two digits, CR, LF and the terminating null take 6 of the 8 bytes.
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

// One second of a GPS-only receiver: 8 sentences.
std::string gpsBurst() {
    return sentence("GPRMC,104706.000,A,5405.6081,N,01049.4791,E,0.24,18.02,240709,,,A") +
           sentence("GPVTG,18.02,T,,M,0.24,N,0.4,K,A") +
           sentence("GPGGA,104706.000,5405.6081,N,01049.4791,E,1,08,1.1,40.8,M,43.6,M,,0000") +
           sentence("GPGSA,A,3,28,18,27,19,08,09,10,15,,,,,1.7,1.1,1.3") +
           sentence("GPGSV,3,1,12,08,30,075,25,09,20,262,32,10,16,194,27,15,74,263,46") +
           sentence("GPGSV,3,2,12,17,14,127,19,18,22,315,27,19,05,014,27,21,00,284,") +
           sentence("GPGSV,3,3,12,22,00,337,19,26,03,304,,27,41,264,26,28,58,081,30") +
           sentence("GPGLL,5405.6081,N,01049.4791,E,104706.000,A,A");
}

// One second of a multi-system receiver: 5 sentences.
std::string multiSystemBurst() {
    return sentence("GPGGA,020935.000,4404.1351,N,12118.8556,W,1,08,0.9,1123.9,M,-19.6,M,,0000") +
           sentence("GLGGA,020935.000,4404.1351,N,12118.8556,W,1,02,0.9,1123.9,M,-19.6,M,,0000") +
           sentence("GNGSA,A,3,15,17,30,28,01,19,24,11,,,,,1.8,0.9,1.5") +
           sentence("GNGSA,A,3,73,82,,,,,,,,,,,1.8,0.9,1.5") +
           sentence("GNRMC,020935.000,A,4404.1351,N,12118.8556,W,0.04,359.11,050219,,,A");
}

// The sentence count is not checked against the burst: it only scales the items rate, so a
// sentence added to a burst needs the caller's number changed too.
void parseBursts(benchmark::State& state, const std::string& burst, int sentences) {
    for (auto _ : state) {
        // A fresh record and table for each pass keep one burst's results out of the next; making
        // them is part of the measured time.
        positioning::FixRecord fix = positioning::FixRecord::prepared();
        positioning::SatelliteTable table;
        positioning::ParseNmeaBuffer(burst, fix, table);
        benchmark::DoNotOptimize(fix);
        benchmark::DoNotOptimize(table);
    }
    state.SetItemsProcessed(state.iterations() * sentences);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(burst.size()));
}

// The burst and its checksums are built once per call, before the timed loop starts.
void BM_NmeaGpsBurst(benchmark::State& state) { parseBursts(state, gpsBurst(), 8); }
void BM_NmeaMultiSystemBurst(benchmark::State& state) { parseBursts(state, multiSystemBurst(), 5); }

}  // namespace

BENCHMARK(BM_NmeaGpsBurst);
BENCHMARK(BM_NmeaMultiSystemBurst);
