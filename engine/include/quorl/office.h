// Documents as the application sees them. Opening turns a file of one of the six kinds
// (quorl/file_kind.h) into one OfficeDoc: the document text that detection, masking and every span
// position refer to, and what writing a copy back into the same format needs, which depends on the
// road the document was opened by (see "The roads" below).
//
// An OfficeDoc is built whole by opening and not changed afterwards. Writing a copy (apply,
// write_masked, write_restored) only reads it and returns new bytes, so one opened document can be
// written any number of times; saving the bytes is the caller's (office_write.h: save_copy).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorl/copies.h"
#include "quorl/error.h"
#include "quorl/file_kind.h"
#include "quorl/image_pdf.h"
#include "quorl/kinds.h"
#include "quorl/ocr.h"
#include "quorl/pdfium.h"
#include "quorl/redact.h"
#include "quorl/road_holder.h"

namespace quorl {

namespace mask {
class Mapping;
}

// --- The roads: what a document holds besides its text, by the way it was opened ---
// A text file (or a PDF read by the fallback text reader) holds its text alone; a package its entries
// and text map (PackageRoad, quorl/package_road.h); a PDF its pages and text layer (PdfRoad), a scan
// its page images and recognised lines (ScanRoad; both quorl/paged.h). Each road's operations live
// in its own room; writing copies and page views decide between them at one point each.
struct PackageRoad;
struct PdfData;

struct OfficeDoc {
    FileKind kind = FileKind::Text;
    // The document text (UTF-8); every span position is a character index into it.
    std::string text;
    // The lower-cased extension of an input that was converted on reading (a legacy Office file, a
    // PDF, an image); none for current Office packages and text files.
    std::optional<std::string> converted_from;
    // True when the text came from text recognition of page images.
    bool ocr = false;
    // The road the document was opened by (see above), when it is of type Road; no road is set for a
    // text file. The forms that are not const, here and below, are for code that builds a document.
    template <class Road>
    const Road* road() const {
        const auto* held = dynamic_cast<const detail::HeldRoad<Road>*>(road_.get());
        return held ? &held->road : nullptr;
    }
    template <class Road>
    Road* road() {
        if (!dynamic_cast<const detail::HeldRoad<Road>*>(road_.get())) return nullptr;
        if (road_.use_count() > 1) road_ = road_->copy();
        return &static_cast<detail::HeldRoad<Road>&>(*road_).road;
    }
    template <class Road>
    Road& set_road(Road road) {
        road_ = std::make_shared<detail::HeldRoad<Road>>(std::move(road));
        return static_cast<detail::HeldRoad<Road>&>(*road_).road;
    }
    bool has_road() const { return road_ != nullptr; }

    // Null for a document of another road: the package road's entries and text map
    // (quorl/package_road.h); the PDF opened through the rendering library; the pages read by text
    // recognition, a scan's or a PDF's recognised pages, numbered as the PDF's (both quorl/paged.h).
    const PackageRoad* package() const;
    PackageRoad* package();
    const PdfData* pdf() const;
    PdfData* pdf();
    const ocr::ScanData* scan() const;
    ocr::ScanData* scan();

    // True when detection may join this document's wrapped lines (Engine::detect_with's compact
    // flag): a line of plain text or of a page ends where the page or the writer ran out of room,
    // often inside a value, and a wrapped text pasted into a Word document or a sheet keeps its line
    // ends as paragraphs and rows (a name, a phone or an address cut in two). The joining rules tell
    // such a cut from a real end (a row of cells, a label, a numbered item, a sentence's end), as in
    // pasted text. A slide's text boxes follow one another line by line with nothing between them
    // (a title runs on into its body), so PowerPoint texts are not joined.
    bool joins_wrapped_lines() const;

    // Called as pages are recognised: (pages done, pages in total).
    using Progress = ocr::Progress;

    // Opens a document of any of the six kinds. The kind comes from the extension; for Word, Excel
    // and PowerPoint the content decides between a current package and a legacy compound file.
    // `ocr` may be null; `progress` is called only on the PDF and image roads. Messages:
    //   "不支持的文件类型：.{ext}"                     the extension is not one of the six kinds
    //   "文件不是 UTF-8 文本"                          a text file whose bytes are not UTF-8
    //   "文本文件超过 64 MiB 的上限，…"               a text file over the text cap (code TooLarge)
    //   "打不开 {path}"                                any other file that cannot be read
    //   "文件已损坏，或者不是 Office 97-2003 文件"     .doc/.xls/.ppt that is not a compound file
    // and those of package reading (open_zip) and the other roads, unchanged.
    static Result<OfficeDoc> open_full(const std::filesystem::path& path, const ocr::Ocr* ocr,
                                       const Progress& progress);
    // open_full without text recognition and with a progress callback that does nothing.
    static Result<OfficeDoc> open(const std::filesystem::path& path);
    // The Word, Excel or PowerPoint road for a file's bytes; `ext` is the lower-cased extension. The
    // pictures of the package are recognised with `ocr` (progress reported per picture); without it
    // they are recorded as not read.
    static Result<OfficeDoc> open_office(FileKind kind, std::string_view ext, std::string bytes,
                                         const ocr::Ocr* ocr = nullptr, const Progress& progress = {});
    // Reads a current Office package (a ZIP archive of XML parts; open_package, quorl/package_road.h,
    // tells how and its messages). Pictures as for open_office.
    static Result<OfficeDoc> open_zip(FileKind kind, std::string bytes, const ocr::Ocr* ocr = nullptr,
                                      const Progress& progress = {});

    // --- Writing copies (the document is only read) ---

    // The bytes of a new file: this document with `edits` applied to its text. Word, Excel and
    // PowerPoint give a new package (package_apply, quorl/package_road.h), a text file the edited
    // text, a PDF or image a Word document of the edited text, one paragraph per line. Errors: an
    // edit list that breaks its ordering, a replacement holding characters XML cannot carry (control
    // characters), a part whose markup is too damaged to scan safely, and the archive writer's own
    // errors. No partial output is ever returned.
    Result<std::string> apply(std::span<const Edit> edits, const LinkCallback& link) const;

    // The masked copy: every kept span (any order, may overlap; spans outside the text, overlapping
    // an earlier one or only white space are skipped) replaced by Mapping::placeholder of its kind
    // and text, cut at tabs and line breaks and trimmed of white space; the same values, and phone
    // numbers, landlines, identity numbers, bank cards, e-mail addresses and passport numbers, are
    // masked inside links, field codes and tooltips. `mapping` grows by every new replacement and
    // keeps them even when writing fails afterwards.
    //
    // A value masked at one place is masked wherever else it stands in the text (values of two
    // characters and more). An Office package gets more (package_masked, quorl/package_road.h):
    // embedded packages masked with the spans `detect` gives (without it, a fresh engine's settled hits),
    // objects that cannot be checked emptied, the thumbnail, macros and metadata dropped, and a final
    // sweep that detects and masks what the rest of the package still holds; all named in the notices.
    Result<MaskedCopy> write_masked(std::span<const Span> spans, mask::Mapping& mapping,
                                    const DetectEmbedded& detect = {}) const;

    // The restored copy: every bracketed placeholder of the document text that the mapping holds
    // (ASCII, full-width or lenticular brackets, white space inside allowed) replaced by its real
    // value; values inside links are restored with mask::restore. Of a package, embedded packages too
    // (counted), and a final sweep of every XML entry (package_restored, quorl/package_road.h).
    Result<RestoredCopy> write_restored(const mask::Mapping& mapping) const;

    // The blacked-out copy: the characters of every span, every extra box (page index and page
    // rectangle) and every seal and QR code painted solid black on raster pages, with no text layer
    // left (how: paged_write_redacted_to, quorl/paged.h): an image-only PDF whose every page keeps its
    // source page's size in points, or a PNG of a one-page picture (see RedactOptions::format). Spans
    // past the end of the text and extra boxes on pages the document does not have are ignored.
    // Every unread box of a recognised page (see unread_boxes) is painted too, except those whose
    // index into unread_boxes() is in `options.keep_unread` (the user read them and found nothing to
    // hide). With `options.read_back` every page is read back before it is written (see ReadBack).
    // write_redacted_to hands the file to `out` piece by piece and answers its extension, "pdf" or
    // "png" (after a failure `out` has taken an incomplete file); write_redacted_with collects them.
    // Errors: kNotRedactableMessage for any other document (Office files, text files, PDFs read by the
    // fallback reader), a PNG asked of more than one page, the read-back's refusal, the rendering
    // library's and the encoders' errors, which name the page, the sink's, and running out of memory;
    // nothing partial is returned.
    Result<std::string> write_redacted_to(std::span<const Span> spans,
                                          std::span<const std::pair<std::size_t, PageRect>> extra,
                                          const office::ByteSink& out, const RedactOptions& options = {}) const;
    Result<RedactedCopy> write_redacted_with(std::span<const Span> spans,
                                             std::span<const std::pair<std::size_t, PageRect>> extra,
                                             const RedactOptions& options = {}) const;

    // --- Pictures inside a package (photos, scans, screenshots, drawings) ---

    struct Picture {
        std::string name;  // the entry's name in the package ("word/media/image1.png")
        std::uint32_t width = 0, height = 0;
        PictureState state = PictureState::NotRead;
        // Its recognised text in the document text: [start, end); empty when it holds none.
        std::size_t start = 0, end = 0;
    };
    // The package's pictures in the order their texts follow in the document text; empty for every
    // other document.
    std::vector<Picture> pictures() const;
    // True when the package holds pictures that were not recognised because no recognition models
    // were given: opened again with them, its text would hold their text too.
    bool needs_ocr() const;
    // Picture `index` (of pictures()) as JPEG bytes about `width` pixels wide (never enlarged).
    // "没有第 {n} 张图片", and the decoder's errors.
    Result<std::string> picture_image(std::size_t index, std::uint32_t width) const;
    // The rectangles of the pictures (picture index, fractions of the picture) covering characters
    // [start, end) of the text, in text order.
    std::vector<std::pair<std::size_t, PageRect>> picture_boxes(std::size_t start, std::size_t end) const;

    // --- Page views (a PDF read through its text layer, or scans; documents without pages answer as such) ---

    // True for a document with pages: a PDF opened through the rendering library, a scan, a picture.
    bool has_pages() const;
    // One size per page: points for a PDF (the sides swapped for a recognised page that recognition
    // turned a quarter), pixels of the stored page image for a scan. Empty for a document without
    // pages.
    std::vector<pdfium::PageSize> page_sizes() const;
    // Page `page` (from 0) as JPEG bytes (quality 85) about `width` pixels wide: a PDF's text page
    // rendered anew each time, a recognised page or a scan page shrunk from its stored picture (never
    // enlarged). "没有第 {n} 页" for a page past the end, "这个文件没有页面" without pages, the rendering
    // library's errors.
    Result<std::string> page_image(std::size_t page, std::uint32_t width) const;
    // The seals ("印章") then the QR codes ("二维码") found on the page (a PDF's text page rendered at
    // scale 2, a recognised page's or a scan's stored picture).
    Result<std::vector<std::pair<std::string, PageRect>>> auto_boxes(std::size_t page) const;
    // The page rectangles covering characters [start, end) of the text, in text order; the part of
    // the range outside the text is ignored. Empty for a document without pages.
    std::vector<std::pair<std::size_t, PageRect>> span_boxes(std::size_t start, std::size_t end) const;
    // The text boxes recognition found on a scan, or on a PDF's recognised pages, but could not read
    // with confidence (their text is missing from `text`, or may be misread there): page and page
    // rectangle, page by page. Empty for every other document.
    std::vector<std::pair<std::size_t, PageRect>> unread_boxes() const;
    // Where recognition read the document: the whole of every recognised page (a scan's every page),
    // and each picture read on a page read through its text layer; page and page rectangle, in page
    // order. Empty for a document without pages.
    std::vector<std::pair<std::size_t, PageRect>> recognised_areas() const;

private:
    // Shared by copies of the document until one of them changes it.
    std::shared_ptr<detail::AnyRoad> road_;
};

}  // namespace quorl
