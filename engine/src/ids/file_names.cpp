// Identifiers inside the names of files: a scan or a photo named after its owner's identity number or
// another long number of theirs (photo=p_35010219990512.jpg, scan-110105198001012345.pdf, IMG_4201…jpg).
// The name's stem before its extension is taken whole, its letters with its digits: the masked copy
// keeps the extension and no digit of the number. A camera's time stamp (20240512093015) names no one.
#include <string_view>
#include <vector>

#include "detect/patterns.h"
#include "detect/span_helpers.h"
#include "ids.h"

namespace quorl::ids {

void numbers_in_file_names(const CharText& t, std::vector<Span>& out) {
    const std::string_view s = t.text;
    if (s.find('.') == std::string_view::npos) return;
    static LazyRegex R;
    const Regex& r = rules::re(
        R,
        R"re((?i)([a-z]{0,10}[_\-]?(\d{12,18}[0-9x]?))\.(?:jpe?g|png|gif|bmp|tiff?|webp|heic|pdf|docx?|xlsx?|ofd|zip))re");
    r.for_each_captures(s, [&](const Captures& c) {
        const Match stem = *c.get(1), digits = *c.get(2);
        std::size_t cs = t.ch(stem.start);
        const std::size_t ce = t.ch(stem.end);
        if (rules::glued_after(t, t.ch(c.whole().end))) return;
        // A longer word before the number (mydocumentscan-…) keeps its letters; the number goes.
        if (rules::glued_before(t, cs)) cs = t.ch(digits.start);
        const std::string_view d = s.substr(digits.start, digits.end - digits.start);
        // A camera's or a scanner's time stamp: the year, the month, the day and the time.
        if (d.size() == 14 && (d.starts_with("19") || d.starts_with("20"))) return;
        rules::push(out, cs, ce, Kind::OtherId);
    });
}

}  // namespace quorl::ids
