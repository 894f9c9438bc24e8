// Image files as a user opens them: any bytes through the decoder. A decoded image must hold exactly
// width × height RGB pixels within the cap; anything else stops the run. The cap is lowered to keep
// the fuzzer within its memory limit (the full cap asks for over a gigabyte by design).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "quorl/image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::uint32_t kFuzzSide = 2048;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto img = quorl::image::decode(bytes, kFuzzSide);
    if (!img) return 0;
    if (img->width == 0 || img->height == 0 || img->width > kFuzzSide || img->height > kFuzzSide) std::abort();
    if (img->pixels.size() != static_cast<std::size_t>(img->width) * img->height * 3) std::abort();
    // Every page, and each decoded smaller (as opening keeps a picture file's pages), holds its pixels.
    if (auto pages = quorl::image::decode_pages(bytes, kFuzzSide, 8, 64 * 64)) {
        for (const auto& page : *pages)
            if (page.width == 0 || page.height == 0 ||
                page.pixels.size() != static_cast<std::size_t>(page.width) * page.height * 3 ||
                static_cast<std::uint64_t>(page.width) * page.height > 64 * 64)
                std::abort();
    }
    // The decoded image must survive the other operations too.
    const auto small = quorl::image::resize(*img, (img->width + 1) / 2, (img->height + 2) / 3);
    if (small.pixels.size() != static_cast<std::size_t>(small.width) * small.height * 3) std::abort();
    return 0;
}
