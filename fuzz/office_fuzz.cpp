// Office packages as a user opens them: the same bytes read as a Word, a PowerPoint and an Excel
// package. Whatever opens must keep the promises of the text map; a broken one stops the run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "quorl/char_text.h"
#include "quorl/office.h"
#include "quorl/package_road.h"

namespace {

void check(const quorl::OfficeDoc& opened) {
    // A package opens on the package road.
    const quorl::PackageRoad* road = opened.package();
    if (!road) std::abort();
    const quorl::PackageRoad& doc = *road;
    if (doc.names.size() != doc.data.size()) std::abort();
    const quorl::CharText chars(opened.text);
    std::size_t at = 0;
    for (const auto& n : doc.nodes) {
        const auto part = doc.parts.find(n.part);
        if (part == doc.parts.end() || n.byte_start > n.byte_end || n.byte_end > part->second.size()) std::abort();
        if (n.char_start < at || n.char_start + n.char_count > chars.size()) std::abort();
        const std::string_view bytes = std::string_view(part->second).substr(n.byte_start, n.byte_end - n.byte_start);
        const std::string shown =
            n.tag == quorl::NodeTag::Attribute ? quorl::unescape(bytes) : quorl::content_text(bytes);
        if (!quorl::is_cell(n.tag) && shown != chars.slice(n.char_start, n.char_start + n.char_count)) std::abort();
        at = n.char_start + n.char_count;
    }
    if (doc.sst_part && !doc.parts.count(*doc.sst_part)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (auto kind : {quorl::FileKind::Word, quorl::FileKind::PowerPoint, quorl::FileKind::Excel}) {
        auto doc = quorl::OfficeDoc::open_zip(kind, bytes);
        if (doc) check(*doc);
    }
    return 0;
}
