// Tile pictures of the map package: GIF encoding and decoding of 320 x 240 8-bit tiles by the
// suite's codec beside giflib on the same pixels (a smooth map-like tile and a noisy one), and a
// package write of 1,000 tiles whose callback paints a fixed pattern.
#include "bench/bench_temp.h"
#include "platform/gif/gif_writer.h"
#include "platform/gif/picture_codecs.h"
#include "installers/chartsetupce/map_package.h"
#include "platform/framework/byte_stream.h"

#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

namespace {

// Both encoders get the same pixels from tile() and the same 256 colours from palette(), and both
// return a whole GIF in a byte vector. The two decode runs read a file made by ourGif() before
// timing starts, so they work on identical bytes. giflib reaches memory through two callbacks that
// find their vector or read position in UserData. The package run uses none of this and paints its
// tiles through paintPattern().
constexpr int kWidth = 320;
constexpr int kHeight = 240;

// 0: a map-like tile (flat areas crossed by lines), 1: noise.
std::vector<uint8_t> tile(int kind) {
    std::vector<uint8_t> pixels(static_cast<std::size_t>(kWidth * kHeight));
    // The fixed seed gives the same noise at every run, so timings stay comparable.
    std::mt19937 random(11);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // Blocks of 40 x 30 pixels cycle through values 200 to 205: at x = 45, y = 70 this is
            // (1 + 2) % 6 + 200 = 203.
            uint8_t v = static_cast<uint8_t>((x / 40 + y / 30) % 6 + 200);
            if (x % 37 == 0 || (x + y) % 53 == 0) v = 3;
            if (kind == 1) v = static_cast<uint8_t>(random());
            pixels[static_cast<std::size_t>(y * kWidth + x)] = v;
        }
    return pixels;
}

std::vector<uint32_t> palette() {
    std::vector<uint32_t> p(256);
    // The product is taken before the mask, which cuts carries above 24 bits: entry 2 is 0x020406,
    // entry 255 wraps to 0x0100FD.
    for (uint32_t i = 0; i < 256; ++i) p[i] = i * 0x010203u & 0xFFFFFF;
    return p;
}

std::vector<uint8_t> ourGif(const std::vector<uint8_t>& pixels, gif::CGifLzwEncoder& encoder) {
    gif::Picture8 view;
    view.width = kWidth;
    view.height = kHeight;
    view.pixels = pixels.data();
    view.stride = kWidth;
    view.palette = palette();
    std::vector<uint8_t> out;
    gif::WriteGif87a(view, out, &encoder);
    return out;
}

// giflib takes a returned count other than n as a failed write.
int appendOutput(GifFileType* file, const GifByteType* bytes, int n) {
    auto* out = static_cast<std::vector<uint8_t>*>(file->UserData);
    out->insert(out->end(), bytes, bytes + n);
    return n;
}

std::vector<uint8_t> giflibGif(const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> out;
    int error = 0;
    // giflib keeps the address of `out`, so the vector must stay in place until the file is
    // closed.
    GifFileType* file = EGifOpen(&out, appendOutput, &error);
    if (!file) return out;
    std::vector<GifColorType> colours(256);
    const auto p = palette();
    for (std::size_t i = 0; i < 256; ++i)
        colours[i] = {static_cast<GifByteType>(p[i] >> 16), static_cast<GifByteType>(p[i] >> 8), static_cast<GifByteType>(p[i])};
    ColorMapObject* map = GifMakeMapObject(256, colours.data());
    EGifPutScreenDesc(file, kWidth, kHeight, 8, 0, map);
    EGifPutImageDesc(file, 0, 0, kWidth, kHeight, true, nullptr);
    // giflib only sets the interlace flag and writes lines as they come, so the rows must be
    // handed over in interlaced order.
    for (int row : gif::InterlacedRowOrder(kHeight))
        EGifPutLine(file, const_cast<GifPixelType*>(pixels.data() + row * kWidth), kWidth);
    // Closing writes the GIF trailer and frees `file`, so it has to come before `out` is returned.
    EGifCloseFile(file, &error);
    GifFreeMapObject(map);
    return out;
}

struct Reader {
    const std::vector<uint8_t>* bytes;
    std::size_t at = 0;
};

int readInput(GifFileType* file, GifByteType* buffer, int n) {
    auto* r = static_cast<Reader*>(file->UserData);
    const int left = static_cast<int>(r->bytes->size() - r->at);
    // The last read is cut to what remains: with 10 bytes left and n = 255, 10 are copied and
    // returned.
    const int take = n < left ? n : left;
    std::memcpy(buffer, r->bytes->data() + r->at, static_cast<std::size_t>(take));
    r->at += static_cast<std::size_t>(take);
    return take;
}

void BM_GifEncodeOurs(benchmark::State& state) {
    const auto pixels = tile(static_cast<int>(state.range(0)));
    // One encoder serves all iterations, so its construction is not timed.
    gif::CGifLzwEncoder encoder;
    for (auto _ : state) benchmark::DoNotOptimize(ourGif(pixels, encoder));
}
BENCHMARK(BM_GifEncodeOurs)->Arg(0)->Arg(1);

void BM_GifEncodeGiflib(benchmark::State& state) {
    const auto pixels = tile(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(giflibGif(pixels));
}
BENCHMARK(BM_GifEncodeGiflib)->Arg(0)->Arg(1);

void BM_GifDecodeOurs(benchmark::State& state) {
    gif::CGifLzwEncoder encoder;
    const auto file = ourGif(tile(static_cast<int>(state.range(0))), encoder);
    for (auto _ : state) {
        framework::ByteViewStream in(std::span<const uint8_t>(file.data(), file.size()));
        gif::Bitmap picture;
        benchmark::DoNotOptimize(gif::ReadGif(in, picture));
    }
}
BENCHMARK(BM_GifDecodeOurs)->Arg(0)->Arg(1);

void BM_GifDecodeGiflib(benchmark::State& state) {
    gif::CGifLzwEncoder encoder;
    const auto file = ourGif(tile(static_cast<int>(state.range(0))), encoder);
    for (auto _ : state) {
        // A new Reader each time starts again at byte 0.
        Reader reader{&file};
        int error = 0;
        GifFileType* gif = DGifOpen(&reader, readInput, &error);
        if (gif) {
            benchmark::DoNotOptimize(DGifSlurp(gif));
            // This also frees the images DGifSlurp allocated, which would otherwise pile up with
            // each iteration.
            DGifCloseFile(gif, &error);
        }
    }
}
BENCHMARK(BM_GifDecodeGiflib)->Arg(0)->Arg(1);

int paintPattern(chartsetupce::CMapImage& picture, int, int32_t west, int32_t south, int32_t, int32_t, int, int, void*, void*) {
    for (int y = 0; y < picture.Height(); ++y) {
        // Rows are stepped by the stride, which need not equal the width.
        uint8_t* row = picture.Bits() + y * picture.Stride();
        for (int x = 0; x < picture.Width(); ++x)
            row[x] = static_cast<uint8_t>(((x + west) / 40 + (y + south) / 30) % 6 + (x % 37 == 0 ? 3 : 200));
    }
    return 0;
}

void BM_PackageWrite1000Tiles(benchmark::State& state) {
    const auto dir = torvek_bench::makeTempDir("chartsetupce_tiles");
    std::vector<uint32_t> colorrefs(256);
    // Red is in the low byte here: entry 2 is 0x060402, the reverse of palette()'s 0x020406.
    for (uint32_t i = 0; i < 256; ++i) colorrefs[i] = i * 0x030201u & 0xFFFFFF;
    for (auto _ : state) {
        // Package set-up and opening the output file are inside the loop and count towards the
        // time.
        chartsetupce::CMapPackage package;
        package.Header().bitsPerPixel = 8;
        package.Header().range = {0, 0, 3600 * 40, 2400 * 25};  // 40 x 25 tiles at level 11
        package.SetColorTable(256, colorrefs.data());
        framework::FileStream out(dir / "bench.mmp", framework::FileStream::Mode::Write);
        benchmark::DoNotOptimize(package.Write(out, 1u << 11, paintPattern, nullptr, nullptr));
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_PackageWrite1000Tiles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
