// The document services behind the commands: masked and restored copies come from the engine's
// document writers, page sizes, pictures and boxes from the opened document's page views.
#include "commands/doc_writing.h"

#include "quorl/mask.h"

namespace quorl::desktop::docs {

namespace {

// Copies the four PageRect coordinates into a Rect, element by element.
Rect widen(const PageRect& r) { return {r[0], r[1], r[2], r[3]}; }

}  // namespace

// Forwards to the document's own writer and repacks its bytes, text and notices into Masked; an
// error is passed on unchanged.
Result<Masked> write_masked(const OfficeDoc& doc, const std::vector<Span>& spans, mask::Mapping& mapping,
                            const DetectEmbedded& detect) {
    auto copy = doc.write_masked(spans, mapping, detect);
    if (!copy) return std::unexpected(std::move(copy.error()));
    return Masked{std::move(copy->bytes), std::move(copy->text), std::move(copy->notices)};
}

DetectEmbedded embedded_detection(Engine& engine, bool strict) {
    // The callback holds the engine by reference, so the engine must outlive it; with strict
    // false, spans whose source is Unsure are dropped.
    return [&engine, strict](const OfficeDoc& embedded) -> Result<std::vector<Span>> {
        auto spans = engine.detect_with(embedded.text, embedded.joins_wrapped_lines());
        if (!spans) return spans;
        if (!strict) std::erase_if(*spans, [](const Span& s) { return s.source == Source::Unsure; });
        return spans;
    };
}

std::string notice_text(const std::vector<std::string>& notices) {
    std::string out;
    // Joins the notices with "；": {"a", "b"} gives "a；b", and an empty list gives an empty string.
    for (const auto& n : notices) out += (out.empty() ? "" : "；") + n;
    return out;
}

Result<Restored> write_restored(const OfficeDoc& doc, const mask::Mapping& mapping) {
    auto copy = doc.write_restored(mapping);
    if (!copy) return std::unexpected(std::move(copy.error()));
    // Only the bytes and the count of restored items are kept from the writer's result.
    return Restored{std::move(copy->bytes), copy->count};
}

Result<Redacted> write_redacted_with(const OfficeDoc& doc, const std::vector<Span>& spans,
                                     const std::vector<PageBox>& extra, const std::vector<std::size_t>& keep_unread) {
    std::vector<std::pair<std::size_t, PageRect>> boxes;
    boxes.reserve(extra.size());
    // Each extra box's coordinates are narrowed to float to match the PageRect the writer takes.
    for (const PageBox& b : extra)
        boxes.emplace_back(b.page, PageRect{static_cast<float>(b.rect[0]), static_cast<float>(b.rect[1]),
                                            static_cast<float>(b.rect[2]), static_cast<float>(b.rect[3])});
    // The redacted bytes are streamed into a spool through the write callback rather than
    // collected in memory; the spool then moves into the result alongside the writer's extension.
    auto spool = files::Spool::create();
    if (!spool) return std::unexpected(std::move(spool.error()));
    auto ext = doc.write_redacted_to(
        spans, boxes, [&](std::string_view bytes) { return spool->write(bytes); }, keep_unread);
    if (!ext) return std::unexpected(std::move(ext.error()));
    return Redacted{std::move(*spool), std::move(*ext)};
}

std::vector<std::pair<float, float>> page_sizes(const OfficeDoc& doc) {
    std::vector<std::pair<float, float>> out;
    for (const auto& size : doc.page_sizes()) out.emplace_back(size.width, size.height);
    return out;
}

// A document has page data only when it reports at least one page size.
bool has_page_data(const OfficeDoc& doc) { return !doc.page_sizes().empty(); }

Result<std::string> page_image(const OfficeDoc& doc, std::size_t page, std::uint32_t width) {
    return doc.page_image(page, width);
}

// Labels move into the result, and each rectangle is widened from PageRect to Rect.
Result<std::vector<std::pair<std::string, Rect>>> auto_boxes(const OfficeDoc& doc, std::size_t page) {
    auto found = doc.auto_boxes(page);
    if (!found) return std::unexpected(std::move(found.error()));
    std::vector<std::pair<std::string, Rect>> out;
    for (auto& [label, rect] : *found) out.emplace_back(std::move(label), widen(rect));
    return out;
}

std::vector<PageBox> span_boxes(const OfficeDoc& doc, std::size_t start, std::size_t end) {
    std::vector<PageBox> out;
    for (const auto& [page, rect] : doc.span_boxes(start, end)) out.push_back({page, widen(rect)});
    return out;
}

// Same conversion as span_boxes, over the boxes the document reports as unread.
std::vector<PageBox> unread_boxes(const OfficeDoc& doc) {
    std::vector<PageBox> out;
    for (const auto& [page, rect] : doc.unread_boxes()) out.push_back({page, widen(rect)});
    return out;
}

}  // namespace quorl::desktop::docs
