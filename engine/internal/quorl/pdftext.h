// Reflow of text lines taken from a PDF into paragraphs.
//
// Text taken from a PDF comes as the lines it was printed in: paragraphs cut at every line end, page
// numbers between them, table rows and list items on lines of their own, and Chinese headings printed
// letter-spaced ("公 司 名 称"). Reflow closes up letter-spaced Chinese lines, drops page-number lines
// and decides for each pair of neighbouring lines whether the line end stays (Break), goes (Concat)
// or becomes one space (Space), so that detection reads across the old line ends.
//
// Two forms share the rules. reflow() works on plain text (the fallback PDF reader). reflow_indexed()
// also says, for every character it writes, which input character it came from, so that per-character
// page boxes follow the text. They differ where their callers see it: reflow() keeps a line's leading
// white space and tests the page-number pattern on the unspaced line; reflow_indexed() trims leading
// white space and tests the page-number pattern on the raw line.
//
// Every function is pure, never fails, and expects well-formed UTF-8 (what the PDF text layer and the
// fallback reader produce); positions are character (code point) indices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorl::pdftext {

// What stands between a line and the next one.
enum class Join : std::uint8_t {
    Break = 0,   // one line feed
    Concat = 1,  // nothing: the lines are joined directly
    Space = 2,   // one space
};

// True when the whole line is a page number: "第 2 页", "第2页 共10页", "- 7 -", "3/12", "Page 4 of 9".
bool is_page_number(std::string_view line);

// True when the line looks like a table row: two spaces in a row, a tab, or at least four pieces
// between single spaces with a CJK ideograph, one space and a CJK ideograph somewhere.
bool is_table_row(std::string_view line);

// The line with letter-spacing between Chinese characters removed when more than three ideographs
// are printed letter-spaced; otherwise an unchanged copy.
std::string unspace(std::string_view line);

// One decision per pair of neighbouring lines (so one fewer than the lines; empty for zero or one).
std::vector<Join> join_lines(const std::vector<std::string>& lines);

// The text reflowed into paragraphs, ending in one line feed (empty when no line is kept).
std::string reflow(std::string_view text);

struct Indexed {
    std::string text;
    // One entry per character of `text`: the index of the input character it came from, or none for
    // a separator that reflow wrote. Present indices increase strictly and are below the input's
    // character count.
    std::vector<std::optional<std::size_t>> source;
};
Indexed reflow_indexed(std::string_view text);

}  // namespace quorl::pdftext
