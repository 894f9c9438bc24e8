// The error-report queue file as it may be found on disk (damaged, truncated, edited by hand), and the
// scrubber and fingerprint over whatever text an error carries.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quorl/report.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto entries = quorl::report::parse_queue(text)) (void)quorl::report::queue_json(*entries);
    const std::string scrubbed = quorl::report::scrub(text);
    (void)quorl::report::fingerprint("auto", scrubbed);
    (void)quorl::report::first_chars(text, 300);
    return 0;
}
