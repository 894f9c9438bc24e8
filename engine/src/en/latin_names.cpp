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
    // Latin Extended Additional holds the letters of Vietnamese (ễ, ạ, ư with its tone marks).
    if (c >= 0x1E00 && c <= 0x1EFF) return u_isalpha(static_cast<UChar32>(c));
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

const WordSet& surnames_kj() {
    static const WordSet set(KOREAN_JAPANESE_SURNAMES);
    return set;
}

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
        // A patronymic word may be cut short with a dot (bt. Ismail, b. Ahmad).
        if (tok.shape == Shape::Particle && j < s.size() && s[j] == '.') tok.end = j + 1;
    }
    return tok;
}

// The short weekdays and months that are Vietnamese name words too.
bool date_abbreviation(std::string_view w) {
    static constexpr std::string_view WORDS[] = {"Thu", "Tue", "Mon", "Sat", "Mar", "Sep"};
    return std::ranges::find(WORDS, w) != std::end(WORDS);
}

// True when a capitalised word that ends no name follows the word that ends at byte i, after one blank.
bool name_word_follows(std::string_view s, std::size_t i) {
    if (i + 1 >= s.size() || s[i] != ' ') return false;
    const Token next = read_token(s, i + 1);
    if (next.shape != Shape::Capitalised) return false;
    const std::string_view w = s.substr(next.start, next.end - next.start);
    return !listed(ending_words(), w) && !listed(not_person_words(), w);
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
            if (listed(ending_words(), w) || listed(ending_words(), std::string_view(w).substr(0, w.find('\'')))) {
                // A short weekday or month inside a name is a Vietnamese name word (Le Thu Ha, Dinh Thu Trang):
                // it ends the name only where no name word follows it.
                if (run.words == 0 || !date_abbreviation(w) || !name_word_follows(s, tok.end)) break;
            }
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
    R"re((?:((?:Mr|Mrs|Ms|Miss|Mx|Dr|Prof|MR|MRS|MS|MISS|DR|Madam|Mdm|Encik|Puan|Cik|Tuan|Bapak|Pak|Ibu|Bu|Herr|Frau|Mme|Mlle|Sra|Sr|SRTA|SRA|SR|Dipl\.-Ing|Dr\.-Ing)\.?)[ \t]+)?)re";

}  // namespace

bool given_name(std::string_view word, bool person_context) {
    static const WordSet more(MORE_GIVEN_NAMES), broad(BROAD_GIVEN_NAMES), words(WORD_GIVEN_NAMES);
    if (is_english_given_name(word)) return true;
    const std::string c = capitalised(word);
    return more.contains(word) || more.contains(c) || broad.contains(word) || broad.contains(c) ||
           (person_context && (words.contains(word) || words.contains(c)));
}

namespace {

// The end of the given names after a family name and a comma (ÖZTÜRK, Ayşe Nur; Hoffmann, Klaus) that
// ends at byte `end`, or `end` when no name follows the comma on the line.
std::size_t given_after_comma(std::string_view s, std::size_t end) {
    if (end + 2 >= s.size() || s[end] != ',' || s[end + 1] != ' ') return end;
    std::size_t at = end + 1;
    while (at < s.size() && s[at] == ' ') ++at;
    if (at - end > 3 || !latin_upper(char_at(s, at))) return end;
    const NameRun given = read_name(s, at);
    if (given.rejected || given.words == 0 || given.words > 3) return end;
    return given.end;
}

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
                   R"re((?:(?:\b((?:Full |English |Legal |First |Given |Last |Family |Sur)?[Nn]ame(?:\(s\)|s)?(?:[ \t]+\([A-Za-z ]{2,24}\)|[ \t]+at birth)?|Nama(?: Lengkap)?|Passenger(?: Name)?|(?:Primary |Lead |Main )?Guest(?: Name)?|Lead Passenger|Traveller|Traveler|Contact Person|Contact Name|Applicant(?: Name)?|Signed(?: by)?|Visitor|Attendee|Participant|Candidate|Holder Name|Card ?[Hh]older(?: Name)?|Account Holder|Member Name|Student Name|Employee Name|Staff Name|Booker|Booked by|Reserved by|Occupant|Resident)|\b(To|From|Cc|CC|cc|Bcc|BCC|Attn|ATTN|Attention|ATTENTION|Contact|Sender|Recipient|Consignee|Prepared by|Approved by|Reviewed by|Checked by|Requested by|Submitted by|Authori[sz]ed by|Witness|Interviewer|Supervisor|Tutor|Host|Speaker|Reporter|Assignee|Student|Employee|Patient|Client|Customer|Tenant|Landlord|Buyer|Seller|Driver|Owner|Member|Bride|Groom|Spouse|Husband|Wife|Father|Mother|Guardian|Guarantor|Nominee|Next of Kin))[ \t]*[:：]|((?:英文名字?|英文姓名|外文名字?|外文姓名|护照姓名|拼音姓名|姓名拼音|拼音|\p{Han}{0,4}姓名|名字|乘客姓名|乘客|乘机人|旅客|住客姓名|住客|入住人|客人)[ \t]*[:：]?)|((?:\p{Han}{0,4}(?:人|员|客|生|宾|者|师|长|友)|客户|签名|签字|同事|房东|业主|外教|外籍|学员)[ \t]*[:：])|\b(Dear|Hi|Hello|Hey)[ \t]+)[ \t]*)re") +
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
        NameRun run = read_name(s, at);
        if (run.rejected || run.words == 0) return;
        // A family name, a comma and the given names (Guest: MÜLLER, Hans Peter) are one name.
        if (run.words == 1) {
            if (const std::size_t given = given_after_comma(s, run.end); given > run.end) {
                push(t, out, run.start, given);
                return;
            }
        }
        if (run.words == 1) {
            const std::string_view w = s.substr(run.start, run.end - run.start);
            if (w.size() < 2 || !stands_apart(s, run.end)) return;
            // After a title one word is a surname (Dear Ms. van der Berg).
            const bool name_field = c.get(1) || c.get(3) || c.get(6);
            if (!name_field && !given_name(w, true)) return;
            // One word in capitals is a name only after a name field, and with a vowel (no acronym).
            if (run.capitals == 1 && (!name_field || w.size() < 3 || w.find_first_of("AEIOUY") == w.npos)) return;
        }
        push(t, out, run.start, run.end);
        // The names listed after the cue on its line (参会人员：Hans Müller、Chloé Dubois、Sato Yuki): each of
        // two words or more, a known given name, or any name word after a name field, after 、 ， , ; or /.
        std::size_t end = run.end;
        for (int more = 0; more < 30; ++more) {
            std::size_t at = end;
            while (at < s.size() && s[at] == ' ') ++at;
            const std::string_view rest = s.substr(at);
            std::size_t sep = 0;
            for (std::string_view p : {"、", "，", ",", ";", "；", "/"})
                if (rest.starts_with(p)) sep = p.size();
            if (sep == 0) break;
            at += sep;
            while (at < s.size() && s[at] == ' ') ++at;
            if (at >= s.size() || !latin_upper(char_at(s, at))) break;
            const NameRun next = read_name(s, at);
            if (next.rejected || next.words == 0) break;
            // After a name field a capitalised word alone is the next name as the first was (姓名：Tsegaye、Dolkar).
            const bool field_word = (c.get(1) || c.get(3)) && next.capitals == 0 && stands_apart(s, next.end);
            if (next.words == 1 && !field_word && !given_name(s.substr(next.start, next.end - next.start), true)) break;
            push(t, out, next.start, next.end);
            end = next.end;
        }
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
    names_after_closings(t, out);
    capital_family_names_first(t, out);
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
        if (run.words == 1 && !given_name(s.substr(run.start, run.end - run.start), true)) return;
        push(t, out, run.start, run.end);
    });
}

void names_in_sentences(const CharText& t, Spans& out) {
    const std::string_view s = t.text;
    static LazyRegex R;
    // A lower-case word, a known given name, a capitalised surname, letters beyond ASCII too (Aurélie
    // Fontaine); the given name is tested below.
    const Regex& r = rules::re(R, R"re(\b[a-z]{2,}[ ](\p{Lu}\p{Ll}+)[ ](\p{Lu}\p{Ll}+(?:-\p{Lu}?\p{Ll}+)?))re");
    r.for_each_captures(s, [&](const Captures& c) {
        const auto given = c.get(1), surname = c.get(2);
        if (!given || !surname) return;
        if (!given_name(s.substr(given->start, given->end - given->start), false)) return;
        const std::string_view w = s.substr(surname->start, surname->end - surname->start);
        if (listed(not_person_words(), w) || listed(ending_words(), w)) return;
        // Title-case words after it make a heading or a name of something else (Grace Period Notice).
        const std::size_t j = surname->end;
        if (j < s.size() && is_ascii_alpha(s[j])) return;  // a word of mixed case (McDonald, iPhone)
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
    static constexpr std::string_view STEMS[] = {
        "name",    "passenger", "guest",  "travel",   "contact", "attendee", "participant", "employee",
        "student", "applicant", "member", "visitor",  "speaker", "英文",     "外文",        "拼音",
        "护照",    "乘客",      "住客",   "旅客",     "姓名",    "名字",     "学员",        "成员",
        "嘉宾",    "company",   "firm",   "employer", "organi",  "supplier", "vendor",      "单位",
        "公司",    "供应商",    "机构",   "户名",     "收款人",  "持卡人",   "业主"};
    return std::ranges::any_of(STEMS, [&](std::string_view stem) {
        return std::ranges::search(line, stem, [](char a, char b) {
                   return (is_ascii_upper(a) ? static_cast<char>(a - 'A' + 'a') : a) == b;
               }).begin() != line.end();
    });
}

bool in_list(std::span<const std::string_view> list, std::string_view w) {
    return !w.empty() && std::ranges::find(list, w) != list.end();
}

// Column headers of the companies people in a table work for or come from.
constexpr std::string_view FIRM_COLUMN_HEADERS[] = {
    "company", "company name", "firm",     "employer", "organisation", "organization", "supplier", "vendor",
    "单位",    "公司",         "单位名称", "公司名称", "工作单位",     "来访单位",     "所属公司", "所在单位",
    "供应商",  "客户单位",     "所属单位", "机构",     "就职单位",     "服务单位"};

// True when a cell of a company column is a firm's name in Latin letters: one to six capitalised words
// (the small words that join them allowed), no more than a line's phrase, no word for nobody (None, Self).
bool firm_cell(std::string_view cell) {
    if (cell.size() < 2 || cell.size() > 60 || !latin_upper(char_at(cell, 0))) return false;
    static constexpr std::string_view JOINERS[] = {"&", "and", "of", "de", "der", "van", "von", "und", "y", "et"};
    static constexpr std::string_view NOBODY[] = {"None",       "Self",      "Individual", "Personal",
                                                  "Private",    "Freelance", "Freelancer", "Nil",
                                                  "Unemployed", "Retired",   "Student",    "N/A"};
    int words = 0;
    for (std::size_t i = 0; i < cell.size();) {
        std::size_t j = cell.find(' ', i);
        if (j == std::string_view::npos) j = cell.size();
        const std::string_view w = cell.substr(i, j - i);
        i = j + 1;
        if (w.empty()) continue;
        if (std::ranges::find(JOINERS, w) != std::end(JOINERS)) continue;
        const char32_t c = char_at(w, 0);
        if (!latin_upper(c) && !is_ascii_digit(w[0])) return false;
        for (std::size_t k = 0; k < w.size(); k += std::max<std::size_t>(1, char_len(w, k))) {
            const char32_t d = char_at(w, k);
            if (!latin_letter(d) && !is_ascii_digit(static_cast<char>(d < 0x80 ? d : 0)) &&
                std::u32string_view(U"&-'.,()").find(d) == std::u32string_view::npos)
                return false;
        }
        if (std::ranges::find(NOBODY, w) != std::end(NOBODY)) return false;
        ++words;
    }
    return words >= 1 && words <= 6;
}

}  // namespace

void names_in_columns(const CharText& t, Spans& out) {
    const std::string_view s = t.text;
    if (s.find_first_of("\t|,") == std::string_view::npos) return;
    struct Table {
        char sep = 0;
        std::vector<std::size_t> columns;  // the name columns
        std::vector<std::size_t> firms;    // the columns of the companies people work for
        std::vector<std::size_t> parts;    // the name columns of one part of the name (Surname, Given name)
        bool plain_name = false;           // a column headed just "Name", with no other person column
    };
    // A passport list splits the name into its parts, each a word in capitals alone (YUN | PING).
    static constexpr std::string_view PART_HEADERS[] = {"surname",    "family name", "last name",
                                                        "given name", "given names", "first name",
                                                        "forename",   "forenames",   "middle name"};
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
                NameRun run = read_name(s, a);
                if (run.rejected || run.words == 0) continue;
                // A family name, a comma and the given names (Hoffmann, Klaus) fill the cell as one name.
                const std::size_t given = run.words == 1 ? given_after_comma(s, run.end) : run.end;
                if (given > run.end) {
                    run.end = given;
                    ++run.words;
                }
                // The whole cell is the name.
                if (run.end != b) continue;
                // Under a column headed just Name, in a table of nothing else about people, only a known
                // given name tells a person from a product or a place.
                const std::string_view first = s.substr(a, b - a).substr(0, s.substr(a, b - a).find_first_of(" ,"));
                if (table->plain_name && !given_name(first, true)) continue;
                if (run.words == 1 && run.capitals == 1 && std::ranges::find(table->parts, col) == table->parts.end())
                    continue;
                push(t, out, a, b);
            }
            for (std::size_t col : table->firms) {
                if (col >= cells.size()) continue;
                std::size_t a = cells[col].first, b = cells[col].second;
                while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '"')) ++a;
                while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '"')) --b;
                if (firm_cell(s.substr(a, b - a)))
                    if (const std::size_t cs = t.ch(a), ce = t.ch(b); cs < ce)
                        out.push_back(Span{cs, ce, Kind::Org, Source::Rule});
            }
        } else if (line.find_first_of("\t|,") != std::string_view::npos && may_head_names(line)) {
            for (char sep : {'\t', '|', ','}) {
                if (line.find(sep) == std::string_view::npos) continue;
                const auto cells = cells_of(s, from, end, sep);
                if (cells.size() < 2) continue;
                Table found{sep, {}, {}, {}, false};
                bool name_only = false, person_table = false;
                for (std::size_t i = 0; i < cells.size(); ++i) {
                    const auto [latin, chinese] =
                        header_parts(s.substr(cells[i].first, cells[i].second - cells[i].first));
                    if (in_list(FIRM_COLUMN_HEADERS, latin) || in_list(FIRM_COLUMN_HEADERS, chinese))
                        found.firms.push_back(i);
                    if (in_list(NAME_COLUMN_HEADERS, latin) || in_list(NAME_COLUMN_HEADERS, chinese)) {
                        if (latin == "name" && chinese.empty()) name_only = true;
                        else person_table = true;
                        found.columns.push_back(i);
                        if (in_list(PART_HEADERS, latin)) found.parts.push_back(i);
                    } else if (in_list(PERSON_TABLE_HEADERS, latin) || in_list(PERSON_TABLE_HEADERS, chinese) ||
                               chinese == "姓名") {
                        person_table = true;
                    }
                }
                if (found.columns.empty() && found.firms.empty()) continue;
                found.plain_name = name_only && !person_table;
                table = found;
                break;
            }
        }
        from = to + 1;
    }
}

namespace {

// Family names of Vietnam, which forms write in capitals before the given names (NGUYEN, Van An).
constexpr std::string_view VIETNAMESE_SURNAMES[] = {"Nguyen", "Nguyễn", "Tran",  "Trần",  "Le", "Lê", "Pham",  "Phạm",
                                                    "Hoang",  "Hoàng",  "Huynh", "Phan",  "Vu", "Vũ", "Vo",    "Võ",
                                                    "Dang",   "Đặng",   "Bui",   "Bùi",   "Do", "Đỗ", "Ho",    "Hồ",
                                                    "Ngo",    "Ngô",    "Duong", "Dương", "Ly", "Lý", "Trinh", "Dinh"};

// True when the character at byte i joins a name to the word it stands in: a letter of any script but
// the Chinese one, a digit, or one of _ ' - . @.
bool glued_char(std::string_view s, std::size_t i) {
    const char32_t c = char_at(s, i);
    if (c == U'_' || c == U'\'' || c == U'-' || c == U'.' || c == U'@' || c == U'’') return true;
    if (c < 0x80) return is_ascii_alpha(static_cast<char>(c)) || is_ascii_digit(static_cast<char>(c));
    return latin_letter(c) || (c >= 0x300 && c < 0x370);
}
// The same test for the character that ends right before byte i.
bool glued_before(std::string_view s, std::size_t i) {
    if (i == 0) return false;
    std::size_t j = i - 1;
    while (j > 0 && utf8::is_continuation(s[j])) --j;
    // A quote that opens a quoted value ('Leo 陆', in an export) glues nothing; an apostrophe after a
    // letter (O'Brien) does.
    if (s[j] == '\'' && (j == 0 || !is_ascii_alpha(s[j - 1]))) return false;
    return glued_char(s, j);
}
// True when a capitalised word follows another after one blank somewhere in the text.
bool has_pair_of_words(std::string_view s) {
    for (std::size_t i = s.find(' '); i != std::string_view::npos; i = s.find(' ', i + 1))
        if (i > 0 && i + 1 < s.size() && is_ascii_lower(s[i - 1]) && is_ascii_upper(s[i + 1])) return true;
    return false;
}

const WordSet& surnames_hk() {
    static const WordSet set(CANTONESE_SURNAMES);
    return set;
}

bool known_surname(std::string_view w) {
    const std::string c = capitalised(w);
    return is_pinyin_surname(w) || surnames_kj().contains(c) || surnames_hk().contains(c) ||
           std::ranges::find(VIETNAMESE_SURNAMES, c) != std::end(VIETNAMESE_SURNAMES);
}

bool beyond_ascii(std::string_view w) {
    return std::ranges::any_of(w, [](char ch) { return (static_cast<unsigned char>(ch) & 0x80) != 0; });
}

// True when the word holds a vowel: a family name in capitals does, an acronym (HSBC, DHL) often not.
bool has_vowel(std::string_view w) {
    return beyond_ascii(w) || w.find_first_of("AEIOUaeiou") != std::string_view::npos;
}

}  // namespace

void surname_comma_given(const CharText& t, Spans& out) {
    const std::string_view s = t.text;
    if (s.find(", ") == std::string_view::npos) return;
    static LazyRegex R;
    const Regex& r = rules::re(R, R"re((\p{Lu}[\p{L}'’\-]+),[ ]{1,2}\p{Lu})re");
    r.for_each_captures(s, [&](const Captures& c) {
        const auto g = c.get(1);
        if (!g || glued_before(s, g->start)) return;
        const Token tok = read_token(s, g->start);
        if (tok.end != g->end || (tok.shape != Shape::Capitals && tok.shape != Shape::Capitalised)) return;
        const std::string_view surname = s.substr(g->start, g->end - g->start);
        if (listed(not_person_words(), surname) || listed(ending_words(), surname) || !has_vowel(surname)) return;
        const std::size_t end = given_after_comma(s, g->end);
        if (end == g->end || !stands_apart(s, end)) return;
        std::size_t at = g->end + 1;
        while (s[at] == ' ') ++at;
        const Token first = read_token(s, at);
        const std::string_view given = s.substr(first.start, first.end - first.start);
        const bool named = given_name(given, true) || known_surname(surname) ||
                           (beyond_ascii(given) && given.size() >= 4) || (beyond_ascii(surname) && surname.size() >= 4);
        if (tok.shape == Shape::Capitals) {
            // A family name in capitals before a given name: the passport's and the folio's way (ÖZTÜRK,
            // Ayşe Nur); a heading in capitals before a place (SAMSUNG, Seoul) has no given name after it.
            if (!named || (first.shape == Shape::Capitals && !given_name(given, false) && !is_pinyin_word(given)))
                return;
        } else {
            // A capitalised family name: a registration list's line (1. Hoffmann, Klaus), the name alone
            // after the item's number or a bullet, and a known given name or letters beyond ASCII after it.
            if (!given_name(given, false) && !beyond_ascii(given)) return;
            // The item's number or bullet is short: the walk back to the line's start stops after a few bytes.
            std::size_t i = g->start;
            while (i > 0 && g->start - i < 16 && s[i - 1] != '\n') --i;
            const bool line_start = i == 0 || s[i - 1] == '\n';
            const std::string_view lead = s.substr(i, g->start - i);
            const bool marker_only = std::ranges::all_of(lead, [](char ch) {
                return ch == ' ' || ch == '\t' || ch == '.' || ch == ')' || ch == '-' || ch == '*' ||
                       is_ascii_digit(ch);
            });
            if (!(line_start && marker_only) && !lead.ends_with("\t") && !lead.ends_with("、") && !lead.ends_with("•"))
                return;
        }
        push(t, out, g->start, end);
    });
}

void given_with_chinese_surname(const CharText& t, Spans& out, bool (*is_surname)(char32_t)) {
    const std::string_view s = t.text;
    static LazyRegex R;
    // A given name, maybe a blank, one Chinese character; the name alone, not inside a Latin word.
    const Regex& r = rules::re(R, R"re(([A-Z][a-z]+)[ ]?(\p{Han})(\p{Han})?)re");
    r.for_each_captures(s, [&](const Captures& c) {
        const auto given = c.get(1), han = c.get(2);
        if (!given || !han || glued_before(s, given->start)) return;
        if (!given_name(s.substr(given->start, given->end - given->start), true)) return;
        const char32_t surname = utf8::decode_at(s, han->start).c;
        if (!is_surname(surname)) return;
        // A Chinese character after the surname makes it the start of a word or of a full Chinese name;
        // only a title may follow (Tony 黄总).
        if (const auto next = c.get(3)) {
            const char32_t n = utf8::decode_at(s, next->start).c;
            if (n != U'总' && n != U'先' && n != U'女' && n != U'老' && n != U'经' && n != U'工') return;
        }
        push(t, out, given->start, han->end);
    });
    // A given name with the word of kin a group chat calls a friend by glued to it (Linda姐, Joshua哥):
    // the word goes with the name, or the masked copy keeps a telling half of it.
    static LazyRegex KIN;
    const Regex& kin = rules::re(KIN, R"re(([A-Z][a-z]+)(?:哥|姐)(\p{Han})?)re");
    kin.for_each_captures(s, [&](const Captures& c) {
        const auto given = c.get(1);
        if (!given || c.get(2) || glued_before(s, given->start)) return;
        if (!given_name(s.substr(given->start, given->end - given->start), true)) return;
        push(t, out, given->start, c.whole().end);
    });
}

namespace {

// A word of romanised Japanese (Yuki, Hiroshi, Haruto) or Korean (Jiwoo, Min-seo), lower case: a short
// chain of the syllables either writes.
bool romanised_given(std::string_view w) {
    std::string lw;
    for (char ch : w) {
        if (ch == '-') continue;
        if (!is_ascii_alpha(ch)) return false;
        lw += is_ascii_upper(ch) ? static_cast<char>(ch - 'A' + 'a') : ch;
    }
    if (lw.size() < 3 || lw.size() > 10) return false;
    static LazyRegex JA, KO;
    const Regex& ja =
        rules::re(JA, R"re(^(?:(?:ky|gy|sh|ch|ny|hy|by|py|my|ry|ts|[kgsztdnhbpmyrwjf])?[aeiou]n?){2,5}$)re");
    const Regex& ko = rules::re(
        KO,
        R"re(^(?:(?:kk|tt|pp|ss|jj|ch|[gkndtrlmbpsjh])?(?:yae|yeo|wae|ae|ya|eo|ye|wa|oe|yo|wo|we|wi|yu|eu|ui|ee|oo|a|e|i|o|u)(?:ng|[knlmp])?){2,3}$)re");
    return ja.find_at(lw).has_value() || ko.find_at(lw).has_value();
}

}  // namespace

void korean_japanese_names(const CharText& t, Spans& out) {
    const std::string_view s = t.text;
    if (!has_pair_of_words(s)) return;
    static LazyRegex R;
    // Capitalised words; two of them one blank apart make a candidate pair.
    const Regex& r = rules::re(R, R"re([A-Z][a-z]+(?:-[a-z]+)?)re");
    std::optional<Match> prev;
    r.for_each(s, [&](Match b) {
        const std::optional<Match> a = prev;
        prev = b;
        if (!a || b.start != a->end + 1 || s[a->end] != ' ') return;
        const std::string_view wa = s.substr(a->start, a->end - a->start), wb = s.substr(b.start, b.end - b.start);
        const bool ok = (surnames_kj().contains(wa) && romanised_given(wb) && !surnames_kj().contains(wb)) ||
                        (surnames_kj().contains(wb) && romanised_given(wa) && !surnames_kj().contains(wa));
        if (!ok || glued_before(s, a->start) || (b.end < s.size() && glued_char(s, b.end))) return;
        for (std::string_view w : {wa, wb})
            if (listed(not_person_words(), w) || listed(ending_words(), w)) return;
        // The name stands apart: no Latin word before it on the line (past blanks) and none after it.
        std::size_t i = a->start;
        while (i > 0 && s[i - 1] == ' ') --i;
        if (i > 0 && (is_ascii_alpha(s[i - 1]) || s[i - 1] == ',')) return;
        if (!stands_apart(s, b.end)) return;
        push(t, out, a->start, b.end);
    });
}

void names_before_phones(const CharText& t, Spans& out) {
    const std::string_view s = t.text;
    static LazyRegex R;
    // At a line's start, after an item's marker, or after a TAB or a list's separator: one capitalised
    // word, maybe a colon or a dash, then a mobile, an international or a landline number.
    const Regex& r = rules::re(
        R,
        R"re((?m)(?:^|[\t，；;、|])[ \t]*(?:[-*•·]|\d{1,3}[.)、])?[ \t]*([A-Z][a-z]+)[ \t]*[:：\-–]?[ \t]*(?:1[3-9]\d{9}|\+\d{1,3}[ \-]?\d|0\d{2,3}-\d{7,8}))re");
    r.for_each_captures(s, [&](const Captures& c) {
        const auto g = c.get(1);
        if (!g || !given_name(s.substr(g->start, g->end - g->start), true)) return;
        push(t, out, g->start, g->end);
    });
}

void names_in_cells(const CharText& t, Spans& out) {
    const std::string_view s = t.text;
    static LazyRegex R;
    // A capitalised word where a cell starts: the line's start, a TAB, two blanks, a circled number, a
    // Chinese character or a colon before it.
    const Regex& r = rules::re(R, R"re((?m)(?:^|\t|[ ]{2}|[①-⑳]|\p{Han}|[：:])[ ]?(\p{Lu}\p{Ll}+))re");
    r.for_each_captures(s, [&](const Captures& c) {
        const auto g = c.get(1);
        if (!g || !given_name(s.substr(g->start, g->end - g->start), false)) return;
        const NameRun run = read_name(s, g->start);
        if (run.rejected || run.words < 2 || run.words > 4 || run.capitals > 0) return;
        // The name fills its cell: what follows is the line's end, two blanks, a TAB, Chinese or a
        // separator of names, never another Latin word of a sentence.
        const std::size_t j = skip_blanks(s, run.end);
        if (j < s.size() && j - run.end < 2 && s[j] != '\n' && s[j] != '\r') {
            const char32_t next = char_at(s, j);
            if (next < 0x2E80 && std::u32string_view(U"+/,;(（，、").find(next) == std::u32string_view::npos) return;
        }
        // A place word right after it names a place (Victoria Harbour Hotel); the next cell's word does not.
        if (j - run.end < 2 && names_no_person(s, run.start, run.end)) return;
        // A name another pass found here already is not found again.
        const std::size_t cs = t.ch(run.start), ce = t.ch(run.end);
        if (std::ranges::any_of(out,
                                [&](const Span& o) { return o.kind == Kind::Person && o.start == cs && o.end == ce; }))
            return;
        push(t, out, run.start, run.end);
    });
}

// A Malay or Indian name with its patronymic word between the person's own names and the father's
// (Nurul Aini binti Hassan, Mohd Faizal b. Ahmad, Suresh a/l Muniandy, Kavitha d/o Ramasamy): the
// word says a person is named wherever it stands, so no cue is needed. The names before it are read
// back to the start of the phrase, those after it as any name is read.
void patronymic_names(const CharText& t, Spans& out) {
    const std::string_view s = t.text;
    static LazyRegex R;
    const Regex& r = rules::re(R, R"re( (?:binti|bin|bte|bt\.?|b\.|a/l|a/p|s/o|d/o|BINTI|BIN|BTE) [A-Z])re");
    r.for_each(s, [&](Match m) {
        // The capitalised words (or words in capitals, or initials) right before the patronymic word.
        std::size_t start = m.start + 1;  // the patronymic word
        // Written in capitals (NUR AISYAH BINTI HASSAN), the word stands among words in capitals alone.
        const bool capitals = is_ascii_upper(s[start]);
        int before = 0;
        while (before < 4 && start > 1 && s[start - 1] == ' ') {
            const std::size_t blank = start - 1;
            std::size_t b = blank;
            while (b > 0 && (is_ascii_alpha(s[b - 1]) || s[b - 1] == '.' || s[b - 1] == '-' || s[b - 1] == '\'')) --b;
            if (b == blank) break;
            const Token tok = read_token(s, b);
            if (tok.end != blank ||
                (tok.shape != Shape::Capitalised && tok.shape != Shape::Capitals && tok.shape != Shape::Initial) ||
                (capitals && tok.shape != Shape::Capitals))
                break;
            start = b;
            ++before;
        }
        if (before == 0 || (start > 0 && is_ascii_alpha(s[start - 1]))) return;
        const NameRun run = read_name(s, start);
        if (run.rejected || run.end <= m.end) return;
        push(t, out, run.start, run.end);
    });
}

namespace {

// True when the word, any letter case, is one syllable of Cantonese as Hong Kong and Macau romanise it
// (Ka, Yan, Weng, Cheuk, Ieong): an initial, one to three vowels and a final.
bool cantonese_syllable(std::string_view w) {
    std::string lw;
    for (char ch : w) {
        if (!is_ascii_alpha(ch)) return false;
        lw += is_ascii_upper(ch) ? static_cast<char>(ch - 'A' + 'a') : ch;
    }
    if (lw.size() < 2 || lw.size() > 6) return false;
    static LazyRegex R;
    const Regex& r = rules::re(R, R"re(^(?:ch|ts|sh|kw|ng|[bdfghjklmnpstwy])?[aeiouy]{1,3}(?:ng|[mnptk])?$)re");
    return r.find_at(lw).has_value();
}

}  // namespace

void cantonese_names(const CharText& t, Spans& out) {
    const std::string_view s = t.text;
    static LazyRegex R;
    // A word in capitals, then two syllables, capitalised or in capitals, apart or joined by a hyphen.
    const Regex& r = rules::re(
        R,
        R"re(\b([A-Z]{2,7})[ ]{1,2}([A-Z][a-z]{1,5}|[A-Z]{2,6})(?:[ \-]([A-Z][a-z]{1,5}|[A-Z]{2,6}|[a-z]{1,5}))\b)re");
    static const WordSet places(CANTONESE_PLACE_NAMES);
    r.for_each_captures(s, [&](const Captures& c) {
        const auto sur = c.get(1), first = c.get(2), second = c.get(3);
        if (!sur || !first || !second) return;
        const std::string_view surname = s.substr(sur->start, sur->end - sur->start);
        const std::string_view a = s.substr(first->start, first->end - first->start);
        const std::string_view b = s.substr(second->start, second->end - second->start);
        if (!surnames_hk().contains(capitalised(surname)) || !cantonese_syllable(a) || !cantonese_syllable(b)) return;
        // The syllables keep one way of writing: both capitalised, both in capitals, or Tai-man.
        const bool caps_a = std::ranges::all_of(a, is_ascii_upper), caps_b = std::ranges::all_of(b, is_ascii_upper);
        const bool hyphened = s[first->end] == '-';
        if (hyphened ? (caps_a || !is_ascii_lower(b[0])) : (caps_a != caps_b || is_ascii_lower(b[0]))) return;
        if (glued_before(s, sur->start) || (second->end < s.size() && (s[second->end] == '-' || s[second->end] == '_')))
            return;
        // A place (LAI CHI KOK) or a word of a heading in capitals before or after (SHAM SHUI PO ESTATE).
        const std::string phrase = capitalised(surname) + " " + capitalised(a) + " " + capitalised(b);
        if (places.contains(phrase)) return;
        for (std::string_view w : {surname, a, b})
            if (listed(not_person_words(), w) || listed(ending_words(), w)) return;
        std::size_t i = sur->start;
        while (i > 0 && s[i - 1] == ' ') --i;
        if (i > 0 && i < sur->start && is_ascii_upper(s[i - 1])) return;
        const std::size_t j = skip_blanks(s, second->end);
        if (caps_a && j < s.size() && j > second->end && is_ascii_upper(s[j]) && j + 1 < s.size() &&
            is_ascii_upper(s[j + 1]))
            return;
        if (names_no_person(s, sur->start, second->end)) return;
        push(t, out, sur->start, second->end);
    });
}

void vietnamese_names(const CharText& t, Spans& out) {
    const std::string_view s = t.text;
    static LazyRegex R;
    const Regex& r = rules::re(
        R,
        R"re(\b(?:Nguyễn|Nguyen|Trần|Tran|Lê|Le|Phạm|Pham|Hoàng|Hoang|Huỳnh|Huynh|Phan|Vũ|Vu|Võ|Vo|Đặng|Dang|Bùi|Bui|Đỗ|Do|Hồ|Ho|Ngô|Ngo|Dương|Duong|Lý|Ly|Trịnh|Trinh|Đinh|Dinh|Đoàn|Doan|Trương|Truong|Lương|Luong|Lâm|Lam|Mai|Cao|Tạ|Ta|Châu|Chau|Quách|Quach)[ ]\p{Lu})re");
    // Middle names that tell a Vietnamese name (Nguyen Van An, Le Thi Mai).
    static constexpr std::string_view MIDDLE[] = {
        "Van",  "Văn",    "Thi",    "Thị",  "Duc",   "Đức",   "Ngoc", "Ngọc", "Thanh", "Quang", "Huu",
        "Hữu",  "Xuan",   "Xuân",   "Minh", "Hoang", "Hoàng", "Anh",  "Kim",  "Thu",   "Hong",  "Hồng",
        "Gia",  "Bao",    "Bảo",    "Cong", "Công",  "Dinh",  "Đình", "Manh", "Mạnh",  "Trung", "Tuan",
        "Tuấn", "Phuong", "Phương", "Hai",  "Hải",   "My",    "Mỹ",   "Quoc", "Quốc"};
    // Family names too rare in English text to need a middle name (Nguyen Lan, Tran Hieu).
    static constexpr std::string_view CLEAR[] = {"Nguyễn", "Nguyen", "Trần", "Tran", "Phạm", "Pham", "Huỳnh", "Huynh"};
    r.for_each(s, [&](Match m) {
        if (glued_before(s, m.start)) return;
        std::size_t i = m.start;
        while (i > 0 && s[i - 1] == ' ') --i;
        if (i > 0 && (is_ascii_alpha(s[i - 1]) || s[i - 1] == ',')) return;
        const NameRun run = read_name(s, m.start);
        if (run.rejected || run.words < 2 || run.words > 4 || run.capitals == run.words) return;
        const std::string_view surname = s.substr(m.start, s.find(' ', m.start) - m.start);
        const std::size_t second_at = m.start + surname.size() + 1;
        const Token second = read_token(s, second_at);
        const std::string_view middle = s.substr(second.start, second.end - second.start);
        const bool with_middle = run.words >= 3 && std::ranges::find(MIDDLE, middle) != std::end(MIDDLE);
        const bool clear = std::ranges::find(CLEAR, surname) != std::end(CLEAR);
        if (!with_middle && !clear) return;
        if (!stands_apart(s, run.end)) return;
        push(t, out, m.start, run.end);
    });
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

bool has_name_ending_word(std::string_view s, std::size_t start, std::size_t end) {
    for (std::size_t i = start; i < end;) {
        const Token tok = read_token(s, i);
        if (tok.end <= i) {
            ++i;
            continue;
        }
        if ((tok.shape == Shape::Capitalised || tok.shape == Shape::Capitals) &&
            listed(ending_words(), s.substr(tok.start, tok.end - tok.start)))
            return true;
        i = tok.end;
    }
    return false;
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

NameWords name_words_at(std::string_view s, std::size_t i) {
    const NameRun run = read_name(s, i);
    if (run.rejected || run.words == 0) return {i, 0, 0};
    return {run.end, run.words, run.capitals};
}

bool known_family_name(std::string_view w) { return known_surname(w); }

}  // namespace quorl::en
