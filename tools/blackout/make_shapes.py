#!/usr/bin/env python3
"""Writes PDFs and pictures of the shapes whose blacked-out copies must hide every planted value.

Each shape is a document made the way people make such files (LibreOffice, a scanner's recognition
layer over a page picture, a multi-page TIFF) or a PDF written here byte by byte where the shape is a
property of the file itself (a lying text layer). Every shape holds the same planted values; a
blacked-out copy is clean when none of them can be read back from it.

    make_shapes.py OUT_DIR

writes the shapes into OUT_DIR with a file values.txt listing the planted values, one per line.
Needs soffice, pdftoppm and qpdf on the path.
"""

import base64
import os
import re
import shutil
import struct
import subprocess
import sys
import zlib

VALUES = ["13912345678", "110105199003071234", "6222020200112233445", "zhangwei@example.com"]
NAME = "李秀英"
LINES = [
    "甲方：北京云雀科技有限公司",
    "联系人：" + NAME + "，手机 " + VALUES[0],
    "公民身份号码：" + VALUES[1],
    "收款账号：" + VALUES[2],
    "电子邮箱：" + VALUES[3],
    "双方经友好协商，就房屋租赁事宜达成如下协议，以资共同遵守。",
]


def run(*args, cwd=None):
    subprocess.run(args, check=True, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def soffice(src, fmt, out_dir):
    run("soffice", "--headless", "--convert-to", fmt, "--outdir", out_dir, src)


FODT_HEAD = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:xlink="http://www.w3.org/1999/xlink"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
<office:font-face-decls><style:font-face style:name="WenQuanYi Micro Hei" svg:font-family="'WenQuanYi Micro Hei'"/>
</office:font-face-decls>
<office:automatic-styles>
 <style:style style:name="P" style:family="paragraph"><style:text-properties style:font-name="WenQuanYi Micro Hei"
  style:font-name-asian="WenQuanYi Micro Hei" fo:font-size="14pt" style:font-size-asian="14pt"/></style:style>
 <style:style style:name="B" style:family="paragraph" style:parent-style-name="P">
  <style:paragraph-properties fo:break-before="page"/></style:style>
</office:automatic-styles>
<office:body><office:text>
"""


def writer_pdf(work, name, pages, picture=None):
    """A Word-processor document of `pages` (lists of paragraphs, each page from a new page) exported to
    PDF by LibreOffice; `picture` (PNG bytes, width in cm) goes after the first page's second paragraph."""
    body = ""
    for k, page in enumerate(pages):
        for i, line in enumerate(page):
            style = "B" if k > 0 and i == 0 else "P"
            body += '<text:p text:style-name="%s">%s</text:p>\n' % (style, line)
            if picture and k == 0 and i == 1:
                data, w_cm, h_cm = picture
                body += (
                    '<text:p text:style-name="P"><draw:frame draw:name="card" text:anchor-type="as-char" '
                    'svg:width="%gcm" svg:height="%gcm"><draw:image><office:binary-data>%s</office:binary-data>'
                    "</draw:image></draw:frame></text:p>\n" % (w_cm, h_cm, base64.b64encode(data).decode())
                )
    src = os.path.join(work, name + ".fodt")
    with open(src, "w", encoding="utf-8") as f:
        f.write(FODT_HEAD + body + "</office:text></office:body></office:document>\n")
    soffice(src, "pdf", work)
    return os.path.join(work, name + ".pdf")


# ---- PDFs written byte by byte ------------------------------------------------------------------------


class Pdf:
    def __init__(self):
        self.objects = []

    def add(self, body):
        self.objects.append(body if isinstance(body, bytes) else body.encode("latin-1"))
        return len(self.objects)

    def stream(self, extra, data):
        if isinstance(data, str):
            data = data.encode("latin-1")
        return self.add(b"<< /Length %d%s >>\nstream\n" % (len(data), extra.encode("latin-1")) + data + b"\nendstream")

    def cjk_font(self, to_unicode=None):
        desc = self.add(
            "<< /Type /FontDescriptor /FontName /STSong-Light /Flags 6 /FontBBox [-25 -254 1000 880] "
            "/ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 880 /StemV 93 >>"
        )
        cid = self.add(
            "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /STSong-Light /CIDSystemInfo << /Registry (Adobe) "
            "/Ordering (GB1) /Supplement 2 >> /FontDescriptor %d 0 R /DW 1000 >>" % desc
        )
        extra = " /ToUnicode %d 0 R" % to_unicode if to_unicode else ""
        return self.add(
            "<< /Type /Font /Subtype /Type0 /BaseFont /STSong-Light /Encoding /UniGB-UCS2-H "
            "/DescendantFonts [%d 0 R]%s >>" % (cid, extra)
        )

    def write(self, path, pages):
        """pages: list of (content, resources, width, height)."""
        tree = len(self.objects) + 1
        kids = []
        base = tree + 1
        bodies = []
        for i, (content, resources, w, h) in enumerate(pages):
            data = content.encode("latin-1")
            content_id = base + 2 * i
            bodies.append(b"<< /Length %d >>\nstream\n" % len(data) + data + b"\nendstream")
            bodies.append(
                (
                    "<< /Type /Page /Parent %d 0 R /MediaBox [0 0 %g %g] /Resources %s /Contents %d 0 R >>"
                    % (tree, w, h, resources, content_id)
                ).encode("latin-1")
            )
            kids.append("%d 0 R" % (content_id + 1))
        catalog = base + 2 * len(pages)
        objects = (
            self.objects
            + [("<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join(kids), len(pages))).encode("latin-1")]
            + bodies
            + [("<< /Type /Catalog /Pages %d 0 R >>" % tree).encode("latin-1")]
        )
        out = b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"
        offsets = []
        for i, body in enumerate(objects):
            offsets.append(len(out))
            out += b"%d 0 obj\n" % (i + 1) + body + b"\nendobj\n"
        xref = len(out)
        out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
        for off in offsets:
            out += b"%010d 00000 n \n" % off
        out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, catalog, xref)
        with open(path, "wb") as f:
            f.write(out)


def ucs2(text):
    return "<" + "".join("%04X" % ord(c) for c in text) + ">"


def text_lines(lines, font="F1", size=14, top=770, prefix="", utf16=True):
    content = ""
    y = top
    for line in lines:
        shown = ucs2(line) if utf16 else "(" + line + ")"
        content += "BT %s /%s %g Tf 72 %g Td %s Tj ET\n" % (prefix, font, size, y, shown)
        y -= size * 1.8
    return content


# ---- Pictures ------------------------------------------------------------------------------------------


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    w, h = int(m.group(1)), int(m.group(2))
    return w, h, data[m.end() : m.end() + w * h * 3]


def render(pdf, dpi, out_dir, stem, page=None):
    args = ["pdftoppm", "-r", str(dpi)]
    if page:
        args += ["-f", str(page), "-l", str(page)]
    run(*args, pdf, os.path.join(out_dir, stem))
    found = sorted(f for f in os.listdir(out_dir) if f.startswith(stem + "-") and f.endswith(".ppm"))
    return [os.path.join(out_dir, f) for f in found]


def png_bytes(w, h, rgb):
    raw = b"".join(b"\0" + rgb[y * w * 3 : (y + 1) * w * 3] for y in range(h))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
        + chunk(b"IDAT", zlib.compress(raw, 9))
        + chunk(b"IEND", b"")
    )


def tiff_pages(path, pages):
    """An uncompressed RGB TIFF with one directory per page (w, h, rgb)."""
    out = bytearray(b"II*\0\0\0\0\0")
    previous_link = 4
    for w, h, rgb in pages:
        data_at = len(out)
        out += rgb
        if len(out) % 2:
            out += b"\0"
        bits_at = len(out)
        out += struct.pack("<HHH", 8, 8, 8)
        ifd_at = len(out)
        entries = [
            (256, 4, 1, w),
            (257, 4, 1, h),
            (258, 3, 3, bits_at),
            (259, 3, 1, 1),
            (262, 3, 1, 2),
            (273, 4, 1, data_at),
            (277, 3, 1, 3),
            (278, 4, 1, h),
            (279, 4, 1, len(rgb)),
        ]
        out += struct.pack("<H", len(entries))
        for tag, kind, count, value in entries:
            if kind == 3 and count == 1:
                out += struct.pack("<HHIHH", tag, kind, count, value, 0)
            else:
                out += struct.pack("<HHII", tag, kind, count, value)
        struct.pack_into("<I", out, previous_link, ifd_at)
        previous_link = len(out)
        out += b"\0\0\0\0"
    with open(path, "wb") as f:
        f.write(bytes(out))


# ---- The shapes ----------------------------------------------------------------------------------------


def libreoffice_text(out_dir, work):
    """The contract as LibreOffice exports it (fonts embedded, with ToUnicode maps)."""
    return writer_pdf(work, "contract", [LINES])


def edit_to_unicode(pdf, out, edit):
    """The PDF with every ToUnicode map's text passed through `edit` (None: the maps removed)."""
    qdf = out + ".qdf"
    run("qpdf", "--qdf", "--object-streams=disable", pdf, qdf)
    with open(qdf, "rb") as f:
        data = f.read()
    if edit is None:
        data = re.sub(rb"/ToUnicode \d+ 0 R", b"", data)
    else:

        def fix(m):
            return edit(m.group(0))

        data = re.sub(rb"begincmap.*?endcmap", fix, data, flags=re.S)
    with open(qdf, "wb") as f:
        f.write(data)
    subprocess.run(["fix-qdf", qdf], check=True, stdout=open(out, "wb"))
    os.remove(qdf)


def shift_digits(cmap):
    """Every destination that is a digit becomes the next digit (9 becomes 0)."""

    def one(m):
        v = int(m.group(1), 16)
        if 0x30 <= v <= 0x39:
            v = 0x30 + (v - 0x30 + 1) % 10
        return b"<%04X>" % v

    lines = []
    for line in cmap.split(b"\n"):
        parts = line.split(b"> <")
        if len(parts) >= 2 and line.startswith(b"<"):
            head, tail = line.rsplit(b" ", 1)
            tail = re.sub(rb"<([0-9A-Fa-f]{4})>", one, tail)
            line = head + b" " + tail
        lines.append(line)
    return b"\n".join(lines)


def actual_text(path):
    p = Pdf()
    font = p.cjk_font()
    content = ""
    y = 770
    for line in LINES:
        shown = "BT /F1 14 Tf 72 %g Td %s Tj ET\n" % (y, ucs2(line))
        if VALUES[0] in line or VALUES[1] in line:
            # The layer reads a harmless word where the glyphs print the value.
            shown = "/Span << /ActualText <FEFF%s> >> BDC\n%sEMC\n" % ("".join("%04X" % ord(c) for c in "联系人：见附件"), shown)
        content += shown
        y -= 25
    p.write(path, [(content, "<< /Font << /F1 %d 0 R >> >>" % font, 595, 842)])


def type3(path):
    """A Type3 font whose glyphs draw digits in Helvetica while its encoding names them as letters: the
    page prints the numbers, its layer reads letters."""
    p = Pdf()
    helvetica = p.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    procs = []
    for d in range(10):
        procs.append(p.stream("", "600 0 d0 BT /H 1000 Tf 0 0 Td (%d) Tj ET" % d))
    letters = "abcdefghij"
    diffs = " ".join("/%s" % c for c in letters)
    charprocs = " ".join("/%s %d 0 R" % (c, procs[i]) for i, c in enumerate(letters))
    font = p.add(
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << %s >> /Encoding << /Type /Encoding /Differences [97 %s] >> /FirstChar 97 /LastChar 106 "
        "/Widths [%s] /Resources << /Font << /H %d 0 R >> >> >>" % (charprocs, diffs, " ".join(["600"] * 10), helvetica)
    )
    cjk = p.cjk_font()

    def as_letters(s):
        return "".join(letters[int(c)] if c.isdigit() else c for c in s)

    content = text_lines(LINES[:1] + LINES[5:], "F2")
    y = 680
    for label, value in [("Tel ", VALUES[0]), ("ID ", VALUES[1]), ("Card ", VALUES[2])]:
        content += "BT /F2 14 Tf 72 %g Td %s Tj /F3 14 Tf (%s) Tj ET\n" % (y, ucs2(label), as_letters(value))
        y -= 25
    p.write(
        path, [(content, "<< /Font << /F2 %d 0 R /F3 %d 0 R >> >>" % (cjk, font), 595, 842)]
    )


def sandwich(path, work):
    """A scanner's file: the page picture, and over it its recognised text drawn invisible, the phone
    number missing (the scanner's recognition did not read it)."""
    contract = libreoffice_text(work, work)
    ppm = render(contract, 150, work, "scan", page=1)[0]
    w, h, rgb = read_ppm(ppm)
    p = Pdf()
    image = p.stream(
        " /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB /BitsPerComponent 8 "
        "/Filter /FlateDecode" % (w, h),
        zlib.compress(rgb, 6),
    )
    font = p.cjk_font()
    layer = [line.replace(VALUES[0], "") for line in LINES]
    pw, ph = w * 72.0 / 150, h * 72.0 / 150
    content = "q %g 0 0 %g 0 0 cm /Im1 Do Q\n" % (pw, ph) + text_lines(layer, prefix="3 Tr", top=ph - 80)
    p.write(path, [(content, "<< /Font << /F1 %d 0 R >> /XObject << /Im1 %d 0 R >> >>" % (font, image), pw, ph)])


def pasted_card(out_dir, work):
    """A text page with a photographed identity card pasted in."""
    card = writer_pdf(work, "card", [["姓名　" + NAME, "公民身份号码　" + VALUES[1], "住址　北京市朝阳区建国路88号"]])
    ppm = render(card, 150, work, "card", page=1)[0]
    w, h, rgb = read_ppm(ppm)
    # The card: the top of the rendered page, where its three lines are.
    top, bottom = int(h * 0.06), int(h * 0.22)
    rgb, h = rgb[w * top * 3 : w * bottom * 3], bottom - top
    pdf = writer_pdf(
        work,
        "pasted_card",
        [["甲方：北京云雀科技有限公司", "乙方身份证复印件如下：", "双方经友好协商，就房屋租赁事宜达成如下协议，以资共同遵守。"]],
        (png_bytes(w, h, rgb), 15.0, 15.0 * h / w),
    )
    shutil.copy(pdf, os.path.join(out_dir, "pasted_card.pdf"))


def full_width(out_dir, work):
    def wide(s):
        return "".join(chr(ord(c) + 0xFEE0) if "!" <= c <= "~" else c for c in s)

    lines = [
        "甲方：北京云雀科技有限公司",
        "联系人：" + NAME + "，手机 " + wide(VALUES[0]),
        "公民身份号码：" + wide(VALUES[1]),
        "电子邮箱：" + wide(VALUES[3]),
    ]
    shutil.copy(writer_pdf(work, "full_width", [lines]), os.path.join(out_dir, "full_width.pdf"))


def wrapped_table(out_dir, work):
    """A sheet whose narrow columns wrap their values inside the cells, exported to PDF."""
    rows = [
        ("姓名", "手机", "身份证号", "地址"),
        (NAME, VALUES[0], VALUES[1], "北京市朝阳区建国路88号院3号楼2单元1501室"),
        ("王建国", "18612345678", "310101198502153216", "上海市浦东新区世纪大道100号环球金融中心"),
    ]

    def cell(v):
        kind = 'office:value-type="string"'
        return '<table:table-cell table:style-name="wrap" %s><text:p>%s</text:p></table:table-cell>' % (kind, v)

    body = "".join("<table:table-row>" + "".join(cell(v) for v in r) + "</table:table-row>" for r in rows)
    fods = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:automatic-styles>
 <style:style style:name="narrow" style:family="table-column"><style:table-column-properties style:column-width="2.2cm"/></style:style>
 <style:style style:name="wrap" style:family="table-cell"><style:table-cell-properties fo:wrap-option="wrap"/></style:style>
</office:automatic-styles>
<office:body><office:spreadsheet><table:table table:name="客户">
<table:table-column table:style-name="narrow" table:number-columns-repeated="4"/>
%s
</table:table></office:spreadsheet></office:body></office:document>
""" % body
    src = os.path.join(work, "wrapped_table.fods")
    with open(src, "w", encoding="utf-8") as f:
        f.write(fods)
    soffice(src, "pdf", work)
    shutil.copy(os.path.join(work, "wrapped_table.pdf"), os.path.join(out_dir, "wrapped_table.pdf"))


def three_page_tiff(out_dir, work):
    pdf = writer_pdf(work, "three", [LINES[:2], LINES[2:4], LINES[4:]])
    ppms = render(pdf, 150, work, "three")
    tiff_pages(os.path.join(out_dir, "three_pages.tif"), [read_ppm(p) for p in ppms])


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    out_dir = os.path.abspath(sys.argv[1])
    work = os.path.join(out_dir, "work")
    os.makedirs(work, exist_ok=True)
    contract = libreoffice_text(out_dir, work)
    edit_to_unicode(contract, os.path.join(out_dir, "no_to_unicode.pdf"), None)
    edit_to_unicode(contract, os.path.join(out_dir, "shifted_to_unicode.pdf"), shift_digits)
    actual_text(os.path.join(out_dir, "actual_text.pdf"))
    type3(os.path.join(out_dir, "type3.pdf"))
    sandwich(os.path.join(out_dir, "sandwich.pdf"), work)
    pasted_card(out_dir, work)
    full_width(out_dir, work)
    wrapped_table(out_dir, work)
    three_page_tiff(out_dir, work)
    with open(os.path.join(out_dir, "values.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(VALUES + ["18612345678", "310101198502153216"]) + "\n")
    shutil.rmtree(work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
