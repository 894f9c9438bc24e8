// What an opened document shows beside its text (its pictures, its pages and what is marked on them)
// and its blacked-out copy, each asked of the road that holds the document: the package road
// (quorl/package_road.h) or the paged roads (quorl/paged.h); and whether detection may join its lines.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "quorl/image_pdf.h"
#include "quorl/office.h"
#include "quorl/package_road.h"
#include "quorl/paged.h"

namespace quorl {

namespace {

// The pages of a PdfRoad or a ScanRoad; none for a document without pages (the text and package roads).
std::optional<office::Pages> pages_of(const OfficeDoc& doc) {
    // A PdfRoad gives its PDF data, plus its scan only when it holds one; a ScanRoad gives its
    // scan and no PDF.
    if (const PdfRoad* r = doc.road<PdfRoad>()) return office::Pages{&r->pdf, r->scan ? &*r->scan : nullptr};
    if (const ScanRoad* r = doc.road<ScanRoad>()) return office::Pages{nullptr, &r->scan};
    return std::nullopt;
}

// A document of another road holds no pictures: it answers as a package without any.
const PackageRoad& package_or_none(const OfficeDoc& doc) {
    // One empty package, built on first use, stands in for every document that is not a package,
    // so the package helpers below answer with no pictures, no boxes and nothing to recognise.
    static const PackageRoad none;
    const PackageRoad* road = doc.package();
    return road ? *road : none;
}

}  // namespace

std::vector<OfficeDoc::Picture> OfficeDoc::pictures() const {
    std::vector<Picture> out;
    const PackageRoad& road = package_or_none(*this);
    // Each picture is named by the package entry at its index, and its character range ends at
    // char_start + char_count: a picture at 30 with count 1 covers [30, 31).
    for (const PackagePicture& p : road.pictures)
        out.push_back(
            Picture{road.names[p.entry], p.width, p.height, p.state, p.char_start, p.char_start + p.char_count});
    return out;
}

bool OfficeDoc::needs_ocr() const { return office::package_needs_ocr(package_or_none(*this)); }

Result<std::string> OfficeDoc::picture_image(std::size_t index, std::uint32_t width) const {
    return office::package_picture_image(package_or_none(*this), index, width);
}

std::vector<std::pair<std::size_t, PageRect>> OfficeDoc::picture_boxes(std::size_t start, std::size_t end) const {
    return office::package_picture_boxes(package_or_none(*this), start, end);
}

// A road holds exactly one of these; each accessor gives null when the document's road is another.
const PackageRoad* OfficeDoc::package() const { return road<PackageRoad>(); }
PackageRoad* OfficeDoc::package() { return road<PackageRoad>(); }
const PdfData* OfficeDoc::pdf() const {
    const PdfRoad* r = road<PdfRoad>();
    return r ? &r->pdf : nullptr;
}
PdfData* OfficeDoc::pdf() {
    PdfRoad* r = road<PdfRoad>();
    return r ? &r->pdf : nullptr;
}
// The scan comes directly from a ScanRoad, or from a PdfRoad only when that road holds one.
const ocr::ScanData* OfficeDoc::scan() const {
    if (const ScanRoad* r = road<ScanRoad>()) return &r->scan;
    if (const PdfRoad* r = road<PdfRoad>()) return r->scan ? &*r->scan : nullptr;
    return nullptr;
}
ocr::ScanData* OfficeDoc::scan() {
    if (ScanRoad* r = road<ScanRoad>()) return &r->scan;
    if (PdfRoad* r = road<PdfRoad>()) return r->scan ? &*r->scan : nullptr;
    return nullptr;
}

// True for every PdfRoad, since it always carries PDF data, and for every ScanRoad; false for text
// and package documents.
bool OfficeDoc::has_pages() const { return pdf() || scan(); }

// Only PowerPoint text keeps wrapped lines apart; every other kind lets detection join them.
bool OfficeDoc::joins_wrapped_lines() const { return kind != FileKind::PowerPoint; }

std::vector<pdfium::PageSize> OfficeDoc::page_sizes() const {
    // A document without pages passes null to the paged helper, which alone decides the answer for
    // that case; the same holds for each paged query below.
    const auto pages = pages_of(*this);
    return office::paged_page_sizes(pages ? &*pages : nullptr);
}

Result<std::string> OfficeDoc::page_image(std::size_t page, std::uint32_t width) const {
    const auto pages = pages_of(*this);
    return office::paged_page_image(pages ? &*pages : nullptr, page, width);
}

Result<std::vector<std::pair<std::string, PageRect>>> OfficeDoc::auto_boxes(std::size_t page) const {
    const auto pages = pages_of(*this);
    return office::paged_auto_boxes(pages ? &*pages : nullptr, page);
}

std::vector<std::pair<std::size_t, PageRect>> OfficeDoc::span_boxes(std::size_t start, std::size_t end) const {
    const auto pages = pages_of(*this);
    return office::paged_span_boxes(pages ? &*pages : nullptr, start, end);
}

std::vector<std::pair<std::size_t, PageRect>> OfficeDoc::unread_boxes() const {
    const auto pages = pages_of(*this);
    return office::paged_unread_boxes(pages ? &*pages : nullptr);
}

std::vector<std::pair<std::size_t, PageRect>> OfficeDoc::recognised_areas() const {
    const auto pages = pages_of(*this);
    return office::paged_recognised_areas(pages ? &*pages : nullptr);
}

Result<std::string> OfficeDoc::write_redacted_to(std::span<const Span> spans,
                                                 std::span<const std::pair<std::size_t, PageRect>> extra,
                                                 const office::ByteSink& out, const RedactOptions& options) const {
    const auto pages = pages_of(*this);
    // The kind and the document text go to the writer with the pages, so it can decide what to
    // write.
    return office::paged_write_redacted_to(pages ? &*pages : nullptr, kind, text, spans, extra, out, options);
}

Result<RedactedCopy> OfficeDoc::write_redacted_with(std::span<const Span> spans,
                                                    std::span<const std::pair<std::size_t, PageRect>> extra,
                                                    const RedactOptions& options) const {
    // The bytes stream into copy.bytes through a string sink; on failure the partly filled copy is
    // dropped and only the error is returned.
    RedactedCopy copy;
    auto ext = write_redacted_to(spans, extra, office::string_sink(copy.bytes), options);
    if (!ext) return std::unexpected(std::move(ext.error()));
    // The string the writer returns becomes the copy's extension.
    copy.ext = std::move(*ext);
    return copy;
}

}  // namespace quorl
