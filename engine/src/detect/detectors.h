// The entry points of the detector modules, declared once, here, for the modules that call them: the
// rule hub (rules/hub.cpp) runs the step-19 detectors among its ordered passes, and the pipeline
// (core/) runs the organisation and alias detectors and asks the person and table rules a few
// questions. Each function is defined in the module its namespace names; the module's own header
// says how it works inside. The rule hub's own passes are declared in rules/passes.h.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "quorl/char_text.h"
#include "quorl/kinds.h"

// Step 19 of the rule hub: identifiers, regions and brands, English-language data and quantities.
// Each appends Rule spans to `out` and never removes, reorders or changes what is already there.
namespace quorl::ids {
void detect(const CharText& t, std::vector<Span>& out);
}
namespace quorl::names {
// Appends Rule spans of kinds Region, Brand, Domain, Org and OtherId; never touches existing spans.
void detect(const CharText& text, std::vector<Span>& out);
}  // namespace quorl::names
namespace quorl::en {
void detect(const CharText& t, std::vector<Span>& out);
// Whether a word, any letter case, is one to three syllables of pinyin (ZHANG, Jiayi, XIAOFENG).
bool is_pinyin_word(std::string_view word);
// Whether a word, any letter case, is a common English given name (JOHN, Anna).
bool is_english_given_name(std::string_view word);
// Appends the Person spans of a Latin given name with a Chinese surname after it (Leo 孙, Cathy吴), as
// contact lists write it; `is_surname` says which chars are single surnames (the person rules' tables,
// which the rule hub passes in).
void given_with_chinese_surname(const CharText& t, std::vector<Span>& out, bool (*is_surname)(char32_t));
}  // namespace quorl::en
namespace quorl::quantities {
void detect(const CharText& t, std::vector<Span>& out);
}

// The person and table rules' answers the pipeline uses (rules/persons.cpp, rules/tab_tables.cpp).
namespace quorl::rules {
// Whether a label, role, cue or party word of the person rules (姓名, 联系人, 原告, 患者, 我叫, 甲方 …)
// ends right before `start`, give or take a colon and white space: also with a change of person
// after the label (对接人换成了) or a party's signature word (卖方签字：), with a bracket before the colon
// (出租方（甲方）：), or a department of one's own organisation (财务部).
bool after_person_label(const CharText& t, std::size_t start);
// Whether [start, end) is a person the shape of its line names: a chat's speaker, a person mentioned with
// @, the head of a numbered item, a name of a list after a person label, a letter's addressee or its
// signature under the closing a few lines above (rules/person_lines.cpp).
bool named_by_its_line(const CharText& t, std::size_t start, std::size_t end);
// Where a label before `start` would end: `start` less the colons and white space right before it.
std::size_t label_end_before(const CharText& t, std::size_t start);
// Whether [start, end) is a form of address that names a person on its own, with a word ending after
// it: a common surname with a title the person rules take after one (交给苏总, 李经理来; not 任主任), or
// 老 or 小 with a common surname that ends no word with the char before it (和老周; not 养老金的).
bool is_form_of_address(const CharText& t, std::size_t start, std::size_t end);
// Whether one of those words starts at `at` (被告 of "原告张三与被告李四").
bool before_person_label(const CharText& t, std::size_t at);
// Whether c is a single-char surname of the person rules that is no common word char (not 和, 后, 公 …).
bool is_clear_surname(char32_t c);
// Whether c is one of the common single surnames (王, 李, 张 …), which start most names of news text.
bool is_common_surname(char32_t c);
// The length of the surname a name starts with, of any of the person rules' tables (the compound ones
// and the rare ones known after labels included): 2 for a compound surname, 1 for a single one, 0 when
// the name starts with none.
std::size_t leading_surname(std::u32string_view name);
// Whether `word` is a job or post of a workshop, a shop or a household (小工, 普工, 门卫, 保洁员): the word
// before a worker's name, never a name itself.
bool is_job_word(std::u32string_view word);
// Whether `word` is a word of a person's part, post or relation (a label, a title, a job, a kinsman or a
// household member: 承租人, 秘书, 门卫, 岳母, 长女), which stands where a name would and is none.
bool is_person_word(std::u32string_view word);
// Whether `closed` (a word without blanks) is a word of a grid's header or summary rows (姓名, 籍贯, 单位,
// 合计 …): a label, never a name, whatever surname its first char is.
bool is_grid_label_word(std::u32string_view closed);
namespace persons {
// Whether c may stand in a given name: a Han char that is no function, title, item or verb char.
bool is_given_char(char32_t c);
}  // namespace persons
namespace addresses {
// Whether `cell` is wholly one or more administrative divisions (广州市天河区, 郫都区, 凉山州西昌市).
bool is_divisions(std::u32string_view cell);
}  // namespace addresses
namespace tab_tables {
// The values of the separator tables' columns headed as an address (地址, 住址 …), each as its char
// range [start, end), in text order: there a bare district ("广州市天河区") is the address asked for.
std::vector<std::pair<std::size_t, std::size_t>> address_column_cells(const CharText& t);
// Column consistency of the settled spans of a table (TAB-parted, or aligned with runs of blanks, three
// rows or more, with or without a header): where at least two cells of a column, and at least half of
// its cells, are found whole as one kind (persons, addresses, phones, identifiers …) and no other kind
// as often, every other cell of the column with that kind's shape becomes a value of it (a name the
// detectors missed, 冷静怡 between 许梦洁 and 罗尔呷). Such a cell's own hits give way only when they lie
// inside it and are of a soft kind (a person read as an organisation). The list stays ordered by start.
void fill_columns(std::vector<Span>& spans, const CharText& t);
}  // namespace tab_tables
}  // namespace quorl::rules

// The detectors the pipeline runs after the rule hub.
namespace quorl::orgs {
// The organisation pass: every suffix_rule span (source Rule) in its order, then, when `use_list` is
// true, the built-in list's hits in text order (source Dict). Always kind Org.
std::vector<Span> detect(const CharText& text, bool use_list);
// The length in chars of a description of what a firm does before an organisation's name that ends in
// an organisation suffix ("维修公司上海鑫源装饰工程有限公司" → 4: 维修公司); 0 when there is none.
std::size_t description_before_name(std::u32string_view name);
// Whether a person found at char `at` of an organisation's name is its trade name (字号) rather than a
// name the organisation ran over: the name starts with administrative divisions and the person
// right after them, at most one char later, with no conjunction after the divisions
// (曲靖沾益区马龙源种苗经营部 with 龙 at 6; not 南昌市交警支队杨子进支队). The whole name stands then.
bool person_in_trade_name(std::u32string_view name, std::size_t at);
// Whether a name is only such a description: a category of firms with an organisation suffix of two
// chars or more ("维修公司", "科技公司"; not "文化部", a ministry), or the role a body plays for a
// party or a sum, as a form's label names it ("贷款银行", "工资卡开户行"), or a body named by what it is
// alone ("营业厅", "消费者协会").
bool is_description(std::u32string_view name);
// Whether a name the recogniser reads as an organisation is by its ending a word of another class: the
// label of a number (订单号, 机构代码), a post (大区总监, 店长), a kind of person (留学生, 乘客) or a
// thing, a document or a charge (计算机, 电子客票, 登记表, 服务费). No body's name ends so.
bool ends_as_no_body(std::u32string_view name);
// Whether a name is one of the organisation suffixes alone (公司, 大区, 事业部, 店): a word of every body's
// name, no name of one.
bool is_suffix_word(std::u32string_view name);
}  // namespace quorl::orgs
namespace quorl::aliases {
// Spans (source Dict) at every occurrence of an alias learned from the settled spans: ordered by the
// alias word's UTF-8 bytes, then by position; empty when none. Occurrences that a settled span already
// covers are included. The settled spans are not changed.
//
// `recogniser_read`: the recogniser has read the whole text, so every occurrence of a person's name
// had its chance to be found. A name is then marked everywhere only when the detectors found it as a
// person at one occurrence in three or more: a common word that a detector once took for a name
// (农民, 明显), seen dozens of times and found once, stays unmarked. The recogniser's organisations of
// two or three chars (联通, 新华社) are marked at their other occurrences under the same test.
std::vector<Span> detect(const CharText& text, const std::vector<Span>& settled, bool recogniser_read);
}  // namespace quorl::aliases
