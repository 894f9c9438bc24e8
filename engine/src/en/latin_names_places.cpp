// Names in Latin letters vouched for by the place they stand in rather than by a list of names: before a
// name already found in a list (Nguyen Thi Lan and Ahmad Faizal bin Rashid), beside a Chinese name found
// on the line (Tina Rao 饶婷), and in the column of a blank-aligned table headed Name (see latin_names.h).
#include <algorithm>
#include <optional>
#include <string>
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

// Appends the name at bytes [bs, be) unless a person span covers it already.
void push(const CharText& t, Spans& out, std::size_t bs, std::size_t be) { push_latin_name(t, out, bs, be, true); }

char32_t char_at(std::string_view s, std::size_t i) { return i < s.size() ? utf8::decode_at(s, i).c : 0; }

// The start of the character that ends right before byte i.
std::size_t char_start_before(std::string_view s, std::size_t i) {
    std::size_t j = i - 1;
    while (j > 0 && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80) --j;
    return j;
}

bool latin_letter(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (c >= 0x1E00 && c <= 0x1EFF) return u_isalpha(static_cast<UChar32>(c));
    return c >= 0xC0 && c < 0x250 && c != 0xD7 && c != 0xF7 && u_isalpha(static_cast<UChar32>(c));
}
bool latin_upper(char32_t c) { return latin_letter(c) && u_isupper(static_cast<UChar32>(c)); }
bool word_char(char32_t c) { return latin_letter(c) || c == U'-' || c == U'\'' || c == U'.' || c == U'/'; }

// The words of the name of up to `most` words that ends at byte `end`, set apart by single blanks: the
// starts of its words, the farthest first.
std::vector<std::size_t> word_starts_before(std::string_view s, std::size_t end, int most) {
    std::vector<std::size_t> starts;
    std::size_t i = end;
    for (int n = 0; n < most && i > 0; ++n) {
        std::size_t j = i;
        while (j > 0 && word_char(char_at(s, char_start_before(s, j)))) j = char_start_before(s, j);
        if (j == i || !latin_letter(char_at(s, j))) break;
        starts.push_back(j);
        if (j < 2 || s[j - 1] != ' ' || s[j - 2] == ' ') break;
        i = j - 1;
    }
    std::ranges::reverse(starts);
    return starts;
}

std::string_view first_word(std::string_view s, std::size_t i, std::size_t end) {
    const std::string_view name = s.substr(i, end - i);
    return name.substr(0, name.find(' '));
}
std::string_view last_word(std::string_view s, std::size_t i, std::size_t end) {
    const std::string_view name = s.substr(i, end - i);
    const std::size_t blank = name.rfind(' ');
    return blank == name.npos ? name : name.substr(blank + 1);
}

// The longest name that ends exactly at byte `end`, of `least` to `most` name words none of which names a company, a
// place or a heading, led by a given name or holding a known family name; nullopt when none does.
std::optional<std::size_t> name_ending_at(std::string_view s, std::size_t end, int least, int most) {
    const auto starts = word_starts_before(s, end, most + 2);
    for (std::size_t at : starts) {
        if (!latin_upper(char_at(s, at))) continue;
        const NameWords run = name_words_at(s, at);
        if (run.end != end || run.words < least || run.words > most) continue;
        if (names_no_person(s, at, end)) continue;
        const std::string_view first = first_word(s, at, end), last = last_word(s, at, end);
        const bool family = known_family_name(first) || (run.words > 1 && known_family_name(last));
        if (!given_name(first, true) && !(run.words > 1 && family)) continue;
        return at;
    }
    return std::nullopt;
}

// True when the text of the span is Chinese: its first char is one.
bool chinese_span(const CharText& t, const Span& p) { return p.start < p.end && chars::is_cjk(t.chars[p.start]); }

}  // namespace

void names_listed_before_names(const CharText& t, Spans& out, std::size_t first_person) {
    const std::string_view s = t.text;
    for (std::size_t k = first_person; k < out.size() && k < first_person + 4000; ++k) {
        const Span p = out[k];
        if (p.kind != Kind::Person || chinese_span(t, p)) continue;
        const std::size_t start = t.byte_of(p.start);
        if (!latin_upper(char_at(s, start))) continue;
        // The separator of a list right before the found name (Nguyen Thi Lan and Ahmad …, Lena Ortiz, Tom Beck).
        std::size_t sep = std::string_view::npos;
        for (std::string_view mark : {", ", " and ", " & ", "、", "，"})
            if (start >= mark.size() && s.substr(start - mark.size(), mark.size()) == mark) sep = start - mark.size();
        if (sep == std::string_view::npos || sep == 0) continue;
        const auto at = name_ending_at(s, sep, 2, 4);
        if (!at) continue;
        push(t, out, *at, sep);
    }
}

void names_beside_chinese_names(const CharText& t, Spans& out) {
    const std::string_view s = t.text;
    const std::size_t n = out.size();
    for (std::size_t k = 0; k < n; ++k) {
        const Span p = out[k];
        if (p.kind != Kind::Person || !chinese_span(t, p)) continue;
        // The Latin name a blank or two before the Chinese one on its line (Tina Rao 饶婷).
        std::size_t b = t.byte_of(p.start);
        std::size_t blanks = 0;
        while (b > 0 && s[b - 1] == ' ' && blanks < 3) --b, ++blanks;
        if (blanks == 0 || blanks > 2 || b == 0) continue;
        if (const auto at = name_ending_at(s, b, 1, 3)) push(t, out, *at, b);
    }
}

void names_opening_sentences(const CharText& t, Spans& out) {
    static LazyRegex R;
    // A capitalised given name and surname at the start of a line or a sentence, a lower-case word after
    // them (Clara Weiss will attend …; … today. Kavya Iyer signed it).
    const Regex& r =
        rules::re(R, R"re((?m)(?:^|[.!?][ ]+)(\p{Lu}\p{Ll}+)[ ](\p{Lu}\p{Ll}+(?:-\p{Lu}?\p{Ll}+)?)[ ][a-z]{2,})re");
    const std::string_view s = t.text;
    r.for_each_captures(s, [&](const Captures& c) {
        const auto given = c.get(1), surname = c.get(2);
        if (!given || !surname) return;
        const std::string_view first = s.substr(given->start, given->end - given->start);
        // A given name that is an English word too opens a heading as often (Grace Period applies).
        static const WordSet words(WORD_GIVEN_NAMES);
        if (!given_name(first, false) || words.contains(first)) return;
        if (names_no_person(s, given->start, surname->end)) return;
        push(t, out, given->start, surname->end);
    });
}

void chat_speakers(const CharText& t, Spans& out) {
    static LazyRegex AFTER_TIME, BEFORE_TIME;
    // The speaker of a chat line: after its time stamp and before a colon ([10:02] Tsegaye: …), or alone
    // on the line before its time stamp (Tsegaye Bekele 10:05). Up to three capitalised words.
    const Regex& after_time = rules::re(
        AFTER_TIME,
        R"re((?m)^[ \t]*\[?[0-9]{1,2}:[0-9]{2}(?::[0-9]{2})?\]?[ \t]+(\p{Lu}[\p{Latin}'\-]+(?:[ ]\p{Lu}[\p{Latin}'\-]+){0,2})[ \t]*[:：])re");
    const Regex& before_time = rules::re(
        BEFORE_TIME,
        R"re((?m)^[ \t]*(\p{Lu}[\p{Latin}'\-]+(?:[ ]\p{Lu}[\p{Latin}'\-]+){0,2})[ \t]+[0-9]{1,2}:[0-9]{2}(?::[0-9]{2})?[ \t]*$)re");
    // Speakers that are the service's, not a person.
    static constexpr std::string_view SERVICE[] = {"System", "Notice", "Reminder", "Bot",  "Robot",   "Server",
                                                   "Auto",   "Group",  "Alert",    "Info", "Warning", "Error"};
    const std::string_view s = t.text;
    // The speakers of the lines of one form; a chat's speakers speak again, an agenda's items do not
    // (09:30 Keynote: …; Lunch Break 12:00): a speaker counts when named on two lines or more, or when
    // its first word is a known given name.
    for (const Regex* r : {&after_time, &before_time}) {
        std::vector<std::pair<std::size_t, std::size_t>> speakers;
        r->for_each_captures(s, [&](const Captures& c) {
            const Match g = *c.get(1);
            const std::string_view name = s.substr(g.start, g.end - g.start);
            if (std::ranges::find(SERVICE, first_word(s, g.start, g.end)) != std::end(SERVICE)) return;
            if (names_no_person(s, g.start, g.end)) return;
            // A word in capitals alone is an acronym's (IT:, HR:), not a speaker's.
            if (name.find(' ') == std::string_view::npos &&
                std::ranges::none_of(name, [](char ch) { return ch >= 'a' && ch <= 'z'; }))
                return;
            speakers.emplace_back(g.start, g.end);
        });
        for (const auto& [a, b] : speakers) {
            const std::string_view name = s.substr(a, b - a);
            const auto again = std::ranges::count_if(
                speakers, [&](const auto& o) { return s.substr(o.first, o.second - o.first) == name; });
            if (again >= 2 || given_name(first_word(s, a, b), true)) push(t, out, a, b);
        }
    }
}

void mail_header_names(const CharText& t, Spans& out) {
    const std::string_view s = t.text;
    static LazyRegex R;
    // The items of a From, To or Cc line: each a word no list holds is still a name there (Cc: Tsegaye;
    // Dolkar), unless it names a department, a group or a place.
    const Regex& r =
        rules::re(R, R"re((?m)^[ \t]*(?:From|To|Cc|CC|cc|Bcc|发件人|收件人|抄送)[ \t]*[:：][ \t]*([^\n]+))re");
    // Only the header of a mail: a subject or a sending time stands in the text too.
    if (s.find("Subject:") == std::string_view::npos && s.find("Sent:") == std::string_view::npos &&
        s.find("主题：") == std::string_view::npos && s.find("主题:") == std::string_view::npos)
        return;
    r.for_each_captures(s, [&](const Captures& c) {
        const Match g = *c.get(1);
        std::size_t i = g.start;
        while (i < g.end) {
            std::size_t j = i;
            while (j < g.end && s[j] != ';' && s[j] != ',' && s.substr(j, 3) != "；" && s.substr(j, 3) != "，") ++j;
            std::size_t a = i, b = j;
            while (a < b && s[a] == ' ') ++a;
            // The item's address in angle brackets after the name is no part of it.
            if (const std::size_t lt = s.substr(a, b - a).find('<'); lt != std::string_view::npos) b = a + lt;
            while (b > a && s[b - 1] == ' ') --b;
            const std::string_view item = s.substr(a, b - a);
            const bool one_word = !item.empty() && item.find(' ') == std::string_view::npos && item.size() >= 3;
            if (one_word && latin_upper(char_at(s, a)) &&
                std::ranges::all_of(item,
                                    [](char ch) {
                                        return (ch & 0x80) || ch == '-' || ch == '\'' || (ch >= 'a' && ch <= 'z') ||
                                               (ch >= 'A' && ch <= 'Z');
                                    }) &&
                std::ranges::any_of(item, [](char ch) { return ch >= 'a' && ch <= 'z'; }) && !names_no_person(s, a, b))
                push(t, out, a, b);
            i = j < g.end ? j + (static_cast<unsigned char>(s[j]) >= 0x80 ? 3 : 1) : j;
        }
    });
}

namespace {

// The width of the text from byte `from` to byte `to` as a terminal shows it: Chinese chars count two.
std::size_t display_width(std::string_view s, std::size_t from, std::size_t to) {
    std::size_t w = 0;
    for (std::size_t i = from; i < to;) {
        const auto [c, len] = utf8::decode_at(s, i);
        w += chars::is_cjk(c) || (c >= 0xFF00 && c <= 0xFFEF) ? 2 : 1;
        i += len;
    }
    return w;
}

// The cells of a line set apart by two blanks or more: their byte ranges.
std::vector<std::pair<std::size_t, std::size_t>> aligned_cells(std::string_view s, std::size_t from, std::size_t to) {
    std::vector<std::pair<std::size_t, std::size_t>> cells;
    std::size_t i = from;
    while (i < to) {
        while (i < to && s[i] == ' ') ++i;
        if (i >= to) break;
        std::size_t j = i;
        while (j < to && !(s[j] == ' ' && (j + 1 >= to || s[j + 1] == ' '))) ++j;
        cells.emplace_back(i, j);
        i = j;
    }
    return cells;
}

std::string lower_header(std::string_view cell) {
    std::string h;
    for (char c : cell) h += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    while (!h.empty() && (h.back() == '.' || h.back() == ':')) h.pop_back();
    return h;
}

bool listed(std::span<const std::string_view> list, std::string_view w) {
    return std::ranges::find(list, w) != list.end();
}

}  // namespace

void names_in_aligned_columns(const CharText& t, Spans& out) {
    const std::string_view s = t.text;
    if (s.find("  ") == std::string_view::npos) return;
    bool in_table = false;
    std::size_t column = 0;   // the display column of the name cell of the table read
    bool plain_name = false;  // a column headed just Name in a table of nothing else about people
    for (std::size_t from = 0; from <= s.size();) {
        std::size_t to = s.find('\n', from);
        if (to == std::string_view::npos) to = s.size();
        std::size_t end = to;
        if (end > from && s[end - 1] == '\r') --end;
        if (s.substr(from, end - from).find('\t') != std::string_view::npos) in_table = false;  // the tab tables' pass
        const auto cells = aligned_cells(s, from, end);
        if (cells.size() < 2) in_table = false;
        if (in_table) {
            for (const auto& [a, b] : cells) {
                const std::size_t at = display_width(s, from, a);
                if (at + 1 < column || at > column + 1) continue;
                if (!latin_upper(char_at(s, a))) break;
                NameWords run = name_words_at(s, a);
                // A family name, a comma and the given names (Anderson, Mark) fill the cell as one name.
                if (run.words == 1 && run.end + 2 < b && s[run.end] == ',' && s[run.end + 1] == ' ') {
                    const NameWords given = name_words_at(s, run.end + 2);
                    if (given.words >= 1 && given.words <= 3 && given.end == b)
                        run = {b, 1 + given.words, run.capitals};
                }
                // The whole cell is the name: two words or more, or a known given name.
                if (run.end != b || run.words == 0 || names_no_person(s, a, b)) break;
                const std::string_view first = first_word(s, a, b);
                if ((run.words == 1 || plain_name) && !given_name(first, true)) break;
                push(t, out, a, b);
                break;
            }
        } else if (cells.size() >= 3) {
            std::optional<std::size_t> name_cell;
            bool person_table = false;
            for (const auto& [a, b] : cells) {
                const std::string h = lower_header(s.substr(a, b - a));
                if (!name_cell && listed(NAME_COLUMN_HEADERS, h)) {
                    name_cell = display_width(s, from, a);
                    plain_name = h == "name";
                } else if (listed(PERSON_TABLE_HEADERS, h)) {
                    person_table = true;
                }
            }
            if (name_cell) {
                in_table = true;
                column = *name_cell;
                plain_name = plain_name && !person_table;
            }
        }
        from = to + 1;
    }
}

}  // namespace quorl::en
