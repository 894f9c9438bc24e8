// Opening a package: its entries read from the archive, then the text of its kind (read_docx,
// read_pptx, read_xlsx); and the text of one of its parts.
#include <string>
#include <utility>

#include "package_internal.h"
#include "pictures.h"
#include "quorl/error.h"
#include "quorl/file_kind.h"
#include "quorl/ocr.h"
#include "quorl/package_road.h"

namespace quorl {

Result<office::OpenedPackage> office::open_package(FileKind kind, std::string bytes, const ocr::Ocr* ocr,
                                                   const ocr::Progress& progress) {
    auto entries = office::read_zip(bytes);
    if (!entries) return std::unexpected(std::move(entries.error()));
    bytes = std::string();  // the entries hold everything now

    OpenedPackage opened;
    PackageRoad& road = opened.road;
    road.names = std::move(entries->names);
    road.data = std::move(entries->data);
    Result<void> read;
    switch (kind) {
        case FileKind::Word: read = office::read_docx(road, opened.text); break;
        case FileKind::PowerPoint: read = office::read_pptx(road, opened.text); break;
        case FileKind::Excel: read = office::read_xlsx(road, opened.text); break;
        default: panic("open_zip called for a kind that is not a package");
    }
    if (!read) return std::unexpected(std::move(read.error()));
    // The text of the pictures follows the text of the parts.
    office::TextOut out(opened.text);
    if (auto pictures = office::read_pictures(road, out, ocr, progress); !pictures)
        return std::unexpected(std::move(pictures.error()));
    return opened;
}

Result<std::string> PackageRoad::part_str(std::size_t index) const {
    // UTF-16 parts are read as their UTF-8 text; the writer puts them back in UTF-16.
    auto read = office::xml_text(data.at(index));
    if (!read) return fail(names.at(index) + " 不是 UTF-8");
    return std::move(read->utf8);
}

}  // namespace quorl
