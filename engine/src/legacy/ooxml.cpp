// Minimal OOXML packages (ooxml.h): plain content as the smallest .docx, .pptx or .xlsx, each archived
// by zip::zip_parts like every package the system writes.
#include "quorl/ooxml.h"
#include "quorl/xml_escape.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "quorl/char_text.h"
#include "quorl/utf8.h"

namespace quorl::legacy {

namespace {

// The XML declaration that opens every part written here.
constexpr std::string_view kDecl = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
constexpr std::string_view kNsPackageRels = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr std::string_view kNsContentTypes = "http://schemas.openxmlformats.org/package/2006/content-types";
constexpr std::string_view kNsOfficeRels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view kNsDrawing = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr std::string_view kNsPresentation = "http://schemas.openxmlformats.org/presentationml/2006/main";
constexpr std::string_view kNsWord = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr std::string_view kNsSheet = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// Sums the piece sizes first so the result is allocated once, then appends the pieces in order.
std::string cat(std::initializer_list<std::string_view> pieces) {
    std::size_t n = 0;
    for (auto p : pieces) n += p.size();
    std::string out;
    out.reserve(n);
    for (auto p : pieces) out += p;
    return out;
}

// Starts [Content_Types].xml with the defaults for .rels and .xml entries and leaves it open. Each
// builder appends its picture defaults and overrides, then the closing "</Types>".
std::string content_types_open() {
    return cat(
        {kDecl, R"(<Types xmlns=")", kNsContentTypes,
         R"("><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
         R"(<Default Extension="xml" ContentType="application/xml"/>)"});
}

// A relationships part around `content` (which ends before "</Relationships>").
std::string rels(std::string_view content) {
    // content is inserted verbatim, so it must already be well-formed Relationship elements.
    return cat({kDecl, R"(<Relationships xmlns=")", kNsPackageRels, R"(">)", content, "</Relationships>"});
}

// The package-level relationships: a single rId1 of the officeDocument type that points at the
// main part, such as "word/document.xml".
std::string office_rel(std::string_view target) {
    return rels(
        cat({R"(<Relationship Id="rId1" Type=")", kNsOfficeRels, R"(/officeDocument" Target=")", target, R"("/>)"}));
}

// The three presentation namespaces as the root attributes of a PresentationML part.
std::string p_namespaces() {
    // Ends on the closing quote with no trailing space. Callers write "<p:sld " before it and ">"
    // or more attributes after it.
    return cat({R"(xmlns:a=")", kNsDrawing, R"(" xmlns:r=")", kNsOfficeRels, R"(" xmlns:p=")", kNsPresentation, "\""});
}

// Column letters of a zero-based column: 0 A, 25 Z, 26 AA, 701 ZZ, 702 AAA.
std::string column_letters(std::size_t c) {
    // Works in bijective base 26, with letters produced lowest first and reversed at the end. For
    // 27: 27 % 26 = 1 gives 'B', c becomes 27 / 26 − 1 = 0, 'A' is added and the loop stops, so
    // "BA" becomes "AB".
    std::string out;
    for (;;) {
        out += static_cast<char>('A' + c % 26);
        if (c < 26) break;
        c = c / 26 - 1;
    }
    return {out.rbegin(), out.rend()};
}

// The shortest decimal that reads back as `v`, never in exponent notation.
std::string number_value(double v) {
    char buf[512];
    // to_chars in fixed format with no precision gives the shortest digits that read back exactly:
    // 0.1 becomes "0.1" and 1e20 becomes "100000000000000000000". Any conversion error gives "0".
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (ec != std::errc()) return "0";
    return std::string(buf, end);
}

constexpr std::string_view kNsPicture = "http://schemas.openxmlformats.org/drawingml/2006/picture";

// The content type of a picture entry by its extension.
std::string_view picture_type(std::string_view ext) {
    // Matches the extension, without its dot, exactly and case-sensitively. Any other spelling,
    // such as upper case, is typed application/octet-stream.
    static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
        {"png", "image/png"},   {"jpeg", "image/jpeg"}, {"bmp", "image/bmp"},   {"tiff", "image/tiff"},
        {"emf", "image/x-emf"}, {"wmf", "image/x-wmf"}, {"pict", "image/pict"},
    };
    for (const auto& [e, type] : kTypes)
        if (e == ext) return type;
    return "application/octet-stream";
}

// The content-type defaults of the pictures' extensions, each once.
std::string picture_defaults(const std::vector<Picture>& pictures) {
    // done holds views into the pictures' own extension strings. Defaults come out in the order
    // each extension is first seen.
    std::vector<std::string_view> done;
    std::string out;
    for (const Picture& p : pictures) {
        if (std::find(done.begin(), done.end(), p.extension) != done.end()) continue;
        done.push_back(p.extension);
        out += cat(
            {R"(<Default Extension=")", esc(p.extension), R"(" ContentType=")", picture_type(p.extension), R"("/>)"});
    }
    return out;
}

// The media entry name of picture k (from 1): "imagek.ext".
std::string media_name(const Picture& p, std::size_t k) { return "image" + std::to_string(k) + "." + p.extension; }

// The shown size of a picture (one inch square when unknown), scaled down to fit max_cx × max_cy.
std::pair<std::uint64_t, std::uint64_t> fitted(const Picture& p, std::uint64_t max_cx, std::uint64_t max_cy) {
    // Sizes are in EMU (914400 per inch). A picture missing either dimension is treated as one
    // inch on both sides.
    double cx = p.cx > 0 && p.cy > 0 ? static_cast<double>(p.cx) : 914400.0;
    double cy = p.cx > 0 && p.cy > 0 ? static_cast<double>(p.cy) : 914400.0;
    // scale is capped at 1, so pictures are only ever reduced, and one factor for both sides keeps
    // the aspect. Example: 10,000,000 × 5,000,000 against 5274310 × 7560000 gives scale 0.527431
    // and a result of 5274310 × 2637155.
    const double scale = std::min({1.0, static_cast<double>(max_cx) / cx, static_cast<double>(max_cy) / cy});
    // Flooring keeps each side within its limit, and the minimum of 1 keeps a tiny picture from
    // vanishing.
    cx = std::max(1.0, std::floor(cx * scale));
    cy = std::max(1.0, std::floor(cy * scale));
    return {static_cast<std::uint64_t>(cx), static_cast<std::uint64_t>(cy)};
}

// The DrawingML picture of relationship `rid`, numbered `id`, `cx` × `cy` EMU at (x, y), with the
// element prefix of its document kind ("pic", "p" or "xdr") and the root's attributes `attrs`.
std::string picture_element(std::string_view prefix, std::string_view attrs, std::size_t id, std::string_view rid,
                            std::uint64_t x, std::uint64_t y, std::uint64_t cx, std::uint64_t cy) {
    const std::string n = std::to_string(id), w = std::to_string(cx), h = std::to_string(cy);
    const std::string pre(prefix);
    // attrs goes right after ":pic", so it must be empty or begin with a space. The "p" prefix
    // adds the nvPr element of the PresentationML form. The a: and r: prefixes used inside must be
    // declared by the enclosing part.
    return cat({"<",
                pre,
                ":pic",
                attrs,
                "><",
                pre,
                R"(:nvPicPr><)",
                pre,
                R"(:cNvPr id=")",
                n,
                R"(" name="图片 )",
                n,
                R"("/><)",
                pre,
                ":cNvPicPr/>",
                prefix == "p" ? "<p:nvPr/>" : "",
                "</",
                pre,
                ":nvPicPr><",
                pre,
                R"(:blipFill><a:blip r:embed=")",
                rid,
                R"("/><a:stretch><a:fillRect/></a:stretch></)",
                pre,
                ":blipFill><",
                pre,
                R"(:spPr><a:xfrm><a:off x=")",
                std::to_string(x),
                R"(" y=")",
                std::to_string(y),
                R"("/><a:ext cx=")",
                w,
                R"(" cy=")",
                h,
                R"("/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></)",
                pre,
                ":spPr></",
                pre,
                ":pic>"});
}

}  // namespace

// Reduces text to printable characters first, then escapes it so the result fits both element
// content and quoted attribute values.
std::string esc(std::string_view text) { return xml::escape_quoted(xml::printable(text)); }

// Each '\n' starts a new text run, preceded by a break run, all within one paragraph. "a\nb" gives
// run "a", a break, then run "b". Empty text still gives one empty run, and a trailing '\n' adds a
// final empty run. xml:space="preserve" keeps leading and trailing spaces.
std::string word_runs(std::string_view text) {
    std::string out;
    std::size_t k = 0;
    for (std::size_t from = 0;; ++k) {
        const std::size_t lf = text.find('\n', from);
        const std::string_view piece =
            text.substr(from, lf == std::string_view::npos ? std::string_view::npos : lf - from);
        if (k > 0) out += "<w:r><w:br/></w:r>";
        out += R"(<w:r><w:t xml:space="preserve">)";
        out += esc(piece);
        out += "</w:t></w:r>";
        if (lf == std::string_view::npos) break;
        from = lf + 1;
    }
    return out;
}

std::string theme_xml() {
    // Scheme colours as hex RGB, written into clrScheme in this order; the slide master's clrMap
    // refers to these names.
    static constexpr std::pair<std::string_view, std::string_view> kColours[] = {
        {"dk1", "000000"},     {"lt1", "FFFFFF"},     {"dk2", "1F2937"},     {"lt2", "F3F4F6"},
        {"accent1", "2563EB"}, {"accent2", "16A34A"}, {"accent3", "D97706"}, {"accent4", "DC2626"},
        {"accent5", "7C3AED"}, {"accent6", "0891B2"}, {"hlink", "2563EB"},   {"folHlink", "7C3AED"},
    };
    std::string colours;
    for (const auto& [name, colour] : kColours)
        colours += cat({"<a:", name, R"(><a:srgbClr val=")", colour, R"("/></a:)", name, ">"});
    // The fill, background-fill and line style lists each get three identical entries that use
    // phClr, the placeholder colour.
    const std::string fill = R"(<a:solidFill><a:schemeClr val="phClr"/></a:solidFill>)";
    const std::string fills = fill + fill + fill;
    const std::string line = R"(<a:ln w="9525"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln>)";
    return cat(
        {kDecl, R"(<a:theme xmlns:a=")", kNsDrawing,
         R"(" name="岚雀书卫"><a:themeElements><a:clrScheme name="岚雀书卫">)", colours,
         R"(</a:clrScheme><a:fontScheme name="岚雀书卫"><a:majorFont><a:latin typeface="Calibri"/><a:ea typeface=""/><a:cs typeface=""/></a:majorFont><a:minorFont><a:latin typeface="Calibri"/><a:ea typeface=""/><a:cs typeface=""/></a:minorFont></a:fontScheme><a:fmtScheme name="岚雀书卫"><a:fillStyleLst>)",
         fills, "</a:fillStyleLst><a:lnStyleLst>", line + line + line,
         "</a:lnStyleLst><a:effectStyleLst><a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:"
         "effectLst/></a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle></"
         "a:effectStyleLst><a:bgFillStyleLst>",
         fills, "</a:bgFillStyleLst></a:fmtScheme></a:themeElements></a:theme>"});
}

// The body follows the block order, one w:p per paragraph and one w:tbl per table. All pictures
// come after the last block.
Result<std::string> build_docx(const std::vector<Block>& blocks, const std::vector<Picture>& pictures) {
    std::string body;
    for (const Block& block : blocks) {
        if (const auto* para = std::get_if<Para>(&block)) {
            body += "<w:p>" + word_runs(para->text) + "</w:p>";
            continue;
        }
        const auto& rows = std::get<Table>(block).rows;
        // n is the widest row and at least 1, so a table without cells still gets a grid column.
        std::size_t n = 1;
        for (const auto& row : rows) n = std::max(n, row.size());
        // Widths are in twentieths of a point: 9000 is split evenly, so 4 columns get 2250 each.
        // With more than 9000 columns each width is 0.
        const std::size_t width = n <= 9000 ? 9000 / n : 0;
        body +=
            R"(<w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/><w:tblBorders><w:top w:val="single" w:sz="4"/><w:left w:val="single" w:sz="4"/><w:bottom w:val="single" w:sz="4"/><w:right w:val="single" w:sz="4"/><w:insideH w:val="single" w:sz="4"/><w:insideV w:val="single" w:sz="4"/></w:tblBorders></w:tblPr><w:tblGrid>)";
        const std::string col = R"(<w:gridCol w:w=")" + std::to_string(width) + R"("/>)";
        for (std::size_t j = 0; j < n; ++j) body += col;
        body += "</w:tblGrid>";
        for (const auto& row : rows) {
            body += "<w:tr>";
            // Rows shorter than n are padded with empty cells, so every row has as many cells as
            // the grid has columns.
            for (std::size_t j = 0; j < n; ++j)
                body += "<w:tc><w:p>" + word_runs(j < row.size() ? std::string_view(row[j]) : std::string_view()) +
                        "</w:p></w:tc>";
            body += "</w:tr>";
        }
        // An empty paragraph follows each table.
        body += "</w:tbl><w:p/>";
    }
    // The pictures, one paragraph each, as wide as the text at most (A4 less the margins).
    std::string picture_rels;
    // Picture k uses relationship rIdk and media entry imagek.ext. The document's relationships
    // part holds only pictures, so numbering them from rId1 cannot clash.
    for (std::size_t k = 1; k <= pictures.size(); ++k) {
        // 5274310 EMU equals 8306 twentieths of a point (635 EMU each): the 11906 page width less
        // the two 1800 side margins set in sectPr below. 7560000 caps the height.
        const auto [cx, cy] = fitted(pictures[k - 1], 5274310, 7560000);
        const std::string rid = "rId" + std::to_string(k), n = std::to_string(k);
        body += cat({R"(<w:p><w:r><w:drawing><wp:inline><wp:extent cx=")", std::to_string(cx), R"(" cy=")",
                     std::to_string(cy), R"("/><wp:docPr id=")", n, R"(" name="图片 )", n, R"("/><a:graphic xmlns:a=")",
                     kNsDrawing, R"("><a:graphicData uri=")", kNsPicture, R"(">)",
                     picture_element("pic", cat({R"( xmlns:pic=")", kNsPicture, R"(")"}), k, rid, 0, 0, cx, cy),
                     "</a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>"});
        picture_rels += cat({R"(<Relationship Id=")", rid, R"(" Type=")", kNsOfficeRels, R"(/image" Target="media/)",
                             media_name(pictures[k - 1], k), R"("/>)"});
    }
    // The r and wp prefixes are declared on the root only when there are pictures, because only
    // picture markup uses them.
    const std::string root_ns =
        pictures.empty()
            ? std::string()
            : cat({R"( xmlns:r=")", kNsOfficeRels,
                   R"(" xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing")"});
    zip::PartList parts;
    parts.emplace_back(
        "[Content_Types].xml",
        content_types_open() + picture_defaults(pictures) +
            R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>)");
    parts.emplace_back("_rels/.rels", office_rel("word/document.xml"));
    // sectPr sets an A4 page of 11906 × 16838 twentieths of a point, with the margins that the
    // picture width above is derived from.
    parts.emplace_back(
        "word/document.xml",
        cat({kDecl, R"(<w:document xmlns:w=")", kNsWord, "\"", root_ns, "><w:body>", body,
             R"(<w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1440" w:right="1800" w:bottom="1440" w:left="1800" w:header="851" w:footer="992" w:gutter="0"/></w:sectPr></w:body></w:document>)"}));
    // The relationships part and the media entries are written only when there are pictures, so a
    // package without pictures has neither.
    if (!pictures.empty()) {
        parts.emplace_back("word/_rels/document.xml.rels", rels(picture_rels));
        for (std::size_t k = 1; k <= pictures.size(); ++k)
            parts.emplace_back("word/media/" + media_name(pictures[k - 1], k), pictures[k - 1].bytes);
    }
    return zip::zip_parts(parts);
}

Result<std::string> build_xlsx(const std::vector<Sheet>& sheets, const std::vector<Picture>& pictures) {
    // A workbook is never written without a sheet; an empty list is an error.
    if (sheets.empty()) return fail("Excel 文件里没有工作表");
    zip::PartList parts;
    std::string types =
        content_types_open() + picture_defaults(pictures) +
        R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)";
    // The pictures go on the sheet the workbook opens on.
    std::size_t shown = 0;
    while (shown < sheets.size() && sheets[shown].state != Sheet::State::Visible) ++shown;
    // shown is the first visible sheet, or sheet 0 when none is visible. The same rule sets active
    // below, so the pictures land on the sheet the workbook opens on.
    if (shown == sheets.size()) shown = 0;
    std::string sheet_list, workbook_rels;
    std::optional<std::size_t> active;  // the first sheet that shows: the one the workbook opens on
    // Decides whether the first sheet must be forced to show because every sheet is hidden.
    const bool any_visible =
        std::any_of(sheets.begin(), sheets.end(), [](const Sheet& s) { return s.state == Sheet::State::Visible; });
    for (std::size_t i = 1; i <= sheets.size(); ++i) {
        const Sheet& sheet = sheets[i - 1];
        const std::string n = std::to_string(i);
        std::string rows;
        // Row numbers follow positions in sheet.rows, so rows without values are left out but
        // later rows keep their numbers: an empty third row means the next row is written as
        // r="4".
        for (std::size_t r = 1; r <= sheet.rows.size(); ++r) {
            const auto& row = sheet.rows[r - 1];
            bool any = false;
            for (const auto& slot : row) any = any || slot.has_value();
            if (!any) continue;
            const std::string rn = std::to_string(r);
            rows += R"(<row r=")" + rn + R"(">)";
            for (std::size_t c = 0; c < row.size(); ++c) {
                if (!row[c]) continue;
                // A zero-based column plus a one-based row: column 27 in row 3 gives "AB3".
                const std::string ref = column_letters(c) + rn;
                // Only finite numbers become numeric cells. Infinities and NaN fall through to the
                // text branch, where to_chars spells them out (for example "inf").
                if (const double* num = std::get_if<double>(&*row[c]); num && std::isfinite(*num)) {
                    rows += cat({R"(<c r=")", ref, R"("><v>)", number_value(*num), "</v></c>"});
                } else {
                    // Text, and the values a number cell cannot hold (infinities and NaN), as text.
                    const std::string text = num ? number_value(*num) : std::get<std::string>(*row[c]);
                    rows += cat({R"(<c r=")", ref, R"(" t="inlineStr"><is><t xml:space="preserve">)", esc(text),
                                 "</t></is></c>"});
                }
            }
            rows += "</row>";
        }
        // Only the shown sheet gets the drawing, linked as its rId1, and only when there are
        // pictures. Its root then also declares the r prefix that the drawing element uses.
        if (i - 1 == shown && !pictures.empty()) {
            parts.emplace_back("xl/worksheets/sheet" + n + ".xml",
                               cat({kDecl, R"(<worksheet xmlns=")", kNsSheet, R"(" xmlns:r=")", kNsOfficeRels,
                                    R"("><sheetData>)", rows, R"(</sheetData><drawing r:id="rId1"/></worksheet>)"}));
            parts.emplace_back("xl/worksheets/_rels/sheet" + n + ".xml.rels",
                               rels(cat({R"(<Relationship Id="rId1" Type=")", kNsOfficeRels,
                                         R"(/drawing" Target="../drawings/drawing1.xml"/>)"})));
        } else {
            parts.emplace_back(
                "xl/worksheets/sheet" + n + ".xml",
                cat({kDecl, R"(<worksheet xmlns=")", kNsSheet, R"("><sheetData>)", rows, "</sheetData></worksheet>"}));
        }
        types += R"(<Override PartName="/xl/worksheets/sheet)" + n +
                 R"(.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)";

        // The name without the seven characters a sheet name cannot hold, at most 31 characters.
        std::string name;
        std::size_t kept = 0;
        // Counts decoded characters, not bytes, toward the limit of 31. Forbidden characters are
        // all single-byte, so only one-byte characters are tested and dropped ones do not count.
        for (std::size_t at = 0; at < sheet.name.size() && kept < 31;) {
            const auto d = utf8::decode_at(sheet.name, at);
            const std::string_view ch = std::string_view(sheet.name).substr(at, d.width);
            at += d.width;
            if (ch.size() == 1 && std::string_view("[]:*?/\\").find(ch[0]) != std::string_view::npos) continue;
            name += ch;
            ++kept;
        }
        bool blank = true;
        for (std::size_t at = 0; at < name.size();) {
            const auto d = utf8::decode_at(name, at);
            at += d.width;
            if (!chars::is_white_space(d.c)) blank = false;
        }
        // A name that is empty or only white space becomes "Sheet" plus its number, for example
        // "Sheet3".
        if (blank) name = "Sheet" + n;
        // A hidden sheet stays hidden; at least one sheet shows (the first when all are hidden).
        std::string state;
        // When no sheet is visible, sheet 1 is written without a state, which makes it visible.
        // active records the index of the first sheet written as visible.
        if (sheet.state == Sheet::State::Visible || (i == 1 && !any_visible)) {
            if (!active) active = i - 1;
        } else {
            // Every state other than Visible and Hidden is written as veryHidden.
            state = sheet.state == Sheet::State::Hidden ? R"( state="hidden")" : R"( state="veryHidden")";
        }
        // Sheet i uses sheetId i and relationship rIdi, matching its entry in workbook_rels and
        // its part name sheeti.xml.
        sheet_list +=
            cat({R"(<sheet name=")", esc(name), R"(" sheetId=")", n, R"(")", state, R"( r:id="rId)", n, R"("/>)"});
        workbook_rels += cat({R"(<Relationship Id="rId)", n, R"(" Type=")", kNsOfficeRels,
                              R"(/worksheet" Target="worksheets/sheet)", n, R"(.xml"/>)"});
    }
    if (!pictures.empty()) {
        // One below the other from the second row under the sheet's last, a row being 15 points.
        std::string anchors, drawing_rels;
        // Drawing rows are zero-based, so rows.size() is the first row below the data, and the + 1
        // leaves one empty row between the data and the pictures.
        std::uint64_t row = sheets[shown].rows.size() + 1;
        for (std::size_t k = 1; k <= pictures.size(); ++k) {
            // 5486400 EMU is six inches, the largest side a picture keeps on a sheet.
            const auto [cx, cy] = fitted(pictures[k - 1], 5486400, 5486400);
            const std::string rid = "rId" + std::to_string(k);
            anchors +=
                cat({"<xdr:oneCellAnchor><xdr:from><xdr:col>0</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>",
                     std::to_string(row), R"(</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:ext cx=")",
                     std::to_string(cx), R"(" cy=")", std::to_string(cy), R"("/>)",
                     picture_element("xdr", "", k + 1, rid, 0, 0, cx, cy), "<xdr:clientData/></xdr:oneCellAnchor>"});
            // A 15-point row is 15 × 12700 = 190500 EMU. The picture's height is rounded up to
            // whole rows, plus one row as a gap: cy 914400 gives 5 + 1, so the next picture starts
            // 6 rows further down.
            row += (cy + 190499) / 190500 + 1;
            drawing_rels += cat({R"(<Relationship Id=")", rid, R"(" Type=")", kNsOfficeRels,
                                 R"(/image" Target="../media/)", media_name(pictures[k - 1], k), R"("/>)"});
        }
        parts.emplace_back(
            "xl/drawings/drawing1.xml",
            cat({kDecl,
                 R"(<xdr:wsDr xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing" xmlns:a=")",
                 kNsDrawing, R"(" xmlns:r=")", kNsOfficeRels, R"(">)", anchors, "</xdr:wsDr>"}));
        // These relationship ids match the rIdk each anchor's picture refers to.
        parts.emplace_back("xl/drawings/_rels/drawing1.xml.rels", rels(drawing_rels));
        for (std::size_t k = 1; k <= pictures.size(); ++k)
            parts.emplace_back("xl/media/" + media_name(pictures[k - 1], k), pictures[k - 1].bytes);
        types +=
            R"(<Override PartName="/xl/drawings/drawing1.xml" ContentType="application/vnd.openxmlformats-officedocument.drawing+xml"/>)";
    }
    // Closed only after every sheet and drawing override has been appended.
    types += "</Types>";
    parts.emplace_back("[Content_Types].xml", std::move(types));
    parts.emplace_back("_rels/.rels", office_rel("xl/workbook.xml"));
    // A workbook opens on its first sheet unless told otherwise, and must not open on a hidden one.
    const std::string views = active && *active > 0 ? R"(<bookViews><workbookView activeTab=")" +
                                                          std::to_string(*active) + R"("/></bookViews>)"
                                                    : std::string();
    // activeTab is written only when the first visible sheet is not sheet 0, because a workbook
    // opens on tab 0 by default.
    parts.emplace_back("xl/workbook.xml", cat({kDecl, R"(<workbook xmlns=")", kNsSheet, R"(" xmlns:r=")", kNsOfficeRels,
                                               R"(">)", views, "<sheets>", sheet_list, "</sheets></workbook>"}));
    parts.emplace_back("xl/_rels/workbook.xml.rels", rels(workbook_rels));
    return zip::zip_parts(parts);
}

Result<std::string> build_pptx(const std::vector<Slide>& given, const std::vector<Picture>& pictures) {
    const std::vector<Slide> one_empty{Slide{std::string()}};
    // With no slides and no pictures, one empty slide is written so the presentation always has at
    // least one slide.
    const std::vector<Slide>& slides = given.empty() && pictures.empty() ? one_empty : given;
    // The group header that begins every shape tree; slides, the master and the layout all reuse
    // it.
    const std::string group =
        R"(<p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="0" cy="0"/><a:chOff x="0" y="0"/><a:chExt cx="0" cy="0"/></a:xfrm></p:grpSpPr>)";
    const std::string ns = p_namespaces();
    std::string types =
        content_types_open() + picture_defaults(pictures) +
        R"(<Override PartName="/ppt/presentation.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml"/><Override PartName="/ppt/slideMasters/slideMaster1.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.slideMaster+xml"/><Override PartName="/ppt/slideLayouts/slideLayout1.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.slideLayout+xml"/><Override PartName="/ppt/theme/theme1.xml" ContentType="application/vnd.openxmlformats-officedocument.theme+xml"/>)";
    std::string pres_rels =
        cat({R"(<Relationship Id="rId1" Type=")", kNsOfficeRels,
             R"(/slideMaster" Target="slideMasters/slideMaster1.xml"/><Relationship Id="rId2" Type=")", kNsOfficeRels,
             R"(/theme" Target="theme/theme1.xml"/>)"});
    std::string slide_ids;
    zip::PartList parts;
    // Writes slide n and its relationships and registers it in types, slide_ids and pres_rels. The
    // presentation uses rId1 for the master and rId2 for the theme, so slide n is rId(n + 2), with
    // slide id n + 255 (256 for slide 1). own_rels follows the layout's rId1, so a slide's own
    // relationships start at rId2.
    const auto add_slide = [&](std::size_t n, std::string_view shapes, std::string_view own_rels) {
        const std::string num = std::to_string(n);
        parts.emplace_back("ppt/slides/slide" + num + ".xml",
                           cat({kDecl, "<p:sld ", ns, "><p:cSld><p:spTree>", group, shapes,
                                "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>"}));
        parts.emplace_back("ppt/slides/_rels/slide" + num + ".xml.rels",
                           rels(cat({R"(<Relationship Id="rId1" Type=")", kNsOfficeRels,
                                     R"(/slideLayout" Target="../slideLayouts/slideLayout1.xml"/>)", own_rels})));
        types += R"(<Override PartName="/ppt/slides/slide)" + num +
                 R"(.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.slide+xml"/>)";
        slide_ids += R"(<p:sldId id=")" + std::to_string(n + 255) + R"(" r:id="rId)" + std::to_string(n + 2) + R"("/>)";
        pres_rels += cat({R"(<Relationship Id="rId)", std::to_string(n + 2), R"(" Type=")", kNsOfficeRels,
                          R"(/slide" Target="slides/slide)", num, R"(.xml"/>)"});
    };
    for (std::size_t n = 1; n <= slides.size(); ++n) {
        std::string paragraphs;
        bool first = true;
        // Each string of a slide is split on '\n', one paragraph per line. Only the first line of
        // the whole slide is bold at sz 2800 (28 pt, in hundredths of a point); every later line
        // is 1800.
        for (const std::string& s : slides[n - 1]) {
            for (std::size_t from = 0;;) {
                const std::size_t lf = s.find('\n', from);
                const std::string_view line =
                    std::string_view(s).substr(from, lf == std::string::npos ? std::string::npos : lf - from);
                paragraphs +=
                    cat({"<a:p><a:r>",
                         first ? R"(<a:rPr lang="zh-CN" sz="2800" b="1"/>)" : R"(<a:rPr lang="zh-CN" sz="1800"/>)",
                         "<a:t>", esc(line), "</a:t></a:r></a:p>"});
                first = false;
                if (lf == std::string::npos) break;
                from = lf + 1;
            }
        }
        // A text body with no lines still gets one empty paragraph.
        if (paragraphs.empty()) paragraphs = "<a:p/>";
        // The text box sits half an inch (457200 EMU) from the top left and measures 8229600 ×
        // 5943600: the 9144000 × 6858000 slide less half an inch on each side.
        add_slide(
            n,
            cat({R"(<p:sp><p:nvSpPr><p:cNvPr id="2" name="文本"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x="457200" y="457200"/><a:ext cx="8229600" cy="5943600"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr><p:txBody><a:bodyPr wrap="square"><a:normAutofit/></a:bodyPr><a:lstStyle/>)",
                 paragraphs, "</p:txBody></p:sp>"}),
            "");
    }
    // A slide of its own for each picture, centred on it in the area the text box takes.
    for (std::size_t k = 1; k <= pictures.size(); ++k) {
        // fitted keeps cx ≤ 8229600 and cy ≤ 5943600, so the centring differences never go below
        // zero. cx 4114800 gives x = 457200 + 2057400 = 2514600.
        const auto [cx, cy] = fitted(pictures[k - 1], 8229600, 5943600);
        // Picture slides are numbered after the text slides, and each slide refers to its picture
        // as rId2.
        add_slide(slides.size() + k,
                  picture_element("p", "", 2, "rId2", 457200 + (8229600 - cx) / 2, 457200 + (5943600 - cy) / 2, cx, cy),
                  cat({R"(<Relationship Id="rId2" Type=")", kNsOfficeRels, R"(/image" Target="../media/)",
                       media_name(pictures[k - 1], k), R"("/>)"}));
    }
    // Media entries are numbered by picture, matching the targets the picture slides name.
    for (std::size_t k = 1; k <= pictures.size(); ++k)
        parts.emplace_back("ppt/media/" + media_name(pictures[k - 1], k), pictures[k - 1].bytes);
    types += "</Types>";
    parts.emplace_back("[Content_Types].xml", std::move(types));
    parts.emplace_back("_rels/.rels", office_rel("ppt/presentation.xml"));
    // The slide size 9144000 × 6858000 (10 × 7.5 inches) is the area the text box and picture
    // centring are measured against.
    parts.emplace_back(
        "ppt/presentation.xml",
        cat({kDecl, "<p:presentation ", ns,
             R"(><p:sldMasterIdLst><p:sldMasterId id="2147483648" r:id="rId1"/></p:sldMasterIdLst><p:sldIdLst>)",
             slide_ids,
             R"(</p:sldIdLst><p:sldSz cx="9144000" cy="6858000" type="screen4x3"/><p:notesSz cx="6858000" cy="9144000"/></p:presentation>)"}));
    parts.emplace_back("ppt/_rels/presentation.xml.rels", rels(pres_rels));
    // The master's clrMap maps background and text roles to the scheme colour names that theme_xml
    // writes.
    parts.emplace_back(
        "ppt/slideMasters/slideMaster1.xml",
        cat({kDecl, "<p:sldMaster ", ns,
             R"(><p:cSld><p:bg><p:bgPr><a:solidFill><a:srgbClr val="FFFFFF"/></a:solidFill><a:effectLst/></p:bgPr></p:bg><p:spTree>)",
             group,
             R"(</p:spTree></p:cSld><p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2" accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6" hlink="hlink" folHlink="folHlink"/><p:sldLayoutIdLst><p:sldLayoutId id="2147483649" r:id="rId1"/></p:sldLayoutIdLst></p:sldMaster>)"}));
    parts.emplace_back(
        "ppt/slideMasters/_rels/slideMaster1.xml.rels",
        rels(cat({R"(<Relationship Id="rId1" Type=")", kNsOfficeRels,
                  R"(/slideLayout" Target="../slideLayouts/slideLayout1.xml"/><Relationship Id="rId2" Type=")",
                  kNsOfficeRels, R"(/theme" Target="../theme/theme1.xml"/>)"})));
    parts.emplace_back(
        "ppt/slideLayouts/slideLayout1.xml",
        cat({kDecl, "<p:sldLayout ", ns, R"( type="blank" preserve="1"><p:cSld name="空白"><p:spTree>)", group,
             "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>"}));
    parts.emplace_back("ppt/slideLayouts/_rels/slideLayout1.xml.rels",
                       rels(cat({R"(<Relationship Id="rId1" Type=")", kNsOfficeRels,
                                 R"(/slideMaster" Target="../slideMasters/slideMaster1.xml"/>)"})));
    // The theme part that presentation rId2 and the master's rId2 both point to.
    parts.emplace_back("ppt/theme/theme1.xml", theme_xml());
    return zip::zip_parts(parts);
}
}  // namespace quorl::legacy
