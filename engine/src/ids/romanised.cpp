// Chinese forms written out in Latin letters or with a short year, which the Chinese passes do not read:
// a court's case number in pinyin as English reports and background checks write it ((2018) Min 0206
// Min Chu 3321, for （2018）闽0206民初3321号), and a date with a year of two or three digits (95年3月17日,
// 民国95年3月17日: the year of the Republic or a century left out).
#include <vector>

#include "detect/patterns.h"
#include "detect/span_helpers.h"
#include "ids.h"

namespace quorl::ids {

void romanised_case_numbers(const CharText& t, std::vector<Span>& out) {
    static LazyRegex R;
    // The year in brackets, the court's province and number, one to three words of the case's kind in pinyin
    // (Min Chu, Xing Zhong, Zhi Bao, Minchu) and the number.
    const Regex& r = rules::re(
        R,
        R"re([(（\[] ?(?:19|20)\d{2} ?[)）\]] ?[A-Z][a-z]{1,5} ?\d{2,6}(?: ?(?:Min|Xing|Zhi|Xingzheng|Pei|Shen|Cai|Bao|Zhong|Chu|Zai|Te|Yi|Qing|Fu|Minchu|Minzhong|Minzai|Minshen|Minte|Xingchu|Xingzhong|Zhizhi|Zhiyi|Zhibao)){1,3} ?(?:No\. ?)?\d{1,6}(?: ?Hao)?)re");
    r.for_each(t.text, [&](const Match& m) {
        const std::size_t s = t.ch(m.start), e = t.ch(m.end);
        if (rules::glued_after(t, e)) return;
        rules::push(out, s, e, Kind::CaseNo);
    });
}

void short_year_dates(const CharText& t, std::vector<Span>& out) {
    static LazyRegex R;
    const Regex& r =
        rules::re(R, R"re((?:民[国國] ?)?\d{2,3} ?年 ?(?:0?[1-9]|1[0-2]) ?月 ?(?:0?[1-9]|[12]\d|3[01]) ?[日号])re");
    r.for_each(t.text, [&](const Match& m) {
        const std::size_t s = t.ch(m.start), e = t.ch(m.end);
        // A year of four digits is the date pass's; a digit before is the end of one.
        if (s > 0 && chars::is_ascii_digit(t.chars[s - 1])) return;
        rules::push(out, s, e, Kind::Date);
    });
}

}  // namespace quorl::ids
