// Plain text into XML: the one place that decides how a text is written as element content or as an
// attribute value, for the parts a copy rewrites and for the packages a conversion builds. Reading
// XML text back (unescape) belongs to the package reader.
#pragma once

#include <string>
#include <string_view>

namespace quorl::xml {

// True when `text` (UTF-8) holds only characters an XML 1.0 document can carry: no control
// characters other than tab, line feed and carriage return, no U+FFFE or U+FFFF, valid UTF-8.
bool chars_ok(std::string_view text);

// Element content: & < > become &amp; &lt; &gt; (quotes stay as they are).
std::string escape(std::string_view text);

// escape, and characters that XML cannot carry raw written as numeric references (in a part that is
// rewritten they can only come from references of the part itself, which reading decoded).
std::string escape_keep_refs(std::string_view text);

// escape, and " written as &quot;: safe in element content and in a double-quoted attribute.
std::string escape_quoted(std::string_view text);

// escape_keep_refs for an attribute value between either kind of quote: quotes, apostrophes, tabs and
// line breaks written as references too (an XML reader turns raw ones into spaces).
std::string escape_attribute(std::string_view text);

// Text from outside an XML document (a converted legacy file) made fit to be written: ill-formed
// UTF-8 replaced by U+FFFD, and the control characters XML cannot carry (C0 other than tab and line
// feed, DEL, C1) dropped, as a reader of the source format would not show them.
std::string printable(std::string_view text);

}  // namespace quorl::xml
