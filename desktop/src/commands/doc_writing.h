// What the document commands need of an opened document beyond reading it: masked, restored and
// blacked-out copies, and its pages (sizes, pictures, boxes).
//
// This is the one place where the command layer reaches the engine's document writers and page
// services, so that the commands read the same whatever road a kind takes inside the engine.
// Documents without pages (Word, Excel, PowerPoint, text) answer the page services as a document
// without pages does: no sizes, "这个文件没有页面", empty box lists, and no blacked-out copy.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "quorl/engine.h"
#include "quorl/error.h"
#include "quorl/files.h"
#include "quorl/kinds.h"
#include "quorl/mapping.h"
#include "quorl/office.h"

namespace quorl::desktop::docs {

// [x0, y0, x1, y1] as fractions of the page's width and height, origin at the top left.
using Rect = std::array<double, 4>;

struct PageBox {
    std::size_t page = 0;
    Rect rect{};
};

struct Masked {
    std::string bytes;  // the masked copy in the document's output format
    std::string text;   // the masked document text
    // What the copy left out so as to hold nothing unchecked, one sentence each ("副本里清空了 …");
    // empty when nothing was left out.
    std::vector<std::string> notices;
};

struct Restored {
    std::string bytes;
    std::size_t count = 0;  // placeholders put back
};

struct Redacted {
    files::Spool file;  // the copy, kept on disk until it is saved: a long PDF does not fit in memory
    std::string ext;    // "pdf", or "png" for an image
};

// The masked copy: each span replaced through `mapping`, which keeps every replacement it hands out
// even when building the file fails afterwards. Office packages embedded in the document are
// detected with `detect` (see embedded_detection).
Result<Masked> write_masked(const OfficeDoc& doc, const std::vector<Span>& spans, mask::Mapping& mapping,
                            const DetectEmbedded& detect = {});

// Detection of the Office packages embedded in a document being masked, with the engine and the
// settings the window detects with. Nobody reviews their hits, so uncertain ones count only in
// strict mode, as in a batch. The caller holds the engine's lock while the copy is written (taken
// after the open document's and before the session mapping's).
DetectEmbedded embedded_detection(Engine& engine, bool strict);

// The notices of a copy as one text for the page ("；" between them); empty when there are none.
std::string notice_text(const std::vector<std::string>& notices);

// The restored copy: every placeholder of `mapping` found in the document put back.
Result<Restored> write_restored(const OfficeDoc& doc, const mask::Mapping& mapping);

// The blacked-out copy of a paged document, written page by page into a spool file as it is made; the
// unread boxes whose indices (into unread_boxes) are in `keep_unread` are left unpainted.
Result<Redacted> write_redacted_with(const OfficeDoc& doc, const std::vector<Span>& spans,
                                     const std::vector<PageBox>& extra, const std::vector<std::size_t>& keep_unread = {});

// One (width, height) per page; empty for a document without pages.
std::vector<std::pair<float, float>> page_sizes(const OfficeDoc& doc);
// True when the document carries page data (a PDF read through the rendering library, or scans).
bool has_page_data(const OfficeDoc& doc);

// Page `page` (from 0) as JPEG bytes at `width` pixels.
Result<std::string> page_image(const OfficeDoc& doc, std::size_t page, std::uint32_t width);
// Seals ("印章") then QR codes ("二维码") of one page.
Result<std::vector<std::pair<std::string, Rect>>> auto_boxes(const OfficeDoc& doc, std::size_t page);
// The page rectangles that cover characters [start, end).
std::vector<PageBox> span_boxes(const OfficeDoc& doc, std::size_t start, std::size_t end);
// The boxes of text that recognition could not read with confidence, in document order.
std::vector<PageBox> unread_boxes(const OfficeDoc& doc);

}  // namespace quorl::desktop::docs
