// Kinds, sources and the span record: names, labels and JSON forms.
#include "quorl/kinds.h"

#include <nlohmann/json.hpp>

#include "quorl/json.h"

namespace quorl {
namespace {

// Indexed by Kind value. all_kinds, kind_name and the parsers cast between index and Kind, so this
// order must follow the enumeration and match KIND_LABELS entry for entry.
constexpr std::string_view KIND_NAMES[KIND_COUNT] = {
    "Person",       "Phone",    "Landline",      "IdNumber",   "BankCard",   "Email",   "Address",
    "LicensePlate", "Passport", "Org",           "CreditCode", "Ip",         "WeChat",  "QQ",
    "CaseNo",       "OtherId",  "Url",           "Money",      "Date",       "Number",  "DocNo",
    "TaxId",        "Invoice",  "Policy",        "MedicalNo",  "SocialCard", "Vin",     "EngineNo",
    "PropertyCert", "Permit",   "Postcode",      "Age",        "Ethnicity",  "Health",  "Region",
    "Brand",        "Domain",   "LawyerLicense", "BizRegNo",   "Position",   "Project", "Product",
    "Account",      "Custom",
};

// Display labels in the same order as KIND_NAMES; from_label matches them only exactly.
constexpr std::string_view KIND_LABELS[KIND_COUNT] = {
    "人名",     "手机号",     "座机",   "身份证", "银行卡", "邮箱",   "地址",     "车牌",     "护照",
    "机构",     "信用代码",   "IP",     "微信号", "QQ",     "案号",   "编号",     "网址",     "金额",
    "日期",     "数值",       "文号",   "税号",   "发票号", "保单号", "病历号",   "医保卡号", "车架号",
    "发动机号", "不动产证号", "通行证", "邮编",   "年龄",   "民族",   "健康信息", "地区",     "品牌",
    "域名",     "执业证号",   "注册号", "职务",   "项目",   "产品",   "账号",     "自定义",
};

// The text and JSON names of Source, indexed by its value in the same way.
constexpr std::string_view SOURCE_NAMES[] = {"Rule", "Dict", "Ner", "User", "Unsure"};

// Builds the list used in error messages: {"Rule", "Dict"} gives "`Rule`, `Dict`".
std::string expected_list(const std::string_view* names, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        if (i) s += ", ";
        s += "`" + std::string(names[i]) + "`";
    }
    return s;
}

// The match is exact and case-sensitive, and the first equal name wins. Non-strings are refused
// with their type phrase, and unknown strings with the full list of accepted names.
template <class E>
Result<E> variant_from_json(const nlohmann::json& j, const std::string_view* names, std::size_t n) {
    if (!j.is_string()) return fail("invalid type: " + json::type_phrase(j) + ", expected a string");
    const auto& s = j.get_ref<const std::string&>();
    for (std::size_t i = 0; i < n; ++i)
        if (names[i] == s) return static_cast<E>(i);
    return fail("unknown variant `" + s + "`, expected one of " + expected_list(names, n));
}

// nlohmann stores parsed non-negative integers as unsigned and negative ones as signed. So any
// non-negative integer is accepted, while negatives, floats and every other type fail with the
// type phrase.
Result<std::size_t> index_from_json(const nlohmann::json& j) {
    if (j.is_number_unsigned()) return j.get<std::size_t>();
    if (j.is_number_integer()) {
        auto v = j.get<std::int64_t>();
        if (v >= 0) return static_cast<std::size_t>(v);
    }
    return fail("invalid type: " + json::type_phrase(j) + ", expected usize");
}

}  // namespace

// Lists every Kind in value order. The function-local static is built once, on the first call.
const std::array<Kind, KIND_COUNT>& all_kinds() {
    static const auto table = [] {
        std::array<Kind, KIND_COUNT> a{};
        for (std::size_t i = 0; i < KIND_COUNT; ++i) a[i] = static_cast<Kind>(i);
        return a;
    }();
    return table;
}

// Looks the label up by value, so kind must be one of the enumerated values.
std::string_view label(Kind kind) { return KIND_LABELS[static_cast<std::size_t>(kind)]; }

// Linear search with exact comparison; unknown text gives nullopt.
std::optional<Kind> from_label(std::string_view text) {
    for (std::size_t i = 0; i < KIND_COUNT; ++i)
        if (KIND_LABELS[i] == text) return static_cast<Kind>(i);
    return std::nullopt;
}

std::string_view kind_name(Kind kind) { return KIND_NAMES[static_cast<std::size_t>(kind)]; }

// The inverse of kind_name, by exact match; unknown names give nullopt.
std::optional<Kind> kind_from_name(std::string_view name) {
    for (std::size_t i = 0; i < KIND_COUNT; ++i)
        if (KIND_NAMES[i] == name) return static_cast<Kind>(i);
    return std::nullopt;
}

std::string_view source_name(Source source) { return SOURCE_NAMES[static_cast<std::size_t>(source)]; }

std::optional<Source> source_from_name(std::string_view name) {
    for (std::size_t i = 0; i < std::size(SOURCE_NAMES); ++i)
        if (SOURCE_NAMES[i] == name) return static_cast<Source>(i);
    return std::nullopt;
}

// Kinds and sources are written as their names, which are the forms kind_from_json and
// source_from_json read back.
void to_json(nlohmann::json& j, Kind kind) { j = std::string(kind_name(kind)); }
void to_json(nlohmann::json& j, Source source) { j = std::string(source_name(source)); }

Result<Kind> kind_from_json(const nlohmann::json& j) { return variant_from_json<Kind>(j, KIND_NAMES, KIND_COUNT); }

Result<Source> source_from_json(const nlohmann::json& j) {
    return variant_from_json<Source>(j, SOURCE_NAMES, std::size(SOURCE_NAMES));
}

// Accepts either an array of exactly four items [start, end, kind, source] or an object with those
// four keys; other keys are ignored. The values are then checked in that order, and the first
// error is returned unchanged.
Result<Span> span_from_json(const nlohmann::json& j) {
    const nlohmann::json *start, *end, *kind, *source;
    if (j.is_array()) {
        if (j.size() != 4)
            return fail("invalid length " + std::to_string(j.size()) + ", expected struct Span with 4 elements");
        start = &j[0];
        end = &j[1];
        kind = &j[2];
        source = &j[3];
    } else if (j.is_object()) {
        const char* names[] = {"start", "end", "kind", "source"};
        const nlohmann::json* found[4];
        for (int i = 0; i < 4; ++i) {
            auto it = j.find(names[i]);
            if (it == j.end()) return fail(std::string("missing field `") + names[i] + "`");
            found[i] = &*it;
        }
        start = found[0];
        end = found[1];
        kind = found[2];
        source = found[3];
    } else {
        return fail("invalid type: " + json::type_phrase(j) + ", expected struct Span");
    }
    // The Span is filled only after all four values have parsed, so a partly built one is never
    // returned.
    Span s;
    auto a = index_from_json(*start);
    if (!a) return std::unexpected(a.error());
    auto b = index_from_json(*end);
    if (!b) return std::unexpected(b.error());
    auto k = kind_from_json(*kind);
    if (!k) return std::unexpected(k.error());
    auto src = source_from_json(*source);
    if (!src) return std::unexpected(src.error());
    s.start = *a;
    s.end = *b;
    s.kind = *k;
    s.source = *src;
    return s;
}

}  // namespace quorl
