// Opening a document: the kind by extension, then one road per kind.
#include <string>
#include <utility>
#include <variant>

#include "text_road.h"
#include "quorl/files.h"
#include "quorl/legacy.h"
#include "quorl/ole.h"
#include "quorl/ooxml.h"
#include "quorl/office.h"
#include "quorl/package_road.h"
#include "quorl/paged.h"
#include "quorl/utf8.h"
#include "quorl/xls.h"
#include "quorl/zip.h"

namespace quorl {

namespace {

// The package bytes of a legacy compound file of the given kind, built from what its reader gives.
Result<std::string> convert_legacy(FileKind kind, std::string_view bytes) {
    // A password-protected current package is a compound file holding this stream.
    if (auto ole = Ole::open(bytes); ole && ole->find("EncryptedPackage"))
        return fail("文件设置了打开密码，请先在 Office 里取消密码", Error::Code::Password);
    switch (kind) {
        case FileKind::Word: {
            auto blocks = legacy::read_doc(bytes);
            if (!blocks) return std::unexpected(std::move(blocks.error()));
            auto pictures = legacy::doc_pictures(bytes);
            if (!pictures) return std::unexpected(std::move(pictures.error()));
            return legacy::build_docx(*blocks, *pictures);
        }
        case FileKind::PowerPoint: {
            auto slides = legacy::read_ppt(bytes);
            if (!slides) return std::unexpected(std::move(slides.error()));
            auto pictures = legacy::ppt_pictures(bytes);
            if (!pictures) return std::unexpected(std::move(pictures.error()));
            return legacy::build_pptx(*slides, *pictures);
        }
        default: {
            auto sheets = legacy::read_xls(bytes);
            if (!sheets) return std::unexpected(std::move(sheets.error()));
            auto pictures = legacy::xls_pictures(bytes);
            if (!pictures) return std::unexpected(std::move(pictures.error()));
            return legacy::build_xlsx(*sheets, *pictures);
        }
    }
}

// The document a paged road opened.
OfficeDoc paged_document(FileKind kind, office::OpenedPages opened) {
    OfficeDoc doc;
    doc.kind = kind;
    doc.text = std::move(opened.text);
    doc.converted_from = std::move(opened.converted_from);
    doc.ocr = opened.ocr;
    if (auto* pdf = std::get_if<PdfRoad>(&opened.road)) doc.set_road(std::move(*pdf));
    else if (auto* scan = std::get_if<ScanRoad>(&opened.road)) doc.set_road(std::move(*scan));
    return doc;
}

// The legacy road: convert in memory, then read the built package like one from disk. The
// document remembers the extension it came with, so its copies are written as current packages.
Result<OfficeDoc> legacy_road(FileKind kind, std::string_view ext, std::string bytes, const ocr::Ocr* ocr,
                              const OfficeDoc::Progress& progress) {
    auto package = convert_legacy(kind, bytes);
    bytes = std::string();  // the input is not needed once read
    if (!package) return std::unexpected(std::move(package.error()));
    auto doc = OfficeDoc::open_zip(kind, std::move(*package), ocr, progress);
    if (!doc) return std::unexpected(std::move(doc.error()));
    doc->converted_from = std::string(ext);
    return doc;
}

}  // namespace

Result<OfficeDoc> OfficeDoc::open_full(const std::filesystem::path& path, const ocr::Ocr* ocr,
                                       const Progress& progress) {
    auto kind = FileKind::of(path);
    if (!kind) return std::unexpected(std::move(kind.error()));
    if (*kind == FileKind::Text) return office::open_text(path);

    auto bytes = files::read_bounded(path, files::kMaxDocumentFile);
    if (!bytes) {
        const std::string shown = utf8::sanitize(path.string());
        return std::unexpected(std::move(bytes.error()).context("打不开 " + shown));
    }
    const std::string ext = office::lower_extension(path);
    auto doc = [&]() -> Result<OfficeDoc> {
        if (*kind != FileKind::Pdf && *kind != FileKind::Image)
            return open_office(*kind, ext, std::move(*bytes), ocr, progress);
        auto opened = *kind == FileKind::Pdf ? office::pdf_road(std::move(*bytes), ocr, progress)
                                             : office::image_road(*bytes, ext, ocr, progress);
        if (!opened) return std::unexpected(std::move(opened.error()));
        return paged_document(*kind, std::move(*opened));
    }();
    // Detection refuses a longer text: the document is refused at once, not shown first.
    if (doc && doc->text.size() > files::kMaxDocumentText)
        return fail("文档的文字超过 " + zip::size_text(files::kMaxDocumentText) + " 的上限，请把文件拆成几份再打开",
                    Error::Code::TooLarge);
    return doc;
}

Result<OfficeDoc> OfficeDoc::open(const std::filesystem::path& path) {
    return open_full(path, nullptr, [](std::size_t, std::size_t) {});
}

Result<OfficeDoc> OfficeDoc::open_office(FileKind kind, std::string_view ext, std::string bytes, const ocr::Ocr* ocr,
                                         const Progress& progress) {
    // Only the first four bytes of the compound-file signature are compared.
    const bool compound = bytes.size() >= 4 && static_cast<unsigned char>(bytes[0]) == 0xD0 &&
                          static_cast<unsigned char>(bytes[1]) == 0xCF &&
                          static_cast<unsigned char>(bytes[2]) == 0x11 && static_cast<unsigned char>(bytes[3]) == 0xE0;
    if (compound) return legacy_road(kind, ext, std::move(bytes), ocr, progress);
    // A file with a legacy extension is never read as a package.
    if (ext == "doc" || ext == "xls" || ext == "ppt") return fail("文件已损坏，或者不是 Office 97-2003 文件");
    return open_zip(kind, std::move(bytes), ocr, progress);
}

Result<OfficeDoc> OfficeDoc::open_zip(FileKind kind, std::string bytes, const ocr::Ocr* ocr, const Progress& progress) {
    auto opened = office::open_package(kind, std::move(bytes), ocr, progress);
    if (!opened) return std::unexpected(std::move(opened.error()));
    OfficeDoc doc;
    doc.kind = kind;
    doc.set_road(std::move(opened->road));
    doc.text = std::move(opened->text);
    return doc;
}

}  // namespace quorl
