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
#include <optional>
#include <string>
#include <string_view>

#include "quorl/utf8.h"
#include "regex_syntax.h"

namespace quorl {
namespace regex_syntax {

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

namespace {

// The one character a leaf matches, when it matches exactly one (a literal, not folded for case) that
// has no case in any engine: ASCII, or CJK symbols, kana and ideographs, or full-width punctuation and
// digits (two of them are then never the same character under case folding either).
std::optional<char32_t> single_char(const Node& n) {
    if (n.type != Node::Type::Leaf || !n.consumes || n.chars.all || !n.chars.exact || n.chars.set->size() != 1)
        return std::nullopt;
    const auto c = static_cast<char32_t>(n.chars.set->charAt(0));
    if (c < 0x80 || (c >= 0x3000 && c < 0xA000) || (c >= 0xFF01 && c <= 0xFF20)) return c;
    return std::nullopt;
}

// The character an alternative must start with, when it starts with a leaf of one character.
std::optional<char32_t> first_char(const Node& alt) {
    if (alt.type == Node::Type::Concat) return alt.kids.empty() ? std::nullopt : single_char(alt.kids.front());
    return single_char(alt);
}

// Whether an alternative changes flags for what follows it (PCRE2 carries "a(?i)b|c" into the
// alternatives after it).
bool changes_flags(const Node& alt) {
    auto flag_leaf = [](const Node& n) {
        return n.type == Node::Type::Leaf && !n.consumes && n.text.size() > 2 && n.text.starts_with("(?") &&
               n.text[2] != '=' && n.text[2] != '!' && n.text[2] != '<';
    };
    if (alt.type == Node::Type::Concat) return std::ranges::any_of(alt.kids, flag_leaf);
    return flag_leaf(alt);
}

bool holds_capture(const Node& n) {
    if (n.type == Node::Type::Group && (n.text == "(" || n.text.starts_with("(?<"))) return true;
    return std::ranges::any_of(n.kids, holds_capture);
}

// An alternative without its first character.
Node rest_of(Node alt) {
    Node rest;
    rest.type = Node::Type::Concat;
    if (alt.type == Node::Type::Concat) {
        for (std::size_t k = 1; k < alt.kids.size(); ++k) rest.kids.push_back(std::move(alt.kids[k]));
        if (rest.kids.size() == 1) return std::move(rest.kids[0]);
    }
    return rest;
}

void factor(Node& n);

// Alternatives that start with the same character, as that character and a group of the rests, in
// their order (PCRE2 tries the alternatives of a group one by one at every start: a list of hundreds of
// words cost hundreds of tries where one character decides).
Node factored(std::vector<Node> same) {
    Node first = std::move(same.front().type == Node::Type::Concat ? same.front().kids.front() : same.front());
    Node inner;
    inner.type = Node::Type::Alt;
    for (Node& a : same) inner.kids.push_back(rest_of(std::move(a)));
    factor(inner);
    Node group;
    group.type = Node::Type::Group;
    group.text = "(?:";
    group.kids.push_back(std::move(inner));
    Node out;
    out.type = Node::Type::Concat;
    out.kids.push_back(std::move(first));
    out.kids.push_back(std::move(group));
    return out;
}

// Alternatives that are one character each, as one class.
Node one_class(const std::vector<Node>& chars) {
    std::string items;
    CharSet set = CharSet::empty();
    for (const Node& c : chars) {
        items += literal(*single_char(c));
        unite(set, c.chars);
    }
    return leaf("[" + items + "]", true, set);
}

// The alternatives of `alt` [from, to), all starting with a character of their own: those that start
// with the same one factored, those of one character only gathered into a class. At one place two
// alternatives that start with different characters never both match, so their order does not
// matter; only alternatives that start alike keep theirs. With `keep_order` (captures are numbered
// in order) only neighbours are joined.
void factor_run(std::vector<Node>& kids, std::size_t from, std::size_t to, bool keep_order, std::vector<Node>& out) {
    std::vector<std::pair<char32_t, std::vector<Node>>> groups;
    for (std::size_t k = from; k < to; ++k) {
        const char32_t c = *first_char(kids[k]);
        auto it = keep_order ? (groups.empty() || groups.back().first != c ? groups.end() : groups.end() - 1)
                             : std::ranges::find(groups, c, &std::pair<char32_t, std::vector<Node>>::first);
        if (it == groups.end()) {
            groups.push_back({c, {}});
            it = groups.end() - 1;
        }
        it->second.push_back(std::move(kids[k]));
    }
    std::vector<Node> singles;
    std::size_t singles_at = 0;
    auto flush_singles = [&] {
        if (singles.size() == 1) out.push_back(std::move(singles[0]));
        else if (!singles.empty()) out.push_back(one_class(singles));
        singles.clear();
    };
    for (auto& [c, same] : groups) {
        if (same.size() == 1 && same[0].type == Node::Type::Leaf) {
            if (singles.empty()) singles_at = out.size();
            singles.push_back(std::move(same[0]));
            continue;
        }
        if (keep_order) flush_singles();
        out.push_back(same.size() == 1 ? std::move(same[0]) : factored(std::move(same)));
    }
    if (!singles.empty() && !keep_order) {
        // Order does not matter here: the class takes the place of the first of them.
        Node cls = singles.size() == 1 ? std::move(singles[0]) : one_class(singles);
        singles.clear();
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(singles_at), std::move(cls));
    }
    flush_singles();
}

// Factors every alternation of the tree (see factor_run); alternatives that start otherwise stay
// where they are and part the runs around them.
void factor(Node& n) {
    for (Node& k : n.kids) factor(k);
    if (n.type != Node::Type::Alt || std::ranges::any_of(n.kids, changes_flags)) return;
    const bool keep_order = holds_capture(n);
    std::vector<Node> out;
    std::size_t k = 0;
    while (k < n.kids.size()) {
        if (!first_char(n.kids[k])) {
            out.push_back(std::move(n.kids[k++]));
            continue;
        }
        std::size_t end = k;
        while (end < n.kids.size() && first_char(n.kids[end])) ++end;
        factor_run(n.kids, k, end, keep_order, out);
        k = end;
    }
    if (out.size() == 1) {
        Node only = std::move(out[0]);
        n = std::move(only);
        return;
    }
    n.kids = std::move(out);
}

}  // namespace

Node Parser::alternation() {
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

Node Parser::concatenation() {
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

Node Parser::quantifier() {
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

std::optional<Node> Parser::group_open(bool& bare) {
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
            bool ok =
                ch == '_' || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (k > 0 && ch >= '0' && ch <= '9');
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

Node Parser::escape_outside_class(bool& can_repeat) {
    if (at_end()) throw ParseError{"incomplete escape sequence, reached end of pattern prematurely"};
    char32_t c = advance();
    can_repeat = true;
    switch (c) {
        case 'd': return leaf("\\p{Nd}", true, decimal_digits());
        case 'D': return leaf("\\P{Nd}", true, set_complement(decimal_digits()));
        case 'w': return leaf(word_class(), true, pcre2_class_chars(std::string(WORD_ITEMS)));
        case 'W':
            return leaf("[^" + std::string(WORD_ITEMS) + "]", true,
                        set_complement(pcre2_class_chars(std::string(WORD_ITEMS))));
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
        case 'P': {
            std::string item = property(c == 'P');
            // PCRE2 matches a property the same whatever the case, but the set is taken wider under
            // (?i) as a class's is.
            CharSet chars = pcre2_class_chars(item);
            return leaf(std::move(item), true, caseless_ ? caseless(std::move(chars)) : std::move(chars));
        }
        default: break;
    }
    char32_t lit = simple_escape(c);
    return leaf(literal(lit), true, literal_set(lit));
}

}  // namespace regex_syntax

using namespace regex_syntax;

Result<Translation> translate(std::string_view pattern) {
    try {
        Parser parser(pattern);
        Node tree = parser.parse();
        Translation t;
        describe(tree, t);
        factor(tree);
        emit(tree, t.pcre2);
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
