// Aliases and trade names. The detector learns alias words in a fixed order (definitions in brackets,
// person names, trade names, full organisation names, the recogniser's short organisations, estate
// names) into one map, then marks every occurrence of every word. Each word's occurrences are found
// independently of the others (a trade name inside a full name included), from one index of the places
// where words can start.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <iterator>
#include <functional>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "aliases_lists.h"
#include "aliases_names.h"
#include "aliases.h"
#include "util/view_counts.h"
#include "detect/patterns.h"
#include "detect/context.h"
#include "detect/vocabulary.h"
#include "detect/wordtests.h"
#include "detect/span_helpers.h"
#include "quorl/utf8.h"

namespace quorl::aliases {
namespace {

using chars::is_ascii_alnum;
using chars::is_cjk;
using chars::is_white_space;
using Chars = std::u32string_view;
using names::all_cjk;
using names::closed_up_name;
using names::inside;
using names::is_blank;
using names::learnable_name;
using names::MAX_PADDING;
using names::nicknames;
using names::other_forms_of_names;
using names::service_handles;
using names::text_of;
using names::whole_names;
using rules::trim_white;

// --- Patterns ---

// A Chinese short-name definition in brackets: （以下简称“青松科技”）, (下称甲公司) …; group 1 the names.
const Regex& EXPLICIT() {
    static LazyRegex slot;
    return rules::re(
        slot,
        R"re([（(]\s*(?:以下简称|以下称|下称|简称|以下统称|下文简称|下文称|统称|[\p{Han}]{0,4}简称|[\p{Han}]{0,4}都叫|大家叫)\s*[:：]?\s*([^（()）。；;\n]{1,30})[）)])re");
}
// An English one: (hereinafter referred to as "Seller"), ("Licensor") …; group 1 the name.
const Regex& EXPLICIT_EN() {
    static LazyRegex slot;
    return rules::re(
        slot,
        R"re(\(\s*(?:hereinafter(?:\s+referred\s+to\s+as|\s+called)?\s+)?(?:the\s+)?[“"]([A-Z][A-Za-z0-9&.\- ]{1,30})[”"]\s*\))re");
}
// A bracketed stretch, full-width or half-width brackets in any pairing.
constinit Pattern PAREN{R"re([（(][^）)]*[）)])re"};
// A leading administrative-division name (朝阳区, 余杭县 …), as short as possible.
constinit Pattern ADMIN{R"re(^[\p{Han}]{1,6}?(?:省|市|自治区|自治州|地区|区|县|旗|镇|乡))re"};

// --- Small text helpers ---

using utf8::char_count;

Chars trim_set(Chars s, Chars set) {
    while (!s.empty() && set.find(s.front()) != Chars::npos) s.remove_prefix(1);
    while (!s.empty() && set.find(s.back()) != Chars::npos) s.remove_suffix(1);
    return s;
}

// --- The region list ---

struct RegionList {
    std::vector<std::string_view> sorted;
    std::unordered_set<std::string_view> set;
};

const RegionList& region_list() {
    static const RegionList list = [] {
        RegionList r;
        std::string_view text = lists::REGION_TEXT;
        while (!text.empty()) {
            std::size_t nl = text.find('\n');
            std::string_view line = text.substr(0, nl);
            text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
            if (line.starts_with('#')) continue;
            while (!line.empty()) {
                std::size_t a = line.find_first_not_of(" \t\r");
                if (a == std::string_view::npos) break;
                line.remove_prefix(a);
                std::size_t b = line.find_first_of(" \t\r");
                r.sorted.push_back(line.substr(0, b));
                line.remove_prefix(b == std::string_view::npos ? line.size() : b);
            }
        }
        std::ranges::stable_sort(r.sorted, std::greater<>{}, char_count);
        r.set.insert(r.sorted.begin(), r.sorted.end());
        return r;
    }();
    return list;
}

// The length in bytes of the region name that `s` begins with, the longest one (the first in the
// sorted list's order: two names of one length cannot both begin `s`); 0 when none does.
std::size_t leading_region(std::string_view s) {
    const auto& set = region_list().set;
    // Every name has 2 to 4 characters; try the 4-, 3- and 2-character prefixes.
    std::size_t ends[5] = {};
    std::size_t n = 0;
    for (std::size_t i = 0; i <= s.size() && n <= 4; ++i)
        if (i == s.size() || !utf8::is_continuation(s[i])) ends[n++] = i;
    for (std::size_t k = std::min<std::size_t>(n - 1, 4); k >= 2; --k)
        if (set.contains(s.substr(0, ends[k]))) return ends[k];
    return 0;
}

// --- Trade names ---

bool strip_suffix(std::string& s, std::string_view suffix) {
    if (!s.ends_with(suffix)) return false;
    s.resize(s.size() - suffix.size());
    return true;
}

// Removes leading region names (with a unit word after them) and administrative divisions until
// neither is left at the front.
void strip_places(std::string& s) {
    while (true) {
        if (std::size_t n = leading_region(s)) {
            s.erase(0, n);
            for (std::string_view unit : lists::REGION_UNITS)
                if (s.starts_with(unit)) {
                    s.erase(0, unit.size());
                    break;
                }
            continue;
        }
        auto m = ADMIN().find_at(s, 0);
        if (m && m->end > 0 && char_count(std::string_view(s).substr(m->end)) >= 2) {
            s.erase(0, m->end);
            continue;
        }
        return;
    }
}

// Removes trailing industry words, the longest first, while at least 2 characters stay.
void strip_industry(std::string& s) {
    while (true) {
        std::string_view best;
        for (std::string_view w : lists::INDUSTRY_WORDS)
            if (s.ends_with(w) && w.size() > best.size()) best = w;
        if (best.empty() || char_count(s) - char_count(best) < 2) return;
        s.resize(s.size() - best.size());
    }
}

// --- Learning aliases ---

// The alias words in the order they are learnt, settled into one kind per word: a definition in
// brackets gives its word's kind whatever was learnt before (the last definition wins); any other way
// of learning a word keeps the kind learnt first. The words are gathered in a flat list and settled by
// one sort: a long roster learns hundreds of thousands of names, and a node-based map of them, one
// allocation and a walk through scattered nodes per name, grew faster than the text.
class AliasMap {
public:
    struct Entry {
        std::string word;
        Kind kind;
    };
    // A definition's word: its kind replaces an earlier one.
    void assign(std::string word, Kind kind) { add(std::move(word), kind, How::Assigned); }
    // A word learnt otherwise: kept only if it is new. `flagged` marks the words whose learning is
    // asked about later (see new_flagged).
    void emplace(std::string word, Kind kind, bool flagged = false) {
        add(std::move(word), kind, flagged ? How::Flagged : How::Learnt);
    }
    // One entry per word in the words' byte order, each with its settled kind; `new_flagged` gets the
    // flagged words that nothing learnt before them.
    std::vector<Entry> settle(std::unordered_set<std::string>& new_flagged) &&;

private:
    enum class How : std::uint8_t { Assigned, Learnt, Flagged };
    struct Learnt {
        std::string word;
        std::uint32_t order;
        Kind kind;
        How how;
    };
    void add(std::string word, Kind kind, How how) {
        learnt_.push_back({std::move(word), static_cast<std::uint32_t>(learnt_.size()), kind, how});
    }
    std::vector<Learnt> learnt_;
};

std::vector<AliasMap::Entry> AliasMap::settle(std::unordered_set<std::string>& new_flagged) && {
    std::ranges::sort(learnt_, [](const Learnt& a, const Learnt& b) {
        if (const int c = a.word.compare(b.word); c != 0) return c < 0;
        return a.order < b.order;
    });
    std::vector<Entry> out;
    for (std::size_t i = 0; i < learnt_.size();) {
        std::size_t j = i;
        std::optional<Kind> assigned;
        while (j < learnt_.size() && learnt_[j].word == learnt_[i].word) {
            if (learnt_[j].how == How::Assigned) assigned = learnt_[j].kind;
            ++j;
        }
        Learnt& first = learnt_[i];
        if (first.how == How::Flagged) new_flagged.insert(first.word);
        out.push_back({std::move(first.word), assigned.value_or(first.kind)});
        i = j;
    }
    return out;
}

bool person_or_org(const Span& s) { return s.kind == Kind::Person || s.kind == Kind::Org; }

// For each end position, the first Person or Org span (in list order) that ends there. The table is
// made when first asked: most texts define no short name, and their hits need none.
class EndIndex {
public:
    explicit EndIndex(const std::vector<Span>& spans) : spans_(spans) {}
    // The first span in list order whose end lies 0 to max_gap characters before `pos`.
    const Span* before(std::size_t pos, std::size_t max_gap) const {
        if (!first_) {
            first_.emplace();
            for (std::size_t i = 0; i < spans_.size(); ++i)
                if (person_or_org(spans_[i])) first_->emplace_back(spans_[i].end, i);
            std::ranges::sort(*first_);  // by end, then list order: the first of each end leads
            first_->erase(std::ranges::unique(*first_, {}, &std::pair<std::size_t, std::size_t>::first).begin(),
                          first_->end());
        }
        std::size_t best = SIZE_MAX;
        for (std::size_t gap = 0; gap <= max_gap && gap <= pos; ++gap) {
            const auto it =
                std::ranges::lower_bound(*first_, pos - gap, {}, &std::pair<std::size_t, std::size_t>::first);
            if (it != first_->end() && it->first == pos - gap) best = std::min(best, it->second);
        }
        return best == SIZE_MAX ? nullptr : &spans_[best];
    }

private:
    const std::vector<Span>& spans_;
    mutable std::optional<std::vector<std::pair<std::size_t, std::size_t>>> first_;  // (end, first span)
};

void chinese_definitions(const CharText& t, const EndIndex& index, AliasMap& map) {
    EXPLICIT().for_each_captures(t.text, [&](const Captures& caps) {
        const Span* owner = index.before(t.ch(caps.whole().start), 1);
        if (!owner) return;
        Match g = *caps.get(1);
        Chars names(t.chars.data() + t.ch(g.start), t.ch(g.end) - t.ch(g.start));
        while (true) {
            std::size_t cut = names.find_first_of(lists::SEPARATORS);
            Chars part = trim_set(trim_white(names.substr(0, cut)), lists::QUOTE_CHARS);
            if (!part.empty() && part.front() != U'《' && part.size() >= 2 && part.size() <= 12) {
                std::string word = utf8::encode(part.data(), part.data() + part.size());
                if (!is_one_of(word, lists::GENERIC_PARTIES)) map.assign(std::move(word), owner->kind);
            }
            if (cut == Chars::npos) break;
            names.remove_prefix(cut + 1);
        }
    });
}

void english_definitions(const CharText& t, const EndIndex& index, AliasMap& map) {
    EXPLICIT_EN().for_each_captures(t.text, [&](const Captures& caps) {
        const Span* owner = index.before(t.ch(caps.whole().start), 2);
        if (!owner) return;
        Match g = *caps.get(1);
        std::string_view name = utf8::trim(t.text.substr(g.start, g.end - g.start));
        if (name.empty() || is_one_of(name, lists::ROLE_WORDS_EN)) return;
        map.assign(std::string(name), owner->kind);
    });
}

// --- Persons' names ---

// Each person's name is learned closed up: its occurrences are then marked whatever blanks a table or a
// form pads them with (see spaced_places).
void person_names(const CharText& t, const std::vector<Span>& spans, AliasMap& map) {
    for (const Span& s : spans) {
        if (s.kind != Kind::Person || !inside(s, t) || !learnable_name(text_of(s, t))) continue;
        const Chars name = text_of(s, t);
        if (name.find_first_of(U" \u3000") == Chars::npos) {
            map.emplace(t.slice(s.start, s.end), Kind::Person);
            continue;
        }
        // A name with a blank inside is learned only where a rule or the user's dictionary read it as one
        // name (付 磊 after 记录：), never from a recogniser's stretch across two names.
        if (s.source != Source::Rule && s.source != Source::User) continue;
        if (const std::u32string closed = closed_up_name(name);
            !rules::starts_with_name_stop_word(closed.data(), closed.data() + closed.size()))
            map.emplace(utf8::encode(closed.data(), closed.data() + closed.size()), Kind::Person);
    }
}

void trade_names(const CharText& t, const std::vector<Span>& spans, AliasMap& map) {
    for (const Span& s : spans) {
        if (s.kind != Kind::Org || !inside(s, t)) continue;
        if (auto name = trade_name(t.slice(s.start, s.end))) map.emplace(std::move(*name), Kind::Org);
    }
}

void full_org_names(const CharText& t, const std::vector<Span>& spans, AliasMap& map) {
    for (const Span& s : spans) {
        if (s.kind != Kind::Org || !inside(s, t)) continue;
        Chars name = text_of(s, t);
        if (name.size() < 4 || name.size() > 30 || std::ranges::any_of(name, is_white_space)) continue;
        std::string word = t.slice(s.start, s.end);
        if (!is_one_of(word, lists::GENERIC_PARTIES)) map.emplace(std::move(word), Kind::Org);
    }
}

// The recogniser's short organisations (联通, 新华社): two or three Chinese chars, read from the
// sentence around them, which the model now and then sees at one occurrence and not at the next. They
// are marked at their other occurrences as its persons are (the longer names are by full_org_names);
// the words that are new to the map are flagged: the support test then judges their marks.
void recogniser_org_names(const CharText& t, const std::vector<Span>& spans, AliasMap& map) {
    for (const Span& s : spans) {
        if (s.kind != Kind::Org || s.source != Source::Ner || !inside(s, t)) continue;
        Chars name = text_of(s, t);
        if (name.size() < 2 || name.size() > 3 || !all_cjk(name)) continue;
        std::string word = t.slice(s.start, s.end);
        if (is_one_of(word, lists::GENERIC_PARTIES)) continue;
        map.emplace(std::move(word), Kind::Org, true);
    }
}

void estate_names(const CharText& t, const std::vector<Span>& spans, AliasMap& map) {
    for (const Span& s : spans) {
        if (s.kind != Kind::Address || !inside(s, t)) continue;
        Chars name = text_of(s, t);
        if (name.size() < 4 || name.size() > 10 || !all_cjk(name)) continue;
        if (std::ranges::any_of(lists::ESTATE_ENDINGS, [&](Chars end) { return name.ends_with(end); }))
            map.emplace(t.slice(s.start, s.end), Kind::Address);
    }
}

// --- Occurrences ---

// Where each word of the alias map stands in the text. One pass over the text collects the positions
// of every pair of characters that begins a word (of every character that is a whole one-character
// word); at each such position the words of that beginning are looked up once per length among them.
// The cost is one pass plus a look-up per candidate and length, however many words there are and
// however many share their first two characters (a long roster holds hundreds of names that begin
// 张伟…: trying each of them at every 张伟 grew with the square of the text).
class WordPlaces {
public:
    WordPlaces(const CharText& t, const std::vector<std::u32string>& words)
        : firsts_(FILTER_SIZE), places_(words.size()) {
        for (const auto& w : words) {
            positions_.try_emplace(key_of(w));
            firsts_[w[0] % FILTER_SIZE] = true;
        }
        const auto& c = t.chars;
        for (std::size_t i = 0; i < c.size(); ++i) {
            if (!firsts_[c[i] % FILTER_SIZE]) continue;
            if (i + 1 < c.size())
                if (auto it = positions_.find(key(c[i], c[i + 1])); it != positions_.end()) it->second.push_back(i);
            if (auto it = positions_.find(key(c[i], ALONE)); it != positions_.end()) it->second.push_back(i);
        }
        // The words by their first two characters (their only one), in the words' order.
        std::unordered_map<std::uint64_t, std::vector<std::size_t>> by_key;
        for (std::size_t k = 0; k < words.size(); ++k) by_key[key_of(words[k])].push_back(k);
        for (const auto& [key, ids] : by_key) place(t, words, positions_.at(key), ids);
    }
    // The positions, in text order, where the k-th word stands.
    const std::vector<std::size_t>& places(std::size_t k) const { return places_[k]; }

private:
    static constexpr std::size_t FILTER_SIZE = 1 << 16;
    static constexpr char32_t ALONE = 0xFFFFFFFF;  // no character of a text
    static std::uint64_t key(char32_t a, char32_t b) { return (std::uint64_t{a} << 32) | b; }
    static std::uint64_t key_of(const std::u32string& w) { return key(w[0], w.size() > 1 ? w[1] : ALONE); }

    // Finds the words `ids` (one beginning) at the positions where that beginning stands.
    void place(const CharText& t, const std::vector<std::u32string>& words, const std::vector<std::size_t>& starts,
               const std::vector<std::size_t>& ids) {
        std::unordered_map<Chars, std::size_t> id_of;
        std::vector<std::size_t> lengths;
        for (std::size_t k : ids) {
            id_of.try_emplace(Chars(words[k]), k);
            lengths.push_back(words[k].size());
        }
        std::ranges::sort(lengths);
        lengths.erase(std::ranges::unique(lengths).begin(), lengths.end());
        for (std::size_t p : starts)
            for (std::size_t n : lengths) {
                if (p + n > t.size()) break;
                if (auto it = id_of.find(Chars(t.chars.data() + p, n)); it != id_of.end())
                    places_[it->second].push_back(p);
            }
        // A word written twice in the map (two spellings decoded alike) stands where its first does.
        for (std::size_t k : ids)
            if (const std::size_t first = id_of.at(Chars(words[k])); first != k) places_[k] = places_[first];
    }

    std::vector<bool> firsts_;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> positions_;
    std::vector<std::vector<std::size_t>> places_;
};

// The places of persons' names written with blanks between their chars, as tables and forms pad them
// (谭 晓雯, 谭  晓 雯 of 谭晓雯): the name's chars in order, a run of one to four blanks between two of
// them at least once. `names` holds the word indices of the names (two to four Chinese chars each);
// the result holds, per word index, the places as [start, end) in text order. Only the places around
// the runs of blanks between Chinese chars are looked at: the names written closed up are WordPlaces'.
// A place that one of the `taken` stretches (the settled spans, the names' places written closed up)
// runs into or out of is none, nor is one glued to Chinese chars on both sides: in a roster of names
// parted by one blank (郭艳文 林立建) the last char of one name and the first of the next read as a name
// (文林) too, while a padded name is a cell or a field's value of its own.
std::unordered_map<std::size_t, std::vector<std::pair<std::size_t, std::size_t>>> spaced_places(
    const CharText& t, const std::vector<std::u32string>& words, const std::vector<std::size_t>& names,
    const std::vector<std::pair<std::size_t, std::size_t>>& taken) {
    std::unordered_map<std::size_t, std::vector<std::pair<std::size_t, std::size_t>>> out;
    if (names.empty()) return out;
    const auto& c = t.chars;
    // The end of the padding run that starts at i (i itself when there is none): blanks between two
    // Chinese chars, at most MAX_PADDING of them.
    auto padding_end = [&](std::size_t i) {
        if (i == 0 || i >= t.size() || !is_blank(c[i]) || !is_cjk(c[i - 1])) return i;
        std::size_t j = i;
        while (j < t.size() && is_blank(c[j]) && j - i <= MAX_PADDING) ++j;
        return j - i <= MAX_PADDING && j < t.size() && is_cjk(c[j]) ? j : i;
    };
    std::unordered_map<Chars, std::size_t> id_of;
    for (std::size_t k : names) id_of.try_emplace(Chars(words[k]), k);
    std::set<std::tuple<std::size_t, std::size_t, std::size_t>> found;  // (word, start, end)
    for (std::size_t i = 1; i < t.size(); ++i) {
        const std::size_t j = padding_end(i);
        if (j == i) continue;
        // Up to three Chinese chars on either side of the run, across further runs: their positions.
        std::vector<std::size_t> left, right;
        for (std::size_t k = i; left.size() < 3 && k > 0;) {
            if (is_cjk(c[k - 1])) {
                left.push_back(--k);
                continue;
            }
            std::size_t b = k;
            while (b > 0 && is_blank(c[b - 1])) --b;
            if (b == k || padding_end(b) != k) break;
            k = b;
        }
        for (std::size_t k = j; right.size() < 3 && k < t.size();) {
            if (is_cjk(c[k])) {
                right.push_back(k++);
                continue;
            }
            const std::size_t e = padding_end(k);
            if (e == k) break;
            k = e;
        }
        std::ranges::reverse(left);
        std::vector<std::size_t> at(left);
        at.insert(at.end(), right.begin(), right.end());
        std::u32string closed;
        for (std::size_t k : at) closed.push_back(c[k]);
        // Every stretch of two to four of those chars with the run inside it.
        for (std::size_t a = 0; a < left.size(); ++a)
            for (std::size_t e = left.size() + 1; e <= at.size() && e - a <= 4; ++e)
                if (auto it = id_of.find(Chars(closed).substr(a, e - a)); it != id_of.end())
                    found.emplace(it->second, at[a], at[e - 1] + 1);
        i = j - 1;
    }
    if (found.empty()) return out;
    // For each char, the first start and the last end of the taken stretches over it (32 bits: a text
    // has fewer chars than that).
    std::vector<std::uint32_t> first_start(t.size(), UINT32_MAX), last_end(t.size(), 0);
    for (const auto& [a, b] : taken)
        for (std::size_t p = a; p < b && p < t.size(); ++p) {
            first_start[p] = std::min(first_start[p], static_cast<std::uint32_t>(a));
            last_end[p] = std::max(last_end[p], static_cast<std::uint32_t>(b));
        }
    for (const auto& [k, start, end] : found) {
        if (start > 0 && is_cjk(c[start - 1]) && end < t.size() && is_cjk(c[end])) continue;
        bool crossed = false;
        for (std::size_t p = start; p < end && !crossed; ++p)
            crossed = last_end[p] != 0 && (first_start[p] < start || last_end[p] > end);
        if (!crossed) out[k].emplace_back(start, end);
    }
    return out;
}

// Appends a span at every occurrence of each word, word by word in map order: each word's occurrences
// are taken from the start of the text, the search going on after each one found, and are then
// skipped when they run into a place name, sit inside a longer ASCII word or (a person's name) are
// glued to the word before. A person's name is also found with blanks between its chars.
void occurrences(const CharText& t, const std::vector<AliasMap::Entry>& map, const std::vector<Span>& settled,
                 std::vector<Span>& out) {
    std::vector<std::u32string> words;
    words.reserve(map.size());
    std::vector<std::size_t> names;
    for (const auto& entry : map) {
        if (entry.word.empty()) continue;
        auto cs = utf8::decode(entry.word);
        if (entry.kind == Kind::Person && cs.size() >= 2 && cs.size() <= 4 && std::ranges::all_of(cs, is_cjk))
            names.push_back(words.size());
        words.emplace_back(cs.begin(), cs.end());
    }
    const WordPlaces index(t, words);
    std::vector<std::pair<std::size_t, std::size_t>> taken;
    for (const Span& s : settled)
        if (inside(s, t)) taken.emplace_back(s.start, s.end);
    for (std::size_t k : names)
        for (std::size_t p : index.places(k)) taken.emplace_back(p, p + words[k].size());
    const auto spaced = spaced_places(t, words, names, taken);
    // The persons found, by their start: an organisation's short name inside one (德明 of 王德明, beside
    // 南京德明装饰工程有限公司) is that person's given name there, and marking it would leave the surname readable.
    std::vector<std::pair<std::size_t, std::size_t>> persons;
    for (const Span& s : settled)
        if (s.kind == Kind::Person && inside(s, t)) persons.emplace_back(s.start, s.end);
    std::ranges::sort(persons);
    const auto in_a_person = [&](std::size_t p, std::size_t e) {
        auto it = std::ranges::upper_bound(persons, std::pair{p, SIZE_MAX});
        for (std::size_t looked = 0; it != persons.begin() && looked < 8; ++looked) {
            --it;
            if (it->second >= e && it->second - it->first > e - p) return true;
        }
        return false;
    };

    std::size_t k = 0;
    std::vector<std::pair<std::size_t, std::size_t>> places;
    for (const auto& [utf8, kind] : map) {
        if (utf8.empty()) continue;
        const std::u32string& w = words[k];
        const std::size_t n = w.size();
        places.clear();
        for (std::size_t p : index.places(k)) places.emplace_back(p, p + n);
        if (const auto it = spaced.find(k); it != spaced.end()) {
            places.insert(places.end(), it->second.begin(), it->second.end());
            std::ranges::sort(places);
        }
        ++k;
        const bool ascii = std::ranges::all_of(w, [](char32_t c) { return c < 0x80; });
        std::size_t from = 0;
        for (const auto& [p, e] : places) {
            if (p < from) continue;
            from = e;
            if (e < t.size() && lists::PLACE_TAIL_CHARS.find(t.chars[e]) != Chars::npos) continue;
            if (ascii && ((p > 0 && is_ascii_alnum(t.chars[p - 1])) || (e < t.size() && is_ascii_alnum(t.chars[e]))))
                continue;
            if (kind == Kind::Person && rules::glued_surname(t, p)) continue;
            if (kind == Kind::Org && in_a_person(p, e)) continue;
            out.push_back(Span{p, e, kind, Source::Dict});
        }
    }
}

}  // namespace

const std::vector<std::string_view>& regions() { return region_list().sorted; }

std::optional<std::string> trade_name(std::string_view name) {
    auto form = std::ranges::find_if(lists::COMPANY_FORMS, [&](std::string_view f) { return name.ends_with(f); });
    if (form == lists::COMPANY_FORMS.end()) return std::nullopt;
    const bool formal = name.ends_with("有限公司") || name.ends_with("有限责任公司") ||
                        name.ends_with("股份有限公司") || name.ends_with("集团");
    const bool placed = leading_region(name) > 0 || name.find("省") != std::string_view::npos ||
                        name.find("市") != std::string_view::npos || name.find("区") != std::string_view::npos ||
                        name.find("县") != std::string_view::npos;
    if (!placed && !formal) return std::nullopt;

    std::string core;
    std::size_t kept = 0;
    PAREN().for_each(name, [&](const Match& m) {
        core.append(name.substr(kept, m.start - kept));
        kept = m.end;
    });
    core.append(name.substr(kept));
    strip_suffix(core, *form);
    strip_places(core);
    strip_industry(core);

    const std::size_t n = char_count(core);
    if (char_count(name) < n + 4 || n < 2 || n > 6) return std::nullopt;
    auto cs = utf8::decode(core);
    if (!std::ranges::all_of(cs, [](char32_t c) { return is_cjk(c) || is_ascii_alnum(c); })) return std::nullopt;
    if (region_list().set.contains(core) || is_one_of(core, lists::INDUSTRY_WORDS) ||
        is_one_of(core, lists::GENERIC_PARTIES))
        return std::nullopt;
    return core;
}

namespace {

// Whether a person label and a colon or a TAB stand right before `start` (姓名：, 经办人\t): the value of
// a form's field.
bool field_value(const CharText& t, std::size_t start) {
    if (!rules::after_person_label(t, start)) return false;
    for (std::size_t p = start; p > 0 && start - p <= 4; --p) {
        const char32_t c = t.chars[p - 1];
        if (c == U'：' || c == U':' || c == U'\t') return true;
        if (c != U' ' && c != U'\u3000') return false;
    }
    return false;
}

// For each span of `out`, whether it is a person's name that lies inside a longer person's name of
// `settled` or of `out` (林鑫 inside 林鑫峰). One sort and one sweep: a span lies inside a longer one when
// a span that starts before it, or at its start and ends after it, ends at or after its end.
std::vector<bool> inside_longer_names(const std::vector<Span>& settled, const std::vector<Span>& out) {
    struct Place {
        std::size_t start, end, index;  // index: into `out`, or SIZE_MAX for a settled span
    };
    std::vector<Place> places;
    for (const Span& s : settled)
        if (s.kind == Kind::Person && s.start < s.end) places.push_back({s.start, s.end, SIZE_MAX});
    for (std::size_t i = 0; i < out.size(); ++i)
        if (out[i].kind == Kind::Person && out[i].start < out[i].end) places.push_back({out[i].start, out[i].end, i});
    std::ranges::sort(
        places, [](const Place& a, const Place& b) { return a.start != b.start ? a.start < b.start : a.end > b.end; });
    std::vector<bool> inner(out.size(), false);
    std::size_t reach = 0;  // the furthest end of the places before the current group of equal places
    for (std::size_t i = 0; i < places.size();) {
        std::size_t j = i;
        while (j < places.size() && places[j].start == places[i].start && places[j].end == places[i].end) ++j;
        for (std::size_t k = i; k < j; ++k)
            if (places[k].index != SIZE_MAX && reach >= places[k].end) inner[places[k].index] = true;
        reach = std::max(reach, places[i].end);
        i = j;
    }
    return inner;
}

// Drops the occurrences of each person's name, and of each of the recogniser's short organisations in
// `org_words`, that the detectors found as such at fewer than one occurrence in three (see detect).
// A person's name is counted closed up: found padded in a table (谭 晓雯) and marked closed up (谭晓雯) is
// one name. `settled` holds the names taken whole (see whole_names).
void drop_unsupported_names(const CharText& t, const std::vector<Span>& settled,
                            const std::unordered_set<std::string>& org_words, std::vector<Span>& out) {
    std::deque<std::u32string> closed_forms;  // the keys of padded names (ViewCounts keeps views)
    auto word_of = [&](const Span& s) {
        const std::u32string_view w(t.chars.data() + s.start, s.end - s.start);
        if (s.kind != Kind::Person || w.find_first_of(U" \u3000") == Chars::npos) return w;
        std::u32string closed;
        std::ranges::copy_if(w, std::back_inserter(closed), [](char32_t c) { return !is_blank(c); });
        if (closed.empty()) return w;
        return std::u32string_view(closed_forms.emplace_back(std::move(closed)));
    };
    auto judged = [&](const Span& s) {
        return s.kind == Kind::Person ||
               (s.kind == Kind::Org && !org_words.empty() && org_words.contains(t.slice(s.start, s.end)));
    };
    ViewCounts found[2], seen[2];  // [0] persons, [1] organisations
    // A name a rule found as a form field's value, by its line's shape (a chat's speaker, a numbered
    // item's head) or padded with blanks as a table aligns it is a name wherever it stands: the test
    // is for readings of running text.
    ViewCounts by_rule;
    for (const Span& s : settled) {
        if (!inside(s, t) || (s.kind != Kind::Person && s.kind != Kind::Org)) continue;
        const auto w = word_of(s);
        found[s.kind == Kind::Org].add(w);
        if (s.kind == Kind::Person && s.source == Source::Rule &&
            (field_value(t, s.start) || rules::named_by_its_line(t, s.start, s.end) ||
             !closed_up_name(text_of(s, t)).empty()))
            by_rule.add(w);
    }
    // Seen are the names' places written closed up: a padded place is a table's cell, where a common word
    // is hardly ever written padded, and counting it would judge a name by the layout of its table. Nor
    // is a name seen inside a longer name (林鑫 of 林鑫峰): there it is no occurrence of that person.
    const std::vector<bool> inner = inside_longer_names(settled, out);
    for (std::size_t i = 0; i < out.size(); ++i)
        if (const Span& s = out[i]; judged(s) && !inner[i] && text_of(s, t).find_first_of(U" \u3000") == Chars::npos)
            seen[s.kind == Kind::Org].add(word_of(s));
    std::erase_if(out, [&](const Span& s) {
        if (!judged(s)) return false;
        const bool org = s.kind == Kind::Org;
        const auto w = word_of(s);
        if (!org && by_rule.contains(w)) return false;
        return 3 * found[org].count(w) < seen[org].count(w);
    });
}

// The recogniser's short organisations are marked only at their other occurrences: not where the
// recogniser's own hit stands (it stays the recogniser's), not where a hit of another kind lies (the
// same chars found as a person, 野中 of 野中广务, or as a place stay what they were found as), and not
// where an aspect particle makes the word a verb (汽车奔驰了).
void keep_new_places_of_recognised_orgs(const CharText& t, const std::vector<Span>& settled,
                                        const std::unordered_set<std::string>& org_words, std::vector<Span>& out) {
    std::vector<bool> other(t.size(), false);
    std::set<std::pair<std::size_t, std::size_t>> orgs;
    for (const Span& s : settled) {
        if (!inside(s, t)) continue;
        if (s.kind == Kind::Org) orgs.emplace(s.start, s.end);
        else
            std::fill(other.begin() + static_cast<std::ptrdiff_t>(s.start),
                      other.begin() + static_cast<std::ptrdiff_t>(s.end), true);
    }
    std::erase_if(out, [&](const Span& s) {
        if (s.kind != Kind::Org || !org_words.contains(t.slice(s.start, s.end))) return false;
        if (s.end < t.size() && chars::in_set(t.chars[s.end], U"了着过")) return true;
        return orgs.contains({s.start, s.end}) ||
               std::any_of(other.begin() + static_cast<std::ptrdiff_t>(s.start),
                           other.begin() + static_cast<std::ptrdiff_t>(s.end), [](bool b) { return b; });
    });
}

}  // namespace

std::vector<Span> detect(const CharText& text, const std::vector<Span>& settled, bool recogniser_read) {
    AliasMap map;
    {
        const EndIndex index(settled);
        chinese_definitions(text, index, map);
        english_definitions(text, index, map);
    }
    const std::vector<Span> named = whole_names(text, settled);
    person_names(text, named, map);
    trade_names(text, settled, map);
    full_org_names(text, settled, map);
    recogniser_org_names(text, settled, map);
    estate_names(text, settled, map);
    std::unordered_set<std::string> recognised_orgs;  // the recogniser's organisations new to the map
    const auto words = std::move(map).settle(recognised_orgs);

    std::vector<Span> out;
    occurrences(text, words, settled, out);
    if (recogniser_read) drop_unsupported_names(text, named, recognised_orgs, out);
    other_forms_of_names(text, settled, out);
    nicknames(text, named, out);
    service_handles(text, out);
    if (!recognised_orgs.empty()) keep_new_places_of_recognised_orgs(text, settled, recognised_orgs, out);
    return out;
}

}  // namespace quorl::aliases
