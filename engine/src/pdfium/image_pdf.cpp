// The image-only PDF writer: objects in ascending number, each at an offset the cross-reference table
// records, streams stored as they are (the pictures are JPEG already, the content streams a few bytes);
// and the pages of a long document made on several threads and written in order as they come.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "quorl/image.h"
#include "quorl/image_pdf.h"

namespace quorl::office {

namespace {

constexpr float kDefaultPageWidth = 595;

const std::string kNoPages = "没有页面，无法生成 PDF";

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

std::string page_text(std::size_t index) { return "第 " + std::to_string(index + 1) + " 页"; }

}  // namespace

ByteSink string_sink(std::string& out) {
    return [&out](std::string_view bytes) -> Result<void> {
        out.append(bytes);
        return {};
    };
}

// Objects are numbered as the file promises: 1 the page tree, 3i + 2 to 3i + 4 page i, 3n + 2 the
// catalogue. Each object's offset is the number of bytes the sink has taken before it.
ImagePdfWriter::ImagePdfWriter(std::size_t pages, ByteSink out) : pages_(pages), out_(std::move(out)) {}

Result<void> ImagePdfWriter::put(std::string_view bytes) {
    if (auto done = out_(bytes); !done) return done;
    written_ += bytes.size();
    return {};
}

Result<void> ImagePdfWriter::object(const std::string& body) {
    offsets_.push_back(written_);
    return put(std::to_string(offsets_.size()) + " 0 obj\n" + body + "\nendobj\n");
}

Result<void> ImagePdfWriter::stream(const std::string& dict, std::string_view data) {
    offsets_.push_back(written_);
    if (auto done = put(std::to_string(offsets_.size()) + " 0 obj\n" + dict + "\nstream\n"); !done) return done;
    if (auto done = put(data); !done) return done;
    return put("\nendstream\nendobj\n");
}

Result<void> ImagePdfWriter::add(const JpegPage& page, std::optional<pdfium::PageSize> size) {
    const std::size_t i = added_;
    if (pages_ == 0) return fail(kNoPages);
    if (i >= pages_) panic("image-only PDF: more pages added than announced");
    if (page.width == 0 || page.height == 0 || page.jpeg.empty())
        return fail(page_text(i) + "的图片是空的，无法生成 PDF");
    float w = kDefaultPageWidth;
    float h = static_cast<float>(page.height) * kDefaultPageWidth / static_cast<float>(page.width);
    if (size) {
        w = size->width;
        h = size->height;
    }
    if (!std::isfinite(w) || !std::isfinite(h) || !(w > 0) || !(h > 0))
        return fail(page_text(i) + "的尺寸无效，无法生成 PDF");
    if (i == 0) {
        std::string kids;
        for (std::size_t k = 0; k < pages_; ++k) kids += (k ? " " : "") + ref(3 * k + 4);
        if (auto done = put("%PDF-1.5\n%\xBB\xAD\xC0\xDE\n"); !done) return done;
        if (auto done = object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages_) + " >>"); !done)
            return done;
    }
    if (auto done = stream("<< /Type /XObject /Subtype /Image /Width " + std::to_string(page.width) + " /Height " +
                               std::to_string(page.height) +
                               " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /Length " +
                               std::to_string(page.jpeg.size()) + " >>",
                           page.jpeg);
        !done)
        return done;
    const std::string content = "q " + two_decimals(w) + " 0 0 " + two_decimals(h) + " 0 0 cm /Im0 Do Q";
    if (auto done = stream("<< /Length " + std::to_string(content.size()) + " >>", content); !done) return done;
    if (auto done = object("<< /Type /Page /Parent 1 0 R /MediaBox [0 0 " + real(w) + " " + real(h) + "] /Contents " +
                           ref(3 * i + 3) + " /Resources << /XObject << /Im0 " + ref(3 * i + 2) + " >> >> >>");
        !done)
        return done;
    ++added_;
    return {};
}

Result<void> ImagePdfWriter::finish() {
    if (pages_ == 0) return fail(kNoPages);
    if (added_ != pages_) panic("image-only PDF: finished before every announced page was added");
    const std::size_t catalogue = 3 * pages_ + 2;
    if (auto done = object("<< /Type /Catalog /Pages 1 0 R >>"); !done) return done;
    const std::size_t xref = written_;
    const std::size_t size = offsets_.size() + 1;
    std::string tail = "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n";
    for (std::size_t at : offsets_) {
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", at);
        tail += line;
    }
    tail += "trailer\n<< /Root " + ref(catalogue) + " /Size " + std::to_string(size) + " >>";
    tail += "\nstartxref\n" + std::to_string(xref) + "\n%%EOF";
    return put(tail);
}

Result<std::string> jpeg_pages_to_pdf(std::span<const JpegPage> pages, std::span<const pdfium::PageSize> sizes) {
    if (pages.empty()) return fail(kNoPages);
    std::string out;
    ImagePdfWriter pdf(pages.size(), string_sink(out));
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const auto size = i < sizes.size() ? std::optional(sizes[i]) : std::nullopt;
        if (auto done = pdf.add(pages[i], size); !done) return std::unexpected(std::move(done.error()));
    }
    if (auto done = pdf.finish(); !done) return std::unexpected(std::move(done.error()));
    return out;
}

Result<std::string> images_to_pdf_sized(std::span<const RgbImage> images, std::span<const pdfium::PageSize> sizes) {
    std::vector<JpegPage> pages;
    pages.reserve(images.size());
    for (const RgbImage& image : images) {
        auto jpeg = image::encode_jpeg(image, 85);
        if (!jpeg) return std::unexpected(std::move(jpeg.error()));
        pages.push_back({std::move(*jpeg), image.width, image.height});
    }
    return jpeg_pages_to_pdf(pages, sizes);
}

// ---- Pages made in parallel, written in order ----

namespace {

// One page made and encoded. Running out of memory is an answer, not an exception that would end
// the thread (and with it the program); every other exception is the caller's.
Result<JpegPage> make_page(const PageMaker& make, std::size_t k) {
    try {
        auto image = make(k);
        if (!image) return std::unexpected(std::move(image.error()));
        auto jpeg = image::encode_jpeg(*image, 85);
        if (!jpeg) return std::unexpected(std::move(jpeg.error()));
        return JpegPage{std::move(*jpeg), image->width, image->height};
    } catch (const std::bad_alloc&) {
        return fail("内存不足，" + page_text(k) + "无法完成：请关闭其他程序后再试，或把文件拆小");
    }
}

unsigned worker_count(unsigned asked, std::size_t pages) {
    unsigned n = asked;
    if (n == 0) n = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    return static_cast<unsigned>(std::min<std::size_t>(n, pages));
}

}  // namespace

Result<void> write_pages_pdf(std::size_t pages, std::span<const pdfium::PageSize> sizes, const PageMaker& make,
                             const ByteSink& out, unsigned threads) {
    if (pages == 0) return fail(kNoPages);
    ImagePdfWriter pdf(pages, out);
    auto size_of = [&](std::size_t k) { return k < sizes.size() ? std::optional(sizes[k]) : std::nullopt; };
    const unsigned workers = worker_count(threads, pages);
    if (workers <= 1) {
        for (std::size_t k = 0; k < pages; ++k) {
            auto page = make_page(make, k);
            if (!page) return std::unexpected(std::move(page.error()));
            if (auto done = pdf.add(*page, size_of(k)); !done) return done;
        }
        return pdf.finish();
    }

    // A worker takes the next page while it lies fewer than `ahead` pages past the one being
    // written; the calling thread writes the pages in order as they come.
    const std::size_t ahead = 2 * std::size_t{workers};
    std::mutex m;
    std::condition_variable changed;
    std::vector<std::optional<Result<JpegPage>>> done(pages);
    std::size_t next = 0, writing = 0;
    bool stop = false;
    std::exception_ptr thrown;
    auto work = [&] {
        std::unique_lock lock(m);
        while (true) {
            changed.wait(lock, [&] { return stop || next >= pages || next < writing + ahead; });
            if (stop || next >= pages) return;
            const std::size_t k = next++;
            lock.unlock();
            std::optional<Result<JpegPage>> page;
            std::exception_ptr error;
            try {
                page = make_page(make, k);
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            if (error) {
                if (!thrown) thrown = error;
                stop = true;
            } else {
                // Pages after a failed one are of no use: the writer stops there.
                if (!*page) stop = true;
                done[k] = std::move(page);
            }
            changed.notify_all();
        }
    };
    Result<void> result;
    {
        std::vector<std::jthread> pool;
        for (unsigned t = 0; t < workers; ++t) pool.emplace_back(work);
        for (std::size_t k = 0; k < pages && result; ++k) {
            std::optional<Result<JpegPage>> page;
            {
                std::unique_lock lock(m);
                changed.wait(lock, [&] { return thrown || done[k]; });
                if (thrown) break;
                page = std::move(done[k]);
                done[k].reset();
                writing = k + 1;
            }
            changed.notify_all();
            if (!*page) result = std::unexpected(std::move(page->error()));
            else result = pdf.add(**page, size_of(k));
        }
        {
            std::lock_guard lock(m);
            stop = true;
        }
        changed.notify_all();
    }  // the workers end here
    if (thrown) std::rethrow_exception(thrown);
    if (!result) return result;
    return pdf.finish();
}

}  // namespace quorl::office
