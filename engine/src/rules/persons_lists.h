// The person-name vocabulary of the rule passes (persons.cpp, lists.cpp, tab_tables.cpp). The test
// other detectors share (starts_with_name_stop_word) is declared in detect/vocabulary.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "detect/vocabulary.h"
#include "quorl/char_text.h"
#include "quorl/kinds.h"

namespace quorl::rules {

namespace persons {
// The surnames, compound ones first, joined with '|'.
extern const std::string_view SURNAMES;
// The most common single-char surnames, '|'-joined (all of them also in SURNAMES).
extern const std::string_view COMMON_SURNAMES;
// SURNAMES without the single-char entries that are also common words (AMBIGUOUS_SURNAMES), in order.
const std::string& weak_surnames();
// The surnames known where a label or a cue stands before the name, beyond SURNAMES: the other compound
// surnames and the rarer single ones, none of them a common word ('|'-joined). A name after a label is
// taken whatever its surname; where no label stands, these chars are too rare to count on.
extern const std::string_view RARE_COMPOUND_SURNAMES;
extern const std::string_view RARE_SURNAMES;
// Surnames that are also common words or word starts (门, 海, 司空, 第五 …): taken only where a label and a
// separator (a colon, a TAB or a blank) stand before the name, as in a form's field.
extern const std::string_view WORDLIKE_COMPOUND_SURNAMES;
extern const std::string_view WORDLIKE_SURNAMES;
// The alternations the label passes use, compound surnames first: after a label (SURNAMES and the rare
// ones), after a label and a separator (all of them), after a cue (weak_surnames and the rare ones).
const std::string& label_surnames();
const std::string& field_surnames();
const std::string& cue_surnames();
// The chars a given name may not contain: function words, pronouns, title chars and punctuation;
// then the chars of phone, card and verb words. GIVEN_CHAR is Han minus both.
extern const std::string_view GIVEN_CHAR_EXCLUDED_WORDS;
extern const std::string_view GIVEN_CHAR_EXCLUDED_ITEMS;
// The character class of a given-name char, assembled once.
const std::string& given_char();
// Whether one char may stand in a given name: a Han char outside both excluded lists.
bool is_given_char(char32_t c);
// Labels before a name, role and cue words before a name, and personal items after a name ('|'-joined
// alternations; AFTER_NAME holds one pattern alternative).
extern const std::string_view LABELS;
// Words that name a person's part only as a form's field, with a colon, a TAB or a blank after them
// (经办：, 复核 王芳, 记录：): in running text they are verbs or plain nouns (经办银行, 会议记录).
extern const std::string_view FIELD_LABELS;
// Posts and professions written right before a name (产品总监邝俊辉, 对方律师倪洁), '|'-joined, longer
// words before the shorter ones they start with.
extern const std::string_view TITLES_BEFORE_NAME;
extern const std::string_view ROLES;
// Jobs and posts of workshops, shops and households (小工, 普工, 门卫, 保洁员), '|'-joined, longer words
// before the shorter ones they start with: the word before a worker's name (小工冉峰), never a name itself.
extern const std::string_view JOB_WORDS;
extern const std::string_view CUES;
// Kin and neighbours, before whose name they often stand (男朋友阚浩, 邻居宁秀芳), '|'-joined.
extern const std::string_view KIN;
extern const std::string_view AFTER_NAME;
// The roles of a court's or prosecutor's papers that stand before a name ('|'-joined words). In a
// judgment's signature block they are often spread out with spaces (审　判　长　王某某), so the name
// pattern lets white space stand between their chars.
extern const std::string_view COURT_ROLES;
// The parties of a contract (甲方, 出租方, 借款人 …), '|'-joined: a name after one of them stands as
// a whole field value, often with the other name of the party in brackets before the colon
// (出租方（甲方）：王建国).
extern const std::string_view PARTY_LABELS;
// Verbs of a change of the person a label names (对接人换成了钱多多, 负责人改为张三) or that say who it is
// (驾驶人为李某), '|'-joined, longer forms first.
extern const std::string_view CHANGE_VERBS;
// The char tests of the title pattern T.
extern const std::u32string_view APPOINTMENT_CHARS;     // before 任: 时任, 兼任 … (a verb)
extern const std::u32string_view FUNCTION_CHARS;        // never a surname in a form of address
extern const std::u32string_view WORDS_AFTER_LAO_XIAO;  // 小区, 老师, 老公 …
extern const std::u32string_view AFTER_ZONG;            // 总额, 总计 …
extern const std::u32string_view AFTER_GONG;            // 工作, 工程 …
// Common words that begin or end with a surname char (国家, 专家, 中国, 温哥华 …): a surname inside one
// of them is that word, not a name before a title (国家主席, 中国医生, 温哥华电).
extern const std::vector<std::u32string_view> WORDS_HOLDING_A_SURNAME;
}  // namespace persons

// Single-char surnames that are also common words ('和', '后', '公' …).
extern const std::u32string_view AMBIGUOUS_SURNAMES;
// Chars that, after an ambiguous surname, show a verb phrase rather than a name (应给, 和被 …).
extern const std::u32string_view VERB_CHARS;

// Two-char words a person name may not start with, joined with '|'.
extern const std::string_view NAME_STOP_WORDS;
// True when c is one of the single-char surnames.
bool is_surname(char32_t c);
// The dots between the parts of a transliterated name (·, •, ・), and whether a char is typical of
// transliterated (minority or foreign) names (阿, 买, 提, 扎, 西 …).
inline constexpr std::u32string_view NAME_DOTS = U"·•・";
bool is_transliteration_char(char32_t c);
// Whether `value` (Chinese chars, maybe dots) reads as a transliterated minority or foreign name: two chars
// that both are such chars (塔娜), three to eight of which at least four in five are (扎西多吉, 格桑卓玛), or
// parts joined by a dot (买买提·艾力); no common word at its start, no char three times running.
bool reads_as_transliterated_name(std::u32string_view value);
// True when c is a single-char surname of any table (SURNAMES, the rare and the word-like ones).
bool is_any_surname(char32_t c);
// Appends a Person span over [start, end) unless the candidate is a common word.
void push_person(const CharText& text, std::vector<Span>& out, std::size_t start, std::size_t end);

}  // namespace quorl::rules
