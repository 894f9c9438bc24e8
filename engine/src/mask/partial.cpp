// Partial masks: what the Partial style shows of a value, chosen by its kind.
//
// Most kinds keep a few characters at both ends and put at most 8 stars between them; persons keep
// the surname ("张某"), e-mail addresses the first character and the domain, addresses the leading
// place names, organisations only their type ("某有限公司"). Lengths count characters.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "char_offsets.h"
#include "quorl/char_text.h"
#include "quorl/mapping.h"

namespace quorl::mask {
namespace {

// Tested in this order; the first one the value begins with is kept.
constexpr std::array<std::string_view, 17> COMPOUND_SURNAMES = {
    "欧阳", "司马", "上官", "诸葛", "东方", "皇甫", "尉迟", "公孙", "慕容",
    "长孙", "宇文", "司徒", "夏侯", "令狐", "端木", "独孤", "南宫",
};

// Tested in this order; the first one the value ends with is kept after "某".
constexpr std::array<std::string_view, 39> ORG_SUFFIXES = {
    "股份有限公司", "有限责任公司", "有限公司",   "分公司",       "公司",   "集团",   "银行",   "支行",
    "分行",         "医院",         "卫生院",     "诊所",         "大学",   "学院",   "中学",   "小学",
    "幼儿园",       "学校",         "律师事务所", "会计师事务所", "事务所", "研究院", "研究所", "委员会",
    "人民法院",     "人民检察院",   "法院",       "检察院",       "公安局", "派出所", "局",     "厅",
    "办",           "中心",         "协会",       "基金会",       "合作社", "工作室", "店",
};

// The administrative-unit characters that end the kept head of an address.
constexpr std::u32string_view ADDRESS_UNITS = U"省市区县州盟旗";
constexpr std::size_t ADDRESS_HEAD = 14;

constexpr std::size_t MAX_MIDDLE_STARS = 8;

std::string stars(std::size_t n) { return std::string(n, '*'); }

// A value split into characters: view plus the byte offset of each character (and of its end).
struct Chars {
    std::string_view s;
    std::vector<std::size_t> off;
    std::size_t size() const { return off.size() - 1; }
    std::string_view head(std::size_t n) const { return s.substr(0, off[n]); }
    std::string_view tail(std::size_t n) const { return s.substr(off[size() - n]); }
};

// The first `first` and the last `last` characters with at most 8 stars between them; all stars
// (at least 2) when nothing would be hidden.
std::string keep_ends(const Chars& c, std::size_t first, std::size_t last) {
    std::size_t h = c.size();
    if (h <= first + last) return stars(std::max<std::size_t>(h, 2));
    std::string out(c.head(first));
    out += stars(std::min(h - first - last, MAX_MIDDLE_STARS));
    out += c.tail(last);
    return out;
}

std::string person_mask(const Chars& c) {
    if (c.size() == 0) return stars(2);  // no surname to keep
    bool plain_han = true;
    for (char32_t ch : utf8::decode(c.s)) {
        if (!chars::is_cjk(ch) && ch != U'\u00B7') {
            plain_han = false;
            break;
        }
    }
    if (plain_han && c.s.size() >= 6) {
        for (std::string_view surname : COMPOUND_SURNAMES)
            if (c.s.starts_with(surname)) return std::string(surname) + "某";
    }
    return std::string(c.head(1)) + "某";
}

std::string email_mask(const Chars& c) {
    auto at = c.s.find('@');
    if (at == std::string_view::npos) return keep_ends(c, 1, 0);
    std::string out(c.head(1));
    out += "***";
    out += c.s.substr(at);
    return out;
}

std::string address_mask(const Chars& c) {
    std::size_t h = c.size();
    std::size_t t = 0;  // characters kept: up to and including the last unit character of the head
    auto chars = utf8::decode(c.head(std::min(h, ADDRESS_HEAD)));
    for (std::size_t i = 0; i < chars.size(); ++i)
        if (ADDRESS_UNITS.find(chars[i]) != std::u32string_view::npos) t = i + 1;
    if (t > 0 && t < h) return std::string(c.head(t)) + "***";
    return "***";
}

std::string org_mask(std::string_view s) {
    for (std::string_view suffix : ORG_SUFFIXES)
        if (s.ends_with(suffix)) return "某" + std::string(suffix);
    return "某单位";
}

}  // namespace

std::string partial_mask(Kind kind, std::string_view original) {
    Chars c{original, detail::char_offsets(original)};
    const std::size_t h = c.size();
    switch (kind) {
        case Kind::Person: return person_mask(c);
        case Kind::Phone: return keep_ends(c, 3, 4);
        case Kind::Landline: return keep_ends(c, 4, 2);
        case Kind::IdNumber: return keep_ends(c, 6, 4);
        case Kind::BankCard:
        case Kind::Invoice:
        case Kind::Policy:
        case Kind::SocialCard:
        case Kind::Account: return keep_ends(c, 0, 4);
        case Kind::Email: return email_mask(c);
        case Kind::Address: return address_mask(c);
        case Kind::Org: return org_mask(original);
        case Kind::Money:
        case Kind::Date:
        case Kind::Number:
        case Kind::Age:
        case Kind::Ethnicity:
        case Kind::Health:
        case Kind::Region:
        case Kind::Brand: return stars(std::clamp<std::size_t>(h, 2, 6));
        case Kind::LicensePlate:
        case Kind::Passport:
        case Kind::CreditCode:
        case Kind::Ip:
        case Kind::WeChat:
        case Kind::QQ:
        case Kind::CaseNo:
        case Kind::OtherId:
        case Kind::Url:
        case Kind::DocNo:
        case Kind::TaxId:
        case Kind::MedicalNo:
        case Kind::Vin:
        case Kind::EngineNo:
        case Kind::PropertyCert:
        case Kind::Permit:
        case Kind::Postcode:
        case Kind::Domain:
        case Kind::LawyerLicense:
        case Kind::BizRegNo:
        case Kind::Position:
        case Kind::Project:
        case Kind::Product:
        case Kind::Custom: return h <= 7 ? stars(std::max<std::size_t>(h, 2)) : keep_ends(c, 2, 2);
    }
    return stars(std::max<std::size_t>(h, 2));
}

}  // namespace quorl::mask
