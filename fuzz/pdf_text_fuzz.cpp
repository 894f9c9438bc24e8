// PDFs read by the fallback text reader, and counted for the work their pages would ask of the
// rendering library: whatever the bytes, an answer (text or a message), never a crash, a hang or an
// unbounded allocation; text that comes out is UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "quorl/pdf.h"
#include "quorl/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)quorl::pdf::check_page_work(bytes);
    auto text = quorl::pdf::read_pdf(bytes);
    if (text && quorl::utf8::sanitize(*text) != *text) std::abort();
    return 0;
}
