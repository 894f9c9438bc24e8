// Writing copies: the one place where the road of a document decides how its copies are made. A
// package is written by the package road (quorl/package_road.h) with the detection decided here;
// every other document is its text with the edits applied, a text file as text (the text road), a
// PDF or picture as a Word document of that text (quorl/paged.h).
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "quorl/char_text.h"
#include "quorl/copy_edits.h"
#include "quorl/engine.h"
#include "quorl/files.h"
#include "quorl/office.h"
#include "quorl/office_write.h"
#include "quorl/package_road.h"
#include "quorl/paged.h"
#include "quorl/rules.h"
#include "quorl/utf8.h"

namespace quorl {

namespace {

// The bytes of a text file or a paged document with `edits` applied.
Result<std::string> plain_copy(const OfficeDoc& doc, std::span<const Edit> edits) {
    if (!edits_in_order(edits, utf8::char_count(doc.text))) return fail("要写入的修改列表无效（程序内部错误）");
    std::string edited = office::apply_text(doc.text, edits);
    // The format of the copy follows the input's kind: a PDF read as text is written as a Word document too.
    if (doc.kind == FileKind::Text) return edited;
    return office::lines_docx(edited);
}

// The kinds masked inside a link value: those a link can carry whole (a mail or phone link, an
// address with an identity number in its query).
bool masked_in_links(Kind kind) {
    switch (kind) {
        case Kind::Phone:
        case Kind::Landline:
        case Kind::IdNumber:
        case Kind::BankCard:
        case Kind::Email:
        case Kind::Passport: return true;
        default: return false;
    }
}

// Detection of an embedded package and of the rest of a copy when the caller gives none: the rule
// detectors and the settled pipeline of a fresh engine, without uncertain hits.
Result<std::vector<Span>> default_detect(const std::string& text) {
    Engine engine = Engine::create();
    auto spans = engine.detect_with(text, false);
    if (!spans) return spans;
    std::erase_if(*spans, [](const Span& s) { return s.source == Source::Unsure; });
    return spans;
}

// What a package's masked copy detects: `detect` (or the default) over the texts of embedded
// packages and the rest of the copy, and the rule detectors' hits of the link kinds in link values.
office::CopyDetection copy_detection(const DetectEmbedded& detect) {
    office::CopyDetection out;
    out.text = detect ? detect : DetectEmbedded(default_detect);
    out.link = [](const CharText& value) {
        std::vector<Span> hits;
        for (const Span& s : rules::detect(value))
            if (masked_in_links(s.kind)) hits.push_back(s);
        return hits;
    };
    return out;
}

}  // namespace

Result<std::string> OfficeDoc::apply(std::span<const Edit> edits, const LinkCallback& link) const {
    if (const PackageRoad* road = package()) return office::package_apply(*road, kind, text, edits, link);
    return plain_copy(*this, edits);
}

Result<MaskedCopy> OfficeDoc::write_masked(std::span<const Span> spans, mask::Mapping& mapping,
                                           const DetectEmbedded& detect) const {
    MaskedCopy copy;
    if (const PackageRoad* road = package()) {
        auto written = office::package_masked(*road, kind, text, spans, mapping, copy_detection(detect));
        if (!written) return std::unexpected(std::move(written.error()));
        copy.bytes = std::move(written->bytes);
        copy.notices = std::move(written->notices);
        copy.text = office::apply_text(text, written->edits);
        return copy;
    }
    office::MaskTarget target{text, {}, {spans.begin(), spans.end()}, {}};
    if (auto exported = office::mask_export({&target, 1}, mapping); !exported)
        return std::unexpected(std::move(exported.error()));
    copy.text = office::apply_text(text, target.edits);
    auto bytes = plain_copy(*this, target.edits);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    copy.bytes = std::move(*bytes);
    return copy;
}

Result<RestoredCopy> OfficeDoc::write_restored(const mask::Mapping& mapping) const {
    if (const PackageRoad* road = package()) return office::package_restored(*road, kind, text, mapping);
    const std::vector<Edit> edits = office::restore_edits(text, mapping);
    auto bytes = plain_copy(*this, edits);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return RestoredCopy{std::move(*bytes), edits.size()};
}

Result<void> office::save_copy(const std::filesystem::path& input, const std::filesystem::path& output,
                               std::string_view bytes, mode_t mode) {
    if (output == input || files::same_file(input, output)) return fail("不能覆盖原文件，请换一个文件名");
    return files::write_atomic(output, bytes, mode);
}

}  // namespace quorl
