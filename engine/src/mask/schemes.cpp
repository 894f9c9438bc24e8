// The built-in schemes.
#include "quorl/schemes.h"

#include <algorithm>

namespace quorl::schemes {
namespace {

// auto_kinds keeps every kind that compares at or below BizRegNo, so the cut-off depends on the
// order in which Kind declares its enumerators, and any kind declared after BizRegNo is left out.
constexpr Kind LAST_AUTO_KIND = Kind::BizRegNo;

}  // namespace

// The result starts with PERSONAL_KINDS in their own order. Each extra is appended only if it is
// not already present, so an extra that repeats a personal kind or an earlier extra appears once,
// at its first place. For example, extras {Org, Org} add Org a single time.
std::vector<Kind> with(std::span<const Kind> extras) {
    std::vector<Kind> kinds(PERSONAL_KINDS.begin(), PERSONAL_KINDS.end());
    for (Kind k : extras)
        if (std::ranges::find(kinds, k) == kinds.end()) kinds.push_back(k);
    return kinds;
}

// Filters all_kinds() by its position relative to LAST_AUTO_KIND and keeps the order of
// all_kinds().
std::vector<Kind> auto_kinds() {
    std::vector<Kind> kinds;
    for (Kind k : all_kinds())
        if (k <= LAST_AUTO_KIND) kinds.push_back(k);
    return kinds;
}

std::vector<Preset> presets() {
    using K = Kind;
    using mask::Style;

    // The general preset takes every automatic kind except Region. std::erase drops every
    // occurrence of Region, not just the first.
    std::vector<Kind> general = auto_kinds();
    std::erase(general, K::Region);

    // Each preset gives its kind list, key, display name, description and masking style, in that
    // order. The judgment preset is the only one built from a bare list instead of with(), so it
    // holds exactly the kinds it names. It is also the only one that uses Style::Partial.
    return {
        {std::move(general), "general", "通用", "发给 AI 之前用：所有类别都识别，占位符替换，AI 回复后可以还原",
         Style::Placeholder},
        {with({K::Org, K::DocNo, K::CaseNo, K::OtherId, K::BankCard, K::CreditCode, K::LicensePlate, K::Money,
               K::Number, K::Date, K::Age, K::Ethnicity, K::Health, K::Url, K::Ip}),
         "gov", "公文政务", "请示、报告、总结、干部材料：人员信息、单位、文号、经费和统计数据", Style::Placeholder},
        {with({K::Org,          K::CaseNo,     K::DocNo,    K::LawyerLicense,
               K::PropertyCert, K::Vin,        K::EngineNo, K::LicensePlate,
               K::BankCard,     K::CreditCode, K::TaxId,    K::BizRegNo,
               K::OtherId,      K::Money,      K::Number,   K::Date,
               K::Age,          K::Ethnicity,  K::Health,   K::SocialCard,
               K::MedicalNo,    K::Url,        K::Ip}),
         "legal", "法律", "合同、起诉状、代理词：当事人、案号、证照编号、金额、期限和日期", Style::Placeholder},
        {{K::Person, K::IdNumber, K::Passport, K::Permit, K::Phone, K::Landline, K::Email, K::WeChat, K::QQ, K::Address,
          K::Postcode, K::BankCard, K::LicensePlate, K::Vin, K::EngineNo, K::PropertyCert, K::SocialCard, K::MedicalNo,
          K::Health},
         "judgment",
         "裁判文书公开",
         "按文书公开的做法：自然人改成「张某」，隐去住址、证件、联系方式、账号、车牌和健康状况；保留企业名称、金额和日期",
         Style::Partial},
        {with({K::Org, K::MedicalNo, K::SocialCard, K::Age, K::Ethnicity, K::Date, K::BankCard, K::OtherId}), "medical",
         "医疗健康", "病历、检查报告、医保材料：患者身份、病历号、医保卡号、年龄和就诊日期；保留诊断和检验数值供分析",
         Style::Placeholder},
        {with({K::Org, K::BankCard, K::CreditCode, K::TaxId, K::Invoice, K::Policy, K::BizRegNo, K::OtherId,
               K::LicensePlate, K::Vin, K::MedicalNo, K::SocialCard, K::Money, K::Number, K::Date, K::Url, K::Ip}),
         "finance", "金融保险", "信贷、保险、财务材料：账户、税号、发票、保单、理赔病历号、金额和交易日期",
         Style::Placeholder},
        {with({K::Org, K::Age, K::Ethnicity, K::Health, K::Date, K::Money, K::BankCard, K::SocialCard, K::OtherId}),
         "hr", "人力资源", "简历、劳动合同、薪资表：员工身份、年龄、民族、健康状况、工号、薪资和社保",
         Style::Placeholder},
        {with({K::Org, K::Age, K::Ethnicity, K::Health, K::Date, K::BankCard, K::OtherId}), "education", "教育",
         "学生档案、成绩单、招生材料：学生和家长信息、学号、年龄、缴费账号", Style::Placeholder},
        {with({K::OtherId, K::BankCard, K::Url, K::Ip}), "ecommerce", "电商客服",
         "订单、售后、客服记录：收件人、电话、地址、订单号和支付账号", Style::Placeholder},
    };
}

}  // namespace quorl::schemes
