// Span lists as the page and the probe send them: strict JSON, then one span record per element.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quorl/json.h"
#include "quorl/kinds.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto value = quorl::json::parse_strict(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!value) return 0;
    if (value->is_array()) {
        for (const auto& element : *value) (void)quorl::span_from_json(element);
    } else {
        (void)quorl::span_from_json(*value);
    }
    return 0;
}
