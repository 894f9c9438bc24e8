// The constant vocabulary of the organisation detector (orgs_lists.cpp, gazetteer.cpp).
#pragma once

#include <span>
#include <string_view>

namespace quorl::orgs::lists {

// Characters that never stand inside a candidate name (one UTF-8 character each, no separator).
extern const std::string_view STOP_CHARS;
// Organisation suffixes joined with '|': a pattern alternation as written, and an ordered list.
extern const std::string_view SUFFIXES;
// Words stripped from a candidate's front (a candidate still starting with a longer one is dropped).
extern const std::span<const std::string_view> LEADING_WORDS;
// Verbs after which a second organisation name is cut off, and further verbs and links before a name.
extern const std::span<const std::string_view> CUT_VERBS;
extern const std::span<const std::string_view> EXTRA_VERBS;
// Two-char words whose first char is a stop char (对接, 从事 …): that char is no part of the name.
extern const std::span<const std::string_view> VERB_PAIRS;
// References to an unnamed party (贵公司, 关联企业 …).
extern const std::span<const std::string_view> GENERIC_REFS;
// Suffixes of small businesses, reported only with a place in front or inside quotation marks.
extern const std::span<const std::string_view> SHOP_SUFFIXES;
// Whole candidates that are generic nouns.
extern const std::span<const std::string_view> GENERIC_WORDS;
// Words that, alone before the suffix, name a category rather than an organisation (科技公司, 三甲医院).
extern const std::span<const std::string_view> CATEGORY_WORDS;

// The char and word tests of the trims and filters, in the order they run:
// a char after a one-char suffix that makes it a longer word (局长, 店员, 部门), and a char after any
// suffix that starts a street or place name;
extern const std::u32string_view WORD_AFTER_ONE_CHAR_SUFFIX;
extern const std::u32string_view PLACE_AFTER_SUFFIX;
// partnership forms that belong to a firm's name;
extern const std::span<const std::u32string_view> PARTNERSHIP_TAILS;
// chars before 人 that make a role word in front of the name (申请人, 代理人, 联系人 …);
extern const std::u32string_view ROLE_BEFORE_REN;
// chars after 和 that start a second name (张三和市教育局);
extern const std::u32string_view PLACE_AFTER_HE;
// The role a body plays for a party (托管银行, 开户银行, 定点医院): with a suffix alone no name.
extern const std::span<const std::u32string_view> ROLE_HEADS;
// Words that a verb's last char starts inside a name (设计 after 内设): no verb stands there.
extern const std::span<const std::u32string_view> WORDS_OVER_A_VERB_END;
// closing brackets and enumeration commas left at the front;
extern const std::u32string_view CLOSING_MARKS;
// starts of a court's or government's name cut short after 人 (民法院 of 人民法院);
extern const std::span<const std::u32string_view> CUT_OFF_STARTS;
// chars before 局 and before 部 that make a common word (格局, 结局; 全部, 内部);
extern const std::u32string_view WORD_BEFORE_JU;
extern const std::u32string_view WORD_BEFORE_BU;
// modal and negating chars before a verb (会配合, 否开通): with the verb, no part of a name;
extern const std::u32string_view MODAL_CHARS;
// numerals and count words before 家 (三家公司);
extern const std::u32string_view COUNT_CHARS;
// the place units that let a shop name stand, and the quotation marks that let it stand too;
extern const std::u32string_view PLACE_UNITS;
// the last chars of a part of an address a shop is named after (路口的…, 东门旁…);
extern const std::u32string_view PLACE_PART_ENDS;
extern const std::u32string_view OPENING_QUOTES;
extern const std::u32string_view CLOSING_QUOTES;
// words of scope that make a candidate a description (以上, 有关, 各级 …).
extern const std::span<const std::u32string_view> SCOPE_WORDS;

// Words of names that start with a stop char (向阳, 为民), and those stop chars.
extern const std::span<const std::u32string_view> NAME_WORDS_WITH_STOP_CHARS;
extern const std::u32string_view NAME_WORD_STOP_CHARS;
// Words of names that end in a stop char (人才, 育才, 华为): the char is the name's wherever they stand.
extern const std::span<const std::u32string_view> INNER_NAME_WORDS;
// Roles of a party named by its unit (派遣单位, 用工单位, 上家单位) or its bank (工资卡开户行): the name starts
// after the role.
extern const std::span<const std::u32string_view> ROLE_UNIT_WORDS;

// The built-in organisation list as text: '#' comment lines, other lines names separated by '|'.
extern const std::string_view GAZETTEER;

}  // namespace quorl::orgs::lists
