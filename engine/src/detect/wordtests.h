// Word tests on organisation, department, platform and English-name candidates.
//
// Small pure predicates over a candidate's text and the fixed word lists behind them. They answer
// questions that span resolution and the plausibility filter ask about a candidate:
//   * is an organisation candidate only a generic word ("公司", "人民法院"), a department of the
//     writer's own organisation ("销售部", "本院财务处") or a faculty of a college;
//   * is a name made only of administrative division names ("浙江省杭州市"), or a provincial
//     government body ("浙江省人民政府");
//   * is a name a public platform or service ("百度", "微信"), and is that platform named as someone's
//     employer in the text around it;
//   * is an all-ASCII person candidate no English personal name.
//
// Word tests compare UTF-8 text exactly (only is_public_platform folds the case of ASCII letters);
// "ends with", "starts with" and "contains" work on whole words. The lists are immutable statics
// shared with the organisation and name detectors; every function is callable from any thread.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "quorl/char_text.h"
#include "quorl/kinds.h"

namespace quorl {

// --- Word lists (in program order; order matters only where a function says so) ---

// Generic organisation words that name no particular body ("公司", "人民法院", "我院", …). The 8th and
// the last entry are both "司法机关".
extern const std::array<std::string_view, 120> GENERIC_CORES;
// National government bodies, regulators, exchanges and party organs ("国务院", "证监会", …).
extern const std::array<std::string_view, 69> NATIONAL_BODIES;
// Bodies of a street office, town or village ("党工委", "派出所", …), generic after such a prefix.
extern const std::array<std::string_view, 31> TOWNSHIP_BODIES;
// Public online platforms, services and carriers ("百度", "微信", "DeepSeek", "顺丰", …).
extern const std::array<std::string_view, 109> PLATFORMS;
// Words after a platform that make it someone's employer ("工作", "的员工", …).
extern const std::array<std::string_view, 12> EMPLOYMENT_WORDS;
// Pieces of a faculty name ("计算机科学", "与", "技术", …), matched greedily longest first.
extern const std::array<std::string_view, 76> FACULTY_WORDS;
// Lower-case English words that are no personal name ("dear", "regards", "defendant", …).
extern const std::array<std::string_view, 46> ENGLISH_NON_NAMES;
// Prefixes naming one's own host organisation ("本院", "我司", …), tried in this order.
extern const std::array<std::string_view, 21> HOST_PREFIXES;
// Stems of internal department names ("财务", "人力资源", "销售", …).
extern const std::array<std::string_view, 100> DEPARTMENT_STEMS;

// Verbs that take an organisation as their object and begin no organisation's name ("联系", "致电",
// "加入" …), longer forms before the shorter ones they begin with.
extern const std::array<std::string_view, 21> ORG_OBJECT_VERBS;

// Rooms where people meet ("会议室", "接待室" …): a room of an organisation, neither the organisation
// nor one of its departments.
extern const std::array<std::u32string_view, 17> MEETING_ROOMS;

// --- Predicates ---

// True when an all-ASCII person candidate is no English personal name: it is blank, one of its words
// is a listed non-name word, or (recogniser hits only) it has no capital letter or is a short
// all-capital acronym of at most 4 bytes.
bool english_non_name(std::string_view name, Source source);

// True when an organisation candidate is only a generic word: after dropping leading function chars
// ("在人民法院" → "人民法院") it is an internal department, a generic core, a township body after a
// street, town, community or village prefix ("镇派出所"), or a relative body ("母公司", "开户银行").
bool generic_org_core(std::string_view name);

// The length in chars of the verb of ORG_OBJECT_VERBS that an organisation candidate starts with
// ("联系人力资源部" → 2), 0 when none does or when fewer than 2 chars would stay.
std::size_t leading_org_object_verb(std::u32string_view name);

// True when the name is a department of one's own organisation: up to two host prefixes removed
// ("本院财务处" → "财务处"), numbered departments folded ("销售一部" → "销售部"), and the rest a
// department stem followed by a department ending ("部", "处", "办公室", …).
bool internal_department(std::string_view name);

// True when the name ends with "学院" and the part before it is made only of faculty words, taken
// greedily longest first ("计算机科学与技术学院"); "学院" alone is true.
bool college_words_only(std::string_view name);

// True when college_words_only holds for the name or for the name without its first char.
bool is_internal_college(std::string_view name);

// True when the name equals one of PLATFORMS, ignoring the case of ASCII letters only.
bool is_public_platform(std::string_view name);

// True when the text around the platform span names it as someone's employer ("入职百度",
// "在百度工作", "百度的张三" with a person starting at 张). `person_starts` holds the start of every
// Person span of the list being filtered. Only the text's chars are read; a span outside the text is
// never an employer.
bool platform_as_employer(const Span& span, const CharText& text, std::span<const std::size_t> person_starts);

// True when the name is made only of administrative division names ("浙江省杭州市"); names ending
// with an estate or area word ("阳光小区", "高新园区") never are.
bool is_admin_only(std::string_view name);

// True when the name is a provincial government body ("浙江省人民政府", "广东省教育厅").
bool is_provincial_body(std::string_view name);

// True when `s` is one of the words of `list` (an array or a span of words).
template <class List>
bool is_one_of(std::string_view s, const List& list) {
    return std::ranges::find(list, s) != std::ranges::end(list);
}

}  // namespace quorl
