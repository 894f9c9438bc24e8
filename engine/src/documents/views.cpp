// What an opened document shows beside its text (its pictures, its pages and what is marked on them)
// and its blacked-out copy, each asked of the road that holds the document: the package road
// (quorl/package_road.h) or the paged roads (quorl/paged.h).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "quorl/image_pdf.h"
#include "quorl/office.h"
#include "quorl/package_road.h"
#include "quorl/paged.h"

namespace quorl {

Result<OfficeDoc> OfficeDoc::open_zip(FileKind kind, std::string bytes, const ocr::Ocr* ocr, const Progress& progress) {
    return office::open_package(kind, std::move(bytes), ocr, progress);
}

std::vector<OfficeDoc::Picture> OfficeDoc::pictures() const { return office::package_pictures(*this); }

bool OfficeDoc::needs_ocr() const { return office::package_needs_ocr(*this); }

Result<std::string> OfficeDoc::picture_image(std::size_t index, std::uint32_t width) const {
    return office::package_picture_image(*this, index, width);
}

std::vector<std::pair<std::size_t, PageRect>> OfficeDoc::picture_boxes(std::size_t start, std::size_t end) const {
    return office::package_picture_boxes(*this, start, end);
}

bool OfficeDoc::has_pages() const { return pdf() || scan(); }

std::vector<pdfium::PageSize> OfficeDoc::page_sizes() const { return office::paged_page_sizes(*this); }

Result<std::string> OfficeDoc::page_image(std::size_t page, std::uint32_t width) const {
    return office::paged_page_image(*this, page, width);
}

Result<std::vector<std::pair<std::string, PageRect>>> OfficeDoc::auto_boxes(std::size_t page) const {
    return office::paged_auto_boxes(*this, page);
}

std::vector<std::pair<std::size_t, PageRect>> OfficeDoc::span_boxes(std::size_t start, std::size_t end) const {
    return office::paged_span_boxes(*this, start, end);
}

std::vector<std::pair<std::size_t, PageRect>> OfficeDoc::unread_boxes() const {
    return office::paged_unread_boxes(*this);
}

std::vector<std::pair<std::size_t, PageRect>> OfficeDoc::recognised_areas() const {
    return office::paged_recognised_areas(*this);
}

Result<std::string> OfficeDoc::write_redacted_to(std::span<const Span> spans,
                                                 std::span<const std::pair<std::size_t, PageRect>> extra,
                                                 const office::ByteSink& out, const RedactOptions& options) const {
    return office::paged_write_redacted_to(*this, spans, extra, out, options);
}

Result<RedactedCopy> OfficeDoc::write_redacted_with(std::span<const Span> spans,
                                                    std::span<const std::pair<std::size_t, PageRect>> extra,
                                                    const RedactOptions& options) const {
    RedactedCopy copy;
    auto ext = write_redacted_to(spans, extra, office::string_sink(copy.bytes), options);
    if (!ext) return std::unexpected(std::move(ext.error()));
    copy.ext = std::move(*ext);
    return copy;
}

}  // namespace quorl
