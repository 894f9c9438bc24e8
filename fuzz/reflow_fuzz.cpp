// Reflow of PDF text as the text layer hands it on: any text (made well-formed UTF-8 first, as every
// text layer is), both reflow forms, the box-carrying reflow of a layout and span rectangles over it.
// Besides crashes, a broken promise of reflow_indexed (one source per character, increasing, in range,
// naming an equal character) or of the layout reflow (one box entry per character) stops the run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorl/pdfium.h"
#include "quorl/pdftext.h"
#include "quorl/utf8.h"

namespace {

std::u32string chars_of(std::string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto d = quorl::utf8::decode_at(text, i);
        out.push_back(d.c);
        i += d.width;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = quorl::utf8::sanitize(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::u32string input = chars_of(text);

    const std::string plain = quorl::pdftext::reflow(text);
    if (!quorl::utf8::is_valid(plain)) std::abort();

    const auto indexed = quorl::pdftext::reflow_indexed(text);
    const std::u32string output = chars_of(indexed.text);
    if (output.size() != indexed.source.size()) std::abort();
    std::size_t next = 0;
    for (std::size_t i = 0; i < output.size(); ++i) {
        const auto& s = indexed.source[i];
        if (!s) continue;
        if (*s < next || *s >= input.size() || input[*s] != output[i]) std::abort();
        next = *s + 1;
    }

    // A layout of the same text: every character that is not white space gets a box on a grid.
    quorl::pdfium::Layout layout;
    layout.text = text;
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (input[i] == U' ' || input[i] == U'\n') {
            layout.boxes.emplace_back();
            continue;
        }
        const float x = static_cast<float>(i % 40) * 10, y = static_cast<float>(i / 40 % 60) * 12;
        layout.boxes.push_back(quorl::pdfium::PageBox{i / 2400, {x, y, x + 10, y + 10}});
    }
    layout.pages.assign(input.size() / 2400 + 1, quorl::pdfium::PageSize{595, 842});
    const auto flowed = quorl::pdfium::reflow(layout);
    if (chars_of(flowed.text).size() != flowed.boxes.size()) std::abort();
    (void)quorl::pdfium::has_text(flowed);

    // Spans taken from the input's own bytes, some reaching past the end.
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    for (std::size_t i = 0; i + 1 < size && spans.size() < 16; i += 2)
        spans.emplace_back(data[i], data[i] + data[i + 1]);
    for (const auto& r : quorl::pdfium::spans_to_rects(flowed, spans)) {
        if (r.page >= flowed.pages.size() || r.rect.x0 > r.rect.x1 || r.rect.y0 > r.rect.y1) std::abort();
    }
    return 0;
}
