// Word tests on organisation, department, platform and English-name candidates. The lists live in
// wordtests_lists.cpp.
//
// All comparisons are on UTF-8 bytes of whole words. For valid UTF-8 a byte-wise prefix, suffix or
// substring match of a whole word always lies on character boundaries, so no decoding is needed
// except where single chars are tested.
#include "wordtests.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include <unicode/uscript.h>

#include "quorl/regex.h"
#include "quorl/utf8.h"

namespace quorl {
namespace {

template <class List>
bool ends_with_any(std::string_view s, const List& list) {
    return std::ranges::any_of(list, [&](std::string_view w) { return s.ends_with(w); });
}

template <class List>
bool starts_with_any(std::string_view s, const List& list) {
    return std::ranges::any_of(list, [&](std::string_view w) { return s.starts_with(w); });
}

template <class List>
bool contains_any(std::string_view s, const List& list) {
    return std::ranges::any_of(list, [&](std::string_view w) { return s.find(w) != std::string_view::npos; });
}

using utf8::char_count;

// s without its leading chars that belong to `set`.
std::string_view strip_leading(std::string_view s, std::u32string_view set) {
    while (!s.empty()) {
        auto [c, w] = utf8::decode_at(s, 0);
        if (set.find(c) == std::u32string_view::npos) break;
        s.remove_prefix(w);
    }
    return s;
}

// s without its trailing chars that belong to `set` (a set of three-byte chars).
std::string_view strip_trailing_3(std::string_view s, std::u32string_view set) {
    while (s.size() >= 3) {
        auto [c, w] = utf8::decode_at(s.substr(s.size() - 3), 0);
        if (w != 3 || set.find(c) == std::u32string_view::npos) break;
        s.remove_suffix(3);
    }
    return s;
}

// The Han script (as \p{Han} in the pattern dialect): ideographs, not the punctuation that Han text
// shares with other scripts.
bool is_han(char32_t c) {
    UErrorCode e = U_ZERO_ERROR;
    return uscript_getScript(static_cast<UChar32>(c), &e) == USCRIPT_HAN;
}

char32_t ascii_lower(char32_t c) { return chars::is_ascii_upper(c) ? c + (U'a' - U'A') : c; }

std::string text_of(const CharText& text, std::size_t start, std::size_t end) {
    return utf8::encode(text.chars.data() + start, text.chars.data() + end);
}

}  // namespace

// --- English names ---

bool english_non_name(std::string_view name, Source source) {
    auto cs = utf8::decode(name);
    bool any_word = false;
    for (std::size_t i = 0; i < cs.size();) {
        if (chars::is_white_space(cs[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < cs.size() && !chars::is_white_space(cs[j])) ++j;
        any_word = true;
        // The word without the punctuation around it ("Re:" → "re"), ASCII letters lower-cased.
        std::size_t a = i, b = j;
        while (a < b && !chars::is_ascii_alpha(cs[a])) ++a;
        while (b > a && !chars::is_ascii_alpha(cs[b - 1])) --b;
        std::string word;
        for (std::size_t k = a; k < b; ++k) utf8::append(word, ascii_lower(cs[k]));
        if (is_one_of(word, ENGLISH_NON_NAMES)) return true;
        i = j;
    }
    if (!any_word) return true;
    // A pronoun alone (She, They) opens a sentence where a name would; as a word of a longer name it is a
    // surname's spelling (He Wei, She Jianhua).
    static constexpr std::string_view PRONOUNS[] = {"she", "he", "her", "his", "him", "they", "we", "you", "it", "i"};
    std::string lower;
    for (char b : utf8::trim(name)) lower.push_back(b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
    if (is_one_of(lower, PRONOUNS)) return true;
    if (source != Source::Ner) return false;
    if (std::ranges::none_of(cs, chars::is_ascii_upper)) return true;
    // A short all-capital word is an acronym ("IBM"), not a name.
    if (name.size() <= 4) return std::ranges::all_of(cs, chars::is_ascii_upper);
    return false;
}

// --- Generic organisations and internal departments ---

bool generic_org_core(std::string_view name) {
    static constexpr std::u32string_view LEADING_FUNCTION_CHARS = U"经有接系因由在向对给被让将与和及把从据如若";
    static constexpr std::string_view TOWNSHIP_PREFIXES[] = {"街道", "镇", "乡", "社区", "村"};
    static constexpr std::string_view RELATIVE_BODIES[] = {
        "财政所",
        "规划办",
        "城管办",
        "民政办",
        "母公司",
        "子公司",
        "合作方",
        "发卡行",
        "综治中心",
        "目标公司",
        "标的公司",
        "关联公司",
        "控股公司",
        "参股公司",
        "接收医院",
        "转入医院",
        "转出医院",
        "受理法院",
        "管辖法院",
        "商业银行",
        "开户银行",
        "收款银行",
        "征信中心",
        "案件受理法院",
        "中国人民银行征信中心",
        // The service points and committees every estate, bank and school has, named by what they do.
        "物业服务中心",
        "物业中心",
        "服务中心",
        "客服中心",
        "网上银行",
        "手机银行",
        "开户行",
        "家委会",
        "业委会",
        "居委会",
        "村委会",
        "业委会筹备组",
        "业委会办公室",
        "物业",
        // Halls and works named by what they are, not by a name of their own.
        "图书馆",
        "博物馆",
        "体育馆",
        "美术馆",
        "展览馆",
        "文化馆",
        "科技馆",
        "饭馆",
        "面馆",
        "工厂",
        "加工厂",
    };

    std::string_view t = strip_leading(name, LEADING_FUNCTION_CHARS);
    if (t.empty()) return false;
    if (internal_department(t) || is_one_of(t, GENERIC_CORES)) return true;
    // Only the first prefix that applies counts ("街道党工委", "镇派出所").
    for (std::string_view prefix : TOWNSHIP_PREFIXES) {
        if (!t.starts_with(prefix)) continue;
        if (is_one_of(t.substr(prefix.size()), TOWNSHIP_BODIES)) return true;
        break;
    }
    return is_one_of(t, RELATIVE_BODIES);
}

bool internal_department(std::string_view name) {
    static constexpr std::u32string_view NUMERALS = U"一二三四五六七八九十";
    static constexpr std::string_view ENDINGS[] = {"部",     "处", "科", "室", "办公室", "中心",
                                                   "委员会", "办", "组", "队", "分部"};
    static constexpr std::string_view DEPT = "部";
    // Asked of every organisation candidate: one look-up instead of a walk of the list per ending.
    static const std::unordered_set<std::string_view> stems(DEPARTMENT_STEMS.begin(), DEPARTMENT_STEMS.end());

    std::string_view s = name;
    for (int pass = 0; pass < 2; ++pass) {
        for (std::string_view prefix : HOST_PREFIXES) {
            if (s.size() > prefix.size() && s.starts_with(prefix)) {
                s.remove_prefix(prefix.size());
                break;
            }
        }
    }
    // A numbered department counts as its plain name ("销售一部" → "销售部").
    std::string folded;
    if (s.ends_with(DEPT)) {
        folded = strip_trailing_3(s.substr(0, s.size() - DEPT.size()), NUMERALS);
        folded += DEPT;
        s = folded;
    }
    if (s.size() < 3) return false;
    for (std::string_view ending : ENDINGS) {
        if (s.ends_with(ending) && stems.contains(s.substr(0, s.size() - ending.size()))) return true;
    }
    return false;
}

std::size_t leading_org_object_verb(std::u32string_view name) {
    static const std::vector<std::u32string> verbs = [] {
        std::vector<std::u32string> out;
        for (std::string_view w : ORG_OBJECT_VERBS) {
            const auto cs = utf8::decode(w);
            out.emplace_back(cs.begin(), cs.end());
        }
        return out;
    }();
    for (const auto& v : verbs)
        if (name.starts_with(v) && name.size() >= v.size() + 2) return v.size();
    return 0;
}

// --- Colleges ---

bool college_words_only(std::string_view name) {
    static constexpr std::string_view COLLEGE = "学院";
    if (!name.ends_with(COLLEGE)) return false;
    std::string_view rest = name.substr(0, name.size() - COLLEGE.size());
    // Greedy, longest piece first, without backtracking.
    while (!rest.empty()) {
        std::string_view best;
        std::size_t best_chars = 0;
        for (std::string_view w : FACULTY_WORDS) {
            if (!rest.starts_with(w)) continue;
            std::size_t n = char_count(w);
            if (n > best_chars) best = w, best_chars = n;
        }
        if (best.empty()) return false;
        rest.remove_prefix(best.size());
    }
    return true;
}

bool is_internal_college(std::string_view name) {
    if (college_words_only(name)) return true;
    if (char_count(name) < 2) return false;
    return college_words_only(name.substr(utf8::decode_at(name, 0).width));
}

// --- Platforms ---

bool is_public_platform(std::string_view name) {
    if (name.empty()) return false;
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::ranges::any_of(PLATFORMS, [&](std::string_view p) {
        return p.size() == name.size() && std::ranges::equal(p, name, {}, fold, fold);
    });
}

bool platform_as_employer(const Span& span, const CharText& text, std::span<const std::size_t> person_starts) {
    static constexpr std::string_view JOINING[] = {"跳槽到", "跳槽去", "入职",   "就职于", "就职", "供职于",
                                                   "加入了", "加入",   "任职于", "调到",   "去了"};
    static constexpr std::string_view AT_WORK[] = {"工作", "上班", "任职"};
    static constexpr std::string_view ROLES[] = {"的配送员", "的快递员", "的快递小哥", "的骑手",
                                                 "的司机",   "的客服",   "的业务员",   "的销售"};
    const std::size_t n = text.size();
    if (span.start > span.end || span.end > n) return false;

    // A person name right after "的": "百度的张三".
    if (span.end < n && text.chars[span.end] == U'的' &&
        std::ranges::find(person_starts, span.end + 1) != person_starts.end())
        return true;

    const std::string before = text_of(text, span.start >= 5 ? span.start - 5 : 0, span.start);
    const std::string after = text_of(text, span.end, std::min(span.end + 8, n));
    std::string_view after_v = after;

    if (ends_with_any(before, JOINING)) return true;
    if (starts_with_any(after_v, EMPLOYMENT_WORDS)) return true;
    if (after_v.starts_with("当") && starts_with_any(after_v.substr(std::string_view("当").size()), EMPLOYMENT_WORDS))
        return true;
    if (before.ends_with("在") && contains_any(after_v, AT_WORK)) return true;
    if ((before.ends_with("去") || before.ends_with("到")) &&
        (after_v.starts_with("当") || after_v.starts_with("做") || after_v.starts_with("干")))
        return true;
    return starts_with_any(after_v, ROLES);
}

// --- Administrative names and provincial bodies ---

bool is_admin_only(std::string_view name) {
    // The names this accepts are exactly those the pattern
    //   ^(?:[\p{Han}]{1,7}?(?:省|自治区|市|地区|自治州|州|盟|区|县|旗|街道|镇|乡))+$
    // matches: one or more pieces of 1 to 7 Han chars followed by a division word. A backtracking
    // matcher needs exponential time on that pattern for names with many division chars (each may end
    // a piece or belong to the next one), so the pieces are found by one pass over the positions a
    // piece can end at.
    static constexpr std::string_view AREA_ENDINGS[] = {"小区", "社区", "校区", "园区", "景区", "厂区", "营区", "片区"};
    static constexpr std::u32string_view DIVISIONS[] = {U"省", U"自治区", U"市", U"地区", U"自治州", U"州", U"盟",
                                                        U"区", U"县",     U"旗", U"街道", U"镇",     U"乡"};
    if (ends_with_any(name, AREA_ENDINGS)) return false;
    const std::vector<char32_t> cs = utf8::decode(name);
    const std::size_t n = cs.size();
    if (n == 0) return false;
    // reach[i]: the chars before i are a sequence of whole pieces.
    std::vector<bool> reach(n + 1, false);
    reach[0] = true;
    for (std::size_t i = 0; i < n; ++i) {
        if (!reach[i]) continue;
        for (std::size_t j = i + 1; j <= std::min(i + 7, n) && is_han(cs[j - 1]); ++j) {
            for (std::u32string_view d : DIVISIONS) {
                if (j + d.size() <= n && std::equal(d.begin(), d.end(), cs.begin() + static_cast<std::ptrdiff_t>(j)))
                    reach[j + d.size()] = true;
            }
        }
    }
    return reach[n];
}

bool is_provincial_body(std::string_view name) {
    static LazyRegex R;
    return R
        .get(
            R"(^(?:北京|天津|上海|重庆|河北|山西|辽宁|吉林|黑龙江|江苏|浙江|安徽|福建|江西|山东|河南|湖北|湖南|广东|海南|四川|贵州|云南|陕西|甘肃|青海|台湾|内蒙古|广西|西藏|宁夏|新疆)(?:省|市|自治区|壮族自治区|回族自治区|维吾尔自治区)?(?:人民政府|人大常委会|政府|[\p{Han}]{1,10}厅|省委[\p{Han}]{0,4}部)$)")
        .is_match(name);
}

}  // namespace quorl
