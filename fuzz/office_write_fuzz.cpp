// Writing copies of hostile packages: whatever opens as a Word, PowerPoint or Excel package is masked
// (every node's first character replaced) and restored, with a link callback that changes every
// value. Writing may refuse with an error, but must not crash, and whatever it writes must be an
// archive that reads back with the input's entries in the same order (less those no relationship
// reaches).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "quorl/mapping.h"
#include "quorl/office.h"
#include "quorl/package_road.h"
#include "quorl/office_write.h"

namespace {

void check_written(const quorl::OfficeDoc& input, const quorl::Result<std::string>& bytes) {
    if (!bytes) return;
    auto opened = quorl::OfficeDoc::open_zip(input.kind, *bytes);
    // The copy may fail to open as a document only the way the input could (it opened), never as
    // an unreadable archive.
    if (!opened && opened.error().full() == "文件已损坏，或者不是 Office 文件") std::abort();
    if (!opened) return;
    const quorl::PackageRoad& doc = *input.package();
    const quorl::PackageRoad* again = opened->package();
    // The copy holds the input's entries in their order. It may leave out entries that no
    // relationship reaches, never a part that was read for text.
    std::size_t j = 0;
    for (const std::string& name : again->names) {
        while (j < doc.names.size() && doc.names[j] != name) ++j;
        if (j == doc.names.size()) std::abort();
        ++j;
    }
    for (const auto& [index, xml] : doc.parts)
        if (std::find(again->names.begin(), again->names.end(), doc.names[index]) == again->names.end()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (auto kind : {quorl::FileKind::Word, quorl::FileKind::PowerPoint, quorl::FileKind::Excel}) {
        auto doc = quorl::OfficeDoc::open_zip(kind, bytes);
        if (!doc) continue;
        std::vector<quorl::Edit> edits;
        for (const auto& n : doc->package()->nodes)
            if (n.char_count > 0 && (edits.empty() || edits.back().end <= n.char_start))
                edits.push_back({n.char_start, n.char_start + 1, "[人名1] &<\""});
        check_written(*doc, doc->apply(edits, [](std::string_view v) { return std::string(v) + "[邮箱1]"; }));

        quorl::mask::Mapping mapping;
        mapping.entries["[人名1]"] = "张三 & \"李四\"";
        auto restored = doc->write_restored(mapping);
        if (restored) check_written(*doc, restored->bytes);
    }
    return 0;
}
