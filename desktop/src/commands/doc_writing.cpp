// The document services behind the commands: masked and restored copies come from the engine's
// document writers. No kind read by this build carries page data yet (PDFs are read as text, scans
// and images need the OCR road), so the page services answer as for a document without pages.
#include "commands/doc_writing.h"

#include "quorl/mask.h"

namespace quorl::desktop::docs {

namespace {

constexpr const char* NO_PAGES = "这个文件没有页面";
constexpr const char* NOT_REDACTABLE = "只有 PDF、扫描件和图片可以导出涂黑版";

}  // namespace

Result<Masked> write_masked(const OfficeDoc& doc, const std::vector<Span>& spans, mask::Mapping& mapping) {
    auto copy = doc.write_masked(spans, mapping);
    if (!copy) return std::unexpected(std::move(copy.error()));
    return Masked{std::move(copy->bytes), std::move(copy->text)};
}

Result<Restored> write_restored(const OfficeDoc& doc, const mask::Mapping& mapping) {
    auto copy = doc.write_restored(mapping);
    if (!copy) return std::unexpected(std::move(copy.error()));
    return Restored{std::move(copy->bytes), copy->count};
}

Result<Redacted> write_redacted_with(const OfficeDoc&, const std::vector<Span>&, const std::vector<PageBox>&) {
    return fail(NOT_REDACTABLE);
}

std::vector<std::pair<float, float>> page_sizes(const OfficeDoc&) { return {}; }

bool has_page_data(const OfficeDoc&) { return false; }

Result<std::string> page_image(const OfficeDoc&, std::size_t, std::uint32_t) { return fail(NO_PAGES); }

Result<std::vector<std::pair<std::string, Rect>>> auto_boxes(const OfficeDoc&, std::size_t) { return fail(NO_PAGES); }

std::vector<PageBox> span_boxes(const OfficeDoc&, std::size_t, std::size_t) { return {}; }

}  // namespace quorl::desktop::docs
