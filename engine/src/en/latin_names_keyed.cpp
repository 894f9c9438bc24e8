// Names in Latin letters that an export or a log writes without a label a sentence would read: the value
// of a name's key in JSON, YAML and key=value lines ("name":"Olusegun Adeyemi", name_en: Halidan Wusiman),
// and the name a mail address carries before it (Oyelaran Babatunde <tunde@example.dev>, as version logs
// and mailing lists print their authors).
#include <algorithm>
#include <string>
#include <string_view>

#include "detect/patterns.h"
#include "latin_names.h"

namespace quorl::en {

namespace {

bool letter_byte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (static_cast<unsigned char>(c) & 0x80) != 0;
}

// True when the text is about people: a key or a word of a person's contact, birth or papers stands in it.
bool about_people(std::string_view s) {
    std::string lower(s);
    std::ranges::transform(lower, lower.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
    for (std::string_view w : {"mobile", "phone", "gender", "birth", "email", "passport", "id_card", "idcard", "wechat",
                               "手机", "电话", "身份证"})
        if (lower.find(w) != std::string::npos) return true;
    return false;
}

// True when the name at bytes [start, end) is a person's: two to four words, not all in capitals unless the
// key says a name part stands there, or one word after a key of one part of a name (first_name, surname).
bool keyed_person(std::string_view s, std::size_t start, const NameWords& run, bool part_key) {
    if (run.words == 0 || run.words > 4) return false;
    if (run.words == 1 && !part_key) return false;
    if (run.words > 1 && run.capitals == run.words && !part_key) return false;
    return !names_no_person(s, start, run.end);
}

}  // namespace

void names_under_keys(const CharText& t, std::vector<Span>& out) {
    const std::string_view s = t.text;
    static LazyRegex KEY;
    // Group 1 the key of a name part, group 2 the quote that opens the value.
    const Regex& key = rules::re(
        KEY,
        R"re((?i)(?:^|[\s{,;&?])["']?(?:(?:full|real|legal|english|contact|emergency|customer|member|holder|passenger|guest|applicant|employee|student|patient)_?)?(?:(first|given|last|family|sur|middle)_?)?name(?:_?(?:en|english|latin|pinyin))?["']?[ \t]*[:=][ \t]*(["']?))re");
    if (s.find("name") == std::string_view::npos && s.find("Name") == std::string_view::npos) return;
    int people = -1;  // not yet asked
    key.for_each_captures(s, [&](const Captures& c) {
        const std::size_t at = c.whole().end;
        if (at >= s.size() || !letter_byte(s[at])) return;
        const NameWords run = name_words_at(s, at);
        const auto quote = c.get(2);
        const bool quoted = quote && quote->end > quote->start;
        // The name is the whole value: its closing quote, or the line's end, a comment or a separator.
        std::size_t after = run.end;
        if (quoted) {
            if (after >= s.size() || s[after] != s[quote->start]) return;
        } else {
            while (after < s.size() && (s[after] == ' ' || s[after] == '\t')) ++after;
            if (after < s.size() && s[after] != '\n' && s[after] != '\r' && s[after] != '#' && s[after] != ',' &&
                s[after] != '&' && s[after] != ';')
                return;
        }
        const bool part_key = c.get(1) && c.get(1)->end > c.get(1)->start;
        if (!keyed_person(s, at, run, part_key)) return;
        if (people < 0) people = about_people(s) ? 1 : 0;
        if (people == 0) return;
        push_latin_name(t, out, at, run.end, true);
    });
}

void names_before_addresses(const CharText& t, std::vector<Span>& out) {
    const std::string_view s = t.text;
    static LazyRegex ADDRESS;
    const Regex& address =
        rules::re(ADDRESS, R"re( <[A-Za-z0-9._%+\-]+@[A-Za-z0-9\-]+(?:\.[A-Za-z0-9\-]+)*\.[A-Za-z]{2,}>)re");
    if (s.find(" <") == std::string_view::npos) return;
    address.for_each(s, [&](const Match& m) {
        // Back over the words before the address while each is made of letters, hyphens, dots and apostrophes.
        std::size_t start = m.start;
        for (int words = 0; words < 5; ++words) {
            std::size_t i = start;
            while (i > 0 && s[i - 1] == ' ') --i;
            std::size_t j = i;
            while (j > 0 && (letter_byte(s[j - 1]) || s[j - 1] == '-' || s[j - 1] == '\'' || s[j - 1] == '.')) --j;
            if (j == i || (j > 0 && s[j - 1] != ' ' && s[j - 1] != '\t' && s[j - 1] != '\n' && s[j - 1] != '"' &&
                           s[j - 1] != ':' && s[j - 1] != ','))
                break;
            start = j;
            if (j == 0 || s[j - 1] != ' ') break;
        }
        if (start == m.start) return;
        // The words are the name whole: a person's of two to four words, not all in capitals.
        const NameWords run = name_words_at(s, start);
        if (run.end != m.start || run.words < 2 || run.words > 4 || run.capitals == run.words) return;
        if (names_no_person(s, start, run.end)) return;
        push_latin_name(t, out, start, run.end, true);
    });
}

}  // namespace quorl::en
