// What the person passes of persons.cpp and persons_titles.cpp share: the surname tables read once, the
// word tests around a name, and the passes of forms of address and titles that person_names runs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "quorl/char_text.h"
#include "quorl/kinds.h"

namespace quorl::rules::persons_internal {

using Spans = std::vector<Span>;

// Length in chars of the surname that starts at `pos`: 2 for a compound surname (of any table), else 1.
std::size_t surname_len_at(const CharText& t, std::size_t pos);
// The words of a '|'-separated list as chars.
std::vector<std::u32string> decoded_words(std::string_view bars);
// The chars of RARE_SURNAMES.
const std::u32string& rare_surname_chars();
// "(?:" + a + ")".
std::string group_alternation(std::string_view a);
// Whether a verb of what a person did or said (提出, 表示 …) starts at `at`.
bool verb_at(const CharText& t, std::size_t at);
// Whether a word ends before `at`: the text's end, a char that is no Chinese char, or a particle,
// pronoun or verb char that starts no word with the char before it.
bool ends_a_word(const CharText& t, std::size_t at);
// Whether a polite title or a post written after a name (先生, 经理 …) starts at `at`.
bool title_at(const CharText& t, std::size_t at);
// Whether a department of one's own organisation (财务部, 测试组) ends right before `pos`.
bool ends_in_department(const CharText& t, std::size_t pos);

// Whether a label word of the person tables (a label, a party, a role, a court role, a kinsman, a field
// label) ends right before `p`.
bool person_label_word_ends_at(const CharText& t, std::size_t p);
// The pass of persons_fields.cpp: the whole value of a person field, after a label of the tables or a word
// of a part ending in 人, 员, 师, 长 or 官 (收件员：岑某某).
void pass_field_values_after_role_words(const CharText& t, Spans& out);
// Also there: a name right before the person's sex (诸葛某某⇥男⇥…, 母某某，女，78岁).
void pass_names_before_their_sex(const CharText& t, Spans& out);

// The passes of persons_titles.cpp: a name before a personal item (Q), a surname before a polite title
// (T2), a familiar prefix or a title (T), a full name before a title, a form of address as a field's value.
void pass_q(const CharText& t, Spans& out);
void pass_t2(const CharText& t, Spans& out);
void pass_t(const CharText& t, Spans& out);
void pass_names_before_titles(const CharText& t, Spans& out);
void pass_field_forms_of_address(const CharText& t, Spans& out);
// The pass of persons_keys.cpp: a name as the value of a person's key in an export (JSON, key=value,
// YAML, XML, vCard: "name": "王建国", contact_name=王  芳, <name>王建国</name>).
void pass_keyed_values(const CharText& t, Spans& out);
// Also there: the value of a nickname's field (昵称：不吃香菜的猫, 微信昵称：Lily), of an export's nickname key
// ("nick":"晚风") and the cells of a tab table's nickname or host column (买家昵称, 主播), a handle whatever
// it says.
void pass_nickname_fields(const CharText& t, Spans& out);
// Whether the char at `pos` belongs to a common word that holds a surname char at one end (国家, 班主任).
bool inside_common_word(const CharText& t, std::size_t pos);
// The pass of persons_padded.cpp: a name padded with blanks in running text after a person's word (家属宗  敏陪护,
// 乘客本人郑  璇确认, 配阮 氏 梅).
void pass_padded_names_in_prose(const CharText& t, Spans& out);
// Also there: a name closed up and set apart by a blank after a person's word in running text (质控员 侬阿妹 编码,
// 经办关员 卜文轩（关员号…）, 之子 莫俊杰，, 安装师傅 老鄢 电话).
void pass_names_set_apart_after_person_words(const CharText& t, Spans& out);
// The steps of persons_widen.cpp, run over the names the passes found (from `first` on): a name cut by the
// wrap of its line (姓名：殷 秀⏎兰) widened over the break to its last given chars; a name spread char by
// char whose first part has two chars (俄木 伍 各) widened from either part found alone to the whole.
void widen_names_cut_by_a_wrap(const CharText& t, Spans& out, std::size_t first);
void widen_spread_names_by_their_parts(const CharText& t, Spans& out, std::size_t first);
// The pass of persons_forms.cpp: the forms that point at one person where a name stands (霍支书：, 奕辰妈妈,
// 刘老三, 丹姐 beside 向丹, 佘张氏, 阎公讳德厚, a nickname heading a sign-up list's entry).
void pass_forms_in_a_names_place(const CharText& t, Spans& out);

}  // namespace quorl::rules::persons_internal

namespace quorl::rules {
// Whether a word of a person's part ends right before `p`: three chars or more whose last is 人, 员, 师, 长,
// 官 or 岗 (受送达人, 收件员, 审核药师, 楼栋长, 受理岗), not 个人, 本人 or 成员; or a post of two chars ending in
// 长, 官 or 师 where a field starts (校长, 法官).
bool role_word_ends_at(const CharText& t, std::size_t p);
// Whether [s, e) is one of the forms persons_forms.cpp finds, standing where that form names a person.
bool stands_in_a_names_place(const CharText& t, std::size_t s, std::size_t e);
}  // namespace quorl::rules
