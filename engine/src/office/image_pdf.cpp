// The image-only PDF writer: objects in ascending number, each at an offset the cross-reference table
// records, streams stored as they are (the pictures are JPEG already, the content streams a few bytes).
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "quorl/image.h"
#include "quorl/image_pdf.h"

namespace quorl::office {

namespace {

// Width in points given to a page that has no size of its own; 595 points is the A4 width.
constexpr float kDefaultPageWidth = 595;

// A real number with exactly two decimals (the content stream's matrix).
std::string two_decimals(float v) {
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    return ec == std::errc() ? std::string(buf, end) : std::string("0.00");
}

// A real number in its shortest form that reads back as the same value, without an exponent (PDF has
// none): 595, 841.6371.
std::string real(float v) {
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

std::string ref(std::size_t object) { return std::to_string(object) + " 0 R"; }

class Writer {
public:
    // The second header line is a comment made of bytes above 127, which marks the file as binary
    // for readers that look for it.
    Writer() : out_("%PDF-1.5\n%\xBB\xAD\xC0\xDE\n") {}

    // Objects must come in ascending number from 1.
    void object(std::size_t number, const std::string& body) {
        // begin records this object's byte offset before its header is written; finish lists these
        // offsets in the cross-reference table.
        begin(number);
        out_ += body;
        end();
    }
    void stream(std::size_t number, const std::string& dict, std::string_view data) {
        begin(number);
        out_ += dict;
        out_ += "\nstream\n";
        out_ += data;
        out_ += "\nendstream";
        end();
    }

    // The method is rvalue-qualified: the buffer is moved out, so the writer is finished with.
    // `size` counts the free object 0 plus every object written.
    std::string finish(std::size_t root) && {
        const std::size_t xref = out_.size();
        const std::size_t size = offsets_.size() + 1;
        out_ += "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n";
        for (std::size_t at : offsets_) {
            char line[24];
            // Every entry is exactly 20 bytes: a ten-digit offset, generation, type, space and
            // newline, as the table's fixed-width format requires.
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", at);
            out_ += line;
        }
        out_ += "trailer\n<< /Root " + ref(root) + " /Size " + std::to_string(size) + " >>";
        out_ += "\nstartxref\n" + std::to_string(xref) + "\n%%EOF";
        return std::move(out_);
    }

private:
    void begin(std::size_t number) {
        // Numbers must run 1, 2, 3 without gaps, because an object's offset is found at position
        // number − 1 in `offsets_`.
        if (number != offsets_.size() + 1) panic("image-only PDF objects written out of order");
        offsets_.push_back(out_.size());
        out_ += std::to_string(number) + " 0 obj\n";
    }
    void end() { out_ += "\nendobj\n"; }

    std::string out_;
    std::vector<std::size_t> offsets_;
};

}  // namespace

Result<std::string> jpeg_pages_to_pdf(std::span<const JpegPage> pages, std::span<const pdfium::PageSize> sizes) {
    if (pages.empty()) return fail("没有页面，无法生成 PDF");
    const std::size_t n = pages.size();

    Writer pdf;
    std::string kids;
    // Object 1 is the page tree. Page i uses 3i+2 for its image, 3i+3 for its content and 3i+4 for
    // the page itself, and the catalogue follows at 3n+2. With two pages that gives 1; 2, 3, 4; 5,
    // 6, 7; catalogue 8. This is why the kids are known before they are written.
    for (std::size_t i = 0; i < n; ++i) kids += (i ? " " : "") + ref(3 * i + 4);
    pdf.object(1, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>");

    for (std::size_t i = 0; i < n; ++i) {
        const JpegPage& page = pages[i];
        if (page.width == 0 || page.height == 0 || page.jpeg.empty())
            return fail("第 " + std::to_string(i + 1) + " 页的图片是空的，无法生成 PDF");
        pdf.stream(3 * i + 2,
                   "<< /Type /XObject /Subtype /Image /Width " + std::to_string(page.width) + " /Height " +
                       std::to_string(page.height) + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /Length " +
                       std::to_string(page.jpeg.size()) + " >>",
                   page.jpeg);

        float w = kDefaultPageWidth;
        // Without a given size, the page is 595 points wide with the picture's aspect ratio: a
        // 1654×2339 picture gives a height of 2339 × 595 / 1654 ≈ 841.42.
        float h = static_cast<float>(page.height) * kDefaultPageWidth / static_cast<float>(page.width);
        if (i < sizes.size()) {
            w = sizes[i].width;
            h = sizes[i].height;
        }
        if (!std::isfinite(w) || !std::isfinite(h) || !(w > 0) || !(h > 0))
            return fail("第 " + std::to_string(i + 1) + " 页的尺寸无效，无法生成 PDF");
        // Scales the unit-square image to cover the whole page, from (0,0) to (w,h).
        const std::string content = "q " + two_decimals(w) + " 0 0 " + two_decimals(h) + " 0 0 cm /Im0 Do Q";
        pdf.stream(3 * i + 3, "<< /Length " + std::to_string(content.size()) + " >>", content);
        pdf.object(3 * i + 4, "<< /Type /Page /Parent 1 0 R /MediaBox [0 0 " + real(w) + " " + real(h) + "] /Contents " +
                                  ref(3 * i + 3) + " /Resources << /XObject << /Im0 " + ref(3 * i + 2) + " >> >> >>");
    }
    const std::size_t catalogue = 3 * n + 2;
    pdf.object(catalogue, "<< /Type /Catalog /Pages 1 0 R >>");
    return std::move(pdf).finish(catalogue);
}

Result<std::string> images_to_pdf_sized(std::span<const RgbImage> images, std::span<const pdfium::PageSize> sizes) {
    std::vector<JpegPage> pages;
    pages.reserve(images.size());
    for (const RgbImage& image : images) {
        // Each picture is encoded as JPEG at quality 85; a failure on any page fails the whole
        // PDF.
        auto jpeg = image::encode_jpeg(image, 85);
        if (!jpeg) return std::unexpected(std::move(jpeg.error()));
        pages.push_back({std::move(*jpeg), image.width, image.height});
    }
    return jpeg_pages_to_pdf(pages, sizes);
}

}  // namespace quorl::office
