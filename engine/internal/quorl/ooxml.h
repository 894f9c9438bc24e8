// Minimal OOXML packages: plain content (paragraphs and tables, slides of text lines, sheets of
// cells) written as the smallest .docx, .pptx or .xlsx that office programs and our own reader
// accept. Legacy Office 97-2003 files are converted through these on opening, and the masked copy
// of a PDF, scan or image is written as a .docx of its text lines.
//
// The packages carry text and, when given, pictures (media entries shown at the end of the document,
// on slides of their own after the last slide, or below the cells of the first sheet that shows); no
// styles, numbering, fonts, comments, document properties or shared strings. Every part is UTF-8 XML on one line. Every
// archive that the system writes (these and the rewritten copies of OfficeDoc::apply) goes through zip::zip_parts, so
// the same input always gives the same bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "quorl/error.h"
#include "quorl/zip.h"

namespace quorl::legacy {

// One body element of a Word document, in reading order.
struct Para {
    // A line feed inside the text is a line break inside the paragraph.
    std::string text;
};
struct Table {
    // Rows of cell texts; rows may differ in length; a cell text may hold line feeds.
    std::vector<std::vector<std::string>> rows;
};
using Block = std::variant<Para, Table>;

// A slide: its strings in order; line feeds split a string into lines, and every line becomes one
// paragraph of the slide's single text box (the first line of the slide is its title line).
using Slide = std::vector<std::string>;

// The value of one spreadsheet cell.
using CellVal = std::variant<double, std::string>;
// A sheet: its name and rows; row k (from 0) is spreadsheet row k + 1, slot j of a row is column
// j + 1; an empty slot is nullopt.
struct Sheet {
    std::string name;
    std::vector<std::vector<std::optional<CellVal>>> rows;
    // A hidden sheet stays hidden in the package (state "hidden" or "veryHidden").
    enum class State : std::uint8_t { Visible, Hidden, VeryHidden } state = State::Visible;
};

// A picture carried into a package: the file as its media entry holds it, the extension of the
// entry's name ("png", "jpeg", "bmp", "tiff", "emf", "wmf", "pict"), and the size it is shown at in
// EMU (0 when unknown: one inch). Shown sizes are scaled down to fit the page, slide or sheet.
struct Picture {
    std::string bytes;
    std::string extension;
    std::uint64_t cx = 0, cy = 0;
};

// XML text safe inside an element or a double-quoted attribute: control characters other than tab
// and line feed dropped (U+0000..U+001F, U+007F..U+009F), & < > escaped, " written as &quot;.
std::string esc(std::string_view text);
// The run markup of one Word paragraph: one run per line, line breaks between them.
std::string word_runs(std::string_view text);
// The text of the presentation theme part.
std::string theme_xml();

// The bytes of a .docx of `blocks` (A4 portrait, one empty paragraph after every table), then one
// paragraph per picture (word/media/imageN.ext).
Result<std::string> build_docx(const std::vector<Block>& blocks, const std::vector<Picture>& pictures = {});
// The bytes of a .pptx of `slides` (a 4:3 deck; no slides gives one slide with one empty line), then
// one slide per picture, the picture centred on it (ppt/media/imageN.ext).
Result<std::string> build_pptx(const std::vector<Slide>& slides, const std::vector<Picture>& pictures = {});
// The bytes of a .xlsx of `sheets` (inline strings, no styles), the pictures one below the other
// under the last row of the first sheet that shows (xl/media/imageN.ext, through
// xl/drawings/drawing1.xml). No sheets: "Excel 文件里没有工作表".
Result<std::string> build_xlsx(const std::vector<Sheet>& sheets, const std::vector<Picture>& pictures = {});

}  // namespace quorl::legacy
