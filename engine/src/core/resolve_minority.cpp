// Step 4d: recogniser names widened over the rest of a Yi or Tibetan name.
#include <array>
#include <string_view>

#include "resolve_steps.h"

namespace quorl::resolve_steps {
namespace {

// Yi clan names: the first two chars of a four-char Yi name (吉克阿呷, 阿西么作). Clan names that are
// also a common surname with a given char (马海, 阿尔) are left out: their window would run on into the
// words after a Han name.
constexpr std::array<std::u32string_view, 22> YI_CLANS = {
    U"吉克", U"阿西", U"吉伍", U"海来", U"俄木", U"瓦其", U"沙马", U"曲比", U"阿鲁", U"阿说", U"吉史",
    U"勒格", U"罗洪", U"阿苏", U"吉木", U"阿约", U"俄底", U"吉尔", U"阿克", U"阿什", U"瓦扎", U"吉则"};

// Two-char words that follow a name in rosters and forms and are no given name.
constexpr std::array<std::u32string_view, 14> AFTER_NAME_WORDS = {U"本人", U"电话", U"先生", U"女士", U"同志",
                                                                  U"老师", U"家属", U"签字", U"签名", U"代缴",
                                                                  U"户主", U"手机", U"联系", U"之妻"};

// The two-char parts Tibetan names are made of (旦增平措, 扎西卓玛, 次仁多吉): a name is two of them.
constexpr std::array<std::u32string_view, 54> TIBETAN_PARTS = {
    U"旦增", U"丹增", U"平措", U"扎西", U"次仁", U"多吉", U"卓玛", U"格桑", U"央金", U"尼玛", U"达瓦",
    U"拉巴", U"顿珠", U"洛桑", U"索朗", U"德吉", U"益西", U"白玛", U"仁青", U"边巴", U"普布", U"巴桑",
    U"米玛", U"次旦", U"曲珍", U"拉姆", U"群培", U"强巴", U"贡嘎", U"土登", U"旺堆", U"旺姆", U"措姆",
    U"卓嘎", U"德庆", U"旦巴", U"罗布", U"次珠", U"仓决", U"嘎玛", U"桑珠", U"阿旺", U"晋美", U"曲扎",
    U"普琼", U"达娃", U"琼达", U"巴珠", U"拉珍", U"白珍", U"央宗", U"索南", U"次央", U"措吉"};

template <std::size_t N>
bool pair_in(const std::array<std::u32string_view, N>& table, const CharText& text, std::size_t at) {
    for (std::u32string_view w : table)
        if (text.chars[at] == w[0] && text.chars[at + 1] == w[1]) return true;
    return false;
}

bool all_cjk(const CharText& text, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i)
        if (!chars::is_cjk(text.chars[i])) return false;
    return true;
}

// The start of the four-char Yi or Tibetan name that holds the person span [start, end) and is longer
// than it, or `npos` when none does. A Yi name starts where the span does, with its clan name, and is
// followed by no Han char (its given name is any two chars, so only the end of the field bounds it); a
// Tibetan name is two known parts, wherever the span sits in it.
std::size_t minority_name_around(const CharText& text, std::size_t start, std::size_t end) {
    constexpr std::size_t npos = static_cast<std::size_t>(-1);
    const std::size_t n = text.size();
    if (end - start >= 4) return npos;
    if (start + 4 <= n && all_cjk(text, start, start + 4) && pair_in(YI_CLANS, text, start) &&
        !pair_in(AFTER_NAME_WORDS, text, start + 2) && (start + 4 == n || !chars::is_cjk(text.chars[start + 4])))
        return start;
    for (std::size_t p = end >= 4 ? end - 4 : 0; p <= start; ++p)
        if (p + 4 <= n && all_cjk(text, p, p + 4) && pair_in(TIBETAN_PARTS, text, p) &&
            pair_in(TIBETAN_PARTS, text, p + 2))
            return p;
    return npos;
}

}  // namespace

void widen_recognised_minority_names(std::vector<Span>& spans, const CharText& text) {
    for (Span& s : spans) {
        if (s.kind != Kind::Person || s.source != Source::Ner || s.start >= s.end || s.end > text.size()) continue;
        if (const std::size_t p = minority_name_around(text, s.start, s.end); p != static_cast<std::size_t>(-1)) {
            s.start = p;
            s.end = p + 4;
        }
    }
}

}  // namespace quorl::resolve_steps
