// Values that stand only where the readers do not look, or in a form other than plain text: the final
// sweep of a masked copy detects over every text node and attribute of every entry in every form an
// attacker decodes, and masks, empties or refuses what it finds. And the binary parts of a copy:
// macro projects removed, media metadata stripped, a binary part that holds a value emptied.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "office_package_builder.h"
#include "package/package.h"
#include "package/text_forms.h"
#include "quorl/mapping.h"
#include "quorl/office.h"
#include "util/charset.h"
#include "util/text_codec.h"

namespace quorl {
namespace {

using office_test::base;
using office_test::entries_of;
using office_test::kDecl;
using office_test::Package;
using office_test::Parts;
using office_test::Style;
using office_test::well_formed;

const std::string kW = R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")";
const std::string kPhone = "13912345678";

std::string body(const std::string& inner) {
    return kDecl + "<w:document " + kW + R"( xmlns:m="http://schemas.openxmlformats.org/officeDocument/2006/math")" +
           R"( xmlns:v="urn:schemas-microsoft-com:vml" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)" +
           "<w:body><w:p><w:r><w:t>正文</w:t></w:r></w:p>" + inner + "</w:body></w:document>";
}

// Every entry of a package, nested packages opened too.
void all_entries(const std::string& zip, Parts& out) {
    for (auto& [name, bytes] : entries_of(zip)) {
        if (bytes.starts_with("PK\x03\x04")) all_entries(bytes, out);
        out.emplace_back(name, bytes);
    }
}

// The text of markup: tags removed, references decoded as an HTML reader decodes them.
std::string stripped(std::string_view xml) {
    std::string text;
    bool in_tag = false;
    for (char c : xml) {
        if (c == '<') in_tag = true;
        else if (c == '>') in_tag = false;
        else if (!in_tag) text += c;
    }
    return office::html_unescape(text);
}

// Where an attacker finds `value` in an entry: its bytes in UTF-8, UTF-16, GBK or percent-encoded,
// or the entry's text (read as UTF-8, UTF-16 or GB18030) in any decoded form, with or without its
// markup.
bool holds(const std::string& bytes, const std::string& value) {
    std::vector<std::string> forms{value, codec::to_utf16le(value), office_test::percent_encoded(value)};
    if (auto gbk = codec::encode_charset(value, "gbk")) {
        forms.push_back(*gbk);
        forms.push_back(office_test::percent_encoded(*gbk));
    }
    for (const std::string& f : forms)
        if (bytes.find(f) != std::string::npos) return true;
    std::vector<std::string> texts;
    if (auto t = office::xml_text(bytes)) texts.push_back(t->utf8);
    else if (auto g = codec::decode_charset(bytes, "gb18030")) texts.push_back(*g);
    for (const std::string& t : texts)
        for (const std::string& view : {t, stripped(t)}) {
            if (view.find(value) != std::string::npos) return true;
            for (const auto& form : office::decoded_forms(view))
                if (form.text.find(value) != std::string::npos) return true;
        }
    return false;
}

std::string leaked(const std::string& zip, const std::string& value) {
    Parts entries;
    all_entries(zip, entries);
    for (const auto& [name, bytes] : entries)
        if (holds(bytes, value)) return name;
    return "";
}

// A Word package whose body says nothing and whose parts `more` hold the value (a part with a
// relationship from the body when `related` names its type).
Package word_with(const std::string& inner, const Parts& more = {}) {
    Package p = base(FileKind::Word);
    p.set("word/document.xml", body(inner));
    for (const auto& [name, xml] : more) p.set(name, xml);
    return p;
}

struct Masked {
    MaskedCopy copy;
    mask::Mapping mapping;
};
Masked mask_all(const std::string& zip, FileKind kind = FileKind::Word) {
    auto doc = OfficeDoc::open_zip(kind, zip);
    EXPECT_TRUE(doc.has_value()) << (doc ? "" : doc.error().full());
    Masked out;
    if (!doc) return out;
    // The body shows nothing to mask: whatever the copy masks, the sweep found.
    auto copy = doc->write_masked({}, out.mapping);
    EXPECT_TRUE(copy.has_value()) << (copy ? "" : copy.error().full());
    if (copy) out.copy = std::move(*copy);
    return out;
}

bool mapped(const mask::Mapping& mapping, const std::string& value) {
    for (const auto& [placeholder, original] : mapping.entries)
        if (original == value) return true;
    return false;
}

// A value that stands in only one kind of text, in one form, is found there, masked, and gone from
// the copy in every form; the parts stay well formed.
TEST(HiddenText, EveryKindOfTextIsDetected) {
    const std::string email = "wangfang@example.com";
    const std::string gbk_name =
        office_test::percent_encoded(*codec::encode_charset("联系人：欧阳锋 " + kPhone, "gbk"));
    const std::string b64 = "cGhvbmU9MTM5MTIzNDU2Nzg=";   // phone=13912345678
    std::string json_u = "\\u8054\\u7cfb\\u7535\\u8bdd";  // 联系电话, then the number, every character escaped
    for (char c : kPhone) json_u += "\\u003" + std::string(1, c);
    std::string qp = "=E7=94=B5=E8=AF=9D=20";  // 电话 and a space, then the number
    for (char c : kPhone) qp += "=3" + std::string(1, c);
    std::string refs;
    for (char c : kPhone) refs += "&#" + std::to_string(static_cast<int>(c));  // no ";" between them
    struct Case {
        const char* what;
        std::string inner;
        Parts more;
        std::string value;
    };
    const Case cases[] = {
        {"a character data section in a field instruction",
         "<w:p><w:r><w:instrText><![CDATA[电话 " + kPhone + "]]></w:instrText></w:r></w:p>",
         {},
         kPhone},
        {"a math run", "<w:p><m:oMath><m:r><m:t>电话 " + kPhone + "</m:t></m:r></m:oMath></w:p>", {}, kPhone},
        {"a form field's drop-down item",
         "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"><w:ffData><w:ddList><w:listEntry w:val=\"邮箱 " + email +
             "\"/></w:ddList></w:ffData></w:fldChar></w:r></w:p>",
         {},
         email},
        {"a form field's help text",
         "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"><w:ffData><w:helpText w:type=\"text\" w:val=\"电话" + kPhone +
             "\"/></w:ffData></w:fldChar></w:r></w:p>",
         {},
         kPhone},
        {"a content control's list item",
         "<w:sdt><w:sdtPr><w:dropDownList><w:listItem w:displayText=\"电话 " + kPhone +
             "\" w:value=\"1\"/></w:dropDownList></w:sdtPr><w:sdtContent><w:p/></w:sdtContent></w:sdt>",
         {},
         kPhone},
        {"WordArt in VML",
         "<w:p><w:r><w:pict><v:shape><v:textpath string=\"电话" + kPhone + "\"/></v:shape></w:pict></w:r></w:p>",
         {},
         kPhone},
        {"a comment of the markup", "<!-- 电话 " + kPhone + " -->", {}, kPhone},
        {"HTML references without their semicolons", "<w:p><w:r><w:t>电话" + refs + "</w:t></w:r></w:p>", {}, kPhone},
        {"JSON escapes in an attribute",
         "<w:p><w:r><w:t>x</w:t></w:r></w:p>",
         {{"word/settings.xml", kDecl + "<w:settings " + kW +
                                    "><w:docVars><w:docVar w:name=\"cfg\" w:val=\"{&quot;a&quot;:&quot;" + json_u +
                                    "&quot;}\"/></w:docVars></w:settings>"}},
         kPhone},
        {"quoted-printable", "<w:p><w:r><w:t>" + qp + "</w:t></w:r></w:p>", {}, kPhone},
        {"base64 in an attribute", "<w:p><w:bookmarkStart w:id=\"0\" w:name=\"" + b64 + "\"/></w:p>", {}, kPhone},
        {"percent-encoded GBK in an attribute",
         "<w:p><w:bookmarkStart w:id=\"0\" w:name=\"" + gbk_name + "\"/></w:p>",
         {},
         kPhone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Package p = word_with(c.inner, c.more);
        const Masked m = mask_all(p.zip());
        EXPECT_TRUE(mapped(m.mapping, c.value)) << "the sweep found the value";
        EXPECT_EQ(leaked(m.copy.bytes, c.value), "");
        for (const auto& [name, bytes] : entries_of(m.copy.bytes))
            if (name.ends_with(".xml")) {
                EXPECT_TRUE(well_formed(bytes)) << name << "\n" << bytes;
            }
    }
}

// Link targets hide values behind percent escapes of GBK bytes, base64 queries and lower-case escapes.
TEST(HiddenText, LinkTargetsInEveryEncoding) {
    const std::string gbk = *codec::encode_charset("联系人欧阳锋", "gbk");
    std::string lower_utf8;
    for (unsigned char c : std::string("联系人欧阳锋")) {
        static const char* hex = "0123456789abcdef";
        lower_utf8 += std::string("%") + hex[c >> 4] + hex[c & 15];
    }
    struct Case {
        const char* what;
        std::string target, value;
    };
    const Case cases[] = {
        {"GBK escapes", "http://example.com/q?who=" + office_test::percent_encoded(gbk), "欧阳锋"},
        {"a base64 query", "http://example.com/r?t=cGhvbmU9MTM5MTIzNDU2Nzg%3D", kPhone},
        {"lower-case UTF-8 escapes", "http://example.com/q?who=" + lower_utf8, "欧阳锋"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Package p = word_with(R"(<w:p><w:hyperlink r:id="rIdL"><w:r><w:t>资料</w:t></w:r></w:hyperlink></w:p>)");
        p.relate("word/document.xml", "rIdL", "hyperlink", c.target, true);
        const Masked m = mask_all(p.zip());
        EXPECT_EQ(leaked(m.copy.bytes, c.value), "");
        EXPECT_TRUE(mapped(m.mapping, c.value));
    }
}

// A value in a part that no reader reads is found in whatever encoding the part is in.
TEST(HiddenText, EveryEntryEncodingIsRead) {
    const std::string xml =
        "<w:webSettings " + kW + "><w:divs><w:div w:id=\"联系电话 " + kPhone + "\"/></w:divs></w:webSettings>";
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"UTF-8", kDecl + xml},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + kDecl + xml},
        {"UTF-16LE with a byte-order mark",
         "\xFF\xFE" + codec::to_utf16le(R"(<?xml version="1.0" encoding="UTF-16" standalone="yes"?>)" + xml)},
        {"GB18030 as declared",
         *codec::encode_charset(R"(<?xml version="1.0" encoding="GB18030" standalone="yes"?>)" + xml, "gb18030")},
        {"GBK as declared", *codec::encode_charset(R"(<?xml version="1.0" encoding="GBK"?>)" + xml, "gbk")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Package p = word_with("");
        p.set("word/webSettings.xml", c.bytes);
        p.relate("word/document.xml", "rIdW", "webSettings", "webSettings.xml");
        const Masked m = mask_all(p.zip());
        EXPECT_TRUE(mapped(m.mapping, kPhone));
        EXPECT_EQ(leaked(m.copy.bytes, kPhone), "");
        for (const auto& [name, bytes] : entries_of(m.copy.bytes))
            if (name == "word/webSettings.xml") {
                EXPECT_TRUE(office::xml_text(bytes).has_value());
                EXPECT_TRUE(well_formed(bytes)) << bytes;
            }
    }
}

// A main part in GB18030 is read like any other, and its copy is UTF-8 that says so; the names of
// custom properties in GB18030 stay what they were.
TEST(HiddenText, LegacyCharsetPartsAreReadAndWrittenAsUtf8) {
    Package p = base(FileKind::Word);
    p.set(
        "word/document.xml",
        *codec::encode_charset(R"(<?xml version="1.0" encoding="GB18030"?><w:document )" + kW +
                                   "><w:body><w:p><w:r><w:t>甲方联系人：张丽萍</w:t></w:r></w:p></w:body></w:document>",
                               "gb18030"));
    p.set(
        "docProps/custom.xml",
        *codec::encode_charset(
            R"(<?xml version="1.0" encoding="GB18030"?><Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/custom-properties" xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes"><property fmtid="{D5CDD505-2E9C-101B-9397-08002B2CF9AE}" pid="2" name="经办人"><vt:lpwstr>张丽萍</vt:lpwstr></property></Properties>)",
            "gb18030"));
    p.relate("", "rIdC", "custom-properties", "docProps/custom.xml");
    auto doc = OfficeDoc::open_zip(FileKind::Word, p.zip());
    ASSERT_TRUE(doc.has_value()) << doc.error().full();
    EXPECT_EQ(doc->text.substr(0, doc->text.find('\n')), "甲方联系人：张丽萍");
    mask::Mapping mapping;
    auto copy = doc->write_masked(office_test::spans_of(doc->text, {{"张丽萍", Kind::Person}}), mapping);
    ASSERT_TRUE(copy.has_value()) << copy.error().full();
    for (const auto& [name, bytes] : entries_of(copy->bytes)) {
        if (name == "word/document.xml") {
            EXPECT_TRUE(bytes.starts_with(R"(<?xml version="1.0" encoding="UTF-8"?>)")) << bytes;
            EXPECT_NE(bytes.find("甲方联系人：[人名1]"), std::string::npos) << bytes;
        }
        if (name == "docProps/custom.xml") {
            EXPECT_NE(bytes.find("name=\"经办人\""), std::string::npos) << bytes;
            EXPECT_EQ(bytes.find("张丽萍"), std::string::npos) << bytes;
        }
    }
}

// Text that a Word body imports from a part of another format is read into the document text, and
// its copy is HTML with the replacement, whatever the format was.
TEST(AltChunks, EveryFormatIsReadAndMasked) {
    const std::string name = "卫红梅";
    std::string rtf_name;
    const std::string gbk = *codec::encode_charset(name, "gbk");
    for (unsigned char b : gbk) {
        static const char* hex = "0123456789abcdef";
        rtf_name += std::string("\\'") + hex[b >> 4] + hex[b & 15];
    }
    struct Case {
        const char* what;
        std::string file, type, bytes;
    };
    const Case cases[] = {
        {"HTML", "a.htm", "text/html", "<html><body><p>联系人：" + name + "&nbsp;经理</p></body></html>"},
        {"HTML in GBK", "a.htm", "text/html",
         *codec::encode_charset(
             R"(<html><head><meta charset="gbk"></head><body><p>联系人：)" + name + "</p></body></html>", "gbk")},
        {"RTF", "a.rtf", "application/rtf",
         "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0 SimSun;}}{\\info{\\author x}}\\f0 " + rtf_name + "\\par}"},
        {"MHT", "a.mht", "message/rfc822",
         "MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/html; "
         "charset=\"utf-8\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
             std::string("PHA+5Y2r57qi5qKFPC9wPg==") + "\r\n--b--\r\n"},  // <p>卫红梅</p>
        {"plain text", "a.txt", "text/plain", "联系人：" + name + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Package p = word_with("<w:altChunk r:id=\"rIdA\"/>");
        p.set("word/" + c.file, c.bytes);
        p.relate("word/document.xml", "rIdA", "aFChunk", c.file);
        p.content_type("word/" + c.file, c.type);
        auto doc = OfficeDoc::open_zip(FileKind::Word, p.zip());
        ASSERT_TRUE(doc.has_value()) << doc.error().full();
        ASSERT_NE(doc->text.find(name), std::string::npos) << doc->text;
        mask::Mapping mapping;
        auto copy = doc->write_masked(office_test::spans_of(doc->text, {{name, Kind::Person}}), mapping);
        ASSERT_TRUE(copy.has_value()) << copy.error().full();
        EXPECT_EQ(leaked(copy->bytes, name), "");
        for (const auto& [entry, bytes] : entries_of(copy->bytes)) {
            if (entry == "word/" + c.file) {
                EXPECT_NE(bytes.find("[人名1]"), std::string::npos) << bytes;
            }
            if (entry == "[Content_Types].xml") {
                EXPECT_NE(bytes.find("PartName=\"/word/" + c.file + "\" ContentType=\"text/html\""), std::string::npos)
                    << bytes;
            }
        }
    }
}

std::string id3_mp3(const std::string& artist) {
    std::string frame =
        "TPE1" + std::string("\0\0\0", 3) + static_cast<char>(artist.size() + 1) + std::string("\0\0\x03", 3) + artist;
    std::string tag = "ID3\x03" + std::string("\0\0\0\0\0", 5) + static_cast<char>(frame.size()) + frame;
    return tag + "\xFF\xFB\x90\x64" + std::string(64, '\0');
}
std::string riff_wav(const std::string& artist) {
    const std::string info =
        "INFOIART" + std::string(1, static_cast<char>(artist.size())) + std::string(3, '\0') + artist;
    std::string chunks = "fmt " + std::string("\x10\0\0\0", 4) + std::string(16, '\x01') + "LIST" +
                         std::string(1, static_cast<char>(info.size())) + std::string(3, '\0') + info + "data" +
                         std::string("\x04\0\0\0", 4) + std::string(4, '\0');
    std::string out = "RIFF" + std::string(4, '\0') + "WAVE" + chunks;
    out[4] = static_cast<char>(out.size() - 8);
    return out;
}
std::string mp4_udta(const std::string& artist) {
    const auto atom = [](const std::string& type, const std::string& body) {
        const std::size_t n = 8 + body.size();
        return std::string{'\0', '\0', static_cast<char>(n >> 8), static_cast<char>(n & 0xFF)} + type + body;
    };
    // The movie header before the media data, as cameras write it: its chunk offsets point past it.
    const std::string stco = atom("stco", std::string("\0\0\0\0\0\0\0\x01", 8) + std::string("\0\0\0\0", 4));
    std::string moov =
        atom("moov", atom("trak", atom("mdia", atom("minf", atom("stbl", stco)))) + atom("udta", atom("\xA9"
                                                                                                      "ART",
                                                                                                      artist)));
    const std::string ftyp = atom("ftyp", std::string("isom\0\0\0\0", 8));
    const std::size_t media = ftyp.size() + moov.size() + 8;
    std::string file = ftyp + moov + atom("mdat", "MEDIA");
    // The one chunk offset: where "MEDIA" starts.
    const std::size_t at = file.find("stco") + 12;
    file[at + 3] = static_cast<char>(media);
    return file;
}

// Binary parts of a masked copy: the macro project goes with its relationship and content type; media
// and pictures lose their metadata but keep their content; a binary part that holds a value is emptied.
// Each is named in the notices, and the copy is written, never refused.
TEST(BinaryParts, MacrosGoMetadataIsStrippedValuesEmptyTheirPart) {
    const std::string person = "秦海燕";
    struct Case {
        const char* what;
        std::string entry, bytes, notice, kept;  // kept: what the part still starts with ("" when removed)
    };
    const Case cases[] = {
        {"a macro project", "word/vbaProject.bin",
         "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + codec::to_utf16le("' 作者 " + person), "宏", ""},
        {"an MP3's ID3 tag", "word/media/a.mp3", id3_mp3(person), "元数据", "\xFF\xFB"},
        {"a WAV's INFO list", "word/media/b.wav", riff_wav(person), "元数据", "RIFF"},
        {"an MP4's user data", "word/media/c.mp4", mp4_udta(person), "元数据",
         std::string("\0\0\0\x10"
                     "ftyp",
                     8)},
        {"printer settings that name the user", "word/printerSettings/p1.bin", "DEVMODE" + codec::to_utf16le(person),
         "清空", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Package p = word_with("<w:p><w:r><w:t>联系人：" + person + "</w:t></w:r></w:p>");
        p.set(c.entry, c.bytes);
        p.relate("word/document.xml", "rIdB", "x", c.entry.substr(5));
        p.content_type(c.entry, "application/octet-stream");
        auto doc = OfficeDoc::open_zip(FileKind::Word, p.zip());
        ASSERT_TRUE(doc.has_value()) << doc.error().full();
        mask::Mapping mapping;
        auto copy = doc->write_masked(office_test::spans_of(doc->text, {{person, Kind::Person}}), mapping);
        ASSERT_TRUE(copy.has_value()) << copy.error().full();
        EXPECT_EQ(leaked(copy->bytes, person), "");
        std::string notices;
        for (const auto& n : copy->notices) notices += n;
        EXPECT_NE(notices.find(c.notice), std::string::npos) << notices;
        EXPECT_NE(notices.find(c.entry), std::string::npos) << notices;
        bool present = false;
        for (const auto& [entry, bytes] : entries_of(copy->bytes)) {
            if (entry == c.entry) {
                present = true;
                EXPECT_TRUE(bytes.starts_with(c.kept)) << entry;
                // The movie's chunk offsets follow its media data, which moved up.
                if (entry.ends_with(".mp4")) {
                    const std::size_t stco = bytes.find("stco");
                    ASSERT_NE(stco, std::string::npos);
                    const std::size_t offset = static_cast<unsigned char>(bytes[stco + 15]);
                    EXPECT_EQ(bytes.substr(offset, 5), "MEDIA");
                }
            }
            if ((entry.ends_with(".rels") || entry == "[Content_Types].xml") && c.notice == "宏") {
                EXPECT_EQ(bytes.find("vbaProject"), std::string::npos) << entry;
            }
        }
        EXPECT_EQ(present, c.notice != "宏");
    }
}

}  // namespace
}  // namespace quorl
