// The English-language detector: names, organisations, courts, street addresses, phone and identity
// numbers and case numbers written in Latin script inside mostly Chinese text.
//
// Fifteen independent passes run over the whole text in a fixed order; each only appends Rule spans.
// Overlaps between passes (and with the Chinese rule passes) are settled later by span resolution.
// A text without an ASCII capital is skipped at once: every pass needs one, and Chinese paragraphs are common.
#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>

#include "en.h"
#include "latin_names.h"
#include "detect/detectors.h"
#include "detect/patterns.h"
#include "quorl/utf8.h"

namespace quorl::en {

namespace {

using Spans = std::vector<Span>;

// Appends a span over the byte range [bs, be) unless it is empty in characters.
void push(const CharText& t, Spans& out, std::size_t bs, std::size_t be, Kind kind) {
    std::size_t start = t.ch(bs), end = t.ch(be);
    if (start < end) out.push_back(Span{start, end, kind, Source::Rule});
}

std::string cat(std::initializer_list<std::string_view> pieces) {
    std::string s;
    for (auto p : pieces) s += p;
    return s;
}

bool is_ascii_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_ascii_alpha(char c) { return is_ascii_upper(c) || (c >= 'a' && c <= 'z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_alnum(char c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
bool has_ascii_digit(std::string_view s) { return std::ranges::any_of(s, is_ascii_digit); }

// Bytes of the Unicode white-space char at byte i of s (valid UTF-8); 0 when the char there is none.
std::size_t white_space_at(std::string_view s, std::size_t i) {
    const auto [c, len] = utf8::decode_at(s, i);
    return chars::is_white_space(c) ? len : 0;
}

// A word of a match: its text and its byte offset inside the match.
struct Word {
    std::string_view text;
    std::size_t at;
};

// The non-empty words of s, cut at Unicode white space.
std::vector<Word> split_words(std::string_view s) {
    std::vector<Word> words;
    std::size_t i = 0, start = 0;
    while (i < s.size()) {
        if (std::size_t w = white_space_at(s, i)) {
            if (i > start) words.push_back({s.substr(start, i - start), start});
            i += w;
            start = i;
        } else {
            ++i;
        }
    }
    if (i > start) words.push_back({s.substr(start, i - start), start});
    return words;
}

// A name word without its trailing dots and commas ("A." → "A", "Smith," → "Smith").
std::string_view trim_name_punct(std::string_view w) {
    while (!w.empty() && (w.back() == '.' || w.back() == ',')) w.remove_suffix(1);
    return w;
}

const WordSet& stop_words() {
    static const WordSet set(EN_NAME_STOP_WORDS);
    return set;
}
const WordSet& place_words() {
    static const WordSet set(PLACE_WORDS);
    return set;
}

// True when one of the name's words, punctuation trimmed, is a stop word.
bool has_stop_word(std::string_view name) {
    for (const auto& w : split_words(name))
        if (stop_words().contains(trim_name_punct(w.text))) return true;
    return false;
}

// Group g of a match as text, or an empty view when it did not take part.
std::string_view group_text(std::string_view text, const Captures& c, std::size_t g) {
    auto m = c.get(g);
    return m ? text.substr(m->start, m->end - m->start) : std::string_view{};
}

// Cheap rejection: a pass whose every match must contain one of a few literals is skipped when none
// of them occurs in the text. This never changes a result; it spares a full scan by a pattern that
// opens with a word boundary, which the pattern engine cannot start-optimise.
bool contains_any(std::string_view s, std::initializer_list<std::string_view> needles) {
    return std::ranges::any_of(needles, [&](std::string_view n) { return s.find(n) != std::string_view::npos; });
}

// One capitalised word, optionally with one hyphenated or apostrophe part (Smith-Jones, Dell'Acqua).
// A Scottish or Irish prefix may stand before the capital (McAllister, MacDonald).
// Letters of French, German, Spanish and Nordic names count as small letters (Chloé, Müller, Núñez).
// An Irish, Italian or French prefix with its apostrophe too (O'Brien, D'Angelo), and the capitals and
// small letters of Latin Extended-A (Łukasz, Šimková, Dvořák), and the letters of Vietnamese (Nguyễn).
constexpr std::string_view NAME_WORD =
    R"re((?:Mc|Mac|[DLNO]')?[A-ZÀ-ÖØ-ÞĀ-ŽḀ-ỿ][a-zß-öø-ÿā-žḀ-ỿ]+(?:[-'][A-ZÀ-ÖØ-ÞĀ-ŽḀ-ỿ]?[a-zß-öø-ÿā-žḀ-ỿ]+)?)re";

}  // namespace

// --- Person names ---

namespace persons {

// A title, apart from Latin letters and digits (a Chinese word may be glued before it: 负责人Mr Lee), then an
// optional first name, an optional initial and a last name; the span holds the title as 王先生 holds 先生.
void titled(const CharText& t, Spans& out) {
    if (!contains_any(t.text, {"Mr", "Ms", "Miss", "Dr", "Prof", "Sir", "Madam", "Mx", "Herr", "Frau", "Mme", "Puan",
                               "Encik", "Tuan", "Cik"}))
        return;
    static LazyRegex TITLED;
    const Regex& r = rules::re_with(TITLED, [] {
        return cat(
            {R"re((?:^|[^A-Za-z0-9])((?:Mr|Mrs|Ms|Miss|Dr|Prof|Sir|Madam|Mx|Herr|Frau|Mme|Puan|Encik|Tuan|Cik)\.?[ \t]+((?:)re",
             NAME_WORD, R"re([ \t]+)?(?:[A-Z]\.[ \t]+)?)re", NAME_WORD, R"re()))re"});
    });
    r.for_each_captures(t.text, [&](const Captures& c) {
        if (const auto g = c.get(1); g && c.get(2)) push(t, out, g->start, g->end, Kind::Person);
    });
}

// Two or three name words after a form label or a letter's salutation.
void labeled(const CharText& t, Spans& out) {
    static LazyRegex LABELED;
    const Regex& r = rules::re_with(LABELED, [] {
        return cat(
            {R"re((?:(?:Full |Legal |Contact |Client |Patient |Employee |Applicant |Customer )?Name|Contact(?: Person)?|Attn|Attention|Signed by|Signature|Prepared by|Approved by|Dear|From|To|CC|Cc|cc|Passenger|Insured|Beneficiary|Plaintiff|Defendant|Tenant|Landlord|Borrower|Lender)[ \t]*[:：,]?[ \t]+()re",
             NAME_WORD, R"re((?:[ \t]+(?:[A-Z]\.[ \t]+)?)re", NAME_WORD, R"re(){1,2}))re"});
    });
    // The names of things: a product's, a company's or a file's name field holds no person.
    static constexpr std::string_view THING_WORDS[] = {
        "Product", "Company",   "File",  "Brand",  "Model", "Item",     "Project", "Course",
        "Program", "Programme", "Event", "Hotel",  "Bank",  "Branch",   "Domain",  "User",
        "Host",    "Device",    "Team",  "Group",  "Store", "Shop",     "Vessel",  "Ship",
        "Street",  "Building",  "Field", "Column", "Table", "Document", "App",     "Goods"};
    const std::string_view s = t.text;
    r.for_each_captures(s, [&](const Captures& c) {
        auto g = c.get(1);
        if (!g || has_stop_word(group_text(s, c, 1)) || names_no_person(s, g->start, g->end)) return;
        const std::size_t m = c.whole().start;
        if (s.substr(m, 4) == "Name" && m >= 2 && s[m - 1] == ' ') {
            std::size_t w = m - 1;
            while (w > 0 && is_ascii_alpha(s[w - 1])) --w;
            if (std::ranges::find(THING_WORDS, s.substr(w, m - 1 - w)) != std::end(THING_WORDS)) return;
        }
        push(t, out, g->start, g->end, Kind::Person);
    });
}

// Two or three name words after a Chinese role or cue word, or before a Chinese honorific.
void cn_cue(const CharText& t, Spans& out) {
    static LazyRegex CN_CUE;
    const Regex& r = rules::re_with(CN_CUE, [] {
        return cat(
            {R"re((?:联系人|负责人|姓名|法定代表人|代表|经理|总监|董事|律师|医生|患者|客户|收件人|申请人|被申请人|原告|被告|甲方代表|乙方代表|甲方|乙方|买方|卖方|出租人|承租人|委托人|受托人|投保人|被保险人|经办人|见证人|讲师|访客|签字|签名|领队|导游|翻译|司机|顾问|助理|教练|工程师)[ \t]*[:：]?[ \t]*()re",
             NAME_WORD, R"re((?:[ ]+)re", NAME_WORD, R"re(){1,2})|()re", NAME_WORD, R"re((?:[ ]+)re", NAME_WORD,
             R"re(){1,2})[ \t]*(?:先生|女士|博士|教授|律师|总|经理))re"});
    });
    r.for_each_captures(t.text, [&](const Captures& c) {
        std::size_t g = c.get(1) ? 1 : 2;
        auto m = c.get(g);
        if (!m || has_stop_word(group_text(t.text, c, g)) || names_no_person(t.text, m->start, m->end)) return;
        push(t, out, m->start, m->end, Kind::Person);
    });
}

}  // namespace persons

namespace given_names {

// A known given name, optionally with a following surname, that stands apart from other Latin
// words: at a line start, in a table cell, after Chinese text or punctuation. The pattern has no
// word boundaries; the neighbour tests below decide instead.
void known(const CharText& t, Spans& out) {
    static LazyRegex R;
    // The surname may open with particles in lower case (Frank van der Linden, Omar al Rashid).
    const Regex& r = rules::re_with(R, [] {
        return cat(
            {R"re(([A-Z][a-zß-öø-ÿā-ž]+)(?:[ \t]((?:(?:van|von|der|den|de|da|di|du|del|della|la|le|al|bin|ibn|ter|ten)[ \t]+){0,2})re",
             NAME_WORD, R"re(|[A-Z]{2,12}))?)re"});
    });
    const std::string_view s = t.text;
    // Characters that glue a name to the word around it. Only ASCII ones count, so a byte test is
    // exact: every byte of a multi-byte character is at least 0x80.
    auto glues = [](char c) { return is_ascii_alnum(c) || c == '\'' || c == '-' || c == '.' || c == '_'; };
    r.for_each_captures(s, [&](const Captures& c) {
        auto first = c.get(1);
        if (!first || !given_name(group_text(s, c, 1), false)) return;
        std::size_t start = c.whole().start, end = first->end;
        if (auto second = c.get(2)) {
            std::string_view w = group_text(s, c, 2);
            // A surname in capitals (Jason WUMA, Rahul MEHTA) is a name's, not an acronym (Tom IT, Amy HTML).
            const bool caps = std::ranges::all_of(w, is_ascii_upper);
            const bool surname = !caps || capital_surname(s, second->start, second->end);
            if (surname && !stop_words().contains(w) && !place_words().contains(w)) end = c.whole().end;
        }
        // A quotation mark around the name ('Tom Bradley') glues nothing; an apostrophe inside a word
        // (O'Brien, Tom's) does.
        auto quote_before = [&](std::size_t i) { return s[i] == '\'' && (i == 0 || !is_ascii_alnum(s[i - 1])); };
        auto quote_after = [&](std::size_t i) {
            return s[i] == '\'' && (i + 1 == s.size() || !is_ascii_alnum(s[i + 1]));
        };
        if (start > 0 && glues(s[start - 1]) && !quote_before(start - 1)) return;
        if (end < s.size() && glues(s[end]) && !quote_after(end)) return;
        // A letter of Latin-1 (é, ï, ß: lead byte 0xC3) on either side glues too (Anaïs is no Ana).
        auto latin1_at = [&](std::size_t i) { return i < s.size() && static_cast<unsigned char>(s[i]) == 0xC3; };
        if (latin1_at(end) || (start >= 2 && latin1_at(start - 2))) return;
        // A word across blanks glues the name into a phrase; one across a TAB is another cell's.
        std::size_t i = start;
        while (i > 0 && s[i - 1] == ' ') --i;
        if (i > 0 && (s[i - 1] == ',' || is_ascii_alpha(s[i - 1]))) return;
        std::size_t j = end;
        while (j < s.size() && s[j] == ' ') ++j;
        if (j < s.size() && is_ascii_alpha(s[j])) return;
        push(t, out, start, end, Kind::Person);
    });
}

// Where a full name was found (Cc: Linda Osei), its given name alone elsewhere is the same person (Linda
// in our Shanghai office can help), whatever words stand around it: every occurrence is masked whole.
// Only a known given name that leads a name of two or more words is taken, written as a word of its own;
// where the whole name stands again (with Daniel Foster (APAC lead)), it is taken whole.
void again(const CharText& t, Spans& out, std::size_t first_person) {
    std::vector<std::string> names, full_names;
    for (std::size_t i = first_person; i < out.size(); ++i) {
        const Span& p = out[i];
        if (p.kind != Kind::Person) continue;
        std::string text = t.slice(p.start, p.end);
        auto words = split_words(text);
        // A title before the name (Mr. Daniel Foster) is no part of the name written again.
        static constexpr std::string_view TITLES[] = {"Mr", "Mrs", "Ms", "Miss", "Dr", "Prof", "Sir", "Madam", "Mx"};
        if (words.size() >= 2 && std::ranges::find(TITLES, trim_name_punct(words.front().text)) != std::end(TITLES)) {
            text = text.substr(words[1].at);
            words = split_words(text);
            // A surname after a title (Mr. Thompson) names the same person where it stands alone again.
            if (words.size() == 1 && words.front().text.size() >= 4) {
                const std::string_view surname = trim_name_punct(words.front().text);
                if (std::ranges::find(names, surname) == names.end()) names.emplace_back(surname);
                continue;
            }
        }
        if (words.size() < 2) continue;
        // A whole name of two words or more names the same person wherever it stands again, whatever
        // its first word (Nguyen Thi Lan, Ahmad Faizal bin Rashid).
        if (std::ranges::find(full_names, text) == full_names.end()) full_names.push_back(text);
        // A romanised Chinese name, either order (Tang Yiran, Yiran Tang), names its owner by the given
        // name of two syllables alone too (I have known Yiran for years).
        for (std::size_t g = 0; words.size() == 2 && g < 2; ++g) {
            const std::string_view given = trim_name_punct(words[g].text), family = trim_name_punct(words[1 - g].text);
            if (given.size() >= 5 && is_pinyin_given(given) && !is_pinyin_surname(given) && is_pinyin_surname(family) &&
                std::ranges::find(names, given) == names.end())
                names.emplace_back(given);
        }
        const std::string_view first = trim_name_punct(words.front().text);
        // A given name with a letter beyond ASCII (Chloé, Jürgen) is no English word either.
        const bool accented = first.size() >= 4 && std::ranges::any_of(first, [](char c) { return (c & 0x80) != 0; });
        if (!given_name(first, false) && !accented) continue;
        if (std::ranges::find(names, first) == names.end()) names.emplace_back(first);
    }
    const std::string_view s = t.text;
    auto word_char = [](char c) { return is_ascii_alnum(c) || c == '\'' || c == '-' || c == '_' || c == '@'; };
    auto held = [&](std::size_t from, std::size_t to, std::size_t cs, std::size_t ce) {
        return std::any_of(out.begin() + static_cast<std::ptrdiff_t>(from),
                           out.begin() + static_cast<std::ptrdiff_t>(to),
                           [&](const Span& p) { return p.kind == Kind::Person && p.start <= cs && ce <= p.end; });
    };
    const std::size_t before_full = out.size();
    for (const std::string& name : full_names) {
        for (std::size_t at = s.find(name); at != std::string_view::npos; at = s.find(name, at + 1)) {
            const std::size_t end = at + name.size();
            if ((at > 0 && word_char(s[at - 1])) || (end < s.size() && word_char(s[end]))) continue;
            if (!held(first_person, before_full, t.ch(at), t.ch(end))) push(t, out, at, end, Kind::Person);
        }
    }
    const std::size_t found = out.size();
    for (const std::string& name : names) {
        for (std::size_t at = s.find(name); at != std::string_view::npos; at = s.find(name, at + 1)) {
            const std::size_t end = at + name.size();
            if ((at > 0 && word_char(s[at - 1])) || (end < s.size() && word_char(s[end]))) continue;
            const std::size_t cs = t.ch(at), ce = t.ch(end);
            // Where a person of the passes above or a whole name holds it, it is found already.
            if (held(first_person, found, cs, ce)) continue;
            push(t, out, at, end, Kind::Person);
        }
    }
}

}  // namespace given_names

// True when the text holds a letter, a blank and a capital followed by a letter: the middle of every
// match of the romanised-name pattern.
bool has_word_pair(std::string_view s) {
    for (std::size_t i = s.find_first_of(" \t"); i != std::string_view::npos; i = s.find_first_of(" \t", i + 1)) {
        if (i > 0 && i + 2 < s.size() && is_ascii_alpha(s[i - 1]) && is_ascii_upper(s[i + 1]) &&
            is_ascii_alpha(s[i + 2]))
            return true;
    }
    return false;
}

// The word with its ASCII letters after the first lowered (ZHANG → Zhang), as the surname lists write it.
std::string capitalised(std::string_view word) {
    std::string w(word);
    for (std::size_t i = 1; i < w.size(); ++i)
        if (is_ascii_upper(w[i])) w[i] = static_cast<char>(w[i] - 'A' + 'a');
    return w;
}

std::string lower(std::string_view word) {
    std::string w(word);
    for (char& ch : w)
        if (is_ascii_upper(ch)) ch = static_cast<char>(ch - 'A' + 'a');
    return w;
}

bool is_pinyin_given(std::string_view word) {
    static const WordSet syllables(PINYIN_SYLLABLES);
    std::string w(word);
    for (char& ch : w)
        if (is_ascii_upper(ch)) ch = static_cast<char>(ch - 'A' + 'a');
    std::string_view v = w;
    for (std::size_t n = 1; n < v.size(); ++n)
        if (syllables.contains(v.substr(0, n)) && syllables.contains(v.substr(n))) return true;
    return syllables.contains(v);
}

bool is_pinyin_word(std::string_view word) {
    static const WordSet syllables(ALL_PINYIN_SYLLABLES);
    const std::string w = lower(word);
    if (w.empty() || w.size() > 18) return false;
    // parts[i]: the fewest syllables the first i letters split into (99: none).
    std::vector<int> parts(w.size() + 1, 99);
    parts[0] = 0;
    for (std::size_t i = 1; i <= w.size(); ++i)
        for (std::size_t j = i >= 6 ? i - 6 : 0; j < i; ++j)
            if (parts[j] < 99 && syllables.contains(std::string_view(w).substr(j, i - j)))
                parts[i] = std::min(parts[i], parts[j] + 1);
    return parts[w.size()] <= 3;
}

bool is_english_given_name(std::string_view word) {
    static const WordSet given(GIVEN_NAMES);
    std::string w = lower(word);
    if (w.empty()) return false;
    w[0] = static_cast<char>(w[0] - 'a' + 'A');
    return given.contains(w);
}

bool is_pinyin_surname(std::string_view word) {
    static const WordSet surnames(PINYIN_SURNAMES), more(MORE_PINYIN_SURNAMES);
    std::string w = lower(word);
    if (w.empty()) return false;
    w[0] = static_cast<char>(w[0] - 'a' + 'A');
    return surnames.contains(w) || more.contains(w);
}

namespace pinyin_names {

// Romanised Chinese names, surname first or last, in any letter case (Chen Jie, ZHANG Wei, CEN Jiayi,
// HELIAN XIAOFENG, Lin Ouyang): one word a pinyin surname, the other a given name of pinyin syllables; a
// given name written as two words after the surname (LI XIAO MING) is taken whole.
void romanised(const CharText& t, Spans& out) {
    if (!has_word_pair(t.text)) return;
    static LazyRegex R;
    static const WordSet surnames(PINYIN_SURNAMES);
    // A sportswear brand that reads like a surname and a given name, and places written like names.
    static constexpr std::string_view NOT_NAMES[] = {"Li Ning",  "Hong Kong", "Wan Chai",  "Tai Po",   "Sha Tin",
                                                     "Mong Kok", "Tuen Mun",  "Bao An",    "Xi An",    "Nan Shan",
                                                     "Fu Tian",  "Luo Hu",    "Long Gang", "Hai Dian", "Chao Yang"};
    const Regex& r = rules::re(
        R,
        R"re(\b([A-Z][a-z]{1,11}|[A-Z]{2,12})[ \t]([A-Z][a-z]{1,11}|[A-Z]{2,12})(?:[ \t]([A-Z][a-z]{1,11}|[A-Z]{2,12}))?\b)re");
    const std::string_view s = t.text;
    r.for_each_captures(s, [&](const Captures& c) {
        std::string_view a = group_text(s, c, 1), b = group_text(s, c, 2), third = group_text(s, c, 3);
        const bool caps_a = std::ranges::all_of(a, is_ascii_upper), caps_b = std::ranges::all_of(b, is_ascii_upper);
        const bool a_surname = is_pinyin_surname(a), b_surname = is_pinyin_surname(b);
        bool ok = false;
        std::size_t end = c.get(2)->end;
        if (a_surname && is_pinyin_word(b) && (!caps_b || caps_a)) {
            ok = true;  // surname first
            const auto g3 = c.get(3);
            static const WordSet syllables(ALL_PINYIN_SYLLABLES);
            if (g3 && syllables.contains(lower(b)) && syllables.contains(lower(third)) &&
                std::ranges::all_of(third, is_ascii_upper) == caps_b)
                end = g3->end;  // LI XIAO MING
        } else if (b_surname && !caps_a && is_pinyin_word(a) &&
                   (a.size() >= 4 || surnames.contains(capitalised(b)) || !caps_b)) {
            ok = true;  // given name first (Xiaoming Wang, Lin Ouyang)
        }
        if (!ok) return;
        const std::size_t start = c.whole().start;
        // 'Zhang Jiang Road' is a street, not a person.
        std::size_t i = end;
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == ',')) ++i;
        std::size_t j = i;
        while (j < s.size() && is_ascii_alpha(s[j])) ++j;
        if (place_words().contains(s.substr(i, j - i))) return;
        const std::string_view whole = s.substr(start, end - start);
        if (std::ranges::find(NOT_NAMES, whole) != std::end(NOT_NAMES)) return;
        // Nor is the start of a place of Hong Kong written the same way (LAI CHI KOK, Ma On Shan).
        static const WordSet hk_places(CANTONESE_PLACE_NAMES);
        if (hk_places.contains(capitalised(a) + " " + capitalised(b) + " " + capitalised(s.substr(i, j - i)))) return;
        if (start > 0 && (is_ascii_alnum(s[start - 1]) || s[start - 1] == '_')) return;
        if (end < s.size() && (is_ascii_alnum(s[end]) || s[end] == '_')) return;
        push(t, out, start, past_hyphened_part(s, end), Kind::Person);
    });
}

}  // namespace pinyin_names

namespace salutations {

// Words after a salutation that greet a group or a role, not a person.
constexpr std::string_view GROUP_WORDS[] = {"Colleagues",  "Friends",  "Members",  "Parents", "Students",  "Valued",
                                            "Customers",   "Partners", "Everyone", "Sirs",    "Both",      "Guys",
                                            "Mr",          "Mrs",      "Ms",       "Miss",    "Dr",        "Prof",
                                            "Colleague",   "Friend",   "Member",   "Guest",   "Applicant", "Candidate",
                                            "Participant", "Reader",   "User",     "Client",  "Customer",  "Sir"};

// A name after a salutation (Dear Anna, Hi Tom) or a closing (Regards, Maria; Best regards,⏎Maria): one
// or two capitalised words, the first no stop word and no word for a group.
void greeted(const CharText& t, Spans& out) {
    if (!contains_any(t.text,
                      {"Dear", "Hi", "Hello", "Hey", "egards", "hanks", "Cheers", "Sincerely", "Yours", "Best", "BR"}))
        return;
    static LazyRegex R;
    const Regex& r = rules::re_with(R, [] {
        return cat(
            {R"re((?:\b(?:Dear|Hi|Hello|Hey)[ \t]+|(?:^|[\n.!])[ \t]*(?:(?:Best|Kind|Warm|Many)[ \t]+)?(?:[Rr]egards|[Tt]hanks|Thank you|Cheers|Sincerely|Yours(?:[ \t]+(?:sincerely|truly|faithfully))?|Best|BR)[ \t]*[,，][ \t]*\n?[ \t]*)()re",
             NAME_WORD, R"re((?:[ \t]+)re", NAME_WORD, R"re()?)(?:[^A-Za-z]|$))re"});
    });
    static const WordSet groups(GROUP_WORDS);
    r.for_each_captures(t.text, [&](const Captures& c) {
        auto g = c.get(1);
        if (!g) return;
        const std::string_view name = group_text(t.text, c, 1);
        const auto words = split_words(name);
        if (words.empty() || groups.contains(words[0].text) || has_stop_word(name)) return;
        push(t, out, g->start, g->end, Kind::Person);
    });
}

}  // namespace salutations

// --- Organisations and courts ---

namespace orgs {

// Up to six capitalised words ending in a company form or an institution word. There is no word
// boundary at the end, so 'Acme Groupware' gives 'Acme Group'.
void companies(const CharText& t, Spans& out) {
    // Every company form and institution word contains one of these.
    if (!contains_any(t.text, {"Co",       "Inc",      "Limited", "Pte",     "Pty",      "Ltd",    "LLC",  "L.L.C.",
                               "LLP",      "PLC",      "plc",     "GmbH",    "AG",       "S.",     "s.",   "B.V.",
                               "Bhd",      "Berhad",   "Pvt",     "Private", "Holdings", "Group",  "Bank", "University",
                               "Hospital", "Law Firm", "AB",      "A/S",     "ApS",      "Oy",     "N.V.", "SARL",
                               "SAS",      "SpA",      "Srl",     "Sp.",     "Kft",      "Zrt",    "K.K.", "Kaisha",
                               "JSC",      "Ltda",     "KG",      "College", "LTD",      "LIMITED"}))
        return;
    static LazyRegex ORG;
    static const WordSet determiners(ORG_DETERMINERS);
    // Words of a firm's name (capitalised, in capitals or with letters beyond ASCII: Müller, STÅL), the small
    // words that join them (Schäfer & Söhne, Van Dijk en Zonen) and the legal forms, longest first where one
    // begins another. After a Chinese char (买方Klein GmbH) \b sees no edge: the match takes it, then drops it.
    const Regex& r = rules::re(
        ORG,
        R"re((?:\b|[\x{4E00}-\x{9FFF}])(?:\p{Lu}[\p{Ll}\p{Lu}\p{M}0-9&'’\-]*[ ]+(?:(?:&|and|und|en|et|of|de|del|der|van|von|y)[ ]+)?){0,5}\p{Lu}[\p{Ll}\p{Lu}\p{M}0-9&'’\-]*(?:[ \t]+\([A-Z][A-Za-z]+(?:[ \t][A-Z][A-Za-z]+)?\))?,?[ \t]+(?:Sdn\.?[ ]?Bhd\.?|Bhd\.?|Berhad|Co\.,?[ \t]?Ltd\.?|CO\.,?[ \t]?LTD\.?|COMPANY LIMITED|LIMITED|LTD\.?|Company Limited|Private Limited|Corporation|Incorporated|Limited|Pte\.?[ \t]?Ltd\.?|Pty\.?[ \t]?Ltd\.?|Pvt\.?[ \t]?Ltd\.?|GmbH[ ]?&[ ]?Co\.?[ ]?KG|AG[ ]?&[ ]?Co\.?[ ]?KG|GmbH|KGaA|Co\.|Ltd\.?|Ltda\.?|Inc\.?|Corp\.?|LLC|L\.L\.C\.|LLP|PLC|plc|AG|S\.A\.[ ]de[ ]C\.V\.|S\.A\.S\.|S\.A\.|SAS|S\.p\.A\.|SpA|S\.r\.l\.|Srl|S\.L\.|B\.V\.|N\.V\.|K\.K\.|Kabushiki Kaisha|JSC|Kft\.?|Zrt\.?|Sp\.[ ]z[ ]o\.o\.|s\.r\.o\.|a\.s\.|Holdings|Group|Bank|University|College|Hospital|Law Firm|SARL|ApS|AB|A/S|Oyj|Oy))re");
    // Forms that may begin a longer word: the match counts only where the form ends its word.
    static constexpr std::string_view SHORT_FORMS[] = {"AB",  "A/S", "Oy",  "Oyj", "SARL", "SAS",  "SpA", "Srl",
                                                       "ApS", "JSC", "Bhd", "Kft", "Zrt",  "Ltda", "KGaA"};
    r.for_each(t.text, [&](Match m) {
        if (const auto [c, len] = utf8::decode_at(t.text, m.start); chars::is_cjk(c)) m.start += len;
        // A short form must end its word (Nordic Sensor AB, not the AB of ABC or AB456).
        const std::string_view found = t.text.substr(m.start, m.end - m.start);
        if (m.end < t.text.size() && is_ascii_alnum(t.text[m.end]) &&
            std::ranges::any_of(SHORT_FORMS, [&](std::string_view f) { return found.ends_with(f); }))
            return;
        auto words = split_words(found);
        if (words.empty()) return;
        std::string_view first = words[0].text;
        std::size_t start = m.start;
        if (determiners.contains(first)) {
            // 'The Bank', 'Our Group': a determiner and a generic word name nobody.
            if (words.size() < 3) return;
            // The article is not part of the name; 'Our Trading Group' keeps its first word.
            if (first == "The" || first == "An" || first == "A") start += first.size() + 1;
        }
        push(t, out, start, m.end, Kind::Org);
    });
}

// Firms and schools named without their legal form, by the trade word that ends the name (Blue Ocean
// Travel, Tessera Metrology, Harbourview International School, Old Mill Inn): two to six capitalised words that stand
// apart from other Latin words, as a firm's name stands in a list, a table or Chinese text; a phrase of job or form
// words (Business Travel, Project Design) names no firm.
void trade_names(const CharText& t, Spans& out, std::size_t first_org) {
    static LazyRegex R;
    const Regex& r = rules::re(
        R,
        R"re(\b(?:\p{Lu}[\p{Ll}\p{Lu}0-9&'\-]*[ ]+){1,5}(?:School|Academy|Institute|Kindergarten|Inn|Hostel|Guesthouse|Travel|Tours|Consulting|Logistics|Trading|Engineering|Technologies|Technology|Solutions|Systems|Electronics|Industries|Ventures|Studio|Design|Pharma|Foods|Textiles|Motors|Metrology|Instruments|Robotics|Labs|Airlines|Airways|Shipping|Apparel)\b)re");
    const std::string_view s = t.text;
    r.for_each(s, [&](Match m) {
        std::size_t start = m.start;
        auto words = split_words(s.substr(m.start, m.end - m.start));
        if (!words.empty() && (words[0].text == "The" || words[0].text == "Our" || words[0].text == "Your")) {
            words.erase(words.begin());
            start = m.start + words.front().at;
        }
        if (words.size() < 2) return;
        if (has_name_ending_word(s, start, m.end)) return;
        std::size_t i = start;
        while (i > 0 && s[i - 1] == ' ') --i;
        // A school's or an inn's name may stand in a sentence (who attends Harbourview International School).
        const std::string_view last = words.back().text;
        const bool institution = last == "School" || last == "Academy" || last == "Institute" ||
                                 last == "Kindergarten" || last == "Inn" || last == "Hostel" || last == "Guesthouse";
        const bool after_lower_word = i > 0 && i < start && s[i - 1] >= 'a' && s[i - 1] <= 'z';
        if (i > 0 && (is_ascii_alpha(s[i - 1]) || s[i - 1] == ',' || s[i - 1] == '.') &&
            !(institution && after_lower_word))
            return;
        std::size_t j = m.end;
        while (j < s.size() && s[j] == ' ') ++j;
        if (j < s.size() && (is_ascii_alnum(s[j]) || static_cast<unsigned char>(s[j]) == 0xC3)) return;
        // Inside a firm's name with its legal form (Greenway Trading (Shenzhen) Co., Ltd.) it adds nothing.
        const std::size_t cs = t.ch(start), ce = t.ch(m.end);
        for (std::size_t k = first_org; k < out.size(); ++k)
            if (out[k].kind == Kind::Org && out[k].start <= cs && ce <= out[k].end) return;
        push(t, out, start, m.end, Kind::Org);
    });
}

// Indonesian firms, whose legal form stands in front (PT Sumber Alam Makmur Tbk, CV Karya Abadi): the
// form and at least two capitalised words, maybe the listed company's Tbk after them.
void front_forms(const CharText& t, Spans& out) {
    if (!contains_any(t.text, {"PT", "CV"})) return;
    static LazyRegex R;
    const Regex& r = rules::re(
        R,
        R"re(\b(?:PT|CV)\.?[ ]+(\p{Lu}[\p{Ll}\p{Lu}0-9&'\-]*(?:[ ]+(?:&[ ]+)?\p{Lu}[\p{Ll}\p{Lu}0-9&'\-]*){1,5})(?:,?[ ]+Tbk\.?)?)re");
    static constexpr std::string_view NOT_FIRMS[] = {"Monday",   "Tuesday", "Wednesday", "Thursday", "Friday",
                                                     "Saturday", "Sunday",  "Session",   "Sessions", "Time"};
    r.for_each_captures(t.text, [&](const Captures& c) {
        const std::string_view name = group_text(t.text, c, 1);
        for (const auto& w : split_words(name))
            if (std::ranges::find(NOT_FIRMS, w.text) != std::end(NOT_FIRMS)) return;
        push(t, out, c.whole().start, c.whole().end, Kind::Org);
    });
}

// Courts (with a level word or as a People's Court of a place), solicitors' firms and bank branches.
void courts(const CharText& t, Spans& out) {
    if (!contains_any(t.text, {"Court", "Solicitors", "Bank"})) return;
    static LazyRegex COURT;
    static const WordSet determiners(COURT_DETERMINERS);
    static const WordSet generic(COURT_WORDS);
    static const WordSet lead(LEAD_WORDS);
    const Regex& r = rules::re(
        COURT,
        R"re(\b(?:(?:[A-Z][a-z]+[ \t]+){1,4}(?:High|Intermediate|District|Higher|Maritime|Commercial|County|Circuit|Municipal)?[ \t]*(?:People[’']s[ \t]+)?Court(?:[ \t]+of[ \t]+(?:[A-Z][a-z]+[ \t]*){1,3}(?:City|District|County|Province)?)?|(?:Intermediate|Higher|High|Basic)?[ \t]*People[’']s[ \t]+Court[ \t]+of[ \t]+(?:[A-Z][a-z]+[ \t]*){1,3}(?:City|District|County|Province)?|(?:[A-Z][a-z]+[ \t]+){1,3}Solicitors|Bank[ \t]+of[ \t]+(?:[A-Z][a-z]+[ \t]+){1,6}(?:Sub-branch|Sub-Branch|Branch))\b)re");
    r.for_each(t.text, [&](Match m) {
        std::string_view match = t.text.substr(m.start, m.end - m.start);
        auto words = split_words(match);
        if (words.empty()) return;
        // The name runs from the first word to the end of the last: surrounding blanks trimmed.
        std::size_t name_end = words.back().at + words.back().text.size();
        if (determiners.contains(words[0].text) && words.size() < 4) return;
        if (std::ranges::all_of(words, [&](const Word& w) { return generic.contains(w.text); })) return;
        std::size_t first = 0;
        while (words.size() - first >= 3 && lead.contains(words[first].text)) ++first;
        push(t, out, m.start + words[first].at, m.start + name_end, Kind::Org);
    });
}

}  // namespace orgs

// --- Addresses ---

namespace addresses {

// A house number, street name and street type, with optional flat or unit parts, place parts and a
// postal code; it may run over a line break.
void streets(const CharText& t, Spans& out) {
    // Every street type contains one of these.
    if (!contains_any(t.text, {"St", "Road", "Rd", "Ave", "Boulevard", "Blvd", "Lane", "Ln", "Dr", "Way", "Parkway",
                               "Pkwy", "Court", "Ct", "Pl", "Sq", "Terrace", "Highway", "Hwy"}))
        return;
    static LazyRegex STREET;
    const Regex& r = rules::re(
        STREET,
        R"re(\b(?:(?:No\.?|Plot|Lot|Lane|Blk\.?|Block)[ \t]*)?(?:(?:Flat|Apt\.?|Suite|Unit|Room|Rm\.?)[ \t]*[0-9A-Z]+[,\s]+)?\d{1,6}[A-Z]?,?[ \t]+(?:(?:[A-Z][A-Za-z'\-]*|\d{1,3}(?:st|nd|rd|th))[ \t]+){1,4}(?:Street|St|Road|Rd|Avenue|Ave|Boulevard|Blvd|Lane|Ln|Drive|Dr|Way|Parkway|Pkwy|Court|Ct|Place|Pl|Square|Sq|Terrace|Highway|Hwy)\b\.?(?:[ \t]+\d{1,3}[A-Z]?\b)?(?:[,\s]+(?:(?:Flat|Apt\.?|Suite|Unit|Floor|Fl\.?|Room|Rm\.?|#)[ \t]*[0-9A-Z\-]+)(?:[ \t]+[A-Z][A-Za-z'\-]*(?:[ \t]+[A-Z][A-Za-z'\-]*){0,3})?)?(?:,[ \t]*[A-Z](?:[a-z][A-Za-z'\-]*|[A-Z]+\b)(?:[ \t]+[A-Z](?:[a-z][A-Za-z'\-]*|[A-Z]+\b)){0,3}){0,4}(?:,?[ \t]*[A-Z]{2}[ \t]+\d{5}(?:-\d{4})?|,?[ \t]*[A-Z]{1,2}\d[A-Z\d]?[ \t]+\d[A-Z]{2}|,?[ \t]*\d{4,6})?)re");
    // The flat, floor, block or tower parts written before the house number ("Room 1802, Tower 2, Times
    // Square": the number is the tower's), which the pattern takes only one of; a floor may be written
    // 23/F or 23rd Floor, and a building by its name (Room 2305, 23/F, Jin Mao Tower, 88 Century Avenue).
    static LazyRegex UNITS_BEFORE;
    const Regex& units_before = rules::re(
        UNITS_BEFORE,
        R"re((?:(?:\b(?:Flat|Apt|Apartment|Suite|Unit|Room|Rm|Office|Shop|Floor|Fl|Block|Blk|Tower|Building|Bldg)\.?[ \t]*(?:[0-9A-Z][0-9A-Z\-]*)?|\b\d{1,3}/?F\b|\b\d{1,3}(?:st|nd|rd|th)[ \t]+Floor|\b(?:[A-Z][a-z]+[ \t]+){1,3}(?:Tower|Building|Plaza|Centre|Center|Mansion|Villas|Villa|Gardens|Garden|Court|Residences|Residence|Estate|Apartments|Mall)(?:[ \t]+[0-9A-Z]{1,3})?)[ \t]*,?[ \t]*)+$)re");
    // The same chain with a building of any name among its parts (Flat 8, 21/F, Tower 2, The Gateway):
    // taken only when the chain also holds a flat, floor, block or tower word.
    static LazyRegex NAMED_BEFORE;
    const Regex& named_before = rules::re(
        NAMED_BEFORE,
        R"re((?:(?:\b(?:Flat|Apt|Apartment|Suite|Unit|Room|Rm|Office|Shop|Floor|Fl|Block|Blk|Tower|Building|Bldg)\.?[ \t]*(?:[0-9A-Z][0-9A-Z\-]*)?|\b\d{1,3}/?F\b|\b\d{1,3}(?:st|nd|rd|th)[ \t]+Floor|\b(?:The[ \t]+)?[A-Z][a-z]+(?:[ \t]+[A-Z][a-z]+){0,2}(?:[ \t]+[0-9A-Z]{1,3})?)[ \t]*,[ \t]*)+$)re");
    static LazyRegex UNIT_WORD;
    const Regex& unit_word = rules::re(
        UNIT_WORD,
        R"re(\b(?:Flat|Apt|Apartment|Suite|Unit|Room|Rm|Office|Shop|Floor|Block|Blk|Tower|Building|Bldg)\b|\d/?F\b)re");
    r.for_each(t.text, [&](Match m) {
        std::size_t end = m.end;
        while (end > m.start && (t.text[end - 1] == ',' || t.text[end - 1] == ' ')) --end;
        std::size_t start = m.start;
        // At most 80 bytes back, from the start of a character: the search needs whole characters.
        std::size_t from = start > 80 ? start - 80 : 0;
        while (from < start && utf8::is_continuation(t.text[from])) ++from;
        const std::string_view window = t.text.substr(from, start - from);
        // Of the two chains the one that starts first: a building name of four words (Raffles City Office
        // Tower) is too long for the chain of any names, and the chain of building words reads it whole.
        if (auto named = named_before.find_at(window);
            named && named->end > named->start && unit_word.find_at(window.substr(named->start)))
            start = from + named->start;
        if (auto before = units_before.find_at(window); before && before->end > before->start)
            start = std::min(start, from + before->start);
        push(t, out, start, end, Kind::Address);
    });
}

// A street without a house number after the flat, floor or building parts that place it (Office 1204, Al
// Moosa Tower 2, Sheikh Zayed Road, Dubai): the parts, the street and the place parts after it.
void streets_after_units(const CharText& t, Spans& out) {
    if (!contains_any(t.text, {"Road", "Street", "Avenue", "Boulevard", "Lane", "Highway"})) return;
    static LazyRegex R;
    const Regex& r = rules::re(
        R,
        R"re(\b(?:Flat|Apt\.?|Apartment|Suite|Unit|Room|Rm\.?|Office|Shop)[ \t]*[0-9A-Z][0-9A-Z\-]*,[ \t]*(?:(?:[A-Z][A-Za-z'\-]*[ \t]+){0,3}(?:Tower|Building|Block|Plaza|Centre|Center|Mansion|Floor)(?:[ \t]+[0-9A-Z]{1,3})?,[ \t]*|\d{1,3}/F,[ \t]*){0,3}(?:[A-Z][A-Za-z'\-]*[ \t]+){1,4}(?:Street|Road|Avenue|Boulevard|Lane|Highway)\b(?:,[ \t]*[A-Z][A-Za-z '\-]{1,30}){0,4})re");
    r.for_each(t.text, [&](Match m) { push(t, out, m.start, m.end, Kind::Address); });
}

// The street and its house number alone, where the street word leaves no doubt (Industriestr. 42,
// Hauptstraße 5, Rue de la Paix 12, Via Roma 3): the postal code and the town may follow on the next
// line, which the address block takes.
void street_only(const CharText& t, Spans& out, std::size_t first) {
    static LazyRegex STREET_ONLY;
    const Regex& street_only = rules::re(
        STREET_ONLY,
        R"re(\b(?:[A-Z][\p{L}'\-]*(?i:straße|strasse|str\.|gasse|allee|platz|weg|gracht|straat|laan|vej|gade|vägen|gatan|katu|veien)|(?:Rue|Via|Viale|Piazza|Corso|Calle|Avenida|Rua)(?:[ \t]+[\p{L}'\-]+){1,3})[ \t]+\d{1,3}[a-zA-Z]?\b)re");
    street_only.for_each(t.text, [&](Match m) {
        // A number that goes on after a dot or a slash (Platz 5.2, Weg 3/2024) is no house number.
        if (m.end < t.text.size() && (t.text[m.end] == '.' || t.text[m.end] == '/') && m.end + 1 < t.text.size() &&
            is_ascii_digit(t.text[m.end + 1]))
            return;
        // Where the whole address with its town was found, the street alone adds nothing.
        const std::size_t cs = t.ch(m.start), ce = t.ch(m.end);
        for (std::size_t k = first; k < out.size(); ++k)
            if (out[k].kind == Kind::Address && out[k].start <= cs && ce <= out[k].end) return;
        push(t, out, m.start, m.end, Kind::Address);
    });
}

// A European address: the street (a street word at its end or its start), its house number (and door: 12/4)
// after it, the postal code and the town, maybe the country (Robert-Bosch-Straße 17, 73037 Göppingen;
// Keizersgracht 452, 1016 GD Amsterdam; Via Roma 12, 00184 Roma; ul. Polna 8, 00-635 Warszawa).
void house_number_after_street(const CharText& t, Spans& out) {
    const std::size_t first = out.size();
    if (t.text.find(',') == std::string_view::npos) return street_only(t, out, first);
    static LazyRegex R;
    const Regex& r = rules::re(
        R,
        R"re(\b(?:[A-Z][\p{L}'\-]*(?i:straße|strasse|str\.|weg|gasse|platz|allee|gracht|laan|straat|plein|vej|gade|vägen|gatan|gata|ring|damm|ufer|kade|dijk|singel|markt|kai|chaussee|steig|pfad|katu|tie|kuja|väylä|polku|gate|gaten|veien|gränd|torget)|(?:Am|Im|An[ \t]+(?:der|den|dem)|Auf[ \t]+(?:der|dem)|In[ \t]+der|Zum|Zur)[ \t]+[A-Z][\p{L}'\-]+|(?:Rue|Via|Calle|Avenida|Viale|Piazza|Corso|Avenue|Boulevard)(?:[ \t]+[\p{L}'\-]+){1,3}|(?:ul|al)\.[ \t]+[A-Z][\p{L}'\-]+(?:[ \t]+[A-Z][\p{L}'\-]+)?)[ \t]+\d{1,4}(?:[ ]?[a-zA-Z](?:[ ]\d{1,3})?)?(?:/\d{1,4})?,[ \t]*(?:\d{4,5}|\d{2}-\d{3})(?:[ \t]?[A-Z]{2})?[ \t]+[A-Z][\p{L}\-]+(?:[ \t]+[A-Z][\p{L}\-]+)?(?:,[ \t]*(?:The[ \t]+)?[A-Z][\p{L}]+(?:[ \t]+[A-Z][\p{L}]+)?)?)re");
    r.for_each(t.text, [&](Match m) { push(t, out, m.start, m.end, Kind::Address); });
    // Without a postal code where the street word leaves no doubt (Av. Providencia 1208, Santiago, Chile):
    // the street, its number and the town, maybe the country.
    static LazyRegex NO_CODE;
    const Regex& no_code = rules::re(
        NO_CODE,
        R"re(\b(?:Av\.|Avda\.|Avenida|Calle|Rua|Rue)[ \t]+[A-Z][\p{L}'\-]*(?:[ \t]+[\p{L}'\-]+){0,3}[ \t]+\d{1,5}[a-zA-Z]?,[ \t]*[A-Z][\p{L}\-]+(?:[ \t]+[A-Z][\p{L}\-]+)?(?:,[ \t]*[A-Z][\p{L}]+(?:[ \t]+[A-Z][\p{L}]+)?)?)re");
    no_code.for_each(t.text, [&](Match m) { push(t, out, m.start, m.end, Kind::Address); });
    street_only(t, out, first);
}

// Streets of Malaysia and Indonesia (No. 8, Jalan SS 15/4, 47500 Subang Jaya, Selangor; Lot 5, Jalan Tun Razak, 50400
// Kuala Lumpur): the lot or house number, the Jalan, Lorong or Persiaran and its name, maybe a garden
// estate (Taman Desa), the postal code of five digits, the town and the state.
void malay_streets(const CharText& t, Spans& out) {
    if (!contains_any(t.text, {"Jalan", "Jln", "Jl.", "Lorong", "Lrg", "Persiaran", "Lebuh"})) return;
    static LazyRegex R;
    const Regex& r = rules::re(
        R,
        R"re(\b(?:(?:No\.?|Lot|Unit|Blk\.?|Block)[ \t]*[0-9A-Z][0-9A-Z\-/]*,?[ \t]*)?(?:Jalan|Jln\.?|Jl\.|Lorong|Lrg\.?|Persiaran|Lebuhraya|Lebuh)[ \t]+[\p{L}0-9][\p{L}0-9/\-.]*(?:[ \t]+[\p{L}0-9][\p{L}0-9/\-.]*){0,5}(?:,[ \t]*(?:Taman|Bandar|Kampung|Seksyen|Section|Kel\.|Kec\.)[ \t]+[\p{L}0-9][\p{L}0-9 /\-]{0,30})?(?:,[ \t]*\d{5}[ \t]+\p{Lu}\p{L}+(?:[ \t]+\p{Lu}\p{L}+){0,3}(?:,[ \t]*\p{Lu}\p{L}+(?:[ \t]+\p{Lu}\p{L}+){0,2}){0,2}|(?:,[ \t]*\p{Lu}\p{L}+(?:[ \t]+\p{Lu}\p{L}+){0,2}){1,3}[ \t]+\d{5}(?:,[ \t]*\p{Lu}\p{L}+(?:[ \t]+\p{Lu}\p{L}+){0,2})?)?)re");
    r.for_each(t.text, [&](Match m) {
        const std::string_view found = t.text.substr(m.start, m.end - m.start);
        // A street's name alone is no address: it needs its number before it or its postal code after it.
        const bool numbered = !found.starts_with("Jalan") && !found.starts_with("Jln") && !found.starts_with("Jl.") &&
                              !found.starts_with("Lorong") && !found.starts_with("Lrg") &&
                              !found.starts_with("Persiaran") && !found.starts_with("Lebuh");
        static LazyRegex CODE;
        if (!numbered && !rules::re(CODE, R"re(\b\d{5}\b)re").find_at(found)) return;
        push(t, out, m.start, m.end, Kind::Address);
    });
}

// An address of a Chinese place written in English, which often names no street (4F, Bldg 3, Honghualing
// Industrial Park, Xili, Nanshan, Shenzhen): a flat, floor, building or house-number part first, then
// parts set apart by commas up to the last one that names a city or a province, maybe with its postal
// code and the country.
void chinese_places(const CharText& t, Spans& out) {
    static constexpr std::string_view CITIES =
        "Beijing|Shanghai|Tianjin|Chongqing|Shenzhen|Guangzhou|Hangzhou|Nanjing|Suzhou|Wuhan|Chengdu|Xi'an|Xian|"
        "Xiamen|Qingdao|Dalian|Shenyang|Changsha|Zhengzhou|Jinan|Hefei|Fuzhou|Ningbo|Wuxi|Dongguan|Foshan|Zhuhai|"
        "Kunming|Nanning|Harbin|Changchun|Shijiazhuang|Taiyuan|Nanchang|Guiyang|Lanzhou|Urumqi|Hohhot|Haikou|Sanya|"
        "Zhongshan|Huizhou|Changzhou|Yantai|Wenzhou|Shaoxing|Jiaxing|Nantong|Xuzhou|Tangshan|Baoding|Guangdong|"
        "Jiangsu|Zhejiang|Shandong|Fujian|Sichuan|Hubei|Hunan|Henan|Hebei|Anhui|Jiangxi|Liaoning|Jilin|Heilongjiang|"
        "Shaanxi|Shanxi|Yunnan|Guizhou|Guangxi|Hainan|Gansu|Qinghai|Ningxia|Xinjiang|Inner Mongolia";
    if (t.text.find(',') == std::string_view::npos) return;
    static LazyRegex R;
    const Regex& r = rules::re_with(R, [] {
        return std::string(
                   R"re(\b(?:\d{1,3}/?F|\d{1,3}(?:st|nd|rd|th)[ \t]+Floor|(?:Room|Rm|Unit|Suite|Flat|Floor|Fl|Bldg|Building|Block|Blk|Tower)\.?[ \t]*[0-9A-Z][0-9A-Z\-]*)(?:,?[ \t]+[A-Za-z0-9][A-Za-z0-9'\-.]*){0,6}(?:,[ \t]*[A-Za-z0-9][A-Za-z0-9'\-.]*(?:[ \t]+[A-Za-z0-9][A-Za-z0-9'\-.]*){0,6}){0,8}?,[ \t]*(?:)re") +
               std::string(CITIES) + R"re()(?:[ \t]+(?:City|Province|Municipality))?\b(?:,[ \t]*(?:)re" +
               std::string(CITIES) +
               R"re()(?:[ \t]+Province)?)?(?:,?[ \t]*\d{6})?(?:,?[ \t]*(?:P\.?[ \t]?R\.?[ \t]?|People's Republic of )?China)?)re";
    });
    const std::size_t first = out.size();
    r.for_each(t.text, [&](Match m) {
        // The city ends the address: a word after it makes it part of a phrase (Shanghai edition).
        std::size_t j = m.end;
        while (j < t.text.size() && (t.text[j] == ' ' || t.text[j] == '\t')) ++j;
        if (j < t.text.size() &&
            (is_ascii_upper(t.text[j]) || chars::is_ascii_lower(t.text[j]) || is_ascii_digit(t.text[j])))
            return;
        // Where a street pass took the same address, it is not taken twice.
        const std::size_t cs = t.ch(m.start), ce = t.ch(m.end);
        for (std::size_t k = 0; k < first; ++k)
            if (out[k].kind == Kind::Address && out[k].start <= cs && ce <= out[k].end) return;
        push(t, out, m.start, m.end, Kind::Address);
    });
}

// The lines after an address that still belong to it: the postal code and the town (73037 Göppingen;
// London SW3 4RP; Austin, TX 78701; Singapore 560123), the country. The address is taken again over them.
void address_blocks(const CharText& t, Spans& out, std::size_t first) {
    const std::string_view s = t.text;
    if (s.find('\n') == std::string_view::npos) return;
    static LazyRegex LINE;
    const Regex& line_re = rules::re(
        LINE,
        R"re(^[ \t]*(?:(?:[A-Z]{1,2}-)?\d{4,6}(?:[ ]?[A-Z]{2})?[ \t]+\p{Lu}[\p{L}\-]+(?:[ \t]+\p{Lu}[\p{L}\-]+){0,2}(?:,[ \t]*\p{Lu}\p{L}+(?:[ \t]+\p{Lu}\p{L}+){0,2})?|\p{Lu}[\p{L}\-]+(?:[ \t]+\p{Lu}[\p{L}\-]+){0,2},?[ \t]+(?:[A-Z]{1,2}\d[A-Z\d]?[ ]\d[A-Z]{2}|[A-Z]{2}[ \t]+\d{5}(?:-\d{4})?|\d{4,6})|Singapore[ \t]+\d{6}|United Kingdom|United States(?: of America)?|USA|UK|Germany|Deutschland|France|Italy|Italia|Spain|España|Netherlands|The Netherlands|Belgium|Switzerland|Schweiz|Austria|Österreich|Sweden|Norway|Denmark|Finland|Poland|Czech Republic|Hungary|Portugal|Ireland|Canada|Australia|New Zealand|Singapore|Malaysia|Indonesia|Thailand|Vietnam|Philippines|Japan|South Korea|Korea|India|Turkey|Türkiye|Mexico|Brazil|Chile|United Arab Emirates|UAE)[ \t,.]*$)re");
    const std::size_t n = out.size();
    for (std::size_t k = first; k < n; ++k) {
        if (out[k].kind != Kind::Address) continue;
        std::size_t end = t.byte_of(out[k].end);
        // The address ends its line.
        std::size_t at = end;
        while (at < s.size() && (s[at] == ' ' || s[at] == '\t' || s[at] == ',')) ++at;
        std::size_t grown = end;
        for (int lines = 0; lines < 3; ++lines) {
            if (at < s.size() && s[at] == '\r') ++at;
            if (at >= s.size() || s[at] != '\n') break;
            const std::size_t from = at + 1;
            std::size_t to = s.find('\n', from);
            if (to == std::string_view::npos) to = s.size();
            std::size_t line_end = to;
            if (line_end > from && s[line_end - 1] == '\r') --line_end;
            const std::string_view line = s.substr(from, line_end - from);
            if (line.empty() || !line_re.find_at(line)) break;
            grown = line_end;
            while (grown > from &&
                   (s[grown - 1] == ' ' || s[grown - 1] == '\t' || s[grown - 1] == ',' || s[grown - 1] == '.'))
                --grown;
            at = to;
        }
        if (grown > end) push(t, out, t.byte_of(out[k].start), grown, Kind::Address);
    }
}

void po_boxes(const CharText& t, Spans& out) {
    static LazyRegex POBOX;
    const Regex& r = rules::re(POBOX, R"re(\b(?:P\.?[ \t]?O\.?[ \t]?Box|PO Box|Post Office Box)[ \t]+\d+)re");
    r.for_each(t.text, [&](Match m) { push(t, out, m.start, m.end, Kind::Address); });
}

}  // namespace addresses

// --- Numbers ---

namespace numbers {

// International numbers outside mainland China (+86 is left to the Chinese digit-run pass). The number
// is read as whole runs of digits (+91 98450 31726, +62 812-3456-7890): a run is never cut, so no
// digit of it is left outside the span. Runs after the first are taken while the number stays within
// 15 digits, which leaves a year or a count written after the number alone.
void international(const CharText& t, Spans& out) {
    static LazyRegex INTL;
    const Regex& r = rules::re(
        INTL, R"re(\+(?:[1-79]\d{0,2}|8[0-57-9]\d?)[\s\-.]?(?:\(\d{1,4}\)[\s\-.]?)?\d+(?:[ \t\-.]\d+){0,5})re");
    r.for_each(t.text, [&](Match m) {
        std::size_t digits = 0, end = m.start;
        for (std::size_t i = m.start; i < m.end;) {
            if (!is_ascii_digit(t.text[i])) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < m.end && is_ascii_digit(t.text[j])) ++j;
            if (digits + (j - i) > 15) break;
            digits += j - i;
            end = j;
            i = j;
        }
        if (digits >= 8 && digits <= 15) push(t, out, m.start, end, Kind::Phone);
    });
}

// United States social security numbers.
void ssn(const CharText& t, Spans& out) {
    if (t.text.find('-') == std::string_view::npos) return;
    static LazyRegex SSN;
    const Regex& r = rules::re(SSN, R"re(\b\d{3}-\d{2}-\d{4}\b)re");
    r.for_each(t.text, [&](Match m) { push(t, out, m.start, m.end, Kind::IdNumber); });
}

// The kind of a labelled identifier, from its label in ASCII lower case.
Kind label_kind(std::string_view label) {
    auto begins = [&](std::initializer_list<std::string_view> ps) {
        return std::ranges::any_of(ps, [&](std::string_view p) { return label.starts_with(p); });
    };
    auto contains = [&](std::initializer_list<std::string_view> ps) {
        return std::ranges::any_of(ps, [&](std::string_view p) { return label.find(p) != std::string_view::npos; });
    };
    if (begins({"passport"})) return Kind::Passport;
    if (contains({"permit"})) return Kind::Permit;
    if (contains({"id card", "identity", "national", "licen"})) return Kind::IdNumber;
    if (begins({"account", "acct", "iban", "swift"})) return Kind::BankCard;
    if (begins({"policy"})) return Kind::Policy;
    if (begins({"invoice"})) return Kind::Invoice;
    if (contains({"patient", "medical"}) || label == "mrn") return Kind::MedicalNo;
    if (begins({"case"})) return Kind::CaseNo;
    return Kind::OtherId;
}

// A value with at least one digit after an English label (the label's "No." may open the next line, as
// a wrapped sentence leaves it); the label picks the kind and the span covers the value only.
void labeled(const CharText& t, Spans& out) {
    static LazyRegex LABELED;
    const Regex& r = rules::re(
        LABELED,
        R"re((?i:(passport|id card|identity card|national id|driver'?s licen[cs]e|licen[cs]e|(?:work |residence |employment )?permit|account|acct|iban|swift|policy|invoice|employee id|staff id|member(?:ship)? id|customer id|patient id|medical record|mrn|case|contract|order)[ \t]*(?:\n[ \t]*(?:no\.?|number)|(?:no\.?|number|#|id)?)[ \t]*(?:[:：#]|is)?[ \t]*)([A-Z0-9][A-Z0-9\-/ ]{4,32}[A-Z0-9]))re");
    r.for_each_captures(t.text, [&](const Captures& c) {
        auto value = c.get(2);
        if (!value || !has_ascii_digit(group_text(t.text, c, 2))) return;
        std::string label(group_text(t.text, c, 1));
        for (char& ch : label)
            if (is_ascii_upper(ch)) ch = static_cast<char>(ch - 'A' + 'a');
        push(t, out, value->start, value->end, label_kind(label));
    });
}

// Numbers of hotel folios, tickets, bookings and memberships after their English label (Folio No.: 8812345,
// Frequent Flyer No. XY 5520 8817 3, Conf. No. 83920174, Booking Ref: ABC123): the value only, with a digit.
void travel_numbers(const CharText& t, Spans& out) {
    static LazyRegex R;
    const Regex& r = rules::re(
        R,
        R"re((?i:\b(?:folio|guest|member(?:ship)?|loyalty(?:[ ](?:card|program(?:me)?|account))?|rewards?|frequent[ \-]?fl(?:y|i)er|ffp?|conf(?:irmation)?\.?|reservation|booking|ticket|e-?ticket|voucher|pnr|record[ ]locator)(?:(?:[ \t]*(?:no\.?|number|num\.?|#|ref(?:erence)?\.?|code|id))[ \t]*[:：#]?|[ \t]*[:：])[ \t]*)([A-Z0-9][A-Z0-9\-/ ]{2,30}[A-Z0-9]))re");
    const std::string_view s = t.text;
    r.for_each_captures(s, [&](const Captures& c) {
        auto value = c.get(1);
        if (!value) return;
        std::size_t end = value->end;
        // A capital that opens the next word (8812345 Room …) is no part of the value.
        while (end < s.size() && is_ascii_alpha(s[end])) {
            const std::size_t blank = s.rfind(' ', end);
            if (blank == std::string_view::npos || blank <= value->start) return;
            end = blank;
        }
        const std::string_view v = s.substr(value->start, end - value->start);
        if (!has_ascii_digit(v) || v.size() < 4) return;
        push(t, out, value->start, end, Kind::OtherId);
    });
}

}  // namespace numbers

// --- Case numbers ---

namespace case_numbers {

// Hong Kong action numbers: court prefix, number, '/', year.
void hong_kong(const CharText& t, Spans& out) {
    if (t.text.find('/') == std::string_view::npos) return;
    static LazyRegex HK;
    const Regex& r = rules::re(
        HK,
        R"re(\b(?:HCA|HCMP|HCAL|HCCW|HCB|HCCC|HCMA|CACV|CACC|CAMP|FACV|FACC|DCCJ|DCEC|DCCC|LBTC|HCPI|DCPI)[ \t]?\d{1,6}/(?:19|20)\d{2}\b)re");
    r.for_each(t.text, [&](Match m) { push(t, out, m.start, m.end, Kind::CaseNo); });
}

// Neutral citations: bracketed year, court code, number, optional division.
void citations(const CharText& t, Spans& out) {
    static LazyRegex CITE;
    const Regex& r = rules::re(
        CITE,
        R"re(\[(?:19|20)\d{2}\][ \t]?(?:HKCFI|HKCFA|HKCA|HKDC|EWHC|EWCA|UKSC|UKPC|SGHC|SGCA)[ \t]?\d{1,6}(?:[ \t]?\((?:Comm|Ch|QB|KB|TCC|Fam|Admin|Pat|IPEC)\))?)re");
    r.for_each(t.text, [&](Match m) { push(t, out, m.start, m.end, Kind::CaseNo); });
}

// True when "no" occurs in any letter case; every labelled case number holds it.
bool has_no(std::string_view s) {
    for (std::size_t i = s.find_first_of("oO"); i != std::string_view::npos; i = s.find_first_of("oO", i + 1))
        if (i > 0 && (s[i - 1] == 'n' || s[i - 1] == 'N')) return true;
    return false;
}

// 'Action No.', 'Claim No.' and the like with a value holding a digit; the span keeps the label.
void labeled(const CharText& t, Spans& out) {
    if (!has_no(t.text)) return;
    static LazyRegex LABEL;
    const Regex& r = rules::re(
        LABEL,
        R"re((?i:\b(?:action|claim|case|appeal|application|arbitration)[ \t]+no\.?[ \t]*)([A-Z0-9][A-Z0-9\-/]{2,24}(?:[ \t]+OF[ \t]+(?:19|20)\d{2})?))re");
    r.for_each_captures(t.text, [&](const Captures& c) {
        if (!has_ascii_digit(group_text(t.text, c, 1))) return;
        push(t, out, c.whole().start, c.whole().end, Kind::CaseNo);
    });
}

}  // namespace case_numbers

void detect(const CharText& t, std::vector<Span>& out) {
    if (std::ranges::none_of(t.text, is_ascii_upper)) return;
    const std::size_t first_person = out.size();
    persons::titled(t, out);          // 1
    persons::labeled(t, out);         // 2
    given_names::known(t, out);       // 3
    pinyin_names::romanised(t, out);  // 4
    salutations::greeted(t, out);
    persons::cn_cue(t, out);  // 5
    names_after_cues(t, out);
    names_in_brackets(t, out);
    signatures(t, out);
    names_in_sentences(t, out);
    names_in_columns(t, out);
    surname_comma_given(t, out);
    korean_japanese_names(t, out);
    vietnamese_names(t, out);
    cantonese_names(t, out);
    patronymic_names(t, out);
    names_before_phones(t, out);
    names_in_cells(t, out);
    names_after_bare_cues(t, out);
    names_in_chinese_text(t, out);
    names_in_aligned_columns(t, out);
    names_opening_sentences(t, out);
    chat_speakers(t, out);
    mail_header_names(t, out);
    names_under_keys(t, out);
    names_before_addresses(t, out);
    names_beside_chinese_names(t, out);
    names_listed_after_names(t, out, first_person);
    names_listed_before_names(t, out, first_person);
    extend_names(t, out, first_person);
    given_names::again(t, out, first_person);
    const std::size_t first_org = out.size();
    orgs::companies(t, out);  // 6
    orgs::front_forms(t, out);
    orgs::trade_names(t, out, first_org);
    orgs::courts(t, out);  // 7
    const std::size_t first_address = out.size();
    addresses::streets(t, out);  // 8
    addresses::streets_after_units(t, out);
    addresses::house_number_after_street(t, out);
    addresses::malay_streets(t, out);
    addresses::chinese_places(t, out);
    addresses::po_boxes(t, out);  // 9
    addresses::address_blocks(t, out, first_address);
    numbers::international(t, out);  // 10
    numbers::ssn(t, out);            // 11
    numbers::labeled(t, out);        // 12
    numbers::travel_numbers(t, out);
    case_numbers::hong_kong(t, out);  // 13
    case_numbers::citations(t, out);  // 14
    case_numbers::labeled(t, out);    // 15
}

}  // namespace quorl::en
