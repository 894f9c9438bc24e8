// The place tables that more than one detector reads (declared in vocabulary.h). They live here, in
// the shared detector support, so that the identity and name detectors need nothing of the rules.
#include "vocabulary.h"

namespace quorl::rules {

const std::string_view addresses::PROVINCES =
    "北京|天津|上海|重庆|河北|山西|辽宁|吉林|黑龙江|江苏|浙江|安徽|福建|江西|山东|河南|湖北|湖南|广东|海南|四川|"
    "贵州|云南|陕西|甘肃|青海|台湾|内蒙古|广西|西藏|宁夏|新疆|香港|澳门";

namespace docs {

const std::u32string_view PROVINCE_ABBRS = U"京津沪渝冀豫云辽黑湘皖鲁新苏浙赣鄂桂甘晋蒙陕吉闽贵粤青藏川宁琼";

}  // namespace docs

}  // namespace quorl::rules
