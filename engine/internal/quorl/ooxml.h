// Minimal OOXML packages: plain content (paragraphs and tables, slides of text lines, sheets of
// cells) written as the smallest .docx, .pptx or .xlsx that office programs and our own reader
// accept. Legacy Office 97-2003 files are converted through these on opening, and the masked copy
// of a PDF, scan or image is written as a .docx of its text lines.
//
// The packages carry text only: no styles, numbering, fonts, images, comments, document properties
// or shared strings. Every part is UTF-8 XML on one line. Every archive that the system writes
// (these and the rewritten copies of OfficeDoc::apply) goes through zip::zip_parts, so the same
// input always gives the same bytes.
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

// Part list: (entry name, bytes), in archive order.
using zip::PartList;

// XML text safe inside an element or a double-quoted attribute: control characters other than tab
// and line feed dropped (U+0000..U+001F, U+007F..U+009F), & < > escaped, " written as &quot;.
std::string esc(std::string_view text);
// The run markup of one Word paragraph: one run per line, line breaks between them.
std::string word_runs(std::string_view text);
// The text of the presentation theme part.
std::string theme_xml();

// The bytes of a .docx of `blocks` (A4 portrait, one empty paragraph after every table).
Result<std::string> build_docx(const std::vector<Block>& blocks);
// The bytes of a .pptx of `slides` (a 4:3 deck; no slides gives one slide with one empty line).
Result<std::string> build_pptx(const std::vector<Slide>& slides);
// The bytes of a .xlsx of `sheets` (inline strings, no styles). No sheets: "Excel 文件里没有工作表".
Result<std::string> build_xlsx(const std::vector<Sheet>& sheets);

}  // namespace quorl::legacy
