// Scanned PDFs as the page-image reader takes them: whatever the bytes, page images of the sizes they
// claim (within the caps) or a message; never a crash, a hang or an unbounded allocation.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "quorl/pdf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto images = quorl::pdf::page_images(bytes);
    if (images)
        for (const auto& img : *images)
            if (img.pixels.size() != std::size_t{img.width} * img.height * 3 || img.width > quorl::pdf::kMaxImageSide ||
                img.height > quorl::pdf::kMaxImageSide)
                std::abort();
    return 0;
}
