// Line layout: recognised lines of one page put into reading order and joined into text, with a map
// from every character back to its line; and the pixel box of a run of characters of one line.
//
// Lines are grouped into rows by their vertical centres (a line joins one of the last three rows
// when its centre is within 0.45 of the taller height), rows are read left to right with tabs for
// wide gaps and spaces for narrow ones, and every row ends in a line break, except that a row of
// Latin words that runs to the typical right edge and goes on at the typical left edge (a paragraph
// wrapped by the page) is joined to the next by a space.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "ocr_internal.h"
#include "quorl/char_text.h"
#include "quorl/pdftext.h"
#include "quorl/utf8.h"

namespace quorl::ocr {

namespace {

using chars::is_ascii_alnum;
bool ascii_letter(char32_t c) { return c < 0x80 && std::isalpha(static_cast<int>(c)); }

struct Row {
    std::vector<std::size_t> lines;  // input positions
    std::u32string text;
    std::vector<std::optional<LineChar>> map;
    std::uint32_t left = 0, right = 0, t = 1;
};

// A line's vertical centre where column x crosses it (the middle of its box for a level line), and
// its height: its box's for a level line, its thickness seen in one column for a slanted one, whose
// box also spans the drift of its slant.
float centre_at(const TextLine& l, float x) {
    if (l.slope == 0.0f) return (static_cast<float>(l.y0) + static_cast<float>(l.y1)) * 0.5f;
    return strip_of(l).centre_y(x);
}
float mid_x(const TextLine& l) { return (static_cast<float>(l.x0) + static_cast<float>(l.x1)) * 0.5f; }
float height(const TextLine& l) {
    if (l.slope == 0.0f) return static_cast<float>(l.y1) - static_cast<float>(l.y0);
    return 2.0f * strip_of(l).half_height();
}

}  // namespace

std::pair<std::string, std::vector<std::optional<LineChar>>> layout_mapped(const std::vector<TextLine>& lines) {
    std::pair<std::string, std::vector<std::optional<LineChar>>> result;
    if (lines.empty()) return result;

    std::vector<std::size_t> order(lines.size());
    std::iota(order.begin(), order.end(), 0);
    auto key = [&](std::size_t i) { return (static_cast<std::uint64_t>(lines[i].y0) + lines[i].y1) / 2; };
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return key(a) < key(b); });

    std::vector<Row> rows;
    for (std::size_t i : order) {
        const float x = mid_x(lines[i]), c = centre_at(lines[i], x), h = height(lines[i]);
        bool placed = false;
        for (std::size_t back = 0; back < 3 && back < rows.size() && !placed; ++back) {
            Row& row = rows[rows.size() - 1 - back];
            float sum = 0.0f, tallest = 0.0f;
            for (std::size_t j : row.lines)
                sum += centre_at(lines[j], x), tallest = std::max(tallest, height(lines[j]));
            const float row_centre = sum / static_cast<float>(row.lines.size());
            if (std::max(tallest, h) * 0.45f > std::fabs(c - row_centre)) row.lines.push_back(i), placed = true;
        }
        if (!placed) rows.push_back(Row{{i}, {}, {}, 0, 0, 1});
    }

    std::vector<Row> kept;
    for (Row& row : rows) {
        if (row.lines.size() == 1 && pdftext::is_page_number(lines[row.lines[0]].text)) continue;
        std::stable_sort(row.lines.begin(), row.lines.end(),
                         [&](std::size_t a, std::size_t b) { return lines[a].x0 < lines[b].x0; });
        std::uint32_t t = 0;
        for (std::size_t j : row.lines) {
            const TextLine& l = lines[j];
            t = std::max(t, l.slope != 0.0f ? static_cast<std::uint32_t>(height(l)) : l.y1 > l.y0 ? l.y1 - l.y0 : 0u);
        }
        row.t = std::max(t, 1u);
        for (std::size_t k = 0; k < row.lines.size(); ++k) {
            const TextLine& line = lines[row.lines[k]];
            const std::vector<char32_t> trimmed = utf8::decode(utf8::trim(line.text));
            if (k > 0) {
                const float g = static_cast<float>(line.x0) - static_cast<float>(lines[row.lines[k - 1]].x1);
                const float t_f = static_cast<float>(row.t);
                const bool ends_alnum = !row.text.empty() && is_ascii_alnum(row.text.back());
                const bool starts_alnum = !trimmed.empty() && is_ascii_alnum(trimmed.front());
                // A two-character name padded to three characters' width right after its label
                // (姓名：普  琼) or after the list mark before a field's next name (盖立新、季  楠) is
                // read as two lines: its given name after a gap of about a character (a bracket may
                // follow it: 尹  帆（工号 17）) is the name's, not a cell of its own.
                const std::size_t n = row.text.size();
                const bool given_alone = !trimmed.empty() && chars::is_cjk(trimmed[0]) &&
                                         (trimmed.size() == 1 || trimmed[1] == U'（' || trimmed[1] == U'(');
                const bool after_mark =
                    n >= 2 && (row.text[n - 2] == U'：' || row.text[n - 2] == U':' || row.text[n - 2] == U'、' ||
                               row.text[n - 2] == U'，' || row.text[n - 2] == U'；');
                const bool padded_name = given_alone && after_mark && chars::is_cjk(row.text[n - 1]) && g < 1.6f * t_f;
                if (g > 0.45f * t_f && !padded_name) {
                    row.text += U'\t', row.map.emplace_back();
                } else if (g > 0.2f * t_f || ends_alnum || starts_alnum || padded_name) {
                    row.text += U' ', row.map.emplace_back();
                }
            }
            for (std::size_t n = 0; n < trimmed.size(); ++n) {
                row.text += trimmed[n];
                row.map.push_back(LineChar{row.lines[k], n});
            }
        }
        row.left = lines[row.lines.front()].x0;
        row.right = lines[row.lines.back()].x1;
        kept.push_back(std::move(row));
    }
    if (kept.empty()) return result;

    const std::size_t n = kept.size();
    std::vector<std::uint32_t> lefts, rights;
    for (const Row& r : kept) lefts.push_back(r.left), rights.push_back(r.right);
    std::sort(lefts.begin(), lefts.end());
    std::sort(rights.begin(), rights.end());
    const std::uint64_t ref_left = lefts[n / 10], ref_right = rights[9 * n / 10];

    static const std::u32string kSentenceEnd = U"。！？；：…!?;:";
    std::u32string text;
    auto& map = result.second;
    for (std::size_t i = 0; i < n; ++i) {
        const Row& row = kept[i];
        text += row.text;
        map.insert(map.end(), row.map.begin(), row.map.end());
        if (i + 1 == n) break;
        const Row& next = kept[i + 1];
        const char32_t last = row.text.empty() ? U'。' : row.text.back();
        const bool run_on = row.text.find(U'\t') == std::u32string::npos &&
                            next.text.find(U'\t') == std::u32string::npos &&
                            kSentenceEnd.find(last) == std::u32string::npos &&
                            static_cast<std::uint64_t>(row.right) + 3ull * row.t >= ref_right &&
                            static_cast<std::uint64_t>(next.left) <= ref_left + row.t;
        // A wrapped row keeps its line break too: the first detection pass must see where one row
        // ends ("…邮箱chenxy@example.com" / "510107199212300066。" are two values), and the
        // compaction pass joins wrapped rows for values that run across them. Only Latin words
        // wrapped by the page are set apart by a space instead, as they were printed.
        const bool words = run_on && ascii_letter(last) && !next.text.empty() && ascii_letter(next.text.front());
        text += words ? U' ' : U'\n', map.emplace_back();
    }
    text += U'\n', map.emplace_back();
    for (char32_t c : text) utf8::append(result.first, c);
    return result;
}

namespace {

float weight(char32_t c) { return c < 0x80 || (c >= 0xFF61 && c <= 0xFFDC) ? 0.55f : 1.0f; }

std::uint32_t saturate(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 4294967295.0f) return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(v);
}

}  // namespace

Box run_box(const TextLine& line, std::size_t a, std::size_t b) {
    const std::size_t lo = std::min(a, b), hi = std::max(a, b);
    const std::vector<char32_t> chars = utf8::decode(line.text);
    std::size_t lead = 0;
    while (lead < chars.size() && chars::is_white_space(chars[lead])) ++lead;
    const float x0 = static_cast<float>(line.x0), x1 = static_cast<float>(line.x1);
    auto w_at = [&](std::size_t i) { return i < chars.size() ? weight(chars[i]) : 1.0f; };
    float left = 0.0f, right = 0.0f;
    const auto& xs = line.xs;
    if (!xs.empty() && hi + lead < xs.size()) {
        const std::size_t L = lo + lead, R = hi + lead;
        left = L == 0 ? x0 : xs[L - 1] + (xs[L] - xs[L - 1]) * w_at(L - 1) / (w_at(L - 1) + w_at(L));
        right = R + 1 >= xs.size() ? x1 : xs[R] + (xs[R + 1] - xs[R]) * w_at(R) / (w_at(R) + w_at(R + 1));
    } else {
        const std::vector<char32_t> trimmed = utf8::decode(utf8::trim(line.text));
        const std::size_t n = trimmed.size();
        float total = 0.0f, before = 0.0f, upto = 0.0f;
        for (std::size_t i = 0; i < n; ++i) {
            const float w = weight(trimmed[i]);
            total += w;
            if (i < std::min(lo, n)) before += w;
            if (i < std::min(hi + 1, n)) upto += w;
        }
        if (!(total > 0.01f)) total = 0.01f;
        const float span = x1 - x0;
        const float lh = line.y1 < line.y0 ? 0.0f : static_cast<float>(line.y1) - static_cast<float>(line.y0);
        left = x0 + span * before / total - 0.55f * lh;
        right = x0 + span * upto / total + 0.55f * lh;
    }
    if (line.slope == 0.0f)
        return Box{saturate(std::floor(std::max(left, x0))), line.y0, saturate(std::ceil(std::min(right, x1))),
                   line.y1};
    // A slanted line: the rows its strip passes through between the run's edges, and the columns its
    // characters lean into over the strip's thickness.
    const Strip st = strip_of(line);
    const float lean = st.half_thickness * std::fabs(st.s), half = st.half_height();
    const float ya = st.centre_y(left), yb = st.centre_y(right);
    const float top = std::max(std::min(ya, yb) - half, static_cast<float>(line.y0));
    const float bottom = std::min(std::max(ya, yb) + half, static_cast<float>(line.y1));
    return Box{saturate(std::floor(std::max(left - lean, x0))), saturate(std::floor(top)),
               saturate(std::ceil(std::min(right + lean, x1))), saturate(std::ceil(bottom)), line.slope};
}

}  // namespace quorl::ocr
