// The pattern pieces and word lists of the quantity detector, transcribed in their fixed order
// (alternations are leftmost-first, so order matters).
#include "quantities.h"

namespace quorl::quantities {

namespace pieces {
// The grouped form comes first, so "1,234.5" is taken whole instead of stopping at "1" before the
// comma; it needs at least one comma group, ASCII or full-width.
const std::string_view NUM = R"re(\d{1,3}(?:[,，]\d{3})+(?:\.\d+)?|\d+(?:\.\d+)?)re";
const std::string_view CN_NUM = R"re([零〇一二两三四五六七八九十百千万亿壹贰叁肆伍陆柒捌玖拾佰仟萬]+)re";
const std::string_view CUR = "元|圆|块钱|美元|美金|港元|港币|欧元|日元|英镑|韩元|澳元|加元|新台币|卢布";
const std::string_view JIAOFEN =
    R"re((?:[零壹贰叁肆伍陆柒捌玖一二三四五六七八九]角)?(?:[零壹贰叁肆伍陆柒捌玖一二三四五六七八九]分)?(?:整|正)?)re";
// Two-character multipliers come before single ones, so an amount such as "¥3十万" takes "十万" and
// not just "十".
const std::string_view MAGNITUDE = R"re((?:十万|百万|千万|万亿|十|百|千|万|亿)?)re";
const std::string_view TIME =
    R"re((?:\s*\d{1,2}[:：]\d{2}(?:[:：]\d{2})?|\s*\d{1,2}\s*[时点](?:\s*\d{1,2}\s*分)?(?:\s*\d{1,2}\s*秒)?)?)re";
const std::string_view MONTHS =
    R"re((?:Jan(?:uary)?|Feb(?:ruary)?|Mar(?:ch)?|Apr(?:il)?|May|June?|July?|Aug(?:ust)?|Sep(?:t(?:ember)?)?|Oct(?:ober)?|Nov(?:ember)?|Dec(?:ember)?|JAN|FEB|MAR|APR|MAY|JUNE?|JULY?|AUG|SEPT?|OCT|NOV|DEC)\.?)re";
}  // namespace pieces

// A period counts as a deadline when any of these appears as a substring among the twelve
// characters before it.
const std::array<std::string_view, 14> DEADLINE_WORDS = {
    "期限", "有效期", "提前", "期满", "届满", "之日起", "后", "内", "逾期", "延期", "宽限", "工作日", "为期", "期为",
};

// A tab-separated cell of at most sixteen characters that contains any of these words marks a
// money column.
const std::array<std::string_view, 26> MONEY_HEADER_WORDS = {
    "金额", "（元）", "(元)", "元)",  "元）", "价格", "单价", "总价", "报价", "费用", "收入", "支出", "成本",
    "余额", "工资",   "薪资", "薪酬", "奖金", "合计", "小计", "总额", "营收", "利润", "预算", "价款", "货款",
};

}  // namespace quorl::quantities
