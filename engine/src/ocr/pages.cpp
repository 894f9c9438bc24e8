// OCR of a document's page images: every page recognised and laid out, the page texts joined, and
// every character mapped back to its page, line and character.
#include "ocr_internal.h"
#include "quorl/ocr.h"
#include "quorl/utf8.h"

namespace quorl::ocr {

Result<PageRead> read_page(RgbImage image, std::size_t index, const Ocr& ocr) {
    auto recognized = ocr.recognize(image);
    if (!recognized) return std::unexpected(std::move(recognized.error()));
    PageRead read;
    auto [text, map] = layout_mapped(recognized->lines);
    read.text = std::move(text);
    read.map.reserve(map.size());
    for (const auto& entry : map)
        read.map.push_back(entry ? std::optional<ScanChar>(ScanChar{index, entry->line, entry->ch}) : std::nullopt);
    // The page as read; the picture as it came is dropped once the page was turned (a large scan is
    // held once).
    if (recognized->turned) {
        read.page.image = std::move(*recognized->turned);
        image = RgbImage{};
    } else {
        read.page.image = std::move(image);
    }
    read.page.lines = std::move(recognized->lines);
    read.page.unread = std::move(recognized->unread);
    return read;
}

Result<ScanResult> ocr_pages(std::vector<RgbImage> pages, const Ocr* ocr, const Progress& progress) {
    if (!ocr) return fail(kNeedsOcrMessage, Error::Code::NeedsOcr);
    ScanResult result;
    const std::size_t n = pages.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (progress) progress(i + 1, n);
        auto read = read_page(std::move(pages[i]), i, *ocr);
        if (!read) return std::unexpected(std::move(read.error()));
        result.text += read->text;
        result.scan.map.insert(result.scan.map.end(), read->map.begin(), read->map.end());
        result.scan.pages.push_back(std::move(read->page));
    }
    if (utf8::trim(result.text).empty()) return fail(kNoTextMessage);
    return result;
}

}  // namespace quorl::ocr
