// A small PDF writer for tests: text pages with the standard Helvetica font (WinAnsi, ASCII text) and
// with the non-embedded CJK font STSong-Light (UniGB-UCS2-H: two-byte UCS-2 codes, BMP only), and
// text-field widgets whose appearance is a filled black box. Positions are PDF points with the origin
// at the bottom left, as in the file.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "quorl/utf8.h"

namespace quorl::testpdf {

struct Text {
    double x = 72;
    double y = 770;  // baseline
    double size = 12;
    std::string utf8;  // ASCII for Helvetica; any BMP text for the CJK font
    bool cjk = false;
};

// A text field; its normal appearance fills the whole rectangle black.
struct Field {
    double x0 = 100, y0 = 100, x1 = 200, y1 = 130;
};

struct Page {
    double width = 595;
    double height = 842;
    std::vector<Text> texts;
    std::vector<Field> fields;
};

// Lines of one font starting at (x, y) going down by `leading` points.
inline std::vector<Text> lines(const std::vector<std::string>& texts, bool cjk, double x = 72, double y = 770,
                               double size = 12, double leading = 18) {
    std::vector<Text> out;
    for (const auto& t : texts) {
        out.push_back({x, y, size, t, cjk});
        y -= leading;
    }
    return out;
}

inline std::string num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
}

inline std::string literal(const std::string& ascii) {
    std::string out = "(";
    for (char c : ascii) {
        if (c == '(' || c == ')' || c == '\\') out += '\\';
        out += c;
    }
    return out + ")";
}

inline std::string ucs2_hex(const std::string& utf8) {
    std::string out = "<";
    for (std::size_t i = 0; i < utf8.size();) {
        const auto d = utf8::decode_at(utf8, i);
        i += d.width;
        char buf[8];
        std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(d.c) & 0xFFFF);
        out += buf;
    }
    return out + ">";
}

inline std::string stream(const std::string& dict_extra, const std::string& data) {
    return "<< /Length " + std::to_string(data.size()) + dict_extra + " >>\nstream\n" + data + "\nendstream";
}

inline std::string write(const std::vector<Page>& pages) {
    // Objects 1-6 are fixed: catalog, page tree, the two fonts, the CID font and its descriptor.
    std::vector<std::string> objects(6);
    std::vector<std::string> kids, all_fields;
    for (const Page& page : pages) {
        const std::size_t page_obj = objects.size() + 1;
        std::string content;
        for (const Text& t : page.texts) {
            content += "BT /" + std::string(t.cjk ? "F2 " : "F1 ") + num(t.size) + " Tf " + num(t.x) + " " + num(t.y) +
                       " Td " + (t.cjk ? ucs2_hex(t.utf8) : literal(t.utf8)) + " Tj ET\n";
        }
        objects.emplace_back();  // the page, filled below
        objects.push_back(stream("", content));
        const std::size_t content_obj = objects.size();
        std::string annots;
        for (const Field& f : page.fields) {
            const std::string w = num(f.x1 - f.x0), h = num(f.y1 - f.y0);
            objects.push_back(stream(" /Type /XObject /Subtype /Form /BBox [0 0 " + w + " " + h + "]",
                                     "0 g 0 0 " + w + " " + h + " re f"));
            const std::size_t ap = objects.size();
            objects.push_back("<< /Type /Annot /Subtype /Widget /FT /Tx /T (field" + std::to_string(all_fields.size()) +
                              ") /V (x) /F 4 /Rect [" + num(f.x0) + " " + num(f.y0) + " " + num(f.x1) + " " +
                              num(f.y1) + "] /P " + std::to_string(page_obj) + " 0 R /DA (/F1 12 Tf 0 g) /AP << /N " +
                              std::to_string(ap) + " 0 R >> >>");
            annots += std::to_string(objects.size()) + " 0 R ";
            all_fields.push_back(std::to_string(objects.size()) + " 0 R");
        }
        objects[page_obj - 1] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + num(page.width) + " " +
                                num(page.height) + "] /Resources << /Font << /F1 3 0 R /F2 4 0 R >> >> /Contents " +
                                std::to_string(content_obj) + " 0 R" +
                                (annots.empty() ? "" : " /Annots [" + annots + "]") + " >>";
        kids.push_back(std::to_string(page_obj) + " 0 R");
    }
    std::string fields;
    for (const auto& f : all_fields) fields += f + " ";
    objects[0] =
        "<< /Type /Catalog /Pages 2 0 R" +
        (all_fields.empty() ? std::string() : " /AcroForm << /Fields [" + fields + "] /DA (/F1 12 Tf 0 g) >>") + " >>";
    std::string k;
    for (const auto& kid : kids) k += kid + " ";
    objects[1] = "<< /Type /Pages /Kids [" + k + "] /Count " + std::to_string(kids.size()) + " >>";
    objects[2] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    objects[3] =
        "<< /Type /Font /Subtype /Type0 /BaseFont /STSong-Light /Encoding /UniGB-UCS2-H /DescendantFonts [5 0 R] >>";
    objects[4] =
        "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /STSong-Light /CIDSystemInfo << /Registry (Adobe) "
        "/Ordering (GB1) /Supplement 2 >> /FontDescriptor 6 0 R /DW 1000 >>";
    objects[5] =
        "<< /Type /FontDescriptor /FontName /STSong-Light /Flags 6 /FontBBox [-25 -254 1000 880] "
        "/ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 880 /StemV 93 >>";

    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t off : offsets) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%010zu 00000 n \n", off);
        out += buf;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

}  // namespace quorl::testpdf
