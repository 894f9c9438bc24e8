// Translation of the engine's pattern dialect (Rust-regex style) into PCRE2 syntax, and the literal
// prefilter that lets most searches skip the bulk of a text.
//
// The pattern is parsed once into a small tree, from which two things are derived:
//
// 1. The PCRE2 text. It keeps PCRE2 away from anything whose meaning differs between the engines:
//    * \d \s \w \b and their negations become explicit Unicode property forms with the dialect's
//      meaning (PCRE2's UCP \w would take ① and leave out combining marks; its \b follows that \w);
//    * a bare script name such as \p{Han} means the Script property (PCRE2 would read Script_Extensions,
//      which adds punctuation such as 、 and 。);
//    * character classes are parsed with the dialect's grammar (nested classes, --, &&, ~~, POSIX
//      names that are ASCII-only) and re-emitted as PCRE2 classes or one-character look-ahead forms;
//    * every literal ASCII punctuation character is escaped, so PCRE2 never reads one as syntax;
//    * verbose mode (x) is applied here, so PCRE2 never sees it;
//    * constructs outside the dialect (look-around, back-references, possessive and nested
//      quantifiers, PCRE2-only groups and escapes) are refused with the dialect's error text.
//
// 2. A prefilter, when one is worth having: a set of characters S and a distance B such that every
//    match holds a character of S at most B characters after the match's start. A search then only
//    needs to try start positions in the B characters before each occurrence of S. The sets are
//    supersets of what the pattern can match at that place, so the prefilter never loses a match.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/uniset.h>

#include "quorl/char_text.h"
#include "quorl/utf8.h"
#include "regex_internal.h"

namespace quorl {
namespace {

// The dialect's \w: Alphabetic, marks, decimal digits, connector punctuation and the two joiners.
constexpr std::string_view WORD_ITEMS = "\\p{Alphabetic}\\p{M}\\p{Nd}\\p{Pc}\\x{200C}\\x{200D}";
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

struct ParseError {
    std::string what;
};

// --- Character sets for the prefilter ------------------------------------------------------------

// The characters a piece of a pattern can match: exactly, or as a superset. `all` means unknown (any
// character may match there).
struct CharSet {
    bool all = true;
    bool exact = false;
    icu::UnicodeSet set;

    static CharSet unknown() { return {}; }
    static CharSet range(char32_t lo, char32_t hi) {
        CharSet c;
        c.all = false;
        c.exact = true;
        c.set.add(static_cast<UChar32>(lo), static_cast<UChar32>(hi));
        return c;
    }
    static CharSet empty() {
        CharSet c;
        c.all = false;
        c.exact = true;
        return c;
    }
};

CharSet set_union(const CharSet& a, const CharSet& b) {
    if (a.all || b.all) return CharSet::unknown();
    CharSet c = a;
    c.set.addAll(b.set);
    c.exact = a.exact && b.exact;
    return c;
}

// a = set_union(a, b) without copying a (the analysis unites the sets of every piece of a pattern).
void unite(CharSet& a, const CharSet& b) {
    if (a.all || b.all) {
        a = CharSet::unknown();
        return;
    }
    a.set.addAll(b.set);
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
    c.set.retainAll(b.set);
    c.exact = a.exact && b.exact;
    return c;
}

CharSet set_difference(const CharSet& a, const CharSet& b) {
    if (a.all) return CharSet::unknown();
    if (b.all || !b.exact) return CharSet{false, false, a.set};  // a superset of the difference
    CharSet c = a;
    c.set.removeAll(b.set);
    return c;
}

CharSet set_complement(const CharSet& a) {
    if (a.all || !a.exact) return CharSet::unknown();
    CharSet c = a;
    c.set.complement();
    return c;
}

CharSet set_symmetric(const CharSet& a, const CharSet& b) {
    if (a.all || b.all || !a.exact || !b.exact) return CharSet::unknown();
    return set_union(set_difference(a, b), set_difference(b, a));
}

// Under case-insensitive matching a character also matches its other cases.
CharSet caseless(CharSet c) {
    if (c.all) return c;
    c.set.closeOver(USET_CASE_INSENSITIVE);
    c.set.removeAllStrings();
    return c;
}

const CharSet& decimal_digits() {
    static const CharSet digits = [] {
        CharSet c = CharSet::empty();
        UErrorCode e = U_ZERO_ERROR;
        c.set.applyIntPropertyValue(UCHAR_GENERAL_CATEGORY_MASK, U_GC_ND_MASK, e);
        if (U_FAILURE(e)) return CharSet::unknown();
        return c;
    }();
    return digits;
}

const CharSet& white_space() {
    static const CharSet space = [] {
        CharSet c = CharSet::empty();
        for (const chars::Range& r : chars::WHITE_SPACE)
            c.set.add(static_cast<UChar32>(r.lo), static_cast<UChar32>(r.hi));
        return c;
    }();
    return space;
}

// --- Classes --------------------------------------------------------------------------------------

// One character class as PCRE2 text — "flat" bracket items (possibly negated) or a general
// expression that matches exactly one character — together with the set it can match.
struct ClassExpr {
    bool flat = true;
    bool negated = false;
    std::string items;  // when flat
    std::string expr;   // when not flat
    CharSet chars = CharSet::empty();

    std::string atom() const {
        if (!flat) return expr;
        if (items.empty()) return negated ? "(?s:.)" : "(?!)";
        return std::string("[") + (negated ? "^" : "") + items + "]";
    }
};

ClassExpr flat_items(std::string items, CharSet chars, bool negated = false) {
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

// --- The pattern tree ----------------------------------------------------------------------------

constexpr std::size_t INF = std::numeric_limits<std::size_t>::max();

struct Node {
    enum class Type { Leaf, Concat, Alt, Group, Repeat };
    Type type = Type::Leaf;
    // Leaf: its whole PCRE2 text. Group: the opener ("(", "(?:", "(?<n>", "(?i:"). Repeat: the
    // quantifier ("*", "{2,5}?" …).
    std::string text;
    // Leaf: whether it consumes one character (else it is zero-width: an anchor, \b, a flag change).
    bool consumes = false;
    CharSet chars;  // Leaf that consumes: what it can match
    std::vector<Node> kids;
    std::size_t min = 0, max = 0;  // Repeat (max INF when unbounded)

    // Moved, not copied, when a list of kids grows: a copy would copy the whole subtree (the
    // character sets have no move of their own, so the move would not be noexcept by itself).
    Node() = default;
    Node(const Node&) = default;
    Node(Node&&) noexcept = default;
    Node& operator=(const Node&) = default;
    Node& operator=(Node&&) noexcept = default;
};

Node leaf(std::string text, bool consumes, CharSet chars = CharSet::unknown()) {
    Node n;
    n.text = std::move(text);
    n.consumes = consumes;
    n.chars = std::move(chars);
    return n;
}

void emit(const Node& n, std::string& out) {
    switch (n.type) {
        case Node::Type::Leaf: out += n.text; break;
        case Node::Type::Concat:
            for (const auto& k : n.kids) emit(k, out);
            break;
        case Node::Type::Alt:
            for (std::size_t i = 0; i < n.kids.size(); ++i) {
                if (i) out += '|';
                emit(n.kids[i], out);
            }
            break;
        case Node::Type::Group:
            out += n.text;
            emit(n.kids[0], out);
            out += ')';
            break;
        case Node::Type::Repeat:
            emit(n.kids[0], out);
            out += n.text;
            break;
    }
}

// --- Parser --------------------------------------------------------------------------------------

class Parser {
public:
    explicit Parser(std::string_view pattern) : p_(pattern) {}

    Node parse() {
        Node n = alternation();
        if (!at_end()) throw ParseError{"unopened group"};  // only a ')' stops alternation() early
        return n;
    }

private:
    std::string_view p_;
    std::size_t i_ = 0;
    bool verbose_ = false;
    bool caseless_ = false;

    bool at_end() const { return i_ >= p_.size(); }

    // Decodes the character at i_ (the pattern is valid UTF-8; a stray byte is taken as itself).
    char32_t peek(std::size_t* width = nullptr) const {
        auto b = static_cast<unsigned char>(p_[i_]);
        utf8::Decoded d{b, 1};
        if (i_ + utf8::lead_width(b) <= p_.size()) d = utf8::decode_at(p_, i_);
        if (width) *width = d.width;
        return d.c;
    }
    char32_t advance() {
        std::size_t w;
        char32_t c = peek(&w);
        i_ += w;
        return c;
    }
    bool consume(std::string_view s) {
        if (p_.substr(i_, s.size()) == s) {
            i_ += s.size();
            return true;
        }
        return false;
    }

    // In verbose mode blanks and # comments are skipped.
    bool skip_verbose() {
        char32_t c = peek();
        if (is_space(c)) {
            advance();
            return true;
        }
        if (c == '#') {
            while (!at_end() && peek() != '\n') advance();
            return true;
        }
        return false;
    }

    CharSet literal_set(char32_t c) const {
        CharSet s = CharSet::range(c, c);
        return caseless_ ? caseless(s) : s;
    }

    // Alternatives up to a ')' or the end; flags set inside end with it.
    Node alternation() {
        const bool outer_verbose = verbose_, outer_caseless = caseless_;
        Node alt;
        alt.type = Node::Type::Alt;
        alt.kids.push_back(concatenation());
        while (!at_end() && peek() == '|') {
            advance();
            alt.kids.push_back(concatenation());
        }
        verbose_ = outer_verbose;
        caseless_ = outer_caseless;
        if (alt.kids.size() == 1) return std::move(alt.kids[0]);
        return alt;
    }

    Node concatenation() {
        Node seq;
        seq.type = Node::Type::Concat;
        bool can_repeat = false, after_quantifier = false;
        while (!at_end()) {
            if (verbose_ && skip_verbose()) continue;
            char32_t c = peek();
            if (c == '|' || c == ')') break;
            if (c == '*' || c == '+' || c == '?' || c == '{') {
                if (after_quantifier) throw ParseError{"nested repetition is not supported"};
                if (!can_repeat) throw ParseError{"repetition operator missing expression"};
                Node rep = quantifier();
                rep.kids.push_back(std::move(seq.kids.back()));
                seq.kids.back() = std::move(rep);
                can_repeat = false;
                after_quantifier = true;
                continue;
            }
            after_quantifier = false;
            advance();
            if (c == '\\') {
                seq.kids.push_back(escape_outside_class(can_repeat));
            } else if (c == '[') {
                ClassExpr cls = parse_class();
                seq.kids.push_back(leaf(cls.atom(), true, caseless_ ? caseless(cls.chars) : cls.chars));
                can_repeat = true;
            } else if (c == '(') {
                bool bare = false;
                if (auto group = group_open(bare)) seq.kids.push_back(std::move(*group));
                can_repeat = !bare;  // a bare flag group such as (?i) cannot be repeated
            } else if (c == '.') {
                seq.kids.push_back(leaf(".", true));
                can_repeat = true;
            } else if (c == '^' || c == '$') {
                seq.kids.push_back(leaf(std::string(1, static_cast<char>(c)), false));
                can_repeat = true;
            } else {
                seq.kids.push_back(leaf(literal(c), true, literal_set(c)));
                can_repeat = true;
            }
        }
        if (seq.kids.size() == 1) return std::move(seq.kids[0]);
        return seq;
    }

    Node quantifier() {
        Node rep;
        rep.type = Node::Type::Repeat;
        char32_t c = advance();
        if (c == '{') {
            std::size_t close = p_.find('}', i_);
            if (close == std::string_view::npos) throw ParseError{"unclosed counted repetition"};
            std::string_view body = p_.substr(i_, close - i_);
            i_ = close + 1;
            std::size_t comma = body.find(',');
            auto number = [](std::string_view s) -> long {
                if (s.empty() || s.size() > 9) return -1;
                long v = 0;
                for (char d : s) {
                    if (d < '0' || d > '9') return -1;
                    v = v * 10 + (d - '0');
                }
                return v;
            };
            long lo = number(comma == std::string_view::npos ? body : body.substr(0, comma));
            if (lo < 0) throw ParseError{"repetition quantifier expects a valid decimal"};
            long hi = lo;
            if (comma != std::string_view::npos) {
                hi = -1;
                if (comma + 1 < body.size()) {
                    hi = number(body.substr(comma + 1));
                    if (hi < 0) throw ParseError{"repetition quantifier expects a valid decimal"};
                    if (hi < lo) throw ParseError{"invalid repetition count range, the start must be <= the end"};
                    if (hi > 65535) throw ParseError{"repetition count is too large"};
                }
            }
            if (lo > 65535) throw ParseError{"repetition count is too large"};
            rep.min = static_cast<std::size_t>(lo);
            rep.max = hi < 0 ? INF : static_cast<std::size_t>(hi);
            rep.text = "{" + std::string(body) + "}";
        } else {
            rep.min = c == '+' ? 1 : 0;
            rep.max = c == '?' ? 1 : INF;
            rep.text = std::string(1, static_cast<char>(c));
        }
        if (!at_end() && peek() == '?') {
            advance();
            rep.text += '?';
        }
        if (!at_end() && peek() == '+') throw ParseError{"nested repetition is not supported"};
        return rep;
    }

    // After '(': a group node. A bare flag group such as (?i) sets `bare` and gives the zero-width
    // leaf that changes the flags for the rest of the enclosing group (or nothing when no flag
    // needs emitting, as for (?x) or (?u)).
    std::optional<Node> group_open(bool& bare) {
        Node g;
        g.type = Node::Type::Group;
        if (!consume("?")) {
            g.text = "(";
        } else if (consume("P<") ||
                   (p_.substr(i_, 1) == "<" && p_.substr(i_, 2) != "<=" && p_.substr(i_, 2) != "<!" && consume("<"))) {
            std::size_t close = p_.find('>', i_);
            if (close == std::string_view::npos) throw ParseError{"unclosed capture group name"};
            std::string_view name = p_.substr(i_, close - i_);
            if (name.empty()) throw ParseError{"empty capture group name"};
            for (std::size_t k = 0; k < name.size(); ++k) {
                char ch = name[k];
                bool ok = ch == '_' || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                          (k > 0 && ch >= '0' && ch <= '9');
                if (!ok) throw ParseError{"invalid capture group character"};
            }
            i_ = close + 1;
            g.text = "(?<" + std::string(name) + ">";
        } else if (p_.substr(i_, 1) == "=" || p_.substr(i_, 1) == "!" || p_.substr(i_, 2) == "<=" ||
                   p_.substr(i_, 2) == "<!") {
            throw ParseError{"look-around, including look-ahead and look-behind, is not supported"};
        } else {
            // Flags: (?flags) or (?flags:...).
            std::string on, off;
            bool negate = false, any = false, flag_after_negate = false;
            bool verbose = verbose_, icase = caseless_;
            while (true) {
                if (at_end()) throw ParseError{"unclosed group"};
                char32_t c = advance();
                if (c == ':' || c == ')') {
                    if (negate && !flag_after_negate) throw ParseError{"expected flag but got end of flags"};
                    if (!any && c == ')') throw ParseError{"empty flag group"};
                    std::string flags = on;
                    if (!off.empty()) flags += "-" + off;
                    if (c == ')') {
                        verbose_ = verbose;
                        caseless_ = icase;
                        bare = true;
                        if (flags.empty()) return std::nullopt;
                        return leaf("(?" + flags + ")", false);
                    }
                    g.text = "(?" + flags + ":";
                    break;
                }
                any = true;
                if (c == '-') {
                    if (negate) throw ParseError{"repeated negation in flag group"};
                    negate = true;
                    continue;
                }
                flag_after_negate = flag_after_negate || negate;
                switch (c) {
                    case 'i': icase = !negate; [[fallthrough]];
                    case 'm':
                    case 's':
                    case 'U': (negate ? off : on) += static_cast<char>(c); break;
                    case 'x': verbose = !negate; break;
                    case 'u':
                        if (negate) throw ParseError{"Unicode-disabled mode is not supported"};
                        break;
                    default: throw ParseError{"unrecognized flag"};
                }
            }
            // (?flags:…): the flags hold inside the group only.
            const bool outer_verbose = verbose_, outer_caseless = caseless_;
            verbose_ = verbose;
            caseless_ = icase;
            g.kids.push_back(alternation());
            verbose_ = outer_verbose;
            caseless_ = outer_caseless;
            if (!consume(")")) throw ParseError{"unclosed group"};
            return g;
        }
        g.kids.push_back(alternation());
        if (!consume(")")) throw ParseError{"unclosed group"};
        return g;
    }

    // Reads hex digits for \x, \u, \U: either {…} or a fixed count.
    char32_t hex_escape(int fixed) {
        std::string digits;
        if (consume("{")) {
            std::size_t close = p_.find('}', i_);
            if (close == std::string_view::npos) throw ParseError{"unclosed hexadecimal literal"};
            digits = std::string(p_.substr(i_, close - i_));
            i_ = close + 1;
        } else {
            for (int k = 0; k < fixed; ++k) {
                if (at_end()) throw ParseError{"incomplete escape sequence"};
                digits += static_cast<char>(advance());
            }
        }
        if (digits.empty() || digits.size() > 8) throw ParseError{"invalid hexadecimal digit"};
        char32_t v = 0;
        for (char d : digits) {
            int x = d >= '0' && d <= '9'   ? d - '0'
                    : d >= 'a' && d <= 'f' ? d - 'a' + 10
                    : d >= 'A' && d <= 'F' ? d - 'A' + 10
                                           : -1;
            if (x < 0) throw ParseError{"invalid hexadecimal digit"};
            v = v * 16 + static_cast<char32_t>(x);
        }
        if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
            throw ParseError{"hexadecimal literal is not a Unicode scalar value"};
        return v;
    }

    // \p{…} / \P{…} / \pL: a property item as PCRE2 text (bracket item and atom alike).
    std::string property(bool negated) {
        std::string name;
        if (consume("{")) {
            std::size_t close = p_.find('}', i_);
            if (close == std::string_view::npos) throw ParseError{"unclosed Unicode class literal"};
            name = std::string(p_.substr(i_, close - i_));
            i_ = close + 1;
        } else {
            if (at_end()) throw ParseError{"incomplete escape sequence"};
            name = std::string(1, static_cast<char>(advance()));
        }
        std::string trimmed;
        for (char ch : name)
            if (ch != ' ') trimmed += ch;
        if (trimmed.empty()) throw ParseError{"Unicode property not found"};
        if (trimmed.front() == '^') {
            negated = !negated;
            trimmed.erase(0, 1);
        }
        std::size_t sep = trimmed.find_first_of("=:");
        if (sep != std::string::npos) {
            std::string key = trimmed.substr(0, sep), value = trimmed.substr(sep + 1);
            std::string lower;
            for (char ch : key) lower += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
            if (lower == "script" || lower == "sc") trimmed = "sc:" + value;
            else if (lower == "script_extensions" || lower == "scx") trimmed = "scx:" + value;
            else if (lower == "general_category" || lower == "gc") trimmed = value;
            else throw ParseError{"Unicode property not found"};
        }
        for (char ch : trimmed)
            if (!is_ascii_alnum(static_cast<unsigned char>(ch)) && ch != '_' && ch != ':' && ch != '&' && ch != '-')
                throw ParseError{"Unicode property not found"};
        // A bare script name means the Script property (\p{Han} is the Han script only); PCRE2 would
        // read it as Script_Extensions, which adds punctuation such as 、 and 。.
        if (sep == std::string::npos && is_bare_script_name(trimmed)) trimmed = "sc:" + trimmed;
        return std::string(negated ? "\\P{" : "\\p{") + trimmed + "}";
    }

    // An escape outside a class (after the backslash); sets whether the result can be repeated.
    Node escape_outside_class(bool& can_repeat) {
        if (at_end()) throw ParseError{"incomplete escape sequence, reached end of pattern prematurely"};
        char32_t c = advance();
        can_repeat = true;
        switch (c) {
            case 'd': return leaf("\\p{Nd}", true, decimal_digits());
            case 'D': return leaf("\\P{Nd}", true, set_complement(decimal_digits()));
            case 'w': return leaf(word_class(), true);
            case 'W': return leaf("[^" + std::string(WORD_ITEMS) + "]", true);
            case 's': return leaf("[" + space_items() + "]", true, white_space());
            case 'S': return leaf("[^" + space_items() + "]", true, set_complement(white_space()));
            case 'b': {
                std::string w = word_class();
                can_repeat = false;
                return leaf("(?:(?<=" + w + ")(?!" + w + ")|(?<!" + w + ")(?=" + w + "))", false);
            }
            case 'B': {
                std::string w = word_class();
                can_repeat = false;
                return leaf("(?:(?<=" + w + ")(?=" + w + ")|(?<!" + w + ")(?!" + w + "))", false);
            }
            case 'A': can_repeat = false; return leaf("\\A", false);
            case 'z': can_repeat = false; return leaf("\\z", false);
            case 'p':
            case 'P': return leaf(property(c == 'P'), true);
            default: break;
        }
        char32_t lit = simple_escape(c);
        return leaf(literal(lit), true, literal_set(lit));
    }

    // Escapes that stand for one literal character, valid inside and outside classes.
    char32_t simple_escape(char32_t c) {
        switch (c) {
            case 'a': return 0x07;
            case 'f': return 0x0C;
            case 't': return 0x09;
            case 'n': return 0x0A;
            case 'r': return 0x0D;
            case 'v': return 0x0B;
            case 'x': return hex_escape(2);
            case 'u': return hex_escape(4);
            case 'U': return hex_escape(8);
            default: break;
        }
        if (c >= '0' && c <= '9') throw ParseError{"backreferences are not supported"};
        if (is_ascii_punct(c) || c == ' ') return c;
        throw ParseError{"unrecognized escape sequence"};
    }

    // Parses a class after its '['; consumes the closing ']'.
    ClassExpr parse_class() {
        bool negated = consume("^");
        ClassExpr acc = flat_items("", CharSet::empty());
        bool first = true;
        enum class Op { None, Diff, And, Sym } pending = Op::None;
        ClassExpr left;  // the operand before a pending operator
        auto finish_operand = [&]() {
            switch (pending) {
                case Op::None: break;
                case Op::Diff: acc = class_difference(left, acc); break;
                case Op::And: acc = class_intersection(left, acc); break;
                case Op::Sym: acc = class_symmetric(left, acc); break;
            }
            pending = Op::None;
        };
        bool operand_empty = true;
        while (true) {
            if (at_end()) throw ParseError{"unclosed character class"};
            if (verbose_ && is_space(peek())) {
                advance();
                continue;
            }
            char32_t c = peek();
            if (c == ']' && !first) {
                advance();
                break;
            }
            if (!first || c != ']') {
                std::string_view two = p_.substr(i_, 2);
                if (two == "--" || two == "&&" || two == "~~") {
                    i_ += 2;
                    if (operand_empty && pending == Op::None)
                        throw ParseError{"character class operator missing left operand"};
                    finish_operand();
                    left = acc;
                    acc = flat_items("", CharSet::empty());
                    operand_empty = true;
                    pending = two == "--" ? Op::Diff : two == "&&" ? Op::And : Op::Sym;
                    first = false;
                    continue;
                }
            }
            first = false;
            operand_empty = false;
            if (c == '[') {
                advance();
                if (peek() == ':') {
                    std::size_t close = p_.find(":]", i_);
                    if (close != std::string_view::npos) {
                        std::string_view name = p_.substr(i_ + 1, close - i_ - 1);
                        bool neg = !name.empty() && name.front() == '^';
                        if (neg) name.remove_prefix(1);
                        if (const auto* ranges = posix_ranges(name)) {
                            i_ = close + 2;
                            ClassExpr posix = flat_items("", CharSet::empty());
                            for (auto [lo, hi] : *ranges) posix = class_union(posix, range_class(lo, hi));
                            acc = class_union(acc, neg ? class_negate(posix) : posix);
                            continue;
                        }
                    }
                }
                acc = class_union(acc, parse_class());
                continue;
            }
            // A single item: an escape class, or a character possibly starting a range.
            advance();
            char32_t lo;
            if (c == '\\') {
                if (at_end()) throw ParseError{"incomplete escape sequence"};
                char32_t e = advance();
                switch (e) {
                    case 'd': acc = class_union(acc, flat_items("\\p{Nd}", decimal_digits())); continue;
                    case 'D': acc = class_union(acc, flat_items("\\P{Nd}", set_complement(decimal_digits()))); continue;
                    case 'w': acc = class_union(acc, flat_items(std::string(WORD_ITEMS), CharSet::unknown())); continue;
                    case 'W':
                        acc = class_union(acc, flat_items(std::string(WORD_ITEMS), CharSet::unknown(), true));
                        continue;
                    case 's': acc = class_union(acc, flat_items(space_items(), white_space())); continue;
                    case 'S': acc = class_union(acc, flat_items(space_items(), white_space(), true)); continue;
                    case 'p':
                    case 'P': acc = class_union(acc, flat_items(property(e == 'P'), CharSet::unknown())); continue;
                    default: lo = simple_escape(e);
                }
            } else {
                lo = c;
            }
            // A range lo-hi, unless the '-' ends the class or starts an operator.
            if (!at_end() && peek() == '-' && p_.substr(i_, 2) != "--" && p_.substr(i_ + 1, 1) != "]" &&
                i_ + 1 < p_.size()) {
                advance();
                char32_t hi = advance();
                if (hi == '\\') {
                    if (at_end()) throw ParseError{"incomplete escape sequence"};
                    hi = simple_escape(advance());
                } else if (hi == '[') {
                    throw ParseError{"invalid range boundary, must be a literal"};
                }
                if (hi < lo) throw ParseError{"invalid character class range, the start must be <= the end"};
                acc = class_union(acc, range_class(lo, hi));
            } else {
                acc = class_union(acc, range_class(lo, lo));
            }
        }
        if (pending != Op::None) {
            if (operand_empty) throw ParseError{"character class operator missing right operand"};
            finish_operand();
        }
        return negated ? class_negate(acc) : acc;
    }
};

// --- Prefilter analysis ---------------------------------------------------------------------------

// How often a character class is expected in our texts: the cost of stopping at its characters.
double weight(const CharSet& s) {
    if (s.all) return std::numeric_limits<double>::infinity();
    double w = 0;
    for (int32_t r = 0; r < s.set.getRangeCount(); ++r) {
        auto lo = static_cast<char32_t>(s.set.getRangeStart(r)), hi = static_cast<char32_t>(s.set.getRangeEnd(r));
        auto overlap = [&](char32_t a, char32_t b) -> double {
            char32_t x = std::max(lo, a), y = std::min(hi, b);
            return y >= x ? static_cast<double>(y - x + 1) : 0.0;
        };
        double digits = overlap('0', '9'), upper = overlap('A', 'Z'), lower = overlap('a', 'z');
        double blanks = overlap('\t', '\r') + overlap(' ', ' ');
        double ascii = overlap(0, 0x7F) - digits - upper - lower - blanks;
        double han = overlap(0x4E00, 0x9FFF);
        double rest = static_cast<double>(hi - lo + 1) - overlap(0, 0x7F) - han;
        w += 10 * digits + 3 * (upper + lower) + 30 * blanks + 6 * ascii + 2 * han + 0.05 * rest;
    }
    return w;
}

struct Factor {
    CharSet chars;
    std::size_t before = 0;  // the factor's char starts at most this many chars after the match start
    // With `before` INF: the chars a match can hold before the factor's char (never `all`).
    std::optional<CharSet> lead;
    double cost = std::numeric_limits<double>::infinity();
};

struct Info {
    std::size_t min = 0, max = 0;         // match length in chars (max INF when unbounded)
    std::optional<Factor> factor;         // a set every match holds, the nearer and rarer the better
    CharSet first = CharSet::empty();     // the chars a non-empty match can start with
    CharSet alphabet = CharSet::empty();  // every char the piece can match
    bool nullable = true;                 // whether the piece can match nothing at all
};

std::size_t add_len(std::size_t a, std::size_t b) { return a == INF || b == INF ? INF : a + b; }
std::size_t mul_len(std::size_t a, std::size_t b) {
    if (a == 0 || b == 0) return 0;
    if (a == INF || b == INF) return INF;
    return a > INF / b ? INF : a * b;
}

Factor make_factor(CharSet chars, std::size_t before) {
    Factor f;
    f.cost = weight(chars);
    f.chars = std::move(chars);
    f.before = before;
    return f;
}

// What walking back over a factor's lead adds to its cost: it must find a much rarer set than a
// factor at a known distance to be preferred.
constexpr double WALK_BACK_COST = 40;
double effective_cost(const Factor& f) { return f.cost + (f.before == INF ? WALK_BACK_COST : 0); }

// The rarer set (walking back counted), then the nearer one.
bool better(const Factor& a, const std::optional<Factor>& b) {
    if (!b) return true;
    if (effective_cost(a) != effective_cost(*b)) return effective_cost(a) < effective_cost(*b);
    return a.before < b->before;
}

// The same factor, reached after a stretch of unknown length over `lead` chars.
std::optional<Factor> after_unbounded(const Factor& f, const CharSet& lead) {
    CharSet all_lead = f.lead ? set_union(lead, *f.lead) : lead;
    if (all_lead.all) return std::nullopt;
    Factor g = f;
    g.before = INF;
    g.lead = std::move(all_lead);
    return g;
}

Info analyse(const Node& n) {
    Info info;
    switch (n.type) {
        case Node::Type::Leaf:
            if (!n.consumes) return info;
            info.min = info.max = 1;
            info.first = n.chars;
            info.alphabet = n.chars;
            info.nullable = false;
            if (!n.chars.all) info.factor = make_factor(n.chars, 0);
            return info;
        case Node::Type::Group: return analyse(n.kids[0]);
        case Node::Type::Concat: {
            std::size_t offset = 0;  // the most chars the kids so far can take
            bool first_open = true;  // every kid so far can match nothing
            for (const auto& k : n.kids) {
                Info ki = analyse(k);
                if (first_open) unite(info.first, ki.first);
                first_open = first_open && ki.nullable;
                if (ki.factor) {
                    std::optional<Factor> f = *ki.factor;
                    f->before = add_len(offset, f->before);
                    // Past a stretch of unknown length, every char before the factor's is one the
                    // kids so far, or this kid, can match.
                    if (f->before == INF) f = after_unbounded(*f, set_union(info.alphabet, ki.alphabet));
                    if (f && better(*f, info.factor)) info.factor = std::move(f);
                }
                unite(info.alphabet, ki.alphabet);
                info.min = add_len(info.min, ki.min);
                info.max = add_len(info.max, ki.max);
                offset = info.max;
            }
            info.nullable = first_open;
            return info;
        }
        case Node::Type::Alt: {
            // Every alternative must hold a factor; their union then is one. The sets are united in
            // pairs, then pairs of pairs: a list of hundreds of words adds each word's few chars to a
            // set of hundreds, one after another.
            std::vector<CharSet> firsts, alphabets, factors;
            std::size_t before = 0;
            bool all_have = true;
            for (std::size_t i = 0; i < n.kids.size(); ++i) {
                Info ki = analyse(n.kids[i]);
                info.min = i == 0 ? ki.min : std::min(info.min, ki.min);
                info.max = i == 0 ? ki.max : std::max(info.max, ki.max);
                firsts.push_back(std::move(ki.first));
                alphabets.push_back(std::move(ki.alphabet));
                info.nullable = i == 0 ? ki.nullable : info.nullable || ki.nullable;
                if (!ki.factor) {
                    all_have = false;
                    continue;
                }
                factors.push_back(std::move(ki.factor->chars));
                before = std::max(before, ki.factor->before);
            }
            info.first = union_all(std::move(firsts));
            info.alphabet = union_all(std::move(alphabets));
            CharSet chars = all_have ? union_all(std::move(factors)) : CharSet::unknown();
            if (all_have && !chars.all) {
                Factor f = make_factor(std::move(chars), before);
                // One alternative's factor lies past a stretch of unknown length: the union is found
                // by walking back over any char the alternatives can match.
                if (before == INF) {
                    if (auto g = after_unbounded(f, info.alphabet)) info.factor = std::move(g);
                } else {
                    info.factor = std::move(f);
                }
            }
            return info;
        }
        case Node::Type::Repeat: {
            Info ki = analyse(n.kids[0]);
            info.min = mul_len(ki.min, n.min);
            info.max = n.max == 0 ? 0 : mul_len(ki.max, n.max);
            info.first = ki.first;
            if (n.max != 0) info.alphabet = ki.alphabet;
            info.nullable = n.min == 0 || ki.nullable;
            if (n.min >= 1) info.factor = ki.factor;  // the first repetition holds it
            return info;
        }
    }
    return info;
}

// Worth a prefilter: stopping at the set's characters is much cheaper than trying every position.
constexpr double MAX_FACTOR_COST = 400;
constexpr std::size_t MAX_FACTOR_DISTANCE = 80;

}  // namespace

Result<Translation> translate(std::string_view pattern) {
    try {
        Parser parser(pattern);
        Node tree = parser.parse();
        Translation t;
        emit(tree, t.pcre2);
        Info info = analyse(tree);
        t.min_chars = info.min;
        t.max_chars = info.max;
        // A match that cannot be empty starts with one of the first chars: a factor at distance 0.
        if (!info.nullable && !info.first.all) {
            Factor start = make_factor(info.first, 0);
            if (better(start, info.factor)) info.factor = std::move(start);
        }
        const bool walk_back = info.factor && info.factor->before == INF && info.factor->lead;
        if (info.factor && effective_cost(*info.factor) <= MAX_FACTOR_COST &&
            (info.factor->before <= MAX_FACTOR_DISTANCE || walk_back) && !info.factor->chars.set.isEmpty()) {
            auto ranges_of = [](const icu::UnicodeSet& s) {
                Prefilter::Ranges out;
                for (int32_t r = 0; r < s.getRangeCount(); ++r)
                    out.emplace_back(static_cast<char32_t>(s.getRangeStart(r)),
                                     static_cast<char32_t>(s.getRangeEnd(r)));
                return out;
            };
            Prefilter pf;
            pf.ranges = ranges_of(info.factor->chars.set);
            if (walk_back) {
                pf.before = INF;
                pf.lead = ranges_of(info.factor->lead->set);
            } else {
                pf.before = info.factor->before;
            }
            t.prefilter = std::move(pf);
        }
        if (!info.alphabet.all) {
            t.alphabet.emplace();
            const icu::UnicodeSet& a = info.alphabet.set;
            for (int32_t r = 0; r < a.getRangeCount(); ++r)
                t.alphabet->emplace_back(static_cast<char32_t>(a.getRangeStart(r)),
                                         static_cast<char32_t>(a.getRangeEnd(r)));
        }
        return t;
    } catch (const ParseError& e) {
        return fail(e.what);
    }
}

Result<std::string> translate_pattern(std::string_view pattern) {
    auto t = translate(pattern);
    if (!t) return std::unexpected(t.error());
    return std::move(t->pcre2);
}

}  // namespace quorl
