// PowerPoint 97-2003 files as a user opens them: the record walk, then the conversion into a .pptx
// and its reading. Whatever is read must convert; nothing may crash or recurse without bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "quorl/legacy.h"
#include "quorl/office.h"
#include "quorl/ooxml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto slides = quorl::legacy::read_ppt(bytes);
    if (slides && !quorl::legacy::build_pptx(*slides)) std::abort();
    (void)quorl::OfficeDoc::open_office(quorl::FileKind::PowerPoint, "ppt", std::string(bytes));
    return 0;
}
