// Mapping files as a user imports them: the reader, then a restore through whatever it accepted.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quorl/mapping.h"
#include "quorl/mask.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto mapping = quorl::mask::mapping_from_json(text);
    if (!mapping) return 0;
    (void)quorl::mask::restore(text, *mapping);
    return 0;
}
