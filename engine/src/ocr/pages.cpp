// OCR of a document's page images: every page recognised and laid out, the page texts joined, and
// every character mapped back to its page, line and character.
#include "ocr_internal.h"
#include "quorl/office.h"

namespace quorl::ocr {

Result<ScanResult> ocr_pages(std::vector<RgbImage> pages, const Ocr* ocr, const Progress& progress) {
    if (!ocr) return fail(kNeedsOcrMessage, Error::Code::NeedsOcr);
    ScanResult result;
    const std::size_t n = pages.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (progress) progress(i + 1, n);
        auto recognized = ocr->recognize(pages[i]);
        if (!recognized) return std::unexpected(std::move(recognized.error()));
        auto [text, map] = layout_mapped(recognized->lines);
        result.text += text;
        for (const auto& entry : map)
            result.scan.map.push_back(entry ? std::optional<ScanChar>(ScanChar{i, entry->line, entry->ch})
                                            : std::nullopt);
        ScanPage page;
        // The page as read; a page that was turned is dropped at once (a large scan is held once).
        page.image = recognized->turned ? std::move(*recognized->turned) : std::move(pages[i]);
        pages[i] = RgbImage{};
        page.lines = std::move(recognized->lines);
        page.unread = std::move(recognized->unread);
        result.scan.pages.push_back(std::move(page));
    }
    if (trim_white(result.text).empty()) return fail(kNoTextMessage);
    return result;
}

}  // namespace quorl::ocr
