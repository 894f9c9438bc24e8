// Span resolution: the driver, and the early edits, plausibility filter, priority sort and greedy
// claiming of chars (steps 1 to 7). The later steps live in resolve_merges.cpp (8-11),
// resolve_repairs.cpp (12) and resolve_tails.cpp (13-14).
#include "quorl/resolve.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "recognised_hits.h"
#include "resolve_steps.h"
#include "detect/detectors.h"

namespace quorl {

std::vector<Span> resolve(std::vector<Span> candidates, const CharText& text) {
    using namespace resolve_steps;
    // A stale list may hold spans past the end of the text; empty and inverted spans never survive
    // the plausibility filter anyway. Dropping both here keeps every later index inside the text.
    std::erase_if(candidates, [&](const Span& s) { return s.start >= s.end || s.end > text.size(); });

    skip_litigant_gao(candidates, text);
    cut_recogniser_spans_at_tabs(candidates, text);
    trim_white_space(candidates, text);
    start_org_after_rule_person(candidates, text);
    drop_titles_off_recognised_names(candidates, text);
    drop_numbers_inside_identifiers(candidates, text);
    widen_recognised_minority_names(candidates, text);
    keep_plausible(candidates, text);
    sort_by_priority(candidates);
    // The claim walks the sorted candidates at half the size, so that the full list does not sit beside
    // the owner of every char the claim builds (a document of digit rows has several candidates a
    // line); after the two steps that read it, the owner goes too.
    const std::vector<PackedSpan> sorted = packed(candidates);
    std::vector<Span>().swap(candidates);
    Claims claims = claim_chars(sorted, text);

    extend_over_departments(claims, text);
    extend_over_room_numbers(claims, text);
    claims.owner.clear();
    std::vector<Span> spans = merge_touching(order_by_start(std::move(claims.claimed)), text);
    boundary_fixes(spans, text);
    address_tails(spans, text);
    address_heads(spans, text);
    final_org_filter(spans, text);
    // Claiming can leave a span ending on a line break whose next char another hit took (郝海\n of
    // 郝海\n二〇二三年, where the date won 二); masking the break would join the lines.
    trim_white_space(spans, text);
    std::erase_if(spans, [](const Span& s) { return s.start >= s.end; });
    // The cells of a table column found mostly as one kind lend it to their like (a missed name).
    rules::tab_tables::fill_columns(spans, text);
    // A quantity or an amount that lost every numeral to another hit is none: "30\n个" of
    // "2022-11-30\n个人简历", where the date took 30, leaves no quantity "个".
    std::erase_if(spans, [&](const Span& s) {
        if ((s.kind != Kind::Number && s.kind != Kind::Money) || s.source == Source::User) return false;
        static constexpr std::u32string_view NUMERALS =
            U"0123456789０１２３４５６７８９〇零一二三四五六七八九十百千万亿两壹贰叁肆伍陆柒捌玖拾佰仟半几";
        return std::none_of(text.chars.begin() + static_cast<std::ptrdiff_t>(s.start),
                            text.chars.begin() + static_cast<std::ptrdiff_t>(s.end),
                            [](char32_t c) { return NUMERALS.find(c) != std::u32string_view::npos; });
    });
    return spans;
}

namespace resolve_steps {
namespace {

bool in_text(const Span& s, const CharText& text) { return s.start < s.end && s.end <= text.size(); }

}  // namespace

// --- Steps 1 to 4: boundary edits ---

void skip_litigant_gao(std::vector<Span>& spans, const CharText& text) {
    // "被告某某有限公司": the organisation detector took 告 of 被告/原告 as the first char of the name.
    for (Span& s : spans) {
        if (s.kind != Kind::Org || s.start == 0 || !in_text(s, text) || s.end - s.start < 4) continue;
        char32_t before = text.chars[s.start - 1];
        if (text.chars[s.start] == U'告' && (before == U'被' || before == U'原')) ++s.start;
    }
}

void cut_recogniser_spans_at_tabs(std::vector<Span>& spans, const CharText& text) {
    // The recogniser reads table cells joined by tabs as one entity; each cell counts on its own. Form
    // lines set their fields apart the same way with ideographic spaces or runs of spaces
    // (甲方：陈思　　乙方：贺璐), which no name holds: they part cells too. A single space does not
    // (John Smith).
    part_recogniser_spans(spans, text, [&](std::size_t i, const Span& s) -> std::size_t {
        const char32_t c = text.chars[i];
        if (c == U'\t') return 1;
        if (c != U'\u3000' && c != U' ') return 0;
        // The blanks that pad a name to line it up in a grid (王  芳) are no part between cells.
        if (recognised_hits::pads_a_name(text, i)) return 0;
        std::size_t j = i;
        while (j < s.end && (text.chars[j] == U'\u3000' || text.chars[j] == U' ' || text.chars[j] == U'\t')) ++j;
        return c == U' ' && j - i < 2 ? 0 : j - i;
    });
}

void trim_white_space(std::vector<Span>& spans, const CharText& text) {
    for (Span& s : spans) {
        if (!in_text(s, text)) continue;
        while (s.start < s.end && chars::is_white_space(text.chars[s.start])) ++s.start;
        while (s.end > s.start && chars::is_white_space(text.chars[s.end - 1])) --s.end;
    }
}

void start_org_after_rule_person(std::vector<Span>& spans, const CharText& text) {
    // Each organisation that starts strictly inside a rule person, and reaches past its end, starts
    // after the first such person in list order. A person that repeats an earlier one exactly can
    // never be that first one, so each distinct person is kept once: many copies of one long span
    // cost nothing per character.
    if (std::ranges::none_of(spans, [](const Span& s) { return s.kind == Kind::Org && s.source != Source::User; }))
        return;
    std::vector<std::pair<std::size_t, std::size_t>> persons;  // distinct, in list order
    std::set<std::pair<std::size_t, std::size_t>> seen;
    for (const Span& s : spans)
        if (s.kind == Kind::Person && s.source == Source::Rule && seen.emplace(s.start, s.end).second)
            persons.emplace_back(s.start, s.end);

    // The persons by start, so that each organisation looks only at those that start at most the
    // longest person's length before it.
    std::vector<std::size_t> by_start(persons.size());
    std::size_t longest = 0;
    for (std::size_t k = 0; k < persons.size(); ++k) {
        by_start[k] = k;
        longest = std::max(longest, persons[k].second - persons[k].first);
    }
    std::ranges::sort(by_start, {}, [&](std::size_t k) { return persons[k].first; });

    for (Span& s : spans) {
        if (s.kind != Kind::Org || s.source == Source::User || !in_text(s, text)) continue;
        const std::size_t reach = s.start > longest ? s.start - longest : 0;
        auto it = std::ranges::partition_point(by_start, [&](std::size_t k) { return persons[k].first < reach; });
        std::size_t first = persons.size();  // the first such person in list order
        for (; it != by_start.end() && persons[*it].first < s.start; ++it) {
            const auto [start, end] = persons[*it];
            if (s.start < end && end < s.end) first = std::min(first, *it);
        }
        if (first == persons.size()) continue;
        s.start = persons[first].second;
        while (s.start < s.end && (text.chars[s.start] == U'（' || text.chars[s.start] == U'(')) ++s.start;
    }
}

void drop_titles_off_recognised_names(std::vector<Span>& spans, const CharText& text) {
    // The titles the rules find after a surname or a name, and a few more of news text.
    static constexpr std::u32string_view TITLES[] = {
        U"先生",   U"女士", U"小姐", U"同志", U"阿姨", U"总",   U"董",     U"经理",   U"师傅", U"律师",
        U"医生",   U"老师", U"主任", U"局长", U"处长", U"科长", U"书记",   U"工",     U"警官", U"会计",
        U"大夫",   U"教授", U"博士", U"姐",   U"哥",   U"法官", U"检察官", U"部长",   U"行长", U"院长",
        U"校长",   U"所长", U"镇长", U"乡长", U"厂长", U"站长", U"组长",   U"队长",   U"股长", U"馆长",
        U"护士长", U"主管", U"总监", U"老板", U"大姐", U"奶奶", U"爷爷",   U"会长",   U"社长", U"董事长",
        U"大爷",   U"大妈", U"大娘", U"主席", U"总理", U"总统", U"总书记", U"委员长", U"省长", U"市长",
        U"县长",   U"区长", U"司令", U"政委", U"将军", U"大使", U"夫人",   U"太太",
    };
    std::vector<std::pair<std::size_t, std::size_t>> names;  // recogniser persons, sorted
    for (const Span& s : spans)
        if (s.kind == Kind::Person && s.source == Source::Ner && in_text(s, text)) names.emplace_back(s.start, s.end);
    if (names.empty()) return;
    std::ranges::sort(names);
    auto is_title = [&](std::size_t from, std::size_t to) {
        const std::u32string_view t(text.chars.data() + from, to - from);
        return std::ranges::find(TITLES, t) != std::end(TITLES);
    };
    for (Span& s : spans) {
        if (s.kind != Kind::Person || s.source != Source::Rule || !in_text(s, text)) continue;
        // The names that start at most one char after the span's start (老 or 小 before them) and
        // end inside it: a name may also start before the span, where the rule took the name's
        // last char for a surname (克雷蒂安总 from 安总).
        auto it = std::ranges::lower_bound(names, std::pair{s.start > 8 ? s.start - 8 : 0, std::size_t{0}});
        for (; it != names.end() && it->first <= s.start + 1; ++it) {
            auto [a, b] = *it;
            // A one-char name would not survive claiming: 王总 stays whole.
            if (b <= s.start || b > s.end || b - a < 2 || (a == s.start && b == s.end)) continue;
            if (a > s.start && text.chars[s.start] != U'老' && text.chars[s.start] != U'小') continue;
            if (b < s.end && !is_title(b, s.end)) continue;
            if (b == s.end && a <= s.start) continue;  // no title and no 老 or 小: nothing to drop
            // A name starting before the rule's surname is taken only when it is long enough not to be
            // a word cut wrong (对王先生 read as 对王).
            if (a < s.start && b - a < 3) continue;
            s.start = a;
            s.end = b;
            break;
        }
    }
}

// --- Step 4c: numbers inside an identifier read whole ---

void drop_numbers_inside_identifiers(std::vector<Span>& spans, const CharText& text) {
    // The identifiers a label names and the rules read to the end of their value, letters with digits.
    auto whole_id = [&](const Span& s) {
        if (s.source != Source::Rule || !in_text(s, text)) return false;
        if (s.kind != Kind::OtherId && s.kind != Kind::Account && s.kind != Kind::WeChat) return false;
        const auto first = text.chars.begin() + static_cast<std::ptrdiff_t>(s.start);
        const auto last = text.chars.begin() + static_cast<std::ptrdiff_t>(s.end);
        // One value on one line: a span across a line break or a tab joins two cells.
        if (std::any_of(first, last, [](char32_t c) { return c != U' ' && chars::is_white_space(c); })) return false;
        return std::any_of(first, last, chars::is_ascii_alpha);
    };
    std::vector<std::pair<std::size_t, std::size_t>> ids;
    for (const Span& s : spans)
        if (whole_id(s)) ids.emplace_back(s.start, s.end);
    if (ids.empty()) return;
    std::ranges::sort(ids);
    // The number kinds the digit runs read from a value's shape alone.
    auto shape_read = [](const Span& s) {
        return s.source == Source::Rule && (s.kind == Kind::BankCard || s.kind == Kind::Phone ||
                                            s.kind == Kind::IdNumber || s.kind == Kind::Landline);
    };
    // A card or phone number read inside such an identifier (the digits of CA 008 762 331 45 after
    // 常旅客卡号) is a piece of it: ranked above it, it would win its digits and leave the letters readable.
    std::erase_if(spans, [&](const Span& s) {
        if (!shape_read(s)) return false;
        auto it = std::ranges::upper_bound(ids, std::pair{s.start, text.size()});
        for (int k = 0; k < 8 && it != ids.begin(); ++k) {
            --it;
            if (it->first <= s.start && s.end <= it->second && it->second - it->first > s.end - s.start) return true;
        }
        return false;
    });
}

// --- Step 5: plausibility ---

void keep_plausible(std::vector<Span>& spans, const CharText& text) {
    // An address that is a whole value of a table column headed as an address stands as its own
    // header says, also when it holds only administrative names (地址 | 广州市天河区). The columns are
    // read only when such an address is in doubt.
    std::optional<std::vector<std::pair<std::size_t, std::size_t>>> address_cells;
    std::erase_if(spans, [&](const Span& s) {
        if (!in_text(s, text)) return true;
        if (plausible(s, text)) return false;
        if (s.kind != Kind::Address) return true;
        if (!address_cells) address_cells = rules::tab_tables::address_column_cells(text);
        return !std::ranges::binary_search(*address_cells, std::pair{s.start, s.end});
    });
}

// --- Step 6: priority ---

int priority_rank(const Span& span) {
    switch (span.kind) {
        case Kind::Phone:
        case Kind::IdNumber:
        case Kind::BankCard:
        case Kind::Email:
        case Kind::CreditCode:
        case Kind::TaxId:
        case Kind::Invoice:
        case Kind::Policy:
        case Kind::MedicalNo:
        case Kind::SocialCard:
        case Kind::Vin:
        case Kind::EngineNo:
        case Kind::PropertyCert:
        case Kind::Permit:
        case Kind::Postcode:
        case Kind::LawyerLicense:
        case Kind::BizRegNo: return 5;
        case Kind::Landline:
        case Kind::LicensePlate:
        case Kind::Passport:
        case Kind::Ip:
        case Kind::WeChat:
        case Kind::QQ:
        case Kind::CaseNo:
        case Kind::OtherId:
        case Kind::Url:
        case Kind::DocNo:
        case Kind::Position:
        case Kind::Project:
        case Kind::Product:
        case Kind::Account:
        case Kind::Custom: return 4;
        case Kind::Money:
        case Kind::Date:
        case Kind::Age:
        case Kind::Ethnicity:
        case Kind::Health:
        case Kind::Brand:
        case Kind::Domain: return 3;
        case Kind::Org: return span.source == Source::Ner ? 1 : 3;
        case Kind::Address: return 2;
        case Kind::Person: return span.source == Source::Rule ? 2 : 1;
        case Kind::Number:
        case Kind::Region: return 0;
    }
    return 0;
}

namespace {
// Kinds that only a label or a column header names (社保卡号：…, 发票号码：…). A value of one of them
// that the digit runs read as a card or an identity number by its shape alone comes out as the kind
// its label names.
bool named_by_label(Kind kind) {
    switch (kind) {
        case Kind::TaxId:
        case Kind::Invoice:
        case Kind::Policy:
        case Kind::MedicalNo:
        case Kind::SocialCard:
        case Kind::EngineNo:
        case Kind::PropertyCert:
        case Kind::Permit:
        case Kind::Postcode:
        case Kind::LawyerLicense:
        case Kind::BizRegNo: return true;
        default: return false;
    }
}
}  // namespace

void sort_by_priority(std::vector<Span>& spans) {
    // The rank of every kind and source, looked up rather than worked out in each comparison (a
    // sheet of numbers sorts millions of spans).
    constexpr std::size_t SOURCES = 5;
    static const auto ranks = [] {
        std::array<std::array<std::int8_t, SOURCES>, KIND_COUNT> table{};
        for (Kind kind : all_kinds())
            for (std::size_t source = 0; source < SOURCES; ++source)
                table[static_cast<std::size_t>(kind)][source] =
                    static_cast<std::int8_t>(priority_rank({0, 0, kind, static_cast<Source>(source)}));
        return table;
    }();
    auto rank = [&](const Span& s) {
        return ranks[static_cast<std::size_t>(s.kind)][static_cast<std::size_t>(s.source)];
    };
    std::ranges::stable_sort(spans, [&](const Span& a, const Span& b) {
        const int ra = rank(a), rb = rank(b);
        if (ra != rb) return ra > rb;
        if (a.len() != b.len()) return a.len() > b.len();
        return named_by_label(a.kind) && !named_by_label(b.kind);
    });
}

// --- Step 7: claiming ---

namespace {

// Whether an unclaimed piece [p, q) of an address candidate of length `len` is kept on its own.
bool keep_address_piece(const CharText& text, std::size_t p, std::size_t q, std::size_t len) {
    static constexpr std::string_view PLACE_WORDS[] = {"省",   "市",   "区",   "县",   "镇", "乡",   "村",
                                                       "街",   "道",   "路",   "巷",   "弄", "小区", "大厦",
                                                       "广场", "花园", "公寓", "社区", "苑"};
    static_assert(std::size(PLACE_WORDS) == 19);
    const std::size_t run = q - p;
    std::size_t a = p, b = q;
    while (a < b && chars::is_white_space(text.chars[a])) ++a;
    while (b > a && chars::is_white_space(text.chars[b - 1])) --b;
    const std::span<const char32_t> t(text.chars.data() + a, b - a);
    const std::string ts = utf8::encode(t.data(), t.data() + t.size());
    const auto digits = static_cast<std::size_t>(std::ranges::count_if(t, chars::is_ascii_digit));

    const bool place =
        std::ranges::any_of(PLACE_WORDS, [&](std::string_view w) { return ts.find(w) != std::string::npos; }) ||
        (digits > 0 && t.size() >= 3);
    const bool marked = std::ranges::any_of(t, [](char32_t c) { return c == U'(' || c == U'《' || c == U'（'; }) ||
                        ts.find("会议") != std::string::npos;
    const bool lead = !t.empty() && !marked && chars::is_alphanumeric(t[0]);
    // A bracketed remark such as "（东门）" is no address unless it holds a number.
    const bool bracketed = !t.empty() && (t[0] == U'（' || t[0] == U'(') && digits < 2;
    const bool large = run >= 2 && 2 * run >= len && !bracketed;
    return large || (lead && place && t.size() >= 2);
}

}  // namespace

std::vector<PackedSpan> packed(const std::vector<Span>& spans) {
    constexpr std::size_t TOP = std::numeric_limits<std::uint32_t>::max();
    std::vector<PackedSpan> out;
    out.reserve(spans.size());
    for (const Span& s : spans)
        out.push_back({static_cast<std::uint32_t>(std::min(s.start, TOP)),
                       static_cast<std::uint32_t>(std::min(s.end, TOP)), s.kind, s.source});
    return out;
}

Claims claim_chars(const std::vector<Span>& sorted, const CharText& text) { return claim_chars(packed(sorted), text); }

Claims claim_chars(const std::vector<PackedSpan>& sorted, const CharText& text) {
    constexpr std::size_t FREE = Claims::UNCLAIMED;
    Claims c;
    c.owner = Owners(text.size());
    auto claim = [&](std::size_t from, std::size_t to, std::size_t who) {
        c.owner.fill(from, to, static_cast<std::uint32_t>(who));
    };

    for (const PackedSpan& p : sorted) {
        const Span s{p.start, p.end, p.kind, p.source};
        if (!in_text(s, text)) continue;
        const std::size_t len = s.end - s.start;

        // The owners of the span's chars: none, one claimed span, or several.
        std::size_t owner = FREE;
        bool several = false;
        for (std::size_t i = s.start; i < s.end && !several; ++i) {
            std::size_t o = c.owner[i];
            if (o == FREE) continue;
            if (owner == FREE) owner = o;
            else if (o != owner) several = true;
        }

        // One owner of the same kind grows over the candidate.
        if (owner != FREE && !several && c.claimed[owner].kind == s.kind) {
            Span& w = c.claimed[owner];
            w.start = std::min(w.start, s.start);
            w.end = std::max(w.end, s.end);
            claim(w.start, w.end, owner);
            continue;
        }

        if (s.kind != Kind::Address || s.source == Source::Unsure) {
            // The longest free run (the first of equal ones) must be at least 2 chars and half the span.
            std::size_t best_start = s.start, best_len = 0;
            for (std::size_t i = s.start; i < s.end;) {
                if (c.owner[i] != FREE) {
                    ++i;
                    continue;
                }
                std::size_t j = i;
                while (j < s.end && c.owner[j] == FREE) ++j;
                if (j - i > best_len) best_start = i, best_len = j - i;
                i = j;
            }
            if (best_len >= 2 && 2 * best_len >= len) {
                c.claimed.push_back(Span{best_start, best_start + best_len, s.kind, s.source});
                claim(best_start, best_start + best_len, c.claimed.size() - 1);
            }
            continue;
        }

        // An address keeps every free piece that is large or looks like a place by itself.
        for (std::size_t p = s.start; p < s.end;) {
            if (c.owner[p] != FREE) {
                ++p;
                continue;
            }
            std::size_t q = p;
            while (q < s.end && c.owner[q] == FREE) ++q;
            if (keep_address_piece(text, p, q, len)) {
                c.claimed.push_back(Span{p, q, Kind::Address, s.source});
                claim(p, q, c.claimed.size() - 1);
            }
            p = q;
        }
    }
    return c;
}

}  // namespace resolve_steps
}  // namespace quorl
