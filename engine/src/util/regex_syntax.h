// The pattern translator's inside, shared by its files: character sets and classes
// (regex_charset.cpp), the parser (regex_translate.cpp: alternatives, groups and flags, quantifiers,
// escapes; regex_classes.cpp: classes, properties and the escapes they share) and the prefilter
// analysis (regex_prefilter.cpp).
#pragma once

#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <unicode/uniset.h>

#include "quorl/utf8.h"
#include "regex_internal.h"

namespace quorl {
namespace regex_syntax {

// The dialect's \w: Alphabetic, marks, decimal digits, connector punctuation and the two joiners.
constexpr std::string_view WORD_ITEMS = "\\p{Alphabetic}\\p{M}\\p{Nd}\\p{Pc}\\x{200C}\\x{200D}";
// The White_Space property as bracket items, and the dialect's \w as a class.
const std::string& space_items();
std::string word_class();

struct ParseError {
    std::string what;
};

// --- Character sets for the prefilter ------------------------------------------------------------

// An ICU set shared between copies until one of them changes it. The analysis copies the sets of the
// pieces of every pattern many times and changes few of the copies; copying an ICU set each time was
// the largest cost of compiling the patterns at start-up.
class SharedSet {
public:
    SharedSet() : set_(empty_set()) {}
    const icu::UnicodeSet& operator*() const { return *set_; }
    const icu::UnicodeSet* operator->() const { return set_.get(); }
    // The set to change: this copy's own (copied first if another copy shares it).
    icu::UnicodeSet& edit() {
        if (set_.use_count() != 1) set_ = std::make_shared<icu::UnicodeSet>(*set_);
        return *set_;
    }

private:
    static const std::shared_ptr<icu::UnicodeSet>& empty_set() {
        static const auto* empty = new std::shared_ptr<icu::UnicodeSet>(std::make_shared<icu::UnicodeSet>());
        return *empty;
    }
    std::shared_ptr<icu::UnicodeSet> set_;
};

// The characters a piece of a pattern can match: exactly, or as a superset. `all` means unknown (any
// character may match there).
struct CharSet {
    bool all = true;
    bool exact = false;
    SharedSet set;

    static CharSet unknown() { return {}; }
    static CharSet range(char32_t lo, char32_t hi) {
        CharSet c;
        c.all = false;
        c.exact = true;
        c.set.edit().add(static_cast<UChar32>(lo), static_cast<UChar32>(hi));
        return c;
    }
    static CharSet empty() {
        CharSet c;
        c.all = false;
        c.exact = true;
        return c;
    }
};

CharSet set_union(const CharSet& a, const CharSet& b);
void unite(CharSet& a, const CharSet& b);
CharSet union_all(std::vector<CharSet> sets);
CharSet set_intersection(const CharSet& a, const CharSet& b);
CharSet set_difference(const CharSet& a, const CharSet& b);
CharSet set_complement(const CharSet& a);
CharSet set_symmetric(const CharSet& a, const CharSet& b);
CharSet caseless(CharSet c);
const CharSet& decimal_digits();
const CharSet& white_space();
// The exact set of the class "[items]" as the matcher reads it (unknown if PCRE2 refuses it).
CharSet pcre2_class_chars(const std::string& items);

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

ClassExpr flat_items(std::string items, CharSet chars, bool negated = false);
ClassExpr class_union(const ClassExpr& a, const ClassExpr& b);
ClassExpr class_negate(const ClassExpr& a);
ClassExpr class_difference(const ClassExpr& a, const ClassExpr& b);
ClassExpr class_intersection(const ClassExpr& a, const ClassExpr& b);
ClassExpr class_symmetric(const ClassExpr& a, const ClassExpr& b);
ClassExpr range_class(char32_t lo, char32_t hi);

bool is_ascii_alnum(char32_t c);
bool is_bare_script_name(const std::string& name);
bool is_ascii_punct(char32_t c);
bool is_space(char32_t c);
std::string literal(char32_t c);
const std::vector<std::pair<char32_t, char32_t>>* posix_ranges(std::string_view name);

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

inline Node leaf(std::string text, bool consumes, CharSet chars = CharSet::unknown()) {
    Node n;
    n.text = std::move(text);
    n.consumes = consumes;
    n.chars = std::move(chars);
    return n;
}

void emit(const Node& n, std::string& out);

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
    Node alternation();
    Node concatenation();
    Node quantifier();

    // After '(': a group node. A bare flag group such as (?i) sets `bare` and gives the zero-width
    // leaf that changes the flags for the rest of the enclosing group (or nothing when no flag
    // needs emitting, as for (?x) or (?u)).
    std::optional<Node> group_open(bool& bare);

    // Reads hex digits for \x, \u, \U: either {…} or a fixed count.
    char32_t hex_escape(int fixed);

    // \p{…} / \P{…} / \pL: a property item as PCRE2 text (bracket item and atom alike).
    std::string property(bool negated);

    // An escape outside a class (after the backslash); sets whether the result can be repeated.
    Node escape_outside_class(bool& can_repeat);

    // Escapes that stand for one literal character, valid inside and outside classes.
    char32_t simple_escape(char32_t c);

    // Parses a class after its '['; consumes the closing ']'.
    ClassExpr parse_class();
};

// The fewest and most characters a match of `tree` holds, every character it can hold, and the
// prefilter worth having for it, if any.
void describe(const Node& tree, Translation& t);

}  // namespace regex_syntax
}  // namespace quorl
