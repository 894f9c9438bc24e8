// The parser's classes and escapes: bracket classes with nested classes, POSIX names and the set
// operators, Unicode property items, and the escapes that stand for one literal character.
#include <string>
#include <string_view>

#include "regex_syntax.h"

namespace quorl {
namespace regex_syntax {

// Reads either a braced run of digits up to the next '}' (any length) or exactly `fixed`
// characters, and checks that they are hex only after collecting them; for example "\x4G" collects
// "4G" and then throws "invalid hexadecimal digit".
char32_t Parser::hex_escape(int fixed) {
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
    // Eight digits at most, so the value stays within 0xFFFFFFFF and the loop below cannot
    // overflow char32_t before the range check.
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
    // Surrogates and values above 0x10FFFF are refused, so every returned value can be encoded as
    // UTF-8.
    if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
        throw ParseError{"hexadecimal literal is not a Unicode scalar value"};
    return v;
}

// Builds the PCRE2 text of a \p or \P item. It takes either a braced name or a single letter (\pL
// gives "L"), drops spaces, and lets a leading '^' flip the negation, so \P{^Lu} becomes \p{Lu}.
std::string Parser::property(bool negated) {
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
    // Only the key is matched without regard to case. For example, "Script=Greek" becomes
    // "sc:Greek" and "gc=Lu" becomes "Lu", while an unknown key such as "blk" throws.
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
    // Limits the text placed between the braces to these characters, so nothing but a property
    // name reaches the PCRE2 pattern.
    for (char ch : trimmed)
        if (!is_ascii_alnum(static_cast<unsigned char>(ch)) && ch != '_' && ch != ':' && ch != '&' && ch != '-')
            throw ParseError{"Unicode property not found"};
    // A bare script name means the Script property (\p{Han} is the Han script only); PCRE2 would
    // read it as Script_Extensions, which adds punctuation such as 、 and 。.
    if (sep == std::string::npos && is_bare_script_name(trimmed)) trimmed = "sc:" + trimmed;
    return std::string(negated ? "\\P{" : "\\p{") + trimmed + "}";
}

char32_t Parser::simple_escape(char32_t c) {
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

// Called just after '['. Items of an operand are united into `acc`. At each operator,
// `finish_operand` folds the pending operator with `left`, so operators apply left to right:
// [a--b&&c] is ((a--b)&&c), and in each fold `left` is the first operand.
ClassExpr Parser::parse_class() {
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
        // A ']' read while `first` is still set is a literal item, so "[]a]" and "[^]a]" both hold
        // ']' and 'a'. The '^' has already been consumed before the loop.
        if (c == ']' && !first) {
            advance();
            break;
        }
        if (!first || c != ']') {
            std::string_view two = p_.substr(i_, 2);
            if (two == "--" || two == "&&" || two == "~~") {
                i_ += 2;
                // An operator with nothing before it, as in "[--a]", is refused. Only the first
                // operand is checked here.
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
        // A '[' opens either a POSIX name or a nested class. A name that posix_ranges does not
        // know leaves `i_` on the ':', so "[[:foo:]]" is read as a nested class holding ':', 'f',
        // 'o'.
        if (c == '[') {
            advance();
            if (peek() == ':') {
                std::size_t close = p_.find(":]", i_);
                if (close != std::string_view::npos) {
                    // `i_` points at the opening ':', so the name starts one byte later.
                    std::string_view name = p_.substr(i_ + 1, close - i_ - 1);
                    bool neg = !name.empty() && name.front() == '^';
                    if (neg) name.remove_prefix(1);
                    if (const auto* ranges = posix_ranges(name)) {
                        i_ = close + 2;
                        ClassExpr posix = flat_items("", CharSet::empty());
                        // Each POSIX range is added as flat text. A "^" name negates the whole
                        // set, and uniting that negated class with `acc` makes a general
                        // expression.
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
                // The characters of \w and \W are those PCRE2 itself matches for WORD_ITEMS,
                // worked out once per process by pcre2_class_chars.
                case 'w':
                    acc = class_union(acc,
                                      flat_items(std::string(WORD_ITEMS), pcre2_class_chars(std::string(WORD_ITEMS))));
                    continue;
                case 'W':
                    acc = class_union(
                        acc, flat_items(std::string(WORD_ITEMS), pcre2_class_chars(std::string(WORD_ITEMS)), true));
                    continue;
                case 's': acc = class_union(acc, flat_items(space_items(), white_space())); continue;
                case 'S': acc = class_union(acc, flat_items(space_items(), white_space(), true)); continue;
                case 'p':
                case 'P': {
                    // The characters are taken from PCRE2's reading of the exact item text, so the
                    // prefilter set follows PCRE2's Unicode tables.
                    std::string item = property(e == 'P');
                    CharSet chars = pcre2_class_chars(item);
                    acc = class_union(acc, flat_items(std::move(item), std::move(chars)));
                    continue;
                }
                // simple_escape throws on class escapes and unknown letters, so only a single
                // character can start a range.
                default: lo = simple_escape(e);
            }
        } else {
            lo = c;
        }
        // A range lo-hi, unless the '-' ends the class or starts an operator.
        if (!at_end() && peek() == '-' && p_.substr(i_, 2) != "--" && p_.substr(i_ + 1, 1) != "]" &&
            i_ + 1 < p_.size()) {
            // Reached for "a-z": the '-' is skipped and 'z' becomes hi. A '-' before ']' stays a
            // literal, and "--" is left for the operator check.
            advance();
            char32_t hi = advance();
            if (hi == '\\') {
                if (at_end()) throw ParseError{"incomplete escape sequence"};
                hi = simple_escape(advance());
            } else if (hi == '[') {
                throw ParseError{"invalid range boundary, must be a literal"};
            }
            // lo equal to hi is allowed; range_class then writes a single item.
            if (hi < lo) throw ParseError{"invalid character class range, the start must be <= the end"};
            acc = class_union(acc, range_class(lo, hi));
        } else {
            acc = class_union(acc, range_class(lo, lo));
        }
    }
    // A trailing operator with no operand after it, as in "[a--]", throws. Otherwise the last
    // operand is folded into the result.
    if (pending != Op::None) {
        if (operand_empty) throw ParseError{"character class operator missing right operand"};
        finish_operand();
    }
    // A leading '^' applies to the result of all the operators, so [^a--b] matches anything
    // outside (a--b).
    return negated ? class_negate(acc) : acc;
}

}  // namespace regex_syntax
}  // namespace quorl
