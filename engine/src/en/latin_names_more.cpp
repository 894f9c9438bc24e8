// Names in Latin letters where no colon and no table announces them: after a cue word written without
// its colon, in a list after a name already found, and written into Chinese text (see latin_names.h).
#include <string_view>

#include <unicode/uchar.h>

#include "detect/detectors.h"
#include "detect/patterns.h"
#include "en.h"
#include "latin_names.h"
#include "quorl/utf8.h"

namespace quorl::en {

namespace {

using Spans = std::vector<Span>;

// Appends the name at bytes [bs, be) unless another pass found it already.
void push(const CharText& t, Spans& out, std::size_t bs, std::size_t be) { push_latin_name(t, out, bs, be, false); }

char32_t char_at(std::string_view s, std::size_t i) { return i < s.size() ? utf8::decode_at(s, i).c : 0; }

// The character that ends right before byte i, or 0 at the start.
char32_t char_before(std::string_view s, std::size_t i) {
    if (i == 0) return 0;
    std::size_t j = i - 1;
    while (j > 0 && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80) --j;
    return utf8::decode_at(s, j).c;
}

// A letter of the Latin script, as latin_names.cpp reads it (ü, ß, ł, and the Vietnamese ễ, ạ, ư).
bool latin_letter(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (c >= 0x1E00 && c <= 0x1EFF) return u_isalpha(static_cast<UChar32>(c));
    return c >= 0xC0 && c < 0x250 && c != 0xD7 && c != 0xF7 && u_isalpha(static_cast<UChar32>(c));
}

bool latin_upper(char32_t c) { return latin_letter(c) && u_isupper(static_cast<UChar32>(c)); }

// The first word of the name that starts at byte i.
std::string_view first_word(std::string_view s, std::size_t i, std::size_t end) {
    const std::string_view name = s.substr(i, end - i);
    return name.substr(0, name.find(' '));
}

// The last word of the name at bytes [i, end).
std::string_view last_word(std::string_view s, std::size_t i, std::size_t end) {
    const std::string_view name = s.substr(i, end - i);
    const std::size_t blank = name.rfind(' ');
    return blank == name.npos ? name : name.substr(blank + 1);
}

// True when the name at bytes [i, end) is one of a person: two to four capitalised words led by a known
// given name (the given names that are English words too only before a known family name), none of
// them a word of a company, a place or a heading.
bool person_name(std::string_view s, std::size_t i, const NameWords& run) {
    if (run.words < 2 || run.words > 4 || run.capitals == run.words) return false;
    const std::string_view given = first_word(s, i, run.end);
    if (!given_name(given, known_family_name(last_word(s, i, run.end)))) return false;
    return !names_no_person(s, i, run.end);
}

// Past the marks an author list sets after each name, before the comma (GAI Xinyue¹, Rahul MEHTA²*,
// Anna Berg¹,³): superscript digits and their commas, asterisks, daggers.
std::size_t past_affiliation_marks(std::string_view s, std::size_t i) {
    auto mark = [](char32_t c) { return chars::in_set(c, U"¹²³⁰⁴⁵⁶⁷⁸⁹*†‡"); };
    while (i < s.size()) {
        const auto [c, w] = utf8::decode_at(s, i);
        if (mark(c) || (c == U',' && i > 0 && mark(char_before(s, i)) && mark(char_at(s, i + 1)))) i += w;
        else break;
    }
    return i;
}

}  // namespace

std::size_t past_hyphened_part(std::string_view s, std::size_t end) {
    if (end + 1 >= s.size() || s[end] != '-') return end;
    std::size_t k = end + 1;
    while (k < s.size() && ((s[k] >= 'A' && s[k] <= 'Z') || (s[k] >= 'a' && s[k] <= 'z'))) ++k;
    // Letters only, ending the word: a code (LI-2024, WANG-B2) or a longer word is no given name's part.
    if (k == end + 1 || k - end - 1 > 8 ||
        (k < s.size() && (latin_letter(char_at(s, k)) || (s[k] >= '0' && s[k] <= '9') || s[k] == '-')))
        return end;
    return k;
}

bool capital_surname(std::string_view s, std::size_t start, std::size_t end) {
    const std::string_view w = s.substr(start, end - start);
    if (is_pinyin_surname(w)) return true;
    if (w.size() < 4 || w.find_first_of("AEIOUY") == std::string_view::npos) return false;
    return !names_no_person(s, start, end);
}

void push_latin_name(const CharText& t, std::vector<Span>& out, std::size_t bs, std::size_t be, bool covered) {
    const std::size_t start = t.ch(bs), end = t.ch(be);
    if (start >= end) return;
    for (const Span& o : out)
        if (o.kind == Kind::Person && (covered ? o.start <= start && end <= o.end : o.start == start && o.end == end))
            return;
    out.push_back(Span{start, end, Kind::Person, Source::Rule});
}

void names_after_bare_cues(const CharText& t, Spans& out) {
    static LazyRegex CUE;
    // A cue of a slip or a mail that names the person right after it, the colon left out; a title may
    // stand between them.
    const Regex& r = rules::re(
        CUE,
        R"re(\b(?:Attn\.?|Attention|Consignee|Shipper|Recipient|Receiver|Addressee|Contact|Cc|CC|cc)[ \t]+(?:(?:Mr|Mrs|Ms|Miss|Dr|Prof)\.?[ \t]+)?)re");
    const std::string_view s = t.text;
    r.for_each_captures(s, [&](const Captures& c) {
        const std::size_t at = c.whole().end;
        if (at >= s.size() || !latin_upper(char_at(s, at))) return;
        // A cue after another Latin word is part of a phrase (Emergency Contact Number).
        if (latin_letter(char_before(s, c.whole().start))) return;
        const NameWords run = name_words_at(s, at);
        if (!person_name(s, at, run)) return;
        push(t, out, at, run.end);
    });
}

void names_listed_after_names(const CharText& t, Spans& out, std::size_t first_person) {
    const std::string_view s = t.text;
    const std::size_t n = out.size();
    for (std::size_t k = first_person; k < n; ++k) {
        if (out[k].kind != Kind::Person) continue;
        std::size_t end = t.byte_of(out[k].end);
        // A found name may end inside a word (Hans Müllerstraße): only a name ending its word leads a list.
        if (latin_letter(char_at(s, end))) continue;
        for (int more = 0; more < 20; ++more) {
            std::size_t at = past_affiliation_marks(s, end);
            std::size_t sep = 0;
            for (std::string_view p : {", ", "、", "，", "; ", " + ", " & ", " and "})
                if (s.substr(at).starts_with(p)) sep = p.size();
            if (sep == 0) break;
            at += sep;
            while (at < s.size() && s[at] == ' ') ++at;
            if (at >= s.size() || !latin_upper(char_at(s, at))) break;
            // The name ends its cell: a tab or a second blank ends the words read (Emily Grant  UK).
            std::size_t cell = at;
            while (cell < s.size() && s[cell] != '\t' && s[cell] != '\n' && s.substr(cell, 2) != "  ") ++cell;
            const std::string_view line = s.substr(0, cell);
            const NameWords run = name_words_at(line, at);
            // After a name of one word, one word that is a known given name is the next (Hi Chinedu and Minji).
            const bool one_given =
                run.words == 1 && out[k].end - out[k].start < 20 &&
                s.substr(t.byte_of(out[k].start), end - t.byte_of(out[k].start)).find(' ') == std::string_view::npos &&
                given_name(s.substr(at, run.end - at), false);
            if ((!one_given && !person_name(line, at, run)) || latin_letter(char_at(s, run.end))) break;
            push(t, out, at, run.end);
            end = run.end;
        }
    }
}

void names_in_chinese_text(const CharText& t, Spans& out) {
    static LazyRegex R;
    const Regex& r = rules::re(R, R"re([A-Z][a-z]+ [A-Z])re");
    const std::string_view s = t.text;
    r.for_each_captures(s, [&](const Captures& c) {
        const std::size_t at = c.whole().start;
        const char32_t before = char_before(s, at);
        if (latin_letter(before) || (before >= U'0' && before <= U'9')) return;
        const NameWords run = name_words_at(s, at);
        // Chinese text right before or right after the name, no blank or one between them (外请主持 May Chan 报价).
        const char32_t after = char_at(s, run.end);
        const bool cjk_before =
            chars::is_cjk(before) || (before == U' ' && at >= 2 && chars::is_cjk(char_before(s, at - 1)));
        const bool cjk_after = chars::is_cjk(after) || (after == U' ' && chars::is_cjk(char_at(s, run.end + 1)));
        // A Chinese name romanised the way Singapore, Malaysia and Hong Kong write it, the family name first
        // and the two syllables of the given name (理事林金顺、Tan Ah Kow及…; 得主为Ng Wei Ling同学), between
        // Chinese text on both sides: each syllable a short word, capitalised.
        auto cjk_side = [](char32_t c, bool side) { return side || chars::in_set(c, U"、，。；：（）"); };
        if (run.words == 3 && run.capitals == 0 && cjk_side(before, cjk_before) && cjk_side(after, cjk_after)) {
            const std::string_view name = s.substr(at, run.end - at);
            const std::size_t b1 = name.find(' '), b2 = name.rfind(' ');
            auto syllable = [&](std::string_view w) { return w.size() >= 2 && w.size() <= 5; };
            if (known_family_name(name.substr(0, b1)) && syllable(name.substr(b1 + 1, b2 - b1 - 1)) &&
                syllable(name.substr(b2 + 1)) && !names_no_person(s, at, run.end)) {
                push(t, out, at, run.end);
                return;
            }
        }
        if (run.words != 2 || !person_name(s, at, run)) return;
        if (!cjk_before && !cjk_after) return;
        push(t, out, at, run.end);
    });
}

}  // namespace quorl::en
