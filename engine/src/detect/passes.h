// The detector passes, declared once for the modules that run them: the rule hub runs every pass
// below in its fixed order, the pipeline runs the organisation and alias detectors. Each pass is
// defined in its own module. Every pass appends Rule spans to `out` and never removes, reorders or
// changes what is already there (the landline extensions of the last step are the one exception:
// they move the ends of Landline spans).
#pragma once

#include <utility>
#include <vector>

#include "quorl/char_text.h"
#include "quorl/kinds.h"
#include "patterns.h"
#include "quorl/rules.h"

namespace quorl::rules {

using Spans = std::vector<Span>;

// numbers.cpp — digit runs and parenthesised landlines (steps 1–2)
void digit_runs(const CharText& t, Spans& out);
void parenthesised_landlines(const CharText& t, Spans& out);
// simple.cpp — e-mail, credit code, passport, plates, IP, WeChat, QQ (step 3)
void simple_identifiers(const CharText& t, Spans& out);
// addresses.cpp — full addresses (step 4), estates (10), court branches (14), village groups (15),
// labelled addresses (16), communities (17)
void full_addresses(const CharText& t, Spans& out);
void estates(const CharText& t, Spans& out);
void court_branches(const CharText& t, Spans& out);
void village_groups(const CharText& t, Spans& out);
void labeled_addresses(const CharText& t, Spans& out);
void communities(const CharText& t, Spans& out);
// persons.cpp — Chinese person names (step 5)
void person_names(const CharText& t, Spans& out);
// Whether a label, role, cue or party word of the person rules (姓名, 联系人, 原告, 患者, 我叫, 甲方 …)
// ends right before `start`, give or take a colon and white space: also with a change of person
// after the label (对接人换成了) or a party's signature word (卖方签字：), with a bracket before the colon
// (出租方（甲方）：), or a department of one's own organisation (财务部).
bool after_person_label(const CharText& t, std::size_t start);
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
// documents.cpp — case, document, contract and reference numbers (step 6)
void documents(const CharText& t, Spans& out);
// lists.cpp — masked numbers (7), number lists (9), masked persons (11), dotted names (12),
// bank short names (13), attendee lists (18), landline extensions (20)
void masked_numbers(const CharText& t, Spans& out);
void number_lists(const CharText& t, Spans& out);
void masked_persons(const CharText& t, Spans& out);
void dotted_names(const CharText& t, Spans& out);
void bank_short_names(const CharText& t, Spans& out);
void attendee_lists(const CharText& t, Spans& out);
void landline_extensions(const CharText& t, Spans& out);
// tab_tables.cpp — tables with tab, bar or comma separated cells (step 8)
namespace tab_tables {
void detect(const CharText& t, Spans& out);
// The values of the separator tables' columns headed as an address (地址, 住址 …), each as its char
// range [start, end), in text order: there a bare district ("广州市天河区") is the address asked for.
std::vector<std::pair<std::size_t, std::size_t>> address_column_cells(const CharText& t);
}

}  // namespace quorl::rules

// Step 19: the detectors of identifiers, regions and brands, English-language data and quantities.
namespace quorl::ids {
void detect(const CharText& t, std::vector<Span>& out);
}
namespace quorl::names {
void detect(const CharText& text, std::vector<Span>& out);
}
namespace quorl::en {
void detect(const CharText& t, std::vector<Span>& out);
}
namespace quorl::quantities {
void detect(const CharText& t, std::vector<Span>& out);
}

// The detectors the pipeline runs after the rule hub (declared with their contracts in orgs/orgs.h and
// aliases/aliases.h).
namespace quorl::orgs {
std::vector<Span> detect(const CharText& text, bool use_list);
std::size_t description_before_name(std::u32string_view name);
bool is_description(std::u32string_view name);
}
namespace quorl::aliases {
std::vector<Span> detect(const CharText& text, const std::vector<Span>& settled, bool recogniser_read);
}
