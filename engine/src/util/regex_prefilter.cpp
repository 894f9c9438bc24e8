// The prefilter analysis of a parsed pattern: the lengths its matches can have, the characters
// they can hold, and the rarest set of characters every match holds near its start.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "regex_syntax.h"

namespace quorl {
namespace regex_syntax {
namespace {

// --- Prefilter analysis ---------------------------------------------------------------------------

// How often a character class is expected in our texts: the cost of stopping at its characters.
double weight(const CharSet& s) {
    if (s.all) return std::numeric_limits<double>::infinity();
    double w = 0;
    for (int32_t r = 0; r < s.set->getRangeCount(); ++r) {
        auto lo = static_cast<char32_t>(s.set->getRangeStart(r)), hi = static_cast<char32_t>(s.set->getRangeEnd(r));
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

// The head of a piece (see Head in regex_internal.h): its PCRE2 text, with the flag changes that hold
// where it starts; `whole` when it is the whole piece.
struct HeadInfo {
    std::string text;
    std::size_t min = 0;
    std::size_t reach = 0;
    CharSet alphabet = CharSet::empty();
    bool whole = false;
};

struct Info {
    std::size_t min = 0, max = 0;         // match length in chars (max INF when unbounded)
    std::optional<Factor> factor;         // a set every match holds, the nearer and rarer the better
    CharSet first = CharSet::empty();     // the chars a non-empty match can start with
    CharSet alphabet = CharSet::empty();  // every char the piece can match
    bool nullable = true;                 // whether the piece can match nothing at all
    std::optional<HeadInfo> head;         // none for a piece that can match nothing
    bool has_flags = false;               // the piece holds a bare flag change such as (?i)
};

std::size_t add_len(std::size_t a, std::size_t b) { return a == INF || b == INF ? INF : a + b; }
std::size_t mul_len(std::size_t a, std::size_t b) {
    if (a == 0 || b == 0) return 0;
    if (a == INF || b == INF) return INF;
    return a > INF / b ? INF : a * b;
}

// Whether the start of a match can be found from the end of its head: a short way back, or back over
// a small set of characters.
bool walkable(std::size_t reach, const CharSet& alphabet) {
    return reach <= MULTI_MAX_CHARS ||
           (!alphabet.all && static_cast<std::size_t>(alphabet.set->size()) <= MULTI_SMALL_ALPHABET);
}

// A zero-width leaf that changes the flags for the rest of its group: (?i), (?m-s) …
bool is_flag_change(const Node& n) {
    if (n.type != Node::Type::Leaf || n.consumes || n.text.size() < 4 || !n.text.starts_with("(?") ||
        n.text.back() != ')')
        return false;
    return n.text.find_first_not_of("imsU-", 2) == n.text.size() - 1;
}

// The head of a concatenation: from its first kid that cannot match nothing, as many kids as keep
// the start walkable from the head's end. The flag changes before that kid go in front of it.
std::optional<HeadInfo> concat_head(const Node& n, const std::vector<Info>& kids) {
    std::string flags;
    std::size_t before = 0;
    CharSet prefix = CharSet::empty();
    std::optional<HeadInfo> head;
    std::size_t k = 0;
    for (; k < kids.size() && !head; ++k) {
        const Info& ki = kids[k];
        if (!ki.nullable) {
            if (!ki.head) return std::nullopt;
            head = *ki.head;
            head->text = flags + head->text;
            head->reach = add_len(before, head->reach);
            unite(head->alphabet, prefix);
        } else {
            if (is_flag_change(n.kids[k])) flags += n.kids[k].text;
            before = add_len(before, ki.max);
            unite(prefix, ki.alphabet);
        }
    }
    if (!head || !walkable(head->reach, head->alphabet)) return std::nullopt;
    for (; k < kids.size() && head->whole; ++k) {
        const Info& ki = kids[k];
        const std::size_t reach = add_len(head->reach, ki.max);
        CharSet alphabet = set_union(head->alphabet, ki.alphabet);
        if (!walkable(reach, alphabet)) {
            head->whole = false;
            break;
        }
        if (ki.head && ki.head->whole) head->text += ki.head->text;
        else emit(n.kids[k], head->text);
        head->min = add_len(head->min, ki.min);
        head->reach = reach;
        head->alphabet = std::move(alphabet);
    }
    return head;
}

// The head of an alternation: the alternation of its alternatives' heads. A flag change in one
// alternative holds in the next ones too, which heads cut short would not show: none then.
std::optional<HeadInfo> alt_head(const std::vector<Info>& kids) {
    HeadInfo head;
    head.text = "(?:";
    head.whole = true;
    std::vector<CharSet> alphabets;
    for (std::size_t i = 0; i < kids.size(); ++i) {
        const Info& ki = kids[i];
        if (!ki.head || ki.has_flags) return std::nullopt;
        if (i > 0) head.text += '|';
        head.text += ki.head->text;
        head.min = i == 0 ? ki.head->min : std::min(head.min, ki.head->min);
        head.reach = std::max(head.reach, ki.head->reach);
        head.whole = head.whole && ki.head->whole;
        alphabets.push_back(ki.head->alphabet);
    }
    head.text += ')';
    head.alphabet = union_all(std::move(alphabets));
    if (!walkable(head.reach, head.alphabet)) return std::nullopt;
    return head;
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
            info.head = HeadInfo{n.text, 1, 1, n.chars, true};
            return info;
        case Node::Type::Group: {
            info = analyse(n.kids[0]);
            if (info.head) {
                // A capture group's head needs no capture.
                const bool capture = n.text == "(" || n.text.starts_with("(?<");
                info.head->text = (capture ? "(?:" : n.text) + info.head->text + ")";
            }
            return info;
        }
        case Node::Type::Concat: {
            std::size_t offset = 0;  // the most chars the kids so far can take
            bool first_open = true;  // every kid so far can match nothing
            std::vector<Info> kids;
            kids.reserve(n.kids.size());
            for (const auto& k : n.kids) {
                kids.push_back(analyse(k));
                const Info& ki = kids.back();
                info.has_flags = info.has_flags || ki.has_flags || is_flag_change(k);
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
            if (!first_open) info.head = concat_head(n, kids);
            return info;
        }
        case Node::Type::Alt: {
            // Every alternative must hold a factor; their union then is one. The sets are united in
            // pairs, then pairs of pairs: a list of hundreds of words adds each word's few chars to a
            // set of hundreds, one after another.
            std::vector<CharSet> firsts, alphabets, factors;
            std::vector<Info> kids;
            kids.reserve(n.kids.size());
            std::size_t before = 0;
            bool all_have = true;
            for (std::size_t i = 0; i < n.kids.size(); ++i) {
                kids.push_back(analyse(n.kids[i]));
                Info& ki = kids.back();
                info.has_flags = info.has_flags || ki.has_flags || is_flag_change(n.kids[i]);
                info.min = i == 0 ? ki.min : std::min(info.min, ki.min);
                info.max = i == 0 ? ki.max : std::max(info.max, ki.max);
                firsts.push_back(ki.first);
                alphabets.push_back(ki.alphabet);
                info.nullable = i == 0 ? ki.nullable : info.nullable || ki.nullable;
                if (!ki.factor) {
                    all_have = false;
                    continue;
                }
                factors.push_back(ki.factor->chars);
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
            if (!info.nullable) info.head = alt_head(kids);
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
            info.has_flags = ki.has_flags;
            if (n.min >= 1 && ki.head) {
                // The whole repetition when its start stays walkable from its end, else the first
                // repetition's head.
                if (ki.head->whole && walkable(info.max, info.alphabet)) {
                    info.head = HeadInfo{"(?:" + ki.head->text + ")" + n.text, info.min, info.max, info.alphabet, true};
                } else {
                    info.head = std::move(ki.head);
                    info.head->whole = false;
                }
            }
            return info;
        }
    }
    return info;
}

// Worth a prefilter: stopping at the set's characters is much cheaper than trying every position.
constexpr double MAX_FACTOR_COST = 400;
constexpr std::size_t MAX_FACTOR_DISTANCE = 80;

Prefilter::Ranges ranges_of(const icu::UnicodeSet& s) {
    Prefilter::Ranges out;
    for (int32_t r = 0; r < s.getRangeCount(); ++r)
        out.emplace_back(static_cast<char32_t>(s.getRangeStart(r)), static_cast<char32_t>(s.getRangeEnd(r)));
    return out;
}

}  // namespace

void describe(const Node& tree, Translation& t) {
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
        (info.factor->before <= MAX_FACTOR_DISTANCE || walk_back) && !info.factor->chars.set->isEmpty()) {
        Prefilter pf;
        pf.ranges = ranges_of(*info.factor->chars.set);
        if (walk_back) {
            pf.before = INF;
            pf.lead = ranges_of(*info.factor->lead->set);
        } else {
            pf.before = info.factor->before;
        }
        t.prefilter = std::move(pf);
    }
    if (info.head) {
        Head h;
        h.pcre2 = std::move(info.head->text);
        h.min_chars = info.head->min;
        h.reach = info.head->reach;
        if (!info.head->alphabet.all) h.alphabet = ranges_of(*info.head->alphabet.set);
        t.head = std::move(h);
    }
    if (!info.alphabet.all) t.alphabet = ranges_of(*info.alphabet.set);
}

}  // namespace regex_syntax
}  // namespace quorl
