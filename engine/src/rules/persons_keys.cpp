// A person's name as the value of a key in an export: JSON ("name": "王建国"), key=value records
// (name=王建国, contact_name=王  芳), YAML (real_name: 王建国), XML (<name>王建国</name>) and vCards (FN:王建国).
// The key says the value is a person's name; the value is taken whole, quoted or up to the next
// delimiter, when it reads as a name: a surname of the tables and one or two given-name chars (a compound
// surname may have two), the same padded with blanks to line up (龙  腾, 上官 泽宇), or a transliterated
// name (扎西多吉, 买买提·艾力). A key of a product, a firm or a place (product_name, shop_name) is no key
// here, and neither is a bare "name" before a value that is no name (高级套餐 starts with no name).
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "detect/detectors.h"
#include "detect/patterns.h"
#include "grid_names.h"
#include "persons_lists.h"
#include "persons_shared.h"

namespace quorl::rules::persons_internal {
namespace {

// The keys of a person's name, matched without regard to case (contactName, CONTACT_NAME): a person's
// part with "name" after it, a bare part, or "name" with what kind of name it is.
constexpr std::string_view KEY_PARTS =
    "contact|customer|client|member|student|teacher|staff|employee|emp|patient|guest|passenger|driver|holder|"
    "account|owner|applicant|receiver|recipient|sender|buyer|seller|agent|operator|spouse|guardian|parent|father|"
    "mother|legal_person|user_real|emergency_contact|consignee|tenant|landlord|visitor|courier|rider";
constexpr std::string_view BARE_KEYS =
    "contact_person|contact|linkman|customer|patient|guest|passenger|driver|holder|owner|applicant|receiver|"
    "recipient|consignee|sender|buyer|agent|operator|handler|assignee|reporter|creator|approver|spouse|guardian|"
    "father|mother|signer|tenant|landlord|visitor|courier|rider|emergency_contact|fn|"
    // the people an HR, a claim or an inspection record names by their part
    "manager|supervisor|mentor|leader|reviewer|interviewer|surveyor|adjuster|assessor|inspector|investigator|"
    "insured|beneficiary|witness|referee|doctor|nurse|salesperson|cashier|auditor|recorder";
// The Chinese keys of an export, quoted or before '=' (the label passes take them before a colon).
constexpr std::string_view CHINESE_KEYS =
    "姓名|名字|联系人|客户姓名|客户|收件人|收货人|寄件人|负责人|经办人|持卡人|户名|开户名|患者|乘客|司机|业主|租客|房东|"
    "申请人|监护人|紧急联系人|联系人姓名|真实姓名";

const Regex& pattern_key() {
    static LazyRegex slot;
    return re_with(slot, [] {
        return "(?i)([\"'<]?)(?:(?:" + std::string(KEY_PARTS) +
               ")[_-]?name|(?:full|real|true|cn|chinese|nick)?[_-]?name" + "(?:[_-](?:cn|zh))?|" +
               std::string(BARE_KEYS) + "|" + std::string(CHINESE_KEYS) + ")[\"']?[ \\t]*(=>|=|:|：|>)[ \\t]*";
    });
}

bool blank(char32_t c) { return c == U' ' || c == U'\u3000'; }

// Whether `v` (Chinese chars, maybe padded with blanks) reads as a person's name on its own.
bool keyed_name(std::u32string_view v) {
    if (v.size() < 2 || v.size() > 17) return false;
    if (std::ranges::any_of(v, blank)) return grid::spaced_name(v, true);
    if (!std::ranges::all_of(v, chars::is_cjk)) return reads_as_transliterated_name(v);
    const std::size_t k = leading_surname(v);
    if (k > 0 && v.size() > k && v.size() - k <= 2 && std::ranges::all_of(v.substr(k), persons::is_given_char) &&
        !starts_with_name_stop_word(v.data(), v.data() + v.size()))
        return true;
    return reads_as_transliterated_name(v);
}

}  // namespace

namespace {

// Whether `v` can be a handle: something of a letter or a Han char, and not the mark of an empty field.
bool handle_value(std::u32string_view v) {
    static constexpr std::u32string_view NO_VALUES[] = {U"无", U"暂无", U"未填", U"未填写", U"未知",  U"空",
                                                        U"—",  U"-",    U"/",    U"N/A",    U"无昵称"};
    if (v.empty() || std::ranges::find(NO_VALUES, v) != std::end(NO_VALUES)) return false;
    return std::ranges::any_of(v, [](char32_t c) { return chars::is_cjk(c) || chars::is_ascii_alpha(c); });
}

// A handle as the value of an export's key ("nick":"晚风不识字", 'nickName': 'Lily_07'), quoted.
void keyed_handles(const CharText& t, Spans& out) {
    static LazyRegex slot;
    const Regex& r = re(slot,
                        "(?i)[\\\"']?(?:nick(?:[_-]?name)?|screen[_-]?name)[\\\"']?[ \\t]*[:=][ \\t]*[\\\"']"
                        "([^\\\"'\\n]{1,32})[\\\"']");
    r.for_each_captures(t.text, [&](const Captures& caps) {
        const std::size_t key_start = t.ch(caps.whole().start);
        const auto& c = t.chars;
        if (key_start > 0 && (chars::is_ascii_alnum(c[key_start - 1]) || c[key_start - 1] == U'_')) return;
        const std::size_t s = t.ch(caps.get(1)->start), e = t.ch(caps.get(1)->end);
        if (handle_value(std::u32string_view(c.data() + s, e - s))) out.push_back({s, e, Kind::Person, Source::Rule});
    });
}

// Whether a header cell of a tab-separated table heads a column of handles: a nickname (买家昵称, 网名)
// or the host of a live stream, who goes by a handle (主播).
bool handle_header(std::u32string_view cell) {
    for (std::u32string_view w : {U"昵称", U"网名", U"花名", U"主播"})
        if (cell.find(w) != std::u32string_view::npos) return cell.size() <= w.size() + 4;
    return false;
}

// The cells of a line between its TABs, as [start, end) offsets into the line.
std::vector<std::pair<std::size_t, std::size_t>> tab_cells(std::u32string_view line) {
    std::vector<std::pair<std::size_t, std::size_t>> cells;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= line.size(); ++i)
        if (i == line.size() || line[i] == U'\t') {
            std::size_t s = start, e = i;
            while (s < e && blank(line[s])) ++s;
            while (e > s && (blank(line[e - 1]) || line[e - 1] == U'\r')) --e;
            cells.emplace_back(s, e);
            start = i + 1;
        }
    return cells;
}

// The cells of the handle columns of tab-separated tables, each whole, from the header to the first line
// without a TAB.
void handle_columns(const CharText& t, Spans& out) {
    const auto& c = t.chars;
    std::vector<std::size_t> cols;
    for (std::size_t b = 0; b < c.size();) {
        std::size_t e = b;
        while (e < c.size() && c[e] != U'\n') ++e;
        const std::u32string_view line(c.data() + b, e - b);
        if (line.find(U'\t') == std::u32string_view::npos) cols.clear();
        else {
            const auto cells = tab_cells(line);
            std::vector<std::size_t> heads;
            for (std::size_t k = 0; k < cells.size(); ++k)
                if (handle_header(line.substr(cells[k].first, cells[k].second - cells[k].first))) heads.push_back(k);
            if (!heads.empty()) cols = heads;
            else
                for (std::size_t k : cols) {
                    if (k >= cells.size()) continue;
                    const auto [s, f] = cells[k];
                    if (f - s <= 24 && handle_value(line.substr(s, f - s)))
                        out.push_back({b + s, b + f, Kind::Person, Source::Rule});
                }
        }
        b = e + 1;
    }
}

}  // namespace

void pass_nickname_fields(const CharText& t, Spans& out) {
    static LazyRegex slot;
    const Regex& r =
        re(slot,
           "(?:昵称|网名|花名|绰号|外号|群名片)(?:[ \\t]*[A-Za-z][A-Za-z .]{0,20})?[ \\t]*[：:][ \\t\u3000]*"
           "([^\\s，,；;。（(|\\\"“”]{1,16})");
    r.for_each_captures(t.text, [&](const Captures& caps) {
        const std::size_t s = t.ch(caps.get(1)->start), e = t.ch(caps.get(1)->end);
        if (!handle_value(std::u32string_view(t.chars.data() + s, e - s))) return;
        out.push_back({s, e, Kind::Person, Source::Rule});
    });
    keyed_handles(t, out);
    handle_columns(t, out);
}

void pass_keyed_values(const CharText& t, Spans& out) {
    const auto& c = t.chars;
    pattern_key().for_each_captures(t.text, [&](const Captures& caps) {
        const std::size_t key_start = t.ch(caps.whole().start);
        // The key is a word of its own (no "username" read as "name"), and only a tag's name ends at '>'.
        if (key_start > 0 && (chars::is_ascii_alnum(c[key_start - 1]) || c[key_start - 1] == U'_')) return;
        const bool tag = caps.get(1) && caps.get(1)->end > caps.get(1)->start && c[key_start] == U'<';
        const std::size_t sep = t.ch(caps.get(2)->start);
        if ((c[sep] == U'>') != tag) return;
        std::size_t s = t.ch(caps.whole().end);
        if (s >= c.size()) return;
        static constexpr std::u32string_view OPEN = U"\"'“‘「", CLOSE = U"\"'”’」";
        const std::size_t q = OPEN.find(c[s]);
        if (q != std::u32string_view::npos) ++s;
        std::size_t e = s;
        auto ends = [&](char32_t ch) {
            return q != std::u32string_view::npos ? ch == CLOSE[q] || ch == U'\n'
                                                  : chars::in_set(ch, U",，;；}]\n\r\t<&|\"");
        };
        while (e < c.size() && e - s <= 24 && !ends(c[e])) ++e;
        if (e - s > 24) return;
        while (e > s && blank(c[e - 1])) --e;
        const std::u32string_view v(c.data() + s, e - s);
        if (!keyed_name(v)) return;
        // A padded name is one value over its blanks; a closed one is tested against the common words.
        if (std::ranges::any_of(v, blank)) out.push_back({s, e, Kind::Person, Source::Rule});
        else push_person(t, out, s, e);
    });
}

}  // namespace quorl::rules::persons_internal
