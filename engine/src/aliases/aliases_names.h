// Persons' names in the alias detector (aliases_names.cpp): which found names are learned as aliases,
// the names the detectors read only in part taken whole, and the other forms (surname and title,
// 老/小 and surname, the given name alone) by which a text names a person it has named in full.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "quorl/char_text.h"
#include "detect/detectors.h"

namespace quorl::aliases::names {

using Chars = std::u32string_view;

inline bool all_cjk(Chars s) { return std::ranges::all_of(s, chars::is_cjk); }
inline bool inside(const Span& s, const CharText& t) { return s.start < s.end && s.end <= t.size(); }
inline Chars text_of(const Span& s, const CharText& t) { return Chars(t.chars.data() + s.start, s.end - s.start); }
inline bool is_blank(char32_t c) { return c == U' ' || c == U'\u3000'; }

// The longest run of blanks a table or a form pads a name with (王    芳).
constexpr std::size_t MAX_PADDING = 4;

// The chars of a name padded with blanks as a table or a form aligns it (沈 国平, 王  芳, 谭 晓 雯, 欧阳 明辉):
// Chinese chars parted by runs of one to four blanks, two to four chars in all, the piece before the
// first run one or two chars (the surname), closed up; empty for any other text, one without blanks too.
std::u32string closed_up_name(Chars name);

// A Chinese person's name as found: two to four Chinese chars, or parts of two chars or more joined by
// dots (买买提·艾力, up to 16 chars); no 某 and no common word at its start.
bool learnable_name(Chars name);

// The settled spans with every person's name taken whole where the detectors read only a part of it:
// a name that lies inside a longer name found elsewhere in the text, at a place where that longer name
// stands (卢思 where 卢思彤 stands, 思彤 of 卢思彤), becomes the longer name; a recogniser's name of a
// surname and one given char that the next char goes on with (see continues_name) takes that char.
// A part spread to the other places would leave the rest of the name readable at each of them (卢思
// marked in every 卢思彤 shows 彤): the part inside a longer name found is not learned at all; the
// recogniser's part that only the next char shows to go on is learned beside the whole name (which
// is marked over it wherever it stands), so that it is still marked where it stands alone (钱飞 of a
// roster that also lists 钱飞燕).
std::vector<Span> whole_names(const CharText& t, const std::vector<Span>& settled);

// The other ways a text names a person it has named in full, where a rule found the full name surely: by the surname
// and a title (葛总, 蓝老师), by 老 or 小 and the surname (小阚), and by the given name where the words around it show
// a person (语桐同学, 浩宇妈妈, 让子健带身份证). Each such occurrence becomes a Person span.
void other_forms_of_names(const CharText& t, const std::vector<Span>& spans, std::vector<Span>& out);

// The nicknames a text gives a person it names in full, in a bracket right beside the full name: before
// it (阿雄 of 陈志雄（阿雄）, 大头 of 苏勇（“大头”）) or with the full name in the bracket after it (小笪（笪一凡）,
// 陳Sir（陳國樑）, Linda姐（钟丽娜）). A nickname has a familiar shape: 阿, 小, 老, 大 or a numeral and one char,
// the full name's surname and a title or a kinsman's word, a Latin name (with such a word after it), or
// any short word in quotes. Each nickname becomes a Person span at every place where it stands; so does one
// in a bracket after a phone number (0932-660-518（阿雄）). A Latin name found with a kinsman's word right
// after it (Joshua哥) is marked with that word.
void nicknames(const CharText& t, const std::vector<Span>& spans, std::vector<Span>& out);

// The handles of customer-service agents, which chats and ticket exports write after the word 客服: after
// a hyphen (客服-阿May, "客服-一一"), or a familiar name before a chat line's colon (客服小安：). Each becomes
// a Person span.
void service_handles(const CharText& t, std::vector<Span>& out);

}  // namespace quorl::aliases::names
