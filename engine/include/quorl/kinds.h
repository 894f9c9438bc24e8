// The shared vocabulary of detection: kinds of sensitive data, where a hit came from, and the hit record.
//
// Kind numbers are identities (stable, 0..43) and are compared by number in a few places. The JSON form
// of a kind or source is its variant name. Span positions are character (code point) indices into the
// text the span was found in, end exclusive.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "quorl/error.h"

namespace quorl {

enum class Kind : std::uint8_t {
    Person,
    Phone,
    Landline,
    IdNumber,
    BankCard,
    Email,
    Address,
    LicensePlate,
    Passport,
    Org,
    CreditCode,
    Ip,
    WeChat,
    QQ,
    CaseNo,
    OtherId,
    Url,
    Money,
    Date,
    Number,
    DocNo,
    TaxId,
    Invoice,
    Policy,
    MedicalNo,
    SocialCard,
    Vin,
    EngineNo,
    PropertyCert,
    Permit,
    Postcode,
    Age,
    Ethnicity,
    Health,
    Region,
    Brand,
    Domain,
    LawyerLicense,
    BizRegNo,
    Position,
    Project,
    Product,
    Account,
    Custom,
};

inline constexpr std::size_t KIND_COUNT = 44;

// Every kind in number order.
const std::array<Kind, KIND_COUNT>& all_kinds();

// The fixed Chinese label of a kind ("人名", "手机号", …).
std::string_view label(Kind kind);
// The first kind whose label equals the text byte for byte; no trimming or case folding.
std::optional<Kind> from_label(std::string_view text);
// The variant name ("Person", "IdNumber", …), which is also the JSON form.
std::string_view kind_name(Kind kind);
std::optional<Kind> kind_from_name(std::string_view name);

enum class Source : std::uint8_t { Rule, Dict, Ner, User, Unsure };

std::string_view source_name(Source source);
std::optional<Source> source_from_name(std::string_view name);

struct Span {
    std::size_t start = 0;
    std::size_t end = 0;
    Kind kind = Kind::Person;
    Source source = Source::Rule;

    bool operator==(const Span&) const = default;
    std::size_t len() const { return end > start ? end - start : 0; }
};

// JSON writing: the variant name as a string.
void to_json(nlohmann::json& j, Kind kind);
void to_json(nlohmann::json& j, Source source);

// JSON reading with the reader's messages: unknown variant, wrong type, missing or repeated fields.
Result<Kind> kind_from_json(const nlohmann::json& j);
Result<Source> source_from_json(const nlohmann::json& j);
// A span object {"start","end","kind","source"} (other keys ignored) or a four-element array.
// Repeated keys cannot be seen in a parsed value: parse the text with json::parse_strict to refuse them.
Result<Span> span_from_json(const nlohmann::json& j);

}  // namespace quorl
