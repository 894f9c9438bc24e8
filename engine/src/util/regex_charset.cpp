// The character sets and classes of the pattern translator: the sets a piece of a pattern can
// match (for the prefilter), and classes as PCRE2 text with their set operations.
#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <unicode/uchar.h>
#include <unicode/uniset.h>

#include "quorl/char_text.h"
#include "quorl/utf8.h"
#include "regex_syntax.h"

namespace quorl {
namespace regex_syntax {

// The White_Space property spelled out as bracket items: "\\x{09}-\\x{0D}\\x{20}…\\x{3000}".
const std::string& space_items() {
    static const std::string items = [] {
        auto code = [](char32_t c) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "\\x{%02X}", static_cast<unsigned>(c));
            return std::string(buf);
        };
        std::string out;
        for (const chars::Range& r : chars::WHITE_SPACE) {
            out += code(r.lo);
            // A pair of neighbours is written as two items, a longer range as one.
            if (r.hi == r.lo + 1) out += code(r.hi);
            else if (r.hi > r.lo) out += "-" + code(r.hi);
        }
        return out;
    }();
    return items;
}

std::string word_class() { return "[" + std::string(WORD_ITEMS) + "]"; }

CharSet set_union(const CharSet& a, const CharSet& b) {
    if (a.all || b.all) return CharSet::unknown();
    CharSet c = a;
    c.set.edit().addAll(*b.set);
    c.exact = a.exact && b.exact;
    return c;
}

// a = set_union(a, b) without copying a (the analysis unites the sets of every piece of a pattern).
void unite(CharSet& a, const CharSet& b) {
    if (a.all || b.all) {
        a = CharSet::unknown();
        return;
    }
    a.set.edit().addAll(*b.set);
    a.exact = a.exact && b.exact;
}

// The union of all the sets (the empty set for none).
CharSet union_all(std::vector<CharSet> sets) {
    if (sets.empty()) return CharSet::empty();
    while (sets.size() > 1) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < sets.size(); i += 2) {
            if (i + 1 < sets.size()) unite(sets[i], sets[i + 1]);
            sets[kept++] = std::move(sets[i]);
        }
        sets.resize(kept);
    }
    return std::move(sets.front());
}

CharSet set_intersection(const CharSet& a, const CharSet& b) {
    if (a.all) return b.all ? CharSet::unknown() : CharSet{false, false, b.set};
    if (b.all) return CharSet{false, false, a.set};
    CharSet c = a;
    c.set.edit().retainAll(*b.set);
    c.exact = a.exact && b.exact;
    return c;
}

CharSet set_difference(const CharSet& a, const CharSet& b) {
    if (a.all) return CharSet::unknown();
    if (b.all || !b.exact) return CharSet{false, false, a.set};  // a superset of the difference
    CharSet c = a;
    c.set.edit().removeAll(*b.set);
    return c;
}

CharSet set_complement(const CharSet& a) {
    if (a.all || !a.exact) return CharSet::unknown();
    CharSet c = a;
    c.set.edit().complement();
    return c;
}

CharSet set_symmetric(const CharSet& a, const CharSet& b) {
    if (a.all || b.all || !a.exact || !b.exact) return CharSet::unknown();
    return set_union(set_difference(a, b), set_difference(b, a));
}

// Under case-insensitive matching a character also matches its other cases.
CharSet caseless(CharSet c) {
    if (c.all) return c;
    c.set.edit().closeOver(USET_CASE_INSENSITIVE);
    c.set.edit().removeAllStrings();
    return c;
}

const CharSet& decimal_digits() {
    static const CharSet digits = [] {
        CharSet c = CharSet::empty();
        UErrorCode e = U_ZERO_ERROR;
        c.set.edit().applyIntPropertyValue(UCHAR_GENERAL_CATEGORY_MASK, U_GC_ND_MASK, e);
        if (U_FAILURE(e)) return CharSet::unknown();
        return c;
    }();
    return digits;
}

// The characters a class of bracket items matches, as PCRE2 itself reads them: each block of code
// points is written out as UTF-8 and the class's runs found in it. ICU's Unicode tables may be of
// another version than PCRE2's, and a prefilter's set must hold every character the matcher can match
// there. Each class is worked out once per process (a few milliseconds).
CharSet pcre2_class_chars(const std::string& items) {
    static std::mutex lock;
    static auto* known = new std::map<std::string, CharSet, std::less<>>;  // never destroyed
    const std::lock_guard hold(lock);
    if (const auto it = known->find(items); it != known->end()) return it->second;
    const std::string pattern = "[" + items + "]+";
    int err = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     PCRE2_UTF | PCRE2_UCP, &err, &offset, nullptr);
    if (!code) return CharSet::unknown();
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    pcre2_match_data* data = pcre2_match_data_create(1, nullptr);
    if (!data) {
        pcre2_code_free(code);
        return CharSet::unknown();
    }
    CharSet found = CharSet::empty();
    constexpr char32_t BLOCK = 0x10000, END = 0x110000;
    std::string buffer(BLOCK * 4, '\0');
    for (char32_t from = 0; from < END; from += BLOCK) {
        char* out = buffer.data();
        for (char32_t c = from; c < from + BLOCK; ++c)
            if (c < 0xD800 || c > 0xDFFF) out = utf8::put(out, c);
        const std::string_view text(buffer.data(), static_cast<std::size_t>(out - buffer.data()));
        const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.data());
        for (PCRE2_SIZE at = 0; at < text.size();) {
            if (pcre2_match(code, subject, text.size(), at, PCRE2_NO_UTF_CHECK, data, nullptr) <= 0) break;
            const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
            std::size_t last = ov[1] - 1;
            while (utf8::is_continuation(text[last])) --last;
            found.set.edit().add(static_cast<UChar32>(utf8::decode_at(text, ov[0]).c),
                                 static_cast<UChar32>(utf8::decode_at(text, last).c));
            at = ov[1];
        }
    }
    pcre2_match_data_free(data);
    pcre2_code_free(code);
    return known->emplace(items, std::move(found)).first->second;
}

const CharSet& white_space() {
    static const CharSet space = [] {
        CharSet c = CharSet::empty();
        for (const chars::Range& r : chars::WHITE_SPACE)
            c.set.edit().add(static_cast<UChar32>(r.lo), static_cast<UChar32>(r.hi));
        return c;
    }();
    return space;
}

ClassExpr flat_items(std::string items, CharSet chars, bool negated) {
    ClassExpr c;
    c.items = std::move(items);
    c.negated = negated;
    c.chars = negated ? set_complement(chars) : std::move(chars);
    return c;
}

// A class written with set operators becomes an expression; a symmetric difference holds both of its
// operands twice, so a run of them doubles it each time ([a~~b~~c~~…]). Beyond this size the pattern
// is refused instead of growing without bound.
constexpr std::size_t kMaxClassExpr = 64 * 1024;

ClassExpr general(std::string expr, CharSet chars) {
    if (expr.size() > kMaxClassExpr) throw ParseError{"character class too complex"};
    ClassExpr c;
    c.flat = false;
    c.expr = std::move(expr);
    c.chars = std::move(chars);
    return c;
}

ClassExpr class_union(const ClassExpr& a, const ClassExpr& b) {
    CharSet chars = set_union(a.chars, b.chars);
    if (a.flat && b.flat && !a.negated && !b.negated) return flat_items(a.items + b.items, chars);
    return general("(?:" + a.atom() + "|" + b.atom() + ")", chars);
}

ClassExpr class_negate(const ClassExpr& a) {
    if (a.flat) {
        ClassExpr c = a;
        c.negated = !a.negated;
        c.chars = set_complement(a.chars);
        return c;
    }
    return general("(?:(?!" + a.atom() + ")(?s:.))", set_complement(a.chars));
}

ClassExpr class_difference(const ClassExpr& a, const ClassExpr& b) {
    CharSet chars = set_difference(a.chars, b.chars);
    // [\p{X}--[abc]] is the common case and has an exact bracket form: [^\P{X}abc].
    if (a.flat && b.flat && !a.negated && !b.negated && a.items.size() > 4 && a.items.starts_with("\\p{") &&
        a.items.find('\\', 1) == std::string::npos && a.items.back() == '}') {
        ClassExpr c;
        c.items = "\\P" + a.items.substr(2) + b.items;
        c.negated = true;
        c.chars = chars;
        return c;
    }
    return general("(?:(?!" + b.atom() + ")" + a.atom() + ")", chars);
}

ClassExpr class_intersection(const ClassExpr& a, const ClassExpr& b) {
    return general("(?:(?=" + b.atom() + ")" + a.atom() + ")", set_intersection(a.chars, b.chars));
}

ClassExpr class_symmetric(const ClassExpr& a, const ClassExpr& b) {
    return general("(?:(?!" + b.atom() + ")" + a.atom() + "|(?!" + a.atom() + ")" + b.atom() + ")",
                   set_symmetric(a.chars, b.chars));
}

bool is_ascii_alnum(char32_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A bare property name is read as a binary property, then a general category, then a script.
bool is_bare_script_name(const std::string& name) {
    if (u_getPropertyEnum(name.c_str()) != UCHAR_INVALID_CODE) return false;
    if (u_getPropertyValueEnum(UCHAR_GENERAL_CATEGORY_MASK, name.c_str()) != UCHAR_INVALID_CODE) return false;
    return u_getPropertyValueEnum(UCHAR_SCRIPT, name.c_str()) != UCHAR_INVALID_CODE;
}

bool is_ascii_punct(char32_t c) { return c > 0x20 && c < 0x7F && !is_ascii_alnum(c); }

bool is_space(char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string hex(char32_t c) {
    static const char digits[] = "0123456789ABCDEF";
    std::string h;
    do {
        h.insert(h.begin(), digits[c & 0xF]);
        c >>= 4;
    } while (c);
    return "\\x{" + h + "}";
}

// A literal character as PCRE2 text: ASCII punctuation escaped, controls and blanks in hex, the
// rest as UTF-8.
std::string literal(char32_t c) {
    if (is_ascii_punct(c)) return std::string("\\") + static_cast<char>(c);
    if (c < 0x21 || c == 0x7F) return hex(c);
    return utf8::encode(c);
}

// ASCII-only POSIX classes of the dialect.
const std::vector<std::pair<char32_t, char32_t>>* posix_ranges(std::string_view name) {
    using R = std::vector<std::pair<char32_t, char32_t>>;
    struct Entry {
        const char* name;
        R ranges;
    };
    static const Entry table[] = {
        {"alnum", {{'0', '9'}, {'A', 'Z'}, {'a', 'z'}}},
        {"alpha", {{'A', 'Z'}, {'a', 'z'}}},
        {"ascii", {{0x00, 0x7F}}},
        {"blank", {{0x09, 0x09}, {0x20, 0x20}}},
        {"cntrl", {{0x00, 0x1F}, {0x7F, 0x7F}}},
        {"digit", {{'0', '9'}}},
        {"graph", {{'!', '~'}}},
        {"lower", {{'a', 'z'}}},
        {"print", {{' ', '~'}}},
        {"punct", {{'!', '/'}, {':', '@'}, {'[', '`'}, {'{', '~'}}},
        {"space", {{0x09, 0x0D}, {0x20, 0x20}}},
        {"upper", {{'A', 'Z'}}},
        {"word", {{'0', '9'}, {'A', 'Z'}, {'a', 'z'}, {'_', '_'}}},
        {"xdigit", {{'0', '9'}, {'A', 'F'}, {'a', 'f'}}},
    };
    for (const auto& e : table)
        if (name == e.name) return &e.ranges;
    return nullptr;
}

ClassExpr range_class(char32_t lo, char32_t hi) {
    std::string items = lo == hi ? literal(lo) : literal(lo) + "-" + literal(hi);
    return flat_items(items, CharSet::range(lo, hi));
}

}  // namespace regex_syntax
}  // namespace quorl
