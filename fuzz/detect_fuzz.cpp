// Detection and masking over arbitrary bytes, as a paste or a damaged file would bring them. The
// engine sees valid UTF-8 only (every outside text is sanitised first); the spans it answers must be
// non-empty, lie inside the text and not overlap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "quorl/char_text.h"
#include "quorl/engine.h"
#include "quorl/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static quorl::Engine engine = quorl::Engine::create();
    const std::string text = quorl::utf8::sanitize(std::string_view(reinterpret_cast<const char*>(data), size));
    for (bool compact : {true, false}) {
        auto spans = engine.detect_with(text, compact);
        if (!spans) continue;
        const quorl::CharText chars(text);
        std::size_t previous_end = 0;
        for (const auto& span : *spans) {
            if (span.start >= span.end || span.end > chars.size() || span.start < previous_end) std::abort();
            previous_end = span.end;
        }
    }
    return 0;
}
