// The built-in schemes: named choices of which kinds to mask and in which style, each fitted to one
// type of document. The command layer lists them (beside the user's own schemes) for the front end.
#pragma once

#include <array>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "quorl/kinds.h"
#include "quorl/mapping.h"

namespace quorl::schemes {

struct Preset {
    std::vector<Kind> kinds;  // the kinds the scheme masks, in display order
    std::string_view id;      // lower-case ASCII; the key of the chosen scheme in the settings
    std::string_view name;    // display name
    std::string_view desc;    // one-line description shown under the name
    mask::Style style;
};

// The personal kinds every scheme built with `with` starts with.
inline constexpr std::array<Kind, 12> PERSONAL_KINDS = {
    Kind::Person, Kind::Phone,  Kind::Landline, Kind::IdNumber, Kind::Passport, Kind::Permit,
    Kind::Email,  Kind::WeChat, Kind::QQ,       Kind::Address,  Kind::Postcode, Kind::LicensePlate,
};

// The nine built-in schemes, always in the same order ("general" first, "ecommerce" last); a fresh
// list on every call.
std::vector<Preset> presets();

// PERSONAL_KINDS followed by each extra kind not yet in the list, in the order given.
std::vector<Kind> with(std::span<const Kind> extras);
inline std::vector<Kind> with(std::initializer_list<Kind> extras) {
    return with(std::span<const Kind>(extras.begin(), extras.size()));
}

// The kinds detection offers by default: Person up to BizRegNo in number order, that is every kind
// except Position, Project, Product, Account and Custom.
std::vector<Kind> auto_kinds();

}  // namespace quorl::schemes
