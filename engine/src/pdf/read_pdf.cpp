// The fallback PDF text reader: load, repair the GB fonts, extract, reflow, and decide whether the PDF
// has text at all.
#include <array>
#include <exception>
#include <string_view>

#include <qpdf/QPDFPageDocumentHelper.hh>

#include "pdf_internal.h"
#include "quorl/pdf.h"
#include "quorl/pdftext.h"
#include "quorl/utf8.h"

namespace quorl::pdf {

namespace {

constexpr const char* kEncrypted =
    "这个 PDF 加了密：可能设有打开密码，或用了暂不支持的加密方式。请在 PDF 阅读器里取消密码，或「打印为 PDF」后再试";
constexpr const char* kEncryptedAes =
    "这个 PDF 加了密：可能设有打开密码，或用了暂不支持的 AES-256 加密。请在 PDF 阅读器里取消密码，或「打印为 PDF」后再试";
constexpr const char* kDamaged = "PDF 文件结构损坏，请用 PDF 阅读器「另存为」或「打印为 PDF」后再试";
constexpr const char* kFonts = "PDF 里的字体无法解析，请用 PDF 阅读器「打印为 PDF」后再试";

// The ten predefined simplified-Chinese CMaps whose codes are GB 2312 / GBK bytes.
constexpr std::array<std::string_view, 10> kGbCMaps = {
    "GB-EUC-H",  "GB-EUC-V",   "GBpc-EUC-H", "GBpc-EUC-V", "GBK-EUC-H",
    "GBK-EUC-V", "GBKp-EUC-H", "GBKp-EUC-V", "GBK2K-H",    "GBK2K-V",
};

bool is_gb_cmap(const std::string& name) {
    for (auto n : kGbCMaps)
        if (name == "/" + std::string(n)) return true;
    return false;
}

// The descendant CIDFont gets widths that make ASCII half as wide as a Chinese character.
void set_widths(QPDFObjectHandle font) {
    QPDFObjectHandle descendants = font.getKey("/DescendantFonts");
    if (!descendants.isArray() || descendants.getArrayNItems() == 0) return;
    QPDFObjectHandle first = descendants.getArrayItem(0);
    if (!first.isIndirect() || !first.isDictionary()) return;
    QPDFObjectHandle halves = QPDFObjectHandle::newArray();
    for (int i = 0; i < 95; ++i) halves.appendItem(QPDFObjectHandle::newInteger(500));
    QPDFObjectHandle w = QPDFObjectHandle::newArray();
    w.appendItem(QPDFObjectHandle::newInteger(32));
    w.appendItem(halves);
    first.replaceKey("/W", w);
    first.replaceKey("/DW", QPDFObjectHandle::newInteger(1000));
}

// Countable characters: CJK unified ideographs and ASCII letters and digits.
std::size_t countable(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto d = utf8::decode_at(text, i);
        i += d.width;
        const char32_t c = d.c;
        if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            ++n;
    }
    return n;
}

// After the extractor broke down: does any page carry an image?
bool any_page_image(QPDF& pdf) {
    try {
        for (auto& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
            try {
                if (!page.getImages().empty()) return true;
            } catch (const std::exception&) {
                // a page whose images cannot be listed has none
            }
        }
    } catch (const std::exception&) {}
    return false;
}

}  // namespace

std::vector<FontFix> fix_gb_fonts(QPDF& pdf) {
    std::vector<FontFix> fixes;
    for (QPDFObjectHandle obj : pdf.getAllObjects()) {
        if (!obj.isDictionary() || obj.isStream()) continue;
        QPDFObjectHandle encoding = obj.getKey("/Encoding");
        QPDFObjectHandle subtype = obj.getKey("/Subtype");
        if (!encoding.isName() || !subtype.isName() || subtype.getName() != "/Type0") continue;
        if (!is_gb_cmap(encoding.getName())) continue;
        fixes.push_back({obj.getObjGen(), obj.hasKey("/ToUnicode")});
    }
    if (fixes.empty()) return fixes;

    QPDFObjectHandle cmap = pdf.newStream(gbk_encoding_cmap());
    cmap.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/CMap"));
    cmap.getDict().replaceKey("/CMapName", QPDFObjectHandle::newName("/QuorlGBK"));
    std::optional<QPDFObjectHandle> to_unicode;
    for (const FontFix& fix : fixes) {
        if (!to_unicode && !fix.has_to_unicode) to_unicode = pdf.newStream(gbk_to_unicode_cmap());
        QPDFObjectHandle font = pdf.getObjectByObjGen(fix.font);
        set_widths(font);
        font.replaceKey("/Encoding", cmap);
        if (to_unicode && !fix.has_to_unicode) font.replaceKey("/ToUnicode", *to_unicode);
    }
    return fixes;
}

Result<std::string> read_pdf(std::string_view bytes) {
    std::unique_ptr<QPDF> pdf;
    try {
        pdf = load(bytes);
    } catch (const std::exception& e) {
        const std::string_view why = e.what();
        if (why.find("ncrypt") != std::string_view::npos || why.find("assword") != std::string_view::npos)
            return fail(kEncrypted, Error::Code::Password);
        return fail(kDamaged);
    }
    std::string raw;
    std::vector<std::pair<std::size_t, std::size_t>> shown;
    std::size_t pages = 0;
    try {
        if (pdf->isEncrypted() && !pdf->userPasswordMatched() && !pdf->ownerPasswordMatched())
            return fail(kEncryptedAes, Error::Code::Password);
        fix_gb_fonts(*pdf);
        pages = QPDFPageDocumentHelper(*pdf).getAllPages().size();
        auto text = extract_text(*pdf, &shown);
        if (!text) return fail("PDF 文字读取失败：" + text.error().full(), text.error().code());
        raw = std::move(*text);
    } catch (const std::exception&) {
        // The extractor broke down on this document: a scan goes to recognition, anything else is
        // reported as unreadable fonts.
        if (any_page_image(*pdf)) return fail(kScannedMessage, Error::Code::Scanned);
        return fail(kFonts);
    }
    std::string text = pdftext::reflow(raw);
    const std::size_t p = pages == 0 ? 1 : pages;
    // Whether the PDF has text is decided on its pages' own text: a scan with a few filled-in form
    // fields over it is still a scan, its picture to be recognised.
    std::size_t n = 0;
    if (shown.empty()) {
        n = countable(text);
    } else {
        std::string own;
        std::size_t at = 0;
        for (const auto& [from, to] : shown) {
            own.append(raw, at, from - at);
            at = to;
        }
        own.append(raw, at);
        n = countable(pdftext::reflow(own));
    }
    if (n < 20 * p && n < 200) return fail(kScannedMessage, Error::Code::Scanned);
    return text;
}

}  // namespace quorl::pdf
