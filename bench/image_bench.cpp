// Decoding the largest picture accepted (20,000 × 20,000 pixels), made here row by row as small files
// of the kinds a hostile or careless sender makes: a white RGBA PNG (1.6 MB), a white bilevel TIFF in
// Group 4 strips (180 KB) and a baseline JPEG. The goal: the process's peak resident memory
// (peak_rss_mb, in MiB) stays at or under 1,300 MB (1,240 MiB) — the picture itself is 1,200 MB. Run
// one benchmark per process (build/bench/quorl_image_bench --benchmark_filter=BM_DecodeLargest/0, /1,
// /2), or the later ones report the earlier ones' peak. BM_DecodeLargestForRecognition decodes the same
// pictures at the size opening keeps a picture file's page (quorl::kMaxScanPixels).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include "process_stats.h"
#include "quorl/image.h"
#include "quorl/office.h"

namespace {

constexpr std::uint32_t kSide = 20000;

std::string temp_path(const char* ext) {
    return (std::filesystem::temp_directory_path() / ("quorl-image-bench-" + std::to_string(getpid()) + ext)).string();
}

std::string slurp(const std::string& path) {
    std::string bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[1 << 16];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
        std::fclose(f);
    }
    std::remove(path.c_str());
    return bytes;
}

std::string white_png() {
    const std::string path = temp_path(".png");
    FILE* f = std::fopen(path.c_str(), "wb");
    png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(p);
    png_init_io(p, f);
    png_set_IHDR(p, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(p, info);
    std::vector<png_byte> row(kSide * 4, 255);
    for (std::uint32_t y = 0; y < kSide; ++y) png_write_row(p, row.data());
    png_write_end(p, info);
    png_destroy_write_struct(&p, &info);
    std::fclose(f);
    return slurp(path);
}

std::string white_tiff() {
    const std::string path = temp_path(".tif");
    TIFF* t = TIFFOpen(path.c_str(), "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kSide);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, kSide);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
    std::vector<unsigned char> row(kSide / 8, 255);
    for (std::uint32_t y = 0; y < kSide; ++y) TIFFWriteScanline(t, row.data(), y, 0);
    TIFFClose(t);
    return slurp(path);
}

std::string white_jpeg() {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = kSide, c.image_height = kSide, c.input_components = 3, c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(kSide * 3, 255);
    while (c.next_scanline < kSide) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::string bytes(reinterpret_cast<const char*>(out), size);
    std::free(out);
    return bytes;
}

void decode_largest(benchmark::State& state, std::uint64_t max_pixels) {
    static const char* const kNames[] = {"png-rgba", "tiff-g4", "jpeg"};
    const auto kind = static_cast<std::size_t>(state.range(0));
    const std::string bytes = kind == 0 ? white_png() : kind == 1 ? white_tiff() : white_jpeg();
    state.SetLabel(kNames[kind]);
    state.counters["file_kb"] = static_cast<double>(bytes.size()) / 1024.0;
    for (auto _ : state) {
        auto img = quorl::image::decode(bytes, quorl::image::kMaxSide, max_pixels);
        if (!img) {
            state.SkipWithError(img.error().full().c_str());
            return;
        }
        benchmark::DoNotOptimize(img->pixels.data());
    }
    state.counters["peak_rss_mb"] = quorl::bench::peak_rss_mb();
}
void BM_DecodeLargest(benchmark::State& state) { decode_largest(state, 0); }
BENCHMARK(BM_DecodeLargest)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same pictures as opening a picture file decodes them: at the size recognition reads them
// (quorl::kMaxScanPixels), shrunk as the rows come.
void BM_DecodeLargestForRecognition(benchmark::State& state) { decode_largest(state, quorl::kMaxScanPixels); }
BENCHMARK(BM_DecodeLargestForRecognition)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
