// Page images of a scanned PDF: the largest image of each page, decoded and turned upright.
#include <cmath>
#include <exception>
#include <tuple>
#include <utility>

#include <qpdf/QPDFPageDocumentHelper.hh>

#include "fax.h"
#include "pdf_internal.h"
#include "quorl/image.h"
#include "quorl/pdf.h"

namespace quorl::pdf {

namespace {

// Returned when the document cannot be loaded or its pages cannot be listed.
constexpr const char* kDamaged = "PDF 文件结构损坏，请用 PDF 阅读器「另存为」或「打印为 PDF」后再试";
// Returned when no page gave an image and no page reported an error.
constexpr const char* kNothing = "这个 PDF 里既没有文字，也没有可识别的图片";

// The filter names without their leading slash, e.g. [/FlateDecode /DCTDecode] gives
// {"FlateDecode", "DCTDecode"}. Array items that are not names are skipped, and an absent filter
// gives an empty list.
std::vector<std::string> filters_of(QPDFObjectHandle dict) {
    std::vector<std::string> out;
    QPDFObjectHandle f = dict.getKey("/Filter");
    if (f.isName()) {
        out.push_back(f.getName().substr(1));
    } else if (f.isArray()) {
        for (int i = 0; i < f.getArrayNItems(); ++i)
            if (f.getArrayItem(i).isName()) out.push_back(f.getArrayItem(i).getName().substr(1));
    }
    return out;
}

std::string raw_bytes(QPDFObjectHandle stream) {
    auto buf = stream.getRawStreamData();
    return std::string(reinterpret_cast<const char*>(buf->getBuffer()), buf->getSize());
}

// Empty when the key is absent or not an integer, so a real such as 100.0 counts as absent.
std::optional<long long> int_key(QPDFObjectHandle dict, const char* key) {
    QPDFObjectHandle v = dict.getKey(key);
    if (v.isInteger()) return v.getIntValue();
    return std::nullopt;
}

// The sides are compared first; the product is reached only when both are within kMaxImageSide.
Result<void> check_size(std::uint64_t w, std::uint64_t h) {
    if (w > kMaxImageSide || h > kMaxImageSide || w * h > kMaxImagePixels)
        return fail("扫描页图片尺寸过大（" + std::to_string(w) + " × " + std::to_string(h) + " 像素），最大允许 " +
                        std::to_string(kMaxImageSide) + " × " + std::to_string(kMaxImageSide),
                    Error::Code::TooLarge);
    return {};
}

// JPEG: the stored bytes, or with more than one filter the bytes with every filter before the last undone.
Result<RgbImage> jpeg_image(QPDF& pdf, QPDFObjectHandle stream, const std::vector<std::string>& filters) {
    std::string bytes;
    // With one filter or none, the stored bytes are the JPEG itself.
    if (filters.size() <= 1) {
        bytes = raw_bytes(stream);
    } else {
        bool ok = false;
        try {
            // A copy of the stream without its last filter, so that undoing the others leaves the JPEG.
            QPDFObjectHandle copy = pdf.newStream(raw_bytes(stream));
            QPDFObjectHandle f = QPDFObjectHandle::newArray();
            for (std::size_t i = 0; i + 1 < filters.size(); ++i)
                f.appendItem(QPDFObjectHandle::newName("/" + filters[i]));
            copy.getDict().replaceKey("/Filter", f);
            QPDFObjectHandle parms = stream.getDict().getKey("/DecodeParms");
            if (parms.isArray()) {
                QPDFObjectHandle p = QPDFObjectHandle::newArray();
                // The parameters are shortened by one so they keep lining up with the shortened
                // filter list. A single parameter dictionary is left off the copy.
                for (int i = 0; i + 1 < parms.getArrayNItems(); ++i) p.appendItem(parms.getArrayItem(i));
                copy.getDict().replaceKey("/DecodeParms", p);
            }
            bytes = stream_data(copy, qpdf_dl_specialized, kMaxStreamBytes, &ok);
        } catch (const std::exception&) {
            ok = false;
        }
        // If the other filters cannot be undone, or the copy throws (including over the cap), the
        // stored bytes are tried as they are.
        if (!ok) bytes = raw_bytes(stream);
    }
    auto img = image::decode_jpeg(bytes);
    if (!img) {
        // A size refusal keeps its own error and code; other failures are wrapped in the scan
        // message.
        if (img.error().code() == Error::Code::TooLarge) return std::unexpected(std::move(img.error()));
        return fail("扫描页 JPEG 解码失败：" + img.error().full());
    }
    return img;
}

Result<RgbImage> fax_image(QPDFObjectHandle stream, std::int64_t height) {
    QPDFObjectHandle dict = stream.getDict();
    FaxParams p;
    // Used when the parameters give no /Rows. Only the low 16 bits are kept: a height of 70000
    // becomes 4464.
    p.rows = static_cast<std::uint32_t>(height) & 0xFFFF;
    QPDFObjectHandle parms = dict.getKey("/DecodeParms");
    // Only a dictionary given directly is read; an array or a reference counts as absent.
    if (parms.isDictionary() && !parms.isIndirect()) {
        if (auto k = int_key(parms, "/K")) {
            p.group4 = *k < 0;
            p.two_d = *k > 0;
        }
        // The width is cut to 16 bits as well: -1 becomes 65535, which decode_fax then checks
        // against its limits.
        if (auto c = int_key(parms, "/Columns")) p.columns = static_cast<std::uint32_t>(*c) & 0xFFFF;
        if (auto r = int_key(parms, "/Rows")) p.rows = static_cast<std::uint32_t>(*r) & 0xFFFF;
        if (parms.getKey("/BlackIs1").isBool()) p.black_is_1 = parms.getKey("/BlackIs1").getBoolValue();
    } else {
        // Without readable parameters the defaults apply: K 0 (Group 3, one-dimensional), 1728
        // columns, and the height as the row count, not masked.
        p.rows = static_cast<std::uint32_t>(height);
    }
    return decode_fax(raw_bytes(stream), p);
}

Result<RgbImage> sample_image(QPDFObjectHandle stream, std::int64_t width, std::int64_t height) {
    QPDFObjectHandle dict = stream.getDict();
    // decode_image has already kept both values within 0..0xFFFFFFFF, so these casts lose nothing.
    const std::uint32_t w = static_cast<std::uint32_t>(width), h = static_cast<std::uint32_t>(height);
    const auto bpc = int_key(dict, "/BitsPerComponent").value_or(8);
    if (bpc != 1 && bpc != 8) return fail("扫描页的像素格式暂不支持（" + std::to_string(bpc) + " 位）");
    if (auto ok = check_size(w, h); !ok) return std::unexpected(std::move(ok.error()));

    std::string data;
    try {
        bool ok = false;
        // All filters are undone. Passing the cap throws length_error, which becomes a size error.
        // A failed decode, or any other exception, falls back to the stored bytes.
        data = stream_data(stream, qpdf_dl_specialized, kMaxStreamBytes, &ok);
        if (!ok) data = raw_bytes(stream);
    } catch (const std::length_error&) {
        return fail("扫描页图片解压后超过 256 MB 的上限", Error::Code::TooLarge);
    } catch (const std::exception&) {
        data = raw_bytes(stream);
    }

    std::string space;
    // Only a colour space given as a name is matched, by substring: /DeviceRGB and /CalRGB both
    // give 3. An array, such as an ICC-based space, falls through to the guess.
    if (dict.getKey("/ColorSpace").isName()) space = dict.getKey("/ColorSpace").getName();
    std::uint64_t channels;
    if (space.find("RGB") != std::string::npos) channels = 3;
    else if (space.find("CMYK") != std::string::npos) channels = 4;
    else if (space.find("Gray") != std::string::npos) channels = 1;
    else {
        // The guess divides the bits per pixel in the data by the bits per component and keeps the
        // result within 1..4. For example, 100 × 100 at 8 bits with 30000 bytes gives 24 bits per
        // pixel, so 3 channels.
        const std::uint64_t area = std::uint64_t{w} * h == 0 ? 1 : std::uint64_t{w} * h;
        const std::uint64_t c = data.size() * 8 / area;
        const std::uint64_t b = bpc >= 2 ? static_cast<std::uint64_t>(bpc) : 1;
        channels = c < b ? 1 : std::min<std::uint64_t>(c / b, 4);
    }

    RgbImage img;
    img.width = w;
    img.height = h;
    img.pixels.assign(std::size_t{w} * h * 3, 0);
    // Short data is read as `missing` instead of past its end, so a truncated stream shows as
    // white (255, or 0 ink for CMYK).
    const auto at = [&](std::uint64_t i, std::uint8_t missing) {
        return i < data.size() ? static_cast<std::uint8_t>(data[i]) : missing;
    };
    std::uint8_t* px = img.pixels.data();
    if (bpc == 1) {
        // Each 1-bit row is padded to whole bytes: 10 pixels take 2 bytes. A set bit is drawn
        // white.
        const std::uint64_t row = (std::uint64_t{w} + 7) / 8;
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x, px += 3) {
                const std::uint8_t byte = at(y * row + x / 8, 0xFF);
                px[0] = px[1] = px[2] = ((byte >> (7 - x % 8)) & 1) ? 255 : 0;
            }
        return img;
    }
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x, px += 3) {
            const std::uint64_t i = (std::uint64_t{y} * w + x) * channels;
            if (channels == 1) {
                px[0] = px[1] = px[2] = at(i, 255);
            } else if (channels == 4) {
                const unsigned c = at(i, 0), m = at(i + 1, 0), ye = at(i + 2, 0), k = at(i + 3, 0);
                // Ink plus black is subtracted from white, with the sum capped at 255. For
                // example, c = 100 and k = 50 give red 105.
                px[0] = static_cast<std::uint8_t>(255 - std::min(c + k, 255u));
                px[1] = static_cast<std::uint8_t>(255 - std::min(m + k, 255u));
                px[2] = static_cast<std::uint8_t>(255 - std::min(ye + k, 255u));
            } else {
                px[0] = at(i, 255);
                px[1] = at(i + 1, 255);
                px[2] = at(i + 2, 255);
            }
        }
    return img;
}

// The last filter chooses the decoder. JPEG and fax check their sizes themselves; only sampled
// data is range-checked here.
Result<RgbImage> decode_image(QPDF& pdf, QPDFObjectHandle image) {
    if (!image.isStream()) return fail("读取图片失败：不是图片数据流");
    QPDFObjectHandle dict = image.getDict();
    const std::int64_t width = int_key(dict, "/Width").value_or(0);
    const std::int64_t height = int_key(dict, "/Height").value_or(0);
    const std::vector<std::string> filters = filters_of(dict);
    const std::string last = filters.empty() ? "" : filters.back();
    if (last == "JBIG2Decode") return fail("扫描页是 JBIG2 格式，暂不支持。可以用 PDF 阅读器「打印为 PDF」后再试");
    if (last == "JPXDecode") return fail("扫描页是 JPEG 2000 格式，暂不支持。可以用 PDF 阅读器「打印为 PDF」后再试");
    if (last == "DCTDecode") return jpeg_image(pdf, image, filters);
    if (last == "CCITTFaxDecode") return fax_image(image, height);
    if (width < 0 || height < 0 || width > 0xFFFFFFFFll || height > 0xFFFFFFFFll)
        return fail("扫描页图片尺寸无效（" + std::to_string(width) + " × " + std::to_string(height) + "）");
    return sample_image(image, width, height);
}

// The page's own /Rotate as 0..359, or 0 when absent or not an integer.
int rotation(QPDFPageObjectHelper& page) {
    QPDFObjectHandle r = page.getObjectHandle().getKey("/Rotate");
    if (!r.isInteger()) return 0;
    // C++ keeps the sign of the dividend, so -90 stays -90 and is moved to 270; 450 becomes 90.
    long long v = r.getIntValue() % 360;
    if (v < 0) v += 360;
    return static_cast<int>(v);
}

// The page's visible size in points: the crop box, else the media box, else US Letter (the default
// of readers for a page that declares neither), sides swapped for a quarter turn.
std::pair<float, float> page_points(QPDFPageObjectHelper& page, int turn) {
    float w = 612, h = 792;
    try {
        QPDFObjectHandle box = page.getCropBox();
        if (box.isRectangle()) {
            const QPDFObjectHandle::Rectangle r = box.getArrayAsRectangle();
            const float bw = static_cast<float>(std::fabs(r.urx - r.llx)),
                        bh = static_cast<float>(std::fabs(r.ury - r.lly));
            // A box of zero or non-finite size leaves the default, and so does an exception thrown
            // while reading the box.
            if (std::isfinite(bw) && std::isfinite(bh) && bw > 0 && bh > 0) {
                w = bw;
                h = bh;
            }
        }
    } catch (const std::exception&) {}
    // This matches the rotated image, so the width and height describe the page as it is viewed.
    if (turn == 90 || turn == 270) std::swap(w, h);
    return {w, h};
}

}  // namespace

// The same pages as page_images_sized, without their sizes in points.
Result<std::vector<RgbImage>> page_images(std::string_view bytes) {
    auto pages = page_images_sized(bytes);
    if (!pages) return std::unexpected(std::move(pages.error()));
    std::vector<RgbImage> out;
    out.reserve(pages->size());
    for (PageImage& p : *pages) out.push_back(std::move(p.image));
    return out;
}

Result<std::vector<PageImage>> page_images_sized(std::string_view bytes) {
    std::unique_ptr<QPDF> pdf;
    std::vector<QPDFPageObjectHelper> pages;
    try {
        pdf = load(bytes);
        pages = QPDFPageDocumentHelper(*pdf).getAllPages();
    } catch (const std::exception&) {
        return fail(kDamaged);
    }
    std::vector<PageImage> out;
    // Holds the latest page's error; it is returned only when no page gave an image.
    std::optional<Error> remembered;
    for (std::size_t n = 0; n < pages.size(); ++n) {
        QPDFPageObjectHelper& page = pages[n];
        std::map<std::string, QPDFObjectHandle> images;
        // A page whose images cannot be listed is skipped rather than failing the document.
        try {
            images = page.getImages();
        } catch (const std::exception&) {
            continue;
        }
        if (images.empty()) continue;
        // The largest image; among equal ones the last listed.
        QPDFObjectHandle chosen;
        long long best = -1;
        try {
            for (auto& [name, img] : images) {
                if (!img.isStream()) continue;
                QPDFObjectHandle d = img.getDict();
                const long long w = int_key(d, "/Width").value_or(0), h = int_key(d, "/Height").value_or(0);
                // Missing, non-positive or too-large sides count as area 0. Since best starts at
                // -1, such an image is still chosen when no other image is better. The >= makes
                // the last of equal areas win, in resource-name order: /Im2 over /Im1.
                const long long area = (w > 0 && h > 0 && w < (1ll << 31) && h < (1ll << 31)) ? w * h : 0;
                if (area >= best) {
                    best = area;
                    chosen = img;
                }
            }
        } catch (const std::exception&) {
            continue;
        }
        // Still -1 only when none of the page's images is a stream.
        if (best < 0) continue;
        // Starts as an error and is replaced by the decode's result.
        Result<RgbImage> img = fail("");
        try {
            // Exceptions from qpdf while decoding become this page's error rather than ending the
            // document.
            img = decode_image(*pdf, chosen);
        } catch (const std::exception& e) {
            img = fail("读取图片失败：" + std::string(e.what()));
        }
        if (!img) {
            // The failing page is named, so that a scan whose every page fails says which one was last.
            remembered = std::move(img.error()).context("第 " + std::to_string(n + 1) + " 页");
            continue;
        }
        const int turn = rotation(page);
        PageImage taken;
        // Only quarter turns rotate the image; any other /Rotate value leaves it as decoded.
        switch (turn) {
            case 90: taken.image = image::rotate90(*img); break;
            case 180: taken.image = image::rotate180(*img); break;
            case 270: taken.image = image::rotate270(*img); break;
            default: taken.image = std::move(*img); break;
        }
        std::tie(taken.width, taken.height) = page_points(page, turn);
        out.push_back(std::move(taken));
    }
    // Any page image wins over remembered errors; the fixed message is the last resort.
    if (!out.empty()) return out;
    if (remembered) return std::unexpected(std::move(*remembered));
    return fail(kNothing);
}

}  // namespace quorl::pdf
