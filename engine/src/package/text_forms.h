// The forms in which a text can hide inside one text node or attribute value of a package, as an
// attacker reads them: character references as an HTML reader decodes them (named entities, numeric
// references without their ";"), percent escapes of UTF-8 or GBK bytes, JSON's \uXXXX escapes, RTF's
// \'hh and \uN escapes, quoted-printable, and base64 tokens that spell text. The final sweep of a
// copy searches and detects in each form, and writes a form in which it found something back decoded
// (a base64 token re-encoded), with what it found replaced.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorl/copy_edits.h"

namespace quorl::office {

enum class TextForm : unsigned char {
    References,       // &nbsp; &#24352 &#x5F20 (an HTML reader's decoding, on top of XML's)
    PercentUtf8,      // %E5%BC%A0
    PercentGb,        // %D5%C5 (GBK / GB18030)
    JsonEscapes,      // \u5f20
    RtfEscapes,       // \'d5\'c5, \u24352?
    QuotedPrintable,  // =E5=BC=A0
    Base64,           // 5byg5LiJ
};

struct DecodedForm {
    TextForm form;
    std::string text;
};

// The forms of `text` that decode to something other than `text` itself, each once, in the order of
// TextForm. A base64 form holds the decoded tokens, one a line.
std::vector<DecodedForm> decoded_forms(std::string_view text);

// `text` with every place `seeker` finds replaced, in the text itself or in any of its decoded forms:
// a form in which something was found is written decoded (a base64 token as base64 of the rewritten
// token), then searched again, a few rounds. None when nothing was found.
std::optional<std::string> rewrite_forms(std::string_view text, const Seeker& seeker);

// Numeric and named character references decoded as an HTML reader decodes them (the XML five, the
// common HTML names, numeric references with or without their ";"); other text stays.
std::string html_unescape(std::string_view text);

}  // namespace quorl::office
