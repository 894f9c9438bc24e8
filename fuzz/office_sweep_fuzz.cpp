// The final sweep of copies over hostile part texts. The first byte chooses the part's name (a Word
// part, a worksheet, a relationships part) and whether the text is read as UTF-16; the rest is the
// part. Sweeping may refuse with an error, but must not crash, and a sweep must leave nothing to
// find: sweeping its own output again changes nothing, for masked copies (values) and restored
// copies (placeholders) alike. The same bytes also go through the other readers of hostile parts of a
// masked copy: altChunk parts (RTF, MHT, HTML in any charset) turned into HTML, the metadata stripping
// of media files and pictures, the decoded forms of a text and the strings of binary data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "package/package.h"
#include "package/package_internal.h"
#include "package/sweep.h"
#include "package/text_forms.h"
#include "quorl/mapping.h"
#include "quorl/utf8.h"

namespace {

void sweep_twice(std::string_view name, std::string_view xml, const quorl::office::Seeker& seeker) {
    auto once = quorl::office::sweep_xml(name, xml, seeker);
    if (!once || !*once) return;
    auto twice = quorl::office::sweep_xml(name, **once, seeker);
    if (!twice) std::abort();  // what it wrote, it can read again
    if (*twice) std::abort();  // and nothing is left to find
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static const char* const names[] = {"word/document.xml", "xl/worksheets/sheet1.xml", "word/_rels/document.xml.rels",
                                        "customXml/item1.xml"};
    const std::string_view name = names[data[0] & 3];
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    static const quorl::office::ValueSeeker values({{"王建国", "[人名1]"},
                                                    {"Tom", "[人名2]"},
                                                    {"13812345678", "[手机号1]"},
                                                    {"a&b<c\"d", "[机构1]"},
                                                    {"张三", "张某"}});
    static const quorl::mask::Mapping mapping = [] {
        quorl::mask::Mapping m;
        m.entries["[人名1]"] = "王建国";
        m.entries["[手机号1]"] = "13812345678";
        return m;
    }();
    static const quorl::office::PlaceholderSeeker placeholders(mapping);

    // As the writer reads an entry: UTF-8, or UTF-16 by its byte-order mark.
    if (auto text = quorl::office::xml_text(bytes)) {
        sweep_twice(name, text->utf8, values);
        sweep_twice(name, text->utf8, placeholders);
        if (quorl::office::xml_bytes(*text, text->utf8).size() > bytes.size() * 2 + 8) std::abort();
    }
    values.in_binary(bytes);
    (void)quorl::office::blank_picture(bytes);
    if (auto html = quorl::office::alt_chunk_html(bytes, (data[0] & 4) ? "text/html" : "")) {
        if (!quorl::utf8::is_valid(*html)) std::abort();  // always UTF-8
    }
    if (auto stripped = quorl::office::strip_metadata(bytes)) {
        if (stripped->size() > bytes.size()) std::abort();  // stripping never adds
    }
    (void)quorl::office::decoded_forms(bytes);
    (void)quorl::office::rewrite_forms(bytes, values);
    (void)quorl::office::binary_strings(bytes);
    return 0;
}
