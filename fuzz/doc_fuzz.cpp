// Word 97-2003 files as a user opens them: the reader, then the conversion into a .docx and its
// reading. Whatever is read must convert; nothing may crash or allocate beyond the caps.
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
    auto blocks = quorl::legacy::read_doc(bytes);
    if (blocks && !quorl::legacy::build_docx(*blocks)) std::abort();
    (void)quorl::OfficeDoc::open_office(quorl::FileKind::Word, "doc", std::string(bytes));
    return 0;
}
