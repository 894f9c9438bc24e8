// Text that a Word document imports from parts of other formats (w:altChunk): HTML, RTF, MHT and
// plain text. Word shows their text in the body; the reader turns each into HTML in UTF-8 when the
// document is opened (RTF and MHT converted, HTML in another charset decoded, named character
// references written as numeric ones), so that its text can be read and written back like any part,
// and reads the text of that HTML.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "package_internal.h"
#include "text_forms.h"
#include "xml_tree.h"
#include "quorl/utf8.h"
#include "quorl/xml_escape.h"
#include "util/charset.h"
#include "util/text_codec.h"

namespace quorl::office {

namespace {

// Turns the bytes of each part reached by an altChunk relationship into HTML in UTF-8 and reads
// the text of that HTML into the output. read_alt_chunks gathers those parts from every
// relationships part and passes each one to alt_chunk_html. alt_chunk_html sniffs RTF, MIME
// messages, HTML and plain text and sends them to rtf_paragraphs, mime_html, normal_html or
// paragraphs_html. read_html_part then appends the text and records a node for each text run. The
// converted HTML is stored in road.parts while road.data keeps the original bytes. Unreadable
// parts go to road.left_out, and [Content_Types].xml gets a text/html override for each converted
// part whose type was not exactly text/html.
bool starts_ci(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && ascii_lower(s.substr(0, prefix.size())) == prefix;
}

// --- Charsets ---

// The charset an HTML head names (<meta charset=...> or content="...; charset=..."), or none.
std::optional<std::string> html_charset(std::string_view bytes) {
    // Only the first 2048 bytes are searched, and only the first "charset" in them counts. Spaces,
    // '=' and quotes after it are skipped, then a run of letters, digits, '-' and '_' is taken, so
    // <meta charset="ISO-8859-1"> gives "iso-8859-1". If the word is followed by nothing of that
    // kind, the result is none.
    const std::string head = ascii_lower(bytes.substr(0, std::min<std::size_t>(bytes.size(), 2048)));
    const std::size_t at = head.find("charset");
    if (at == std::string::npos) return std::nullopt;
    std::size_t i = at + 7;
    while (i < head.size() && (head[i] == ' ' || head[i] == '=' || head[i] == '"' || head[i] == '\'')) ++i;
    std::size_t j = i;
    while (j < head.size() && (std::isalnum(static_cast<unsigned char>(head[j])) || head[j] == '-' || head[j] == '_'))
        ++j;
    if (j == i) return std::nullopt;
    return head.substr(i, j - i);
}

// Bytes of text as UTF-8: a byte-order mark decides, then the charset named (when it converts
// them), then UTF-8, then GB18030 (which reads GBK). None when nothing reads them.
std::optional<std::string> text_as_utf8(std::string_view bytes, std::optional<std::string> charset) {
    // A UTF-8 mark is dropped and the bytes are checked further, while a UTF-16 mark settles the
    // decoding at once and any charset argument is ignored.
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    else if (bytes.starts_with("\xFF\xFE")) return codec::utf16le(bytes.substr(2));
    else if (bytes.starts_with("\xFE\xFF")) return codec::utf16be(bytes.substr(2));
    // A named charset other than UTF-8 is tried first. If it does not decode, the code falls
    // through to the UTF-8 check instead of failing.
    if (charset && *charset != "utf-8" && *charset != "utf8")
        if (auto t = codec::decode_charset(bytes, *charset)) return t;
    if (utf8::is_valid(bytes)) return std::string(bytes);
    // This is the last resort; its result, possibly none, is what the caller gets.
    return codec::decode_charset(bytes, "gb18030");
}

// --- HTML ---

// HTML in UTF-8 with only numeric and the five XML references, saying so in its head.
std::string normal_html(std::string_view utf8_html) {
    std::string out;
    out.reserve(utf8_html.size());
    // Copies the input byte by byte and rewrites only named references, so every other byte,
    // including the five XML references, is passed through as written.
    for (std::size_t i = 0; i < utf8_html.size();) {
        if (utf8_html[i] == '&') {
            std::size_t j = i + 1;
            while (j < utf8_html.size() && j - i < 24 && std::isalpha(static_cast<unsigned char>(utf8_html[j]))) ++j;
            if (j > i + 1 && j < utf8_html.size() && utf8_html[j] == ';') {
                const std::string_view name = utf8_html.substr(i + 1, j - i - 1);
                // These five stay named because an XML reader already knows them.
                if (name != "amp" && name != "lt" && name != "gt" && name != "quot" && name != "apos") {
                    const std::string decoded = html_unescape(utf8_html.substr(i, j - i + 1));
                    // If unescaping leaves the text as it was, the name is unknown and is copied
                    // literally. Otherwise it becomes the decimal code point of the decoded text,
                    // so "&eacute;" becomes "&#233;".
                    if (decoded != utf8_html.substr(i, j - i + 1)) {
                        const auto d = utf8::decode_at(decoded, 0);
                        out += "&#" + std::to_string(static_cast<std::uint32_t>(d.c)) + ";";
                        i = j + 1;
                        continue;
                    }
                }
            }
        }
        out += utf8_html[i++];
    }
    // The charset the head names, now UTF-8.
    const std::string head = ascii_lower(out.substr(0, std::min<std::size_t>(out.size(), 2048)));
    if (const std::size_t at = head.find("charset"); at != std::string::npos) {
        std::size_t i = at + 7;
        while (i < head.size() && (head[i] == ' ' || head[i] == '=' || head[i] == '"' || head[i] == '\'')) ++i;
        std::size_t j = i;
        while (j < head.size() &&
               (std::isalnum(static_cast<unsigned char>(head[j])) || head[j] == '-' || head[j] == '_'))
            ++j;
        if (j > i) out.replace(i, j - i, "utf-8");
    }
    return out;
}

std::string paragraphs_html(const std::vector<std::string>& paragraphs) {
    // The head declares UTF-8, so html_charset and normal_html read the result as UTF-8. Each
    // paragraph, empty ones included, becomes one <p>.
    std::string out = "<html><head><meta charset=\"utf-8\"></head><body>";
    for (const std::string& p : paragraphs) out += "<p>" + xml::escape(xml::printable(p)) + "</p>";
    return out + "</body></html>";
}

// --- RTF ---

// The text of an RTF document, paragraph by paragraph: destinations that hold no text of the body
// (font, colour and style tables, document information, pictures, objects, field instructions and
// every ignorable destination) are skipped; \'hh escapes are read in the document's code page
// (\ansicpg, GBK for 936), \uN with its \ucN fallback characters skipped.
std::vector<std::string> rtf_paragraphs(std::string_view rtf) {
    // Starts with one empty paragraph so text before the first \par has somewhere to go.
    std::vector<std::string> paragraphs(1);
    struct Group {
        bool skip = false;
        int uc = 1;
    };
    std::vector<Group> stack{Group{}};
    std::string codepage = "windows-1252";
    // Consecutive \'hh bytes are collected here so that a two-byte GBK character is decoded as one
    // unit. Every other token flushes them first, while the group they belong to is still on top
    // of the stack.
    std::string bytes;  // \'hh bytes waiting for decoding
    const auto flush = [&] {
        if (bytes.empty()) return;
        auto t = codec::decode_charset(bytes, codepage);
        // Bytes that neither the code page nor GB18030 reads are dropped.
        if (!t) t = codec::decode_charset(bytes, "gb18030");
        if (t && !stack.back().skip) paragraphs.back() += *t;
        bytes.clear();
    };
    int skip_fallback = 0;
    std::size_t depth_guard = 0;
    for (std::size_t i = 0; i < rtf.size();) {
        const char c = rtf[i];
        if (c == '{') {
            flush();
            // Nesting deeper than 1000 groups stops the scan, and the text read so far is kept.
            if (++depth_guard > 1000) break;
            stack.push_back(stack.back());
            ++i;
            // "{\*" marks an ignorable destination, so the new group is skipped from its first
            // token on.
            if (rtf.substr(i, 2) == "\\*") stack.back().skip = true;
            continue;
        }
        if (c == '}') {
            flush();
            // A surplus '}' never pops the outermost group, so the stack is never empty.
            if (stack.size() > 1) stack.pop_back();
            if (depth_guard > 0) --depth_guard;
            ++i;
            continue;
        }
        // Raw line breaks in RTF are formatting only; paragraphs come from \par and similar words.
        if (c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (c != '\\') {
            flush();
            if (skip_fallback > 0) --skip_fallback;
            else if (!stack.back().skip) paragraphs.back() += c;
            ++i;
            continue;
        }
        // A control symbol or word.
        if (i + 1 >= rtf.size()) break;
        const char d = rtf[i + 1];
        if (d == '\'') {
            // An escape needs two characters after \' to be read. A malformed escape still
            // advances four characters and adds nothing.
            if (i + 3 < rtf.size()) {
                const std::string hex(rtf.substr(i + 2, 2));
                if (std::isxdigit(static_cast<unsigned char>(hex[0])) &&
                    std::isxdigit(static_cast<unsigned char>(hex[1]))) {
                    if (skip_fallback > 0) --skip_fallback;
                    else bytes += static_cast<char>(std::stoi(hex, nullptr, 16));
                }
            }
            i += 4;
            continue;
        }
        flush();
        if (!std::isalpha(static_cast<unsigned char>(d))) {
            if (!stack.back().skip) {
                if (d == '~') paragraphs.back() += "\u00A0";
                else if (d == '\\' || d == '{' || d == '}') paragraphs.back() += d;
                else if (d == '_') paragraphs.back() += '-';
            }
            i += 2;
            continue;
        }
        std::size_t j = i + 1;
        while (j < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[j]))) ++j;
        const std::string word(rtf.substr(i + 1, j - i - 1));
        std::string number;
        // An optional parameter: a '-' or digit followed by digits, at most 10 characters in all.
        if (j < rtf.size() && (rtf[j] == '-' || std::isdigit(static_cast<unsigned char>(rtf[j])))) {
            std::size_t k = j + 1;
            while (k < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[k])) && k - j < 10) ++k;
            number = std::string(rtf.substr(j, k - j));
            j = k;
        }
        // A single space ends a control word and is not text.
        if (j < rtf.size() && rtf[j] == ' ') ++j;
        i = j;
        static const std::array<std::string_view, 22> kSkipped{
            "fonttbl",   "colortbl",  "stylesheet", "info",      "pict",
            "object",    "fldinst",   "themedata",  "listtable", "listoverridetable",
            "rsidtbl",   "generator", "xmlnstbl",   "datastore", "latentstyles",
            "filetbl",   "revtbl",    "pgdsctbl",   "private",   "objdata",
            "bkmkstart", "bkmkend"};
        // Marks the current group, so for example {\fonttbl ...} is ignored up to its closing
        // brace.
        if (std::find(kSkipped.begin(), kSkipped.end(), word) != kSkipped.end()) {
            stack.back().skip = true;
            continue;
        }
        long n = 0;
        for (char ch : number)
            if (ch >= '0' && ch <= '9') n = std::min(n * 10 + (ch - '0'), 1'000'000L);
        if (number.starts_with('-')) n = -n;
        // \ansicpg1251 selects "windows-1251"; 936 is mapped to "gbk" instead.
        if (word == "ansicpg" && n > 0) codepage = n == 936 ? "gbk" : "windows-" + std::to_string(n);
        else if (word == "uc") stack.back().uc = static_cast<int>(std::clamp(n, 0L, 8L));
        else if (word == "u") {
            if (!stack.back().skip) {
                const std::uint32_t u = static_cast<std::uint32_t>(n < 0 ? n + 65536 : n);
                if (u > 0 && u < 0xD800) utf8::append(paragraphs.back(), static_cast<char32_t>(u));
            }
            skip_fallback = stack.back().uc;
        } else if (stack.back().skip) {
            continue;
        } else if (word == "par" || word == "line" || word == "row" || word == "sect" || word == "page") {
            paragraphs.emplace_back();
        } else if (word == "tab" || word == "cell") {
            paragraphs.back() += '\t';
        } else if (word == "emdash") {
            paragraphs.back() += "\u2014";
        } else if (word == "endash") {
            paragraphs.back() += "\u2013";
        }
    }
    flush();
    // Paragraphs that are empty or only white space after trimming are removed, including the
    // initial one if no text reached it.
    std::erase_if(paragraphs, [](const std::string& p) { return utf8::trim(p).empty(); });
    return paragraphs;
}

// --- MHT (MIME) ---

std::string header_value(std::string_view headers, std::string_view name) {
    // The search is case-insensitive, and a match counts only at the start of the headers or of a
    // line, so "X-Content-Type:" does not match "Content-Type:".
    const std::string lo = ascii_lower(headers);
    std::size_t at = 0;
    while ((at = lo.find(ascii_lower(name) + ":", at)) != std::string::npos) {
        if (at == 0 || lo[at - 1] == '\n') {
            // Offsets in lo and headers coincide, so the value starts right after the colon.
            std::size_t end = at + name.size() + 1;
            std::string value;
            // Folded header lines continue with white space.
            while (end < headers.size()) {
                const std::size_t nl = headers.find('\n', end);
                // A continuation line is appended without its line feed. The whole value is
                // trimmed only at the end.
                value += std::string(headers.substr(end, (nl == std::string_view::npos ? headers.size() : nl) - end));
                if (nl == std::string_view::npos || nl + 1 >= headers.size() ||
                    (headers[nl + 1] != ' ' && headers[nl + 1] != '\t'))
                    break;
                end = nl + 1;
            }
            return std::string(utf8::trim(value));
        }
        ++at;
    }
    return {};
}

std::string parameter(std::string_view value, std::string_view name) {
    const std::string lo = ascii_lower(value);
    // The first "name=" anywhere in the value is taken, case-insensitively.
    const std::size_t at = lo.find(ascii_lower(name) + "=");
    if (at == std::string::npos) return {};
    std::size_t i = at + name.size() + 1;
    // A quoted value runs to the closing quote, or to the end if none. An unquoted one runs to
    // ';', a space or CR, so boundary="b1" and boundary=b1 both give b1.
    if (i < value.size() && value[i] == '"') {
        const std::size_t close = value.find('"', i + 1);
        return std::string(
            value.substr(i + 1, close == std::string_view::npos ? std::string_view::npos : close - i - 1));
    }
    std::size_t j = i;
    while (j < value.size() && value[j] != ';' && value[j] != ' ' && value[j] != '\r') ++j;
    return std::string(value.substr(i, j - i));
}

std::string base64_body(std::string_view body) {
    std::string out;
    std::uint32_t acc = 0;
    int bits = 0;
    // Characters outside the base64 alphabet, such as line breaks and '=' padding, are skipped.
    // Every 8 accumulated bits yield one byte, so "TWFu" gives "Man", and leftover bits under 8
    // are dropped.
    for (char c : body) {
        int v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '+') v = 62;
        else if (c == '/') v = 63;
        else continue;
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    return out;
}

std::string qp_body(std::string_view body) {
    std::string out;
    for (std::size_t i = 0; i < body.size(); ++i) {
        // "=HH" becomes one byte, so "caf=C3=A9" gives the UTF-8 bytes of "café". A '=' at the end
        // of a line is a soft break and is removed together with the CRLF or LF. Any other '=' is
        // kept as written.
        if (body[i] == '=' && i + 2 < body.size() && std::isxdigit(static_cast<unsigned char>(body[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(body[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(body.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else if (body[i] == '=' && body.substr(i + 1, 2) == "\r\n") {
            i += 2;
        } else if (body[i] == '=' && i + 1 < body.size() && body[i + 1] == '\n') {
            i += 1;
        } else {
            out += body[i];
        }
    }
    return out;
}

// The first HTML (else plain text) part of a MIME message, decoded to UTF-8 HTML; none when it has
// neither.
std::optional<std::string> mime_html(std::string_view message, int depth = 0) {
    // Headers end at the first blank line, whether it is written CRLF CRLF or LF LF; whichever
    // comes first wins.
    std::size_t split = message.find("\r\n\r\n");
    std::size_t gap = 4;
    if (split == std::string_view::npos || message.find("\n\n") < split) {
        split = message.find("\n\n");
        gap = 2;
    }
    if (split == std::string_view::npos) return std::nullopt;
    const std::string_view headers = message.substr(0, split), body = message.substr(split + gap);
    const std::string type = header_value(headers, "Content-Type");
    const std::string lo = ascii_lower(type);
    // Nested multiparts are followed only four levels deep. A deeper one reaches none of the
    // branches below and gives none.
    if (lo.starts_with("multipart/") && depth < 4) {
        const std::string boundary = parameter(type, "boundary");
        if (boundary.empty()) return std::nullopt;
        const std::string delimiter = "--" + boundary;
        std::optional<std::string> text;
        // Each part runs from the line after a delimiter to the next delimiter, and each is read
        // recursively.
        for (std::size_t at = body.find(delimiter); at != std::string_view::npos;) {
            const std::size_t start = body.find('\n', at);
            if (start == std::string_view::npos) break;
            const std::size_t next = body.find(delimiter, start);
            const std::string_view part =
                body.substr(start + 1, (next == std::string_view::npos ? body.size() : next) - start - 1);
            if (auto html = mime_html(part, depth + 1)) {
                // A result containing '<' is returned at once. One without it is kept as the
                // fallback only if none was kept before.
                if (html->find("<") != std::string::npos) return html;
                if (!text) text = std::move(html);
            }
            at = next;
        }
        return text;
    }
    const std::string encoding = ascii_lower(header_value(headers, "Content-Transfer-Encoding"));
    std::string decoded = encoding == "base64"             ? base64_body(body)
                          : encoding == "quoted-printable" ? qp_body(body)
                                                           : std::string(body);
    std::optional<std::string> charset;
    if (auto c = parameter(type, "charset"); !c.empty()) charset = ascii_lower(c);
    // A part with no Content-Type is treated as HTML. Its charset comes from the header parameter,
    // else from the HTML head.
    if (lo.starts_with("text/html") || lo.empty()) {
        if (!charset) charset = html_charset(decoded);
        auto utf8_text = text_as_utf8(decoded, charset);
        if (!utf8_text) return std::nullopt;
        return normal_html(*utf8_text);
    }
    if (lo.starts_with("text/plain")) {
        auto utf8_text = text_as_utf8(decoded, charset);
        if (!utf8_text) return std::nullopt;
        std::vector<std::string> lines;
        std::size_t from = 0;
        // Splits on LF and trims each line, which also removes a CR before the LF. Each line
        // becomes one paragraph, empty lines included.
        for (std::size_t i = 0; i <= utf8_text->size(); ++i)
            if (i == utf8_text->size() || (*utf8_text)[i] == '\n') {
                lines.emplace_back(utf8::trim(std::string_view(*utf8_text).substr(from, i - from)));
                from = i + 1;
            }
        return paragraphs_html(lines);
    }
    return std::nullopt;
}

bool looks_html(std::string_view s) {
    // Only the first 1024 bytes are checked. "<p" also matches tags such as <pre>.
    const std::string head = ascii_lower(s.substr(0, std::min<std::size_t>(s.size(), 1024)));
    return head.find("<html") != std::string::npos || head.find("<body") != std::string::npos ||
           head.find("<p") != std::string::npos || head.find("<!doctype") != std::string::npos ||
           head.find("<div") != std::string::npos || head.find("<table") != std::string::npos;
}

}  // namespace

std::optional<std::string> alt_chunk_html(std::string_view bytes, std::string_view content_type) {
    const std::string type = ascii_lower(content_type);
    std::string_view body = bytes;
    // The UTF-8 mark is stripped only for sniffing. mime_html and text_as_utf8 receive the
    // original bytes.
    if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
    // RTF is recognised by its signature whatever the content type says.
    if (body.starts_with("{\\rtf")) return paragraphs_html(rtf_paragraphs(body));
    if (starts_ci(body, "mime-version:") || starts_ci(body, "content-type:") || starts_ci(body, "from:") ||
        type.find("rfc822") != std::string::npos || type.find("mhtml") != std::string::npos)
        return mime_html(bytes);
    if (type.find("html") != std::string::npos || type.find("xhtml") != std::string::npos || looks_html(body)) {
        auto text = text_as_utf8(bytes, html_charset(bytes));
        if (!text) return std::nullopt;
        return normal_html(*text);
    }
    // Text types, a missing type and octet-stream are read as plain text, one paragraph per line.
    if (type.starts_with("text/") || type.empty() || type == "application/octet-stream") {
        auto text = text_as_utf8(bytes, std::nullopt);
        if (!text) return std::nullopt;
        std::vector<std::string> lines;
        std::size_t from = 0;
        for (std::size_t i = 0; i <= text->size(); ++i)
            if (i == text->size() || (*text)[i] == '\n') {
                lines.emplace_back(utf8::trim(std::string_view(*text).substr(from, i - from)));
                from = i + 1;
            }
        return paragraphs_html(lines);
    }
    // Any other type, such as an image, gives none.
    return std::nullopt;
}

Result<void> read_html_part(PackageRoad& road, TextOut& out, std::size_t index, const std::string& html) {
    // Opening or closing any of these tags ends the current line.
    static const std::array<std::string_view, 24> kBlocks{
        "p",  "div", "br",    "li",         "tr",  "h1", "h2", "h3", "h4",      "h5",      "h6",     "table",
        "ul", "ol",  "title", "blockquote", "pre", "hr", "dt", "dd", "section", "article", "header", "footer"};
    // Adds a line feed only after some output and only if there is none already, so nested blocks
    // like <div><p> give a single break.
    const auto line_feed = [&] {
        if (out.chars() > 0 && !out.ends_with('\n')) out.push('\n');
    };
    bool any = false;
    for (std::size_t i = 0; i < html.size();) {
        if (html[i] != '<') {
            std::size_t lt = html.find('<', i);
            if (lt == std::string::npos) lt = html.size();
            const std::string_view raw = std::string_view(html).substr(i, lt - i);
            // Runs of white space alone produce no text and no node.
            if (raw.find_first_not_of(" \t\r\n") != std::string_view::npos) {
                const std::string decoded = unescape(raw);
                // Records where the run lies in the HTML of part index and where its decoded text
                // lies in the output, so the text can be mapped back to those bytes.
                Node node;
                node.part = index;
                node.byte_start = i;
                node.byte_end = lt;
                node.char_start = out.chars();
                node.char_count = utf8::char_count(decoded);
                out.append(decoded, node.char_count);
                road.nodes.push_back(std::move(node));
                any = true;
            }
            i = lt;
            continue;
        }
        const std::string_view rest = std::string_view(html).substr(i);
        if (rest.starts_with("<!--")) {
            const std::size_t close = html.find("-->", i + 4);
            // An unclosed comment hides the rest of the part.
            i = close == std::string::npos ? html.size() : close + 3;
            continue;
        }
        const std::size_t close = tag_end(html, i);
        // A tag without an end stops the reading; the text read so far is kept.
        if (close == std::string::npos) break;
        std::size_t j = i + 1;
        const bool end_tag = j < html.size() && html[j] == '/';
        if (end_tag) ++j;
        std::size_t k = j;
        while (k < close && (std::isalnum(static_cast<unsigned char>(html[k])) || html[k] == ':')) ++k;
        const std::string name = ascii_lower(std::string_view(html).substr(j, k - j));
        i = close + 1;
        if (!end_tag && (name == "script" || name == "style")) {
            // The content of script and style is skipped up to the matching end tag, found
            // case-insensitively, or to the end of the part.
            const std::size_t stop = ascii_lower(std::string_view(html).substr(i)).find("</" + name);
            i = stop == std::string::npos ? html.size() : i + stop;
            continue;
        }
        if (name == "td" || name == "th") {
            // Only closing cells add a tab, so cells are separated by tabs.
            if (end_tag) out.push('\t');
        } else if (std::find(kBlocks.begin(), kBlocks.end(), name) != kBlocks.end()) {
            line_feed();
        }
    }
    // A part with text always ends with an empty line, which separates it from what follows.
    if (any) {
        line_feed();
        out.push('\n');
    }
    return {};
}

}  // namespace quorl::office

namespace quorl::office {

Result<void> read_alt_chunks(PackageRoad& road, TextOut& out) {
    // The parts that a relationship of the altChunk type reaches, from any part.
    std::vector<std::size_t> chunks;
    for (std::size_t r = 0; r < road.names.size(); ++r) {
        const std::string& rels = road.names[r];
        // Only relationships parts inside a "_rels/" folder are read. Their targets are resolved
        // against the folder that holds it, so "word/_rels/document.xml.rels" gives "word/".
        if (!rels.ends_with(".rels") || rels.rfind("_rels/") == std::string::npos) continue;
        const auto xml = xml_text(road.data[r]);
        if (!xml || !check_markup(xml->utf8, rels)) continue;
        const std::string_view folder = std::string_view(rels).substr(0, rels.rfind("_rels/"));
        const auto tree = XmlTree::parse(xml->utf8, rels);
        if (!tree) continue;
        for (const Relationship& rel : relationships(*tree)) {
            // The type must end with "/afchunk", case-insensitively, and the relationship must be
            // internal with a target.
            if (!ascii_lower(rel.type).ends_with("/afchunk") || rel.external() || !rel.has_target) continue;
            const auto path = resolve_part(folder, percent_decode(rel.target));
            if (!path) continue;
            // Names are compared case-insensitively. Parts whose bytes start with the ZIP
            // signature are not taken, and each part is listed once even when several
            // relationships reach it.
            for (std::size_t i = 0; i < road.names.size(); ++i)
                if (ascii_lower(road.names[i]) == ascii_lower(*path) && !road.data[i].starts_with("PK\x03\x04") &&
                    std::find(chunks.begin(), chunks.end(), i) == chunks.end())
                    chunks.push_back(i);
        }
    }
    if (chunks.empty()) return {};
    // The parts are read in order of name, not in the order of their relationships.
    std::sort(chunks.begin(), chunks.end(),
              [&](std::size_t a, std::size_t b) { return road.names[a] < road.names[b]; });
    const ContentTypes types = content_types(road);
    std::vector<std::string> retyped;
    for (std::size_t i : chunks) {
        // An override for the part name wins over the type given for its extension.
        const auto type = types.named(road.names[i]) ? types.named(road.names[i]) : types.by_extension(road.names[i]);
        auto html = alt_chunk_html(road.data[i], type.value_or(""));
        if (!html) {
            // Text of a kind the reader cannot read is left out of the copies, never passed on.
            road.left_out.push_back(i);
            continue;
        }
        // Markup that fails the check ends the whole read with that error, and any later chunks
        // are not read.
        if (auto ok = check_markup(*html, road.names[i]); !ok) return ok;
        if (auto ok = read_html_part(road, out, i, *html); !ok) return ok;
        // road.parts gets the HTML while road.data still holds the original bytes.
        road.parts[i] = std::move(*html);
        // Any type other than exactly "text/html" needs an override, including a missing type or
        // one with parameters.
        if (type != "text/html") retyped.push_back(road.names[i]);
    }
    // Sorting and removing duplicates covers any entries already in road.left_out as well.
    std::sort(road.left_out.begin(), road.left_out.end());
    road.left_out.erase(std::unique(road.left_out.begin(), road.left_out.end()), road.left_out.end());
    if (retyped.empty()) return {};
    // The parts now hold HTML, and the content types say so (an override for each).
    for (std::size_t c = 0; c < road.names.size(); ++c) {
        if (road.names[c] != "[Content_Types].xml") continue;
        const auto read = xml_text(road.data[c]);
        if (!read) break;
        // The existing entries for the retyped names are dropped first. The new overrides then go
        // before the last "</", which is the root's end tag, with the root's prefix so they share
        // its namespace.
        std::string xml = drop_content_types(read->utf8, retyped);
        const std::size_t close = xml.rfind("</");
        if (close == std::string::npos) break;
        const std::string prefix = PartNs(xml).root_prefix();
        std::string overrides;
        for (const std::string& name : retyped)
            overrides +=
                "<" + prefix + "Override PartName=\"/" + xml::escape_attribute(name) + "\" ContentType=\"text/html\"/>";
        xml.insert(close, overrides);
        // The XML is written back through the encoding it was read with. Only the first
        // [Content_Types].xml is changed.
        road.data[c] = xml_bytes(*read, xml);
        break;
    }
    return {};
}

}  // namespace quorl::office
