// Regions, brands, domains, media organisations, trademark and patent numbers.
//
// names::detect runs five small pattern rules over a text, in this order, each appending its hits (source
// Rule) in its own order:
//   * regions: a province-level name with optional city and district levels ("广东省深圳市南山区"); a
//     bare province ("广东") and a region that begins an address (a street word follows) are skipped;
//   * brands: a name in quotes followed by a product word ("“青松记账”APP"), then every later mention of
//     that name, longer names first; platforms, national bodies and state names are never brands;
//   * domains: host names with a listed top-level domain and reverse-domain package names, not glued to
//     the neighbouring text (e-mail hosts, paths and "www." names are left to other rules);
//   * media lists: the pieces of a quoted list of media ("“青松日报、白杨网”等媒体") as organisations;
//   * trademark and patent numbers: "第…号" with a trademark, patent or registration word near it.
// The function is pure and thread-safe: the only shared data are compile-once patterns and constant
// lists.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "quorl/char_text.h"
#include "quorl/kinds.h"
#include "detect/detectors.h"

namespace quorl::names {

// detect, which the rule hub runs, is declared in detect/detectors.h: it appends Rule spans of kinds
// Region, Brand, Domain, Org and OtherId and never touches existing spans.

// Platform, app, system and software names that are never brands and never a media organisation
// ("微信", "App Store", "Excel" …). A shorter list than quorl::PLATFORMS (the public services that the
// organisation filters know): it also holds operating systems and office programs, and lacks carriers.
extern const std::array<std::string_view, 44> BRAND_PLATFORMS;

}  // namespace quorl::names
