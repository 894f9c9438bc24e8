// The platform names that the brand and media-list rules never report.
#include "names.h"

namespace quorl::names {

const std::array<std::string_view, 44> BRAND_PLATFORMS = std::to_array<std::string_view>({
    "微信",     "QQ",       "抖音",      "快手",   "淘宝",         "天猫",         "京东", "拼多多",  "支付宝",
    "小红书",   "微博",     "新浪微博",  "百度",   "今日头条",     "头条",         "钉钉", "飞书",    "美团",
    "饿了么",   "哔哩哔哩", "B站",       "知乎",   "豆包",         "DeepSeek",     "Kimi", "ChatGPT", "文心一言",
    "通义千问", "元宝",     "App Store", "应用宝", "华为应用市场", "小米应用商店", "苹果", "安卓",    "Android",
    "iOS",      "Windows",  "WPS",       "Office", "Word",         "Excel",        "PPT",  "AI",
});

}  // namespace quorl::names
