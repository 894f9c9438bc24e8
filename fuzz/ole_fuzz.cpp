// Compound files as they arrive from disk: open, then read every directory entry as a stream. No
// read may return more bytes than the file holds, whatever the tables and sizes declare.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "quorl/ole.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto ole = quorl::Ole::open(bytes);
    if (!ole) return 0;
    for (const auto& e : ole->entries()) {
        if (ole->read(e).size() > size) std::abort();
        if (ole->chain(e.start).size() > size) std::abort();
    }
    (void)ole->stream("WordDocument");
    (void)ole->find("workbook", true);
    return 0;
}
