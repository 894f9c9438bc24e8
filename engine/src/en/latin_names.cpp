// Names in Latin letters read word by word after the cue that announces them (see latin_names.h).
#include "latin_names.h"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>

#include <unicode/uchar.h>

#include "detect/detectors.h"
#include "detect/patterns.h"
#include "en.h"
#include "quorl/utf8.h"

namespace quorl::en {

namespace {

using Spans = std::vector<Span>;

void push(const CharText& t, Spans& out, std::size_t bs, std::size_t be) {
    const std::size_t start = t.ch(bs), end = t.ch(be);
    if (start < end) out.push_back(Span{start, end, Kind::Person, Source::Rule});
}

bool is_ascii_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_ascii_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_ascii_alpha(char c) { return is_ascii_upper(c) || is_ascii_lower(c); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// A letter of the Latin script: ASCII, Latin-1 and Latin Extended-A and -B (ü, ß, ł, ș).
bool latin_letter(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    return c >= 0xC0 && c < 0x250 && c != 0xD7 && c != 0xF7 && u_isalpha(static_cast<UChar32>(c));
}
bool latin_upper(char32_t c) { return latin_letter(c) && u_isupper(static_cast<UChar32>(c)); }

char32_t char_at(std::string_view s, std::size_t i) { return i < s.size() ? utf8::decode_at(s, i).c : 0; }
std::size_t char_len(std::string_view s, std::size_t i) { return i < s.size() ? utf8::decode_at(s, i).width : 0; }

const WordSet& particles() {
    static const WordSet set(NAME_PARTICLES);
    return set;
}
const WordSet& ending_words() {
    static const WordSet set(NAME_ENDING_WORDS);
    return set;
}
const WordSet& not_person_words() {
    static const WordSet set(NOT_A_PERSON_WORDS);
    return set;
}

// The word with its ASCII letters after the first lowered (ZHANG → Zhang), as the lists write it.
std::string capitalised(std::string_view w) {
    std::string c(w);
    for (std::size_t i = 1; i < c.size(); ++i)
        if (is_ascii_upper(c[i])) c[i] = static_cast<char>(c[i] - 'A' + 'a');
    return c;
}

bool listed(const WordSet& set, std::string_view w) { return set.contains(w) || set.contains(capitalised(w)); }

enum class Shape { None, Capitalised, Capitals, Initial, Particle, Lower };

struct Token {
    std::size_t start = 0, end = 0;
    Shape shape = Shape::None;
};

// The word of Latin letters starting at byte i: letters, with a hyphen or an apostrophe between two
// letters (Anna-Lena, O'Brien, San-feng), and its shape.
Token read_token(std::string_view s, std::size_t i) {
    Token tok{i, i, Shape::None};
    for (std::string_view p : {"a/l", "a/p", "s/o", "d/o"})
        if (s.substr(i, 3) == p && (i + 3 == s.size() || !latin_letter(char_at(s, i + 3))))
            return {i, i + 3, Shape::Particle};
    std::size_t j = i, letters = 0, uppers = 0, lowers = 0;
    bool inner_capital = false;
    while (j < s.size()) {
        const char32_t c = char_at(s, j);
        if (latin_letter(c)) {
            ++letters;
            if (latin_upper(c)) {
                ++uppers;
                if (j > i && (s[j - 1] == '-' || s[j - 1] == '\'')) inner_capital = true;
            } else {
                ++lowers;
            }
            j += char_len(s, j);
            continue;
        }
        const bool joiner = c == U'-' || c == U'\'' || c == U'’';
        if (joiner && j > i && latin_letter(char_at(s, j + char_len(s, j)))) {
            j += char_len(s, j);
            continue;
        }
        break;
    }
    if (letters == 0) return tok;
    // A possessive 's is no part of the name (Troup's).
    for (std::string_view possessive : {"'s", "’s"})
        if (j - i > possessive.size() + 1 && s.substr(j - possessive.size(), possessive.size()) == possessive) {
            j -= possessive.size();
            --letters;
            --lowers;
            break;
        }
    tok.end = j;
    const bool first_upper = latin_upper(char_at(s, i));
    if (letters == 1 && first_upper) {
        // An initial: one capital and its dot (J.), or a lone capital before the next word.
        if (j < s.size() && s[j] == '.') tok.end = j + 1;
        tok.shape = Shape::Initial;
    } else if (first_upper && lowers > 0) {
        tok.shape = Shape::Capitalised;
    } else if (first_upper) {
        tok.shape = Shape::Capitals;
    } else if (inner_capital) {
        tok.shape = Shape::Capitalised;  // al-Rashid, d'Souza
    } else {
        tok.shape = particles().contains(s.substr(i, j - i)) ? Shape::Particle : Shape::Lower;
    }
    return tok;
}

struct NameRun {
    std::size_t start = 0, end = 0;
    int words = 0;          // capitalised words and words in capitals
    int capitals = 0;       // of them, words in capitals
    bool rejected = false;  // a company's, a street's or a place's name
};

// The name that starts at byte i: name words set apart by spaces on one line, particles and initials
// only between them, at most six words. A family name in capitals may be joined to the given name by a
// slash, as tickets write it (ZHANG/WEI).
NameRun read_name(std::string_view s, std::size_t i) {
    NameRun run{i, i};
    std::size_t pos = i;
    for (int n = 0; n < 8; ++n) {
        const Token tok = read_token(s, pos);
        if (tok.shape == Shape::None || tok.shape == Shape::Lower) break;
        const std::string_view w = s.substr(tok.start, tok.end - tok.start);
        if (tok.shape == Shape::Capitalised || tok.shape == Shape::Capitals) {
            if (listed(not_person_words(), w)) {
                run.rejected = true;
                return run;
            }
            if (listed(ending_words(), w) || listed(ending_words(), std::string_view(w).substr(0, w.find('\'')))) break;
            // A word before a colon is the next field's label.
            const char32_t after = char_at(s, tok.end);
            if (after == U':' || after == U'：') break;
            ++run.words;
            if (tok.shape == Shape::Capitals) ++run.capitals;
            run.end = tok.end;
        }
        // A particle or an initial counts only when a name word follows: the run ends at the last one.
        if (run.words >= 6) break;
        // The next word: after spaces on the same line, or after the slash of ZHANG/WEI.
        std::size_t next = tok.end;
        if (next + 1 < s.size() && s[next] == '/' && tok.shape == Shape::Capitals &&
            read_token(s, next + 1).shape == Shape::Capitals) {
            ++next;
        } else {
            const std::size_t blank = next;
            while (next < s.size() && s[next] == ' ') ++next;
            if (next == blank || next - blank > 2) break;
        }
        pos = next;
    }
    return run;
}

// Bytes from i over spaces and tabs.
std::size_t skip_blanks(std::string_view s, std::size_t i) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    return i;
}

// True when the name ends its phrase: what follows, past spaces, is no Latin word and no digit.
bool stands_apart(std::string_view s, std::size_t end) {
    const std::size_t j = skip_blanks(s, end);
    if (j >= s.size()) return true;
    const char32_t c = char_at(s, j);
    return !latin_letter(c) && !is_ascii_digit(s[j]);
}

// The titles that may stand between a cue and a name (Attn: Ms. Lim Siew Ling).
constexpr std::string_view TITLE =
    R"re((?:((?:Mr|Mrs|Ms|Miss|Mx|Dr|Prof|Madam|Mdm|Encik|Puan|Cik|Tuan|Bapak|Pak|Ibu|Bu)\.?)[ \t]+)?)re";

}  // namespace

void names_after_cues(const CharText& t, Spans& out) {
    static LazyRegex CUE;
    // Group 1: a cue that names a person by its own word (a name field), after which one word is a name
    // too (Name: Budi); group 2: a cue of an address line or a role, after which one word is a name only
    // when it is a known given name (To: Anna); groups 3 and 4 the same of Chinese labels; group 5 a
    // salutation, read here too because the romanised-name pass takes "Dear ZHANG" for a pair of words
    // and misses ZHANG Wei after it; group 6 a title between the cue and the name.
    const Regex& r = rules::re_with(CUE, [] {
        return std::string(
                   R"re((?:(?:\b((?:Full |English |Legal |First |Given |Last |Family |Sur)?[Nn]ame|Nama(?: Lengkap)?|Passenger(?: Name)?|Guest(?: Name)?|Traveller|Traveler|Contact Person|Contact Name|Applicant(?: Name)?|Signed(?: by)?|Visitor|Attendee|Participant|Candidate|Holder Name|Cardholder|Account Holder)|\b(To|From|Cc|CC|cc|Bcc|BCC|Attn|Attention|Contact|Sender|Recipient|Consignee|Prepared by|Approved by|Reviewed by|Checked by|Requested by|Submitted by|Authori[sz]ed by|Witness|Interviewer|Supervisor|Tutor|Host|Speaker|Reporter|Assignee|Student|Employee|Patient|Client|Customer|Tenant|Landlord|Buyer|Seller|Driver|Owner|Member))[ \t]*[:：]|((?:英文名|英文姓名|外文名|外文姓名|护照姓名|拼音姓名|姓名拼音|拼音|姓名|乘客姓名|乘客|乘机人|旅客|住客姓名|住客|入住人|客人)[ \t]*[:：]?)|((?:联系人|客户|收件人|寄件人|发件人|收货人|申请人|持卡人|学生|员工|患者|租客|房东|业主|访客|来访人|对接人|负责人|经办人|同事|签名|签字)[ \t]*[:：])|\b(Dear|Hi|Hello|Hey)[ \t]+)[ \t]*)re") +
               std::string(TITLE);
    });
    const std::string_view s = t.text;
    r.for_each_captures(s, [&](const Captures& c) {
        const std::size_t at = c.whole().end;
        if (at >= s.size() || (!latin_upper(char_at(s, at)) && read_token(s, at).shape != Shape::Particle)) return;
        // An English cue after another Latin word is part of another field's name (Company Name:, Ship To:).
        if (c.get(1) || c.get(2)) {
            const std::size_t cue = (c.get(1) ? c.get(1) : c.get(2))->start;
            std::size_t i = cue;
            while (i > 0 && (s[i - 1] == ' ' || s[i - 1] == '\t')) --i;
            if (i < cue && i > 0 && is_ascii_alpha(s[i - 1])) return;
            // …or joined to it (Upstream-Name:, file_name:).
            if (cue > 0 && (s[cue - 1] == '-' || s[cue - 1] == '_' || s[cue - 1] == '.' || s[cue - 1] == '/')) return;
        }
        const NameRun run = read_name(s, at);
        if (run.rejected || run.words == 0) return;
        if (run.words == 1) {
            const std::string_view w = s.substr(run.start, run.end - run.start);
            if (w.size() < 2 || !stands_apart(s, run.end)) return;
            // After a title one word is a surname (Dear Ms. van der Berg).
            const bool name_field = c.get(1) || c.get(3) || c.get(6);
            if (!name_field && !is_english_given_name(w)) return;
            // One word in capitals is a name only after a name field, and with a vowel (no acronym).
            if (run.capitals == 1 && (!name_field || w.size() < 3 || w.find_first_of("AEIOUY") == w.npos)) return;
        }
        push(t, out, run.start, run.end);
    });
}

void names_in_brackets(const CharText& t, Spans& out) {
    const std::string_view s = t.text;
    static LazyRegex R;
    // Two to four Chinese characters, an opening bracket, then Latin words up to the closing bracket.
    const Regex& r = rules::re(R, R"re((?:^|[^\p{Han}])\p{Han}{2,4}[（(]([A-Z][^）)\n]{2,40})[）)])re");
    r.for_each_captures(s, [&](const Captures& c) {
        const auto g = c.get(1);
        if (!g) return;
        const NameRun run = read_name(s, g->start);
        // The family name in capitals beside a capitalised given name (Kaho LAM, TSERING Dorje): the way
        // a person writes a name beside its Chinese form, not a company's or a product's.
        if (run.rejected || run.end != g->end || run.words < 2 || run.capitals != 1) return;
        push(t, out, run.start, run.end);
    });
}

void signatures(const CharText& t, Spans& out) {
    const std::string_view s = t.text;
    if (s.find("—") == std::string_view::npos && s.find("--") == std::string_view::npos) return;
    static LazyRegex R;
    const Regex& r = rules::re(R, R"re((?m)^[ \t]*(—{1,2}|--)[ \t]*)re");
    r.for_each_captures(s, [&](const Captures& c) {
        const std::size_t at = c.whole().end;
        if (at >= s.size() || !latin_upper(char_at(s, at))) return;
        // A dash that opens the line before too is a list's, not a signature's.
        const std::string_view dash = s.substr(c.get(1)->start, c.get(1)->end - c.get(1)->start);
        auto opens_with_dash = [&](std::string_view line) {
            while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
            return line.starts_with(dash);
        };
        const std::size_t line = c.whole().start;
        if (line > 0) {
            const std::size_t prev_end = line - 1;  // the line feed that ends the line before
            const std::size_t prev_start = prev_end == 0 ? 0 : s.rfind('\n', prev_end - 1) + 1;
            if (opens_with_dash(s.substr(prev_start, prev_end - prev_start))) return;
        }
        // So is one that opens the line after.
        if (const std::size_t nl = s.find('\n', at); nl != std::string_view::npos && opens_with_dash(s.substr(nl + 1)))
            return;
        const NameRun run = read_name(s, at);
        if (run.rejected || run.words == 0) return;
        // The name ends its line, or a comma sets a title or a company after it.
        const std::size_t j = skip_blanks(s, run.end);
        if (j < s.size() && s[j] != '\n' && s[j] != '\r' && s[j] != ',') return;
        if (run.words == 1 && !is_english_given_name(s.substr(run.start, run.end - run.start))) return;
        push(t, out, run.start, run.end);
    });
}

void names_in_sentences(const CharText& t, Spans& out) {
    const std::string_view s = t.text;
    static LazyRegex R;
    // A lower-case word, a known given name, a capitalised surname; the given name is tested below.
    const Regex& r = rules::re(R, R"re(\b[a-z]{2,}[ ]([A-Z][a-z]+)[ ]([A-Z][a-z]+(?:-[A-Z]?[a-z]+)?)\b)re");
    r.for_each_captures(s, [&](const Captures& c) {
        const auto given = c.get(1), surname = c.get(2);
        if (!given || !surname) return;
        if (!is_english_given_name(s.substr(given->start, given->end - given->start))) return;
        const std::string_view w = s.substr(surname->start, surname->end - surname->start);
        if (listed(not_person_words(), w) || listed(ending_words(), w)) return;
        // Title-case words after it make a heading or a name of something else (Grace Period Notice).
        const std::size_t j = surname->end;
        if (j + 1 < s.size() && s[j] == ' ' && is_ascii_upper(s[j + 1])) return;
        push(t, out, given->start, surname->end);
    });
}

namespace {

// The cells of one line of a table, as byte ranges, cut at `sep` (outside double quotes with commas).
std::vector<std::pair<std::size_t, std::size_t>> cells_of(std::string_view s, std::size_t from, std::size_t to,
                                                          char sep) {
    std::vector<std::pair<std::size_t, std::size_t>> cells;
    bool quoted = false;
    std::size_t start = from;
    for (std::size_t i = from; i < to; ++i) {
        if (sep == ',' && s[i] == '"') quoted = !quoted;
        if (s[i] == sep && !quoted) {
            cells.emplace_back(start, i);
            start = i + 1;
        }
    }
    cells.emplace_back(start, to);
    return cells;
}

// A header cell's Latin words in lower case, and its Chinese part, without the brackets around either.
std::pair<std::string, std::string> header_parts(std::string_view cell) {
    std::string latin, other;
    for (std::size_t i = 0; i < cell.size();) {
        const auto [c, len] = utf8::decode_at(cell, i);
        if (c < 0x80 && (is_ascii_alpha(static_cast<char>(c)) || c == ' ' || c == '-')) {
            latin += static_cast<char>(is_ascii_upper(static_cast<char>(c)) ? c - 'A' + 'a' : c);
        } else if (c >= 0x4E00 && c <= 0x9FFF) {
            other.append(cell.substr(i, len));
            latin += ' ';
        } else {
            latin += ' ';
        }
        i += len;
    }
    // Blanks collapsed and trimmed.
    std::string words;
    for (char ch : latin) {
        if (ch == ' ' && (words.empty() || words.back() == ' ')) continue;
        words += ch;
    }
    while (!words.empty() && words.back() == ' ') words.pop_back();
    return {words, other};
}

// True when the line holds a stem of a name column's header, in any letter case: only such a line can
// open a table of names, so the others are not cut into cells.
bool may_head_names(std::string_view line) {
    static constexpr std::string_view STEMS[] = {"name",     "passenger",   "guest",    "travel",  "contact",
                                                 "attendee", "participant", "employee", "student", "applicant",
                                                 "member",   "visitor",     "speaker",  "英文",    "外文",
                                                 "拼音",     "护照",        "乘客",     "住客",    "旅客"};
    return std::ranges::any_of(STEMS, [&](std::string_view stem) {
        return std::ranges::search(line, stem, [](char a, char b) {
                   return (is_ascii_upper(a) ? static_cast<char>(a - 'A' + 'a') : a) == b;
               }).begin() != line.end();
    });
}

bool in_list(std::span<const std::string_view> list, std::string_view w) {
    return !w.empty() && std::ranges::find(list, w) != list.end();
}

}  // namespace

void names_in_columns(const CharText& t, Spans& out) {
    const std::string_view s = t.text;
    if (s.find_first_of("\t|,") == std::string_view::npos) return;
    struct Table {
        char sep = 0;
        std::vector<std::size_t> columns;  // the name columns
        bool plain_name = false;           // a column headed just "Name", with no other person column
    };
    std::optional<Table> table;
    for (std::size_t from = 0; from <= s.size();) {
        std::size_t to = s.find('\n', from);
        if (to == std::string_view::npos) to = s.size();
        std::size_t end = to;
        if (end > from && s[end - 1] == '\r') --end;
        const std::string_view line = s.substr(from, end - from);
        if (table && line.find(table->sep) == std::string_view::npos) table.reset();
        if (table) {
            // A rule line of a markdown table changes nothing.
            if (std::ranges::all_of(line, [](char ch) { return ch == '|' || ch == '-' || ch == ':' || ch == ' '; })) {
                from = to + 1;
                continue;
            }
            const auto cells = cells_of(s, from, end, table->sep);
            for (std::size_t col : table->columns) {
                if (col >= cells.size()) continue;
                std::size_t a = cells[col].first, b = cells[col].second;
                while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '"')) ++a;
                while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '"')) --b;
                if (a >= b || !latin_upper(char_at(s, a))) continue;
                const NameRun run = read_name(s, a);
                // The whole cell is the name.
                if (run.rejected || run.words == 0 || run.end != b) continue;
                // Under a column headed just Name, in a table of nothing else about people, only a known
                // given name tells a person from a product or a place.
                const std::string_view first = s.substr(a, b - a).substr(0, s.substr(a, b - a).find(' '));
                if (table->plain_name && !is_english_given_name(first)) continue;
                if (run.words == 1 && run.capitals == 1) continue;
                push(t, out, a, b);
            }
        } else if (may_head_names(line)) {
            for (char sep : {'\t', '|', ','}) {
                if (line.find(sep) == std::string_view::npos) continue;
                const auto cells = cells_of(s, from, end, sep);
                if (cells.size() < 2) continue;
                Table found{sep, {}, false};
                bool name_only = false, person_table = false;
                for (std::size_t i = 0; i < cells.size(); ++i) {
                    const auto [latin, chinese] =
                        header_parts(s.substr(cells[i].first, cells[i].second - cells[i].first));
                    if (in_list(NAME_COLUMN_HEADERS, latin) || in_list(NAME_COLUMN_HEADERS, chinese)) {
                        if (latin == "name" && chinese.empty()) name_only = true;
                        else person_table = true;
                        found.columns.push_back(i);
                    } else if (in_list(PERSON_TABLE_HEADERS, latin) || in_list(PERSON_TABLE_HEADERS, chinese) ||
                               chinese == "姓名") {
                        person_table = true;
                    }
                }
                if (found.columns.empty()) continue;
                found.plain_name = name_only && !person_table;
                table = found;
                break;
            }
        }
        from = to + 1;
    }
}

bool names_no_person(std::string_view s, std::size_t start, std::size_t end) {
    for (std::size_t i = start; i < end;) {
        const Token tok = read_token(s, i);
        if (tok.end <= i) {
            ++i;
            continue;
        }
        const std::string_view w = s.substr(tok.start, tok.end - tok.start);
        if ((tok.shape == Shape::Capitalised || tok.shape == Shape::Capitals) &&
            (listed(not_person_words(), w) || listed(ending_words(), w)))
            return true;
        i = tok.end;
    }
    const std::size_t j = skip_blanks(s, end);
    const Token next = read_token(s, j);
    return next.end > j && (next.shape == Shape::Capitalised || next.shape == Shape::Capitals) &&
           listed(not_person_words(), s.substr(next.start, next.end - next.start));
}

void extend_names(const CharText& t, Spans& out, std::size_t first_person) {
    const std::string_view s = t.text;
    const std::size_t n = out.size();
    for (std::size_t k = first_person; k < n; ++k) {
        const Span p = out[k];
        if (p.kind != Kind::Person) continue;
        const std::size_t be = t.byte_of(p.end);
        if (be >= s.size() || s[be] != ' ') continue;
        std::size_t at = be;
        while (at < s.size() && s[at] == ' ') ++at;
        if (at - be > 2 || at >= s.size()) continue;
        const Token next = read_token(s, at);
        if (next.shape != Shape::Capitalised && next.shape != Shape::Capitals && next.shape != Shape::Particle)
            continue;
        const NameRun run = read_name(s, at);
        if (run.rejected || run.words == 0) continue;
        // A word in capitals after a name in capitalised words is an acronym (Peter Wong HR), unless the
        // name itself ends in a word of capitals or the name is pinyin.
        const std::string_view last = s.substr(at, run.end - at);
        if (run.capitals == run.words && !is_pinyin_word(last.substr(0, last.find(' ')))) continue;
        out.push_back(Span{p.start, t.ch(run.end), Kind::Person, Source::Rule});
    }
}

}  // namespace quorl::en
