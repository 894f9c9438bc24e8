// Reflow of PDF text lines: letter-spacing, page numbers, and the join between neighbouring lines.
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "detect/patterns.h"
#include "quorl/char_text.h"
#include "quorl/pdftext.h"
#include "quorl/utf8.h"

namespace quorl::pdftext {

namespace {

// A whole line that is a page number.
constinit Pattern PAGE{
    R"re(^\s*(?:第\s*\d+\s*页\s*(?:[,，/]?\s*总?共\s*\d+\s*页)?|[-—－]\s*\d+\s*[-—－]|\d+\s*/\s*\d+|Page\s*\d+(?:\s*of\s*\d+)?)\s*$)re"};
// A line that begins a list item: "1、", "（一）", "一、", "第三条", a bullet, "附件".
constinit Pattern ITEM{
    R"re(^(?:\d{1,3}\s?[、.．)）]|[（(][一二三四五六七八九十\d]{1,3}[)）]|[一二三四五六七八九十]{1,3}、|第[一二三四五六七八九十\d]+[条章节]|[●•·■□◆]|附件))re"};
// A line that begins with a label: two to twenty Chinese characters or letters and a colon.
constinit Pattern LABEL{R"re(^[\p{Han}（）()、/A-Za-z]{2,20}[：:])re"};

// Characters after which a line always ends.
constexpr std::u32string_view kBreakMarks = U"。！？；：…!?;:";
// Latin marks that end a sentence, a clause or a name ("Ltd.", "Coventry,"): a line of Latin text that
// ends in one and a next line that begins with a capital letter are two words, so a blank goes between
// them. Before a small letter they may be inside a value (a domain wrapped after its dot) and are
// joined directly.
constexpr std::u32string_view kClauseEnds = U".,)";

bool is_wide(char32_t c) {
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF00 && c <= 0xFFEF);
}
using chars::is_ascii_alnum;
using chars::is_cjk;
using chars::is_white_space;

std::u32string decode(std::string_view text) {
    const std::vector<char32_t> chars = utf8::decode(text);
    return {chars.begin(), chars.end()};
}

// One char as UTF-8; a value that is no Unicode scalar (a surrogate, beyond U+10FFFF) becomes U+FFFD.
void append_utf8(std::string& out, char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    utf8::append(out, c);
}

std::string encode(std::u32string_view chars) {
    std::string out;
    out.reserve(chars.size());
    for (char32_t c : chars) append_utf8(out, c);
    return out;
}

std::size_t display_width(std::u32string_view line) {
    std::size_t w = 0;
    for (char32_t c : line) w += is_wide(c) ? 2 : 1;
    return w;
}

std::u32string_view trim_end(std::u32string_view s) {
    while (!s.empty() && is_white_space(s.back())) s.remove_suffix(1);
    return s;
}
std::u32string_view trim(std::u32string_view s) {
    s = trim_end(s);
    while (!s.empty() && is_white_space(s.front())) s.remove_prefix(1);
    return s;
}
bool all_white(std::u32string_view s) { return std::all_of(s.begin(), s.end(), is_white_space); }

bool table_row(std::u32string_view line) {
    if (line.find(U"  ") != std::u32string_view::npos) return true;
    if (line.find(U'\t') != std::u32string_view::npos) return true;
    std::size_t pieces = 0;
    bool in_piece = false;
    for (char32_t c : line) {
        if (c == U' ') {
            in_piece = false;
        } else if (!in_piece) {
            in_piece = true;
            ++pieces;
        }
    }
    if (pieces < 4) return false;
    for (std::size_t i = 0; i + 2 < line.size(); ++i)
        if (is_cjk(line[i]) && line[i + 1] == U' ' && is_cjk(line[i + 2])) return true;
    return false;
}

std::u32string unspace_chars(std::u32string_view line) {
    std::size_t ideographs = 0;
    std::size_t spaced = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (!is_cjk(line[i])) continue;
        ++ideographs;
        if (i + 2 < line.size() && line[i + 1] == U' ' && is_cjk(line[i + 2])) ++spaced;
    }
    if (!(ideographs > 3 && 2 * spaced >= ideographs)) return std::u32string(line);

    std::u32string out;
    out.reserve(line.size());
    for (std::size_t i = 0; i < line.size();) {
        if (line[i] != U' ') {
            out.push_back(line[i++]);
            continue;
        }
        std::size_t run = 0;
        while (i < line.size() && line[i] == U' ') ++i, ++run;
        if (out.empty() || i == line.size()) continue;  // runs at either end go
        const char32_t x = out.back();
        const char32_t y = line[i];
        if (run >= 2 || (chars::is_ascii_alpha(x) && chars::is_ascii_alpha(y))) out.push_back(U' ');
    }
    return out;
}

std::vector<Join> join_chars(const std::vector<std::u32string>& lines) {
    std::vector<Join> joins;
    const std::size_t n = lines.size();
    if (n < 2) return joins;

    std::vector<std::size_t> widths;
    widths.reserve(n);
    for (const auto& l : lines) widths.push_back(display_width(l));
    std::vector<std::size_t> sorted = widths;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t typical = std::max<std::size_t>(sorted[std::min(8 * n / 10, n - 1)], 10);

    // The pattern tests see each line once as UTF-8.
    std::vector<std::string> texts;
    texts.reserve(n);
    for (const auto& l : lines) texts.push_back(encode(l));
    std::vector<bool> item(n), label(n), table(n);
    for (std::size_t i = 0; i < n; ++i) {
        item[i] = ITEM().is_match(texts[i]);
        label[i] = LABEL().is_match(texts[i]);
        table[i] = table_row(lines[i]);
    }

    joins.reserve(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const std::u32string& a = lines[i];
        const std::u32string& b = lines[i + 1];
        const bool ends_sentence = a.empty() || kBreakMarks.find(a.back()) != std::u32string_view::npos;
        const bool short_line = widths[i] * 100 < typical * 85;
        // A line that begins with a label stands alone unless it runs as wide as the page's lines: then
        // the page ran out of room in its value or text (出险经过：… 已送往浙江大学医 over 学院附属第二医院).
        const bool label_line = label[i] && widths[i] < typical;
        if (ends_sentence || short_line || item[i + 1] || table[i] || table[i + 1] || label_line || label[i + 1]) {
            joins.push_back(Join::Break);
        } else if (!b.empty() && is_ascii_alnum(b.front()) &&
                   (is_ascii_alnum(a.back()) ||
                    (kClauseEnds.find(a.back()) != std::u32string_view::npos && chars::is_ascii_upper(b.front())))) {
            joins.push_back(Join::Space);
        } else {
            joins.push_back(Join::Concat);
        }
    }
    return joins;
}

}  // namespace

bool is_page_number(std::string_view line) { return PAGE().is_match(line); }

bool is_table_row(std::string_view line) { return table_row(decode(line)); }

std::string unspace(std::string_view line) { return encode(unspace_chars(decode(line))); }

std::vector<Join> join_lines(const std::vector<std::string>& lines) {
    std::vector<std::u32string> chars;
    chars.reserve(lines.size());
    for (const auto& l : lines) chars.push_back(decode(l));
    return join_chars(chars);
}

std::string reflow(std::string_view text) {
    const std::u32string all = decode(text);
    std::vector<std::u32string> kept;
    std::size_t start = 0;
    while (start <= all.size()) {
        std::size_t end = all.find(U'\n', start);
        if (end == std::u32string::npos) end = all.size();
        std::u32string line = unspace_chars(trim_end(std::u32string_view(all).substr(start, end - start)));
        if (!all_white(line) && !PAGE().is_match(encode(line))) kept.push_back(std::move(line));
        start = end + 1;
    }
    if (kept.empty()) return {};

    const std::vector<Join> joins = join_chars(kept);
    std::u32string out;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        out += kept[i];
        if (i + 1 == kept.size()) break;
        if (joins[i] == Join::Break) out.push_back(U'\n');
        else if (joins[i] == Join::Space) out.push_back(U' ');
    }
    out.push_back(U'\n');
    return encode(out);
}

Indexed reflow_indexed(std::string_view text) {
    const std::u32string all = decode(text);
    struct Kept {
        std::u32string chars;
        std::vector<std::optional<std::size_t>> source;
    };
    std::vector<Kept> kept;
    std::size_t start = 0;
    while (start <= all.size()) {
        std::size_t end = all.find(U'\n', start);
        if (end == std::u32string::npos) end = all.size();
        const std::u32string_view raw = std::u32string_view(all).substr(start, end - start);
        const std::u32string spaced = unspace_chars(trim_end(raw));
        const std::u32string_view u = trim(spaced);
        if (!u.empty() && !PAGE().is_match(encode(raw))) {
            // u is what is left of the raw line after dropping spaces: walk both to find, for each
            // character of u, the raw character it is.
            Kept line{std::u32string(u), {}};
            line.source.reserve(u.size());
            std::size_t r = 0;
            for (char32_t c : u) {
                while (r < raw.size() && raw[r] != c) ++r;
                if (r < raw.size()) line.source.emplace_back(start + r++);
                else line.source.emplace_back(std::nullopt);
            }
            kept.push_back(std::move(line));
        }
        start = end + 1;
    }
    Indexed out;
    if (kept.empty()) return out;

    std::vector<std::u32string> texts;
    texts.reserve(kept.size());
    for (const auto& k : kept) texts.push_back(k.chars);
    const std::vector<Join> joins = join_chars(texts);

    std::u32string chars;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        chars += kept[i].chars;
        out.source.insert(out.source.end(), kept[i].source.begin(), kept[i].source.end());
        if (i + 1 == kept.size()) break;
        if (joins[i] == Join::Break) {
            chars.push_back(U'\n');
            out.source.emplace_back(std::nullopt);
        } else if (joins[i] == Join::Space) {
            chars.push_back(U' ');
            out.source.emplace_back(std::nullopt);
        }
    }
    chars.push_back(U'\n');
    out.source.emplace_back(std::nullopt);
    out.text = encode(chars);
    return out;
}

}  // namespace quorl::pdftext
