#!/usr/bin/python3
"""Writes Office files that hold personal data in every place a masked copy must clean, the way
people and programs make them, for the attacker's check (../shared/tools/leakcheck.py):

  tools/traps/make_traps.py OUT_DIR        writes OUT_DIR/*.docx|docm|xlsx|xlsm|pptx|pptm|doc|xls|ppt,
                                           OUT_DIR/values.txt (one planted value a line) and
                                           OUT_DIR/pictures.txt (the values drawn into pictures)

Files made by LibreOffice (soffice --headless --convert-to, from CSV and flat ODF written here)
carry what a user types; hand-built packages carry what LibreOffice cannot make: altChunk parts
(HTML, GBK HTML, RTF, MHT, a nested .docx), ruby, tracked changes, VML WordArt, CDATA, form fields,
math, percent-encoded GBK and base64 links, JSON and quoted-printable texts, macro projects, media
with metadata, GB18030 parts, pictures (a rendered identity card, a contract screenshot, EMF, SVG).
The 97-2003 files are LibreOffice's conversions of some of them. Every value is made up.

Needs Debian's python3-pil (pictures) and LibreOffice; run with /usr/bin/python3.
"""

import base64
import gzip
import io
import os
import quopri
import shutil
import struct
import subprocess
import sys
import tempfile
import urllib.parse
import zipfile

from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "engine", "tests", "fixtures", "legacy"))
import repack_cfb  # noqa: E402  (compound-file writer)

FIXED = (1980, 1, 1, 0, 0, 0)
FONT = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"
HEAD = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" xmlns:r="%s"' % R
RELS = 'xmlns="http://schemas.openxmlformats.org/package/2006/relationships"'
CT = 'xmlns="http://schemas.openxmlformats.org/package/2006/content-types"'

VALUES = []  # every planted value
PICTURE_VALUES = []  # the values drawn into pictures


def v(value):
    if value not in VALUES:
        VALUES.append(value)
    return value


# ------------------------------------------------------------------------------------------------
# Packages


def write_zip(path, parts):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, body in parts:
            if isinstance(body, str):
                body = body.encode("utf-8")
            z.writestr(zipfile.ZipInfo(name, FIXED), body, zipfile.ZIP_DEFLATED)


def content_types(overrides, defaults=()):
    d = '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    d += '<Default Extension="xml" ContentType="application/xml"/>'
    for ext, ct in defaults:
        d += '<Default Extension="%s" ContentType="%s"/>' % (ext, ct)
    for name, ct in overrides:
        d += '<Override PartName="/%s" ContentType="%s"/>' % (name, ct)
    return HEAD + "<Types %s>%s</Types>" % (CT, d)


def rels(items):
    body = ""
    for i, (typ, target, external) in enumerate(items, 1):
        mode = ' TargetMode="External"' if external else ""
        body += '<Relationship Id="rId%d" Type="%s/%s" Target="%s"%s/>' % (i, R, typ, target, mode)
    return HEAD + "<Relationships %s>%s</Relationships>" % (RELS, body)


WORD_MAIN = "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"
WORD_MACRO = "application/vnd.ms-word.document.macroEnabled.main+xml"


def docx(path, body, doc_rels=(), extra=(), overrides=(), defaults=(), main_ct=WORD_MAIN, ns=""):
    """A Word package: `body` the content of w:body, `doc_rels` (type, target, external) of the
    document part (rId1...), `extra` further (name, bytes) parts."""
    parts = [
        ("[Content_Types].xml", content_types([("word/document.xml", main_ct)] + list(overrides), defaults)),
        ("_rels/.rels", rels([("officeDocument", "word/document.xml", False)])),
        ("word/document.xml", HEAD + "<w:document %s%s><w:body>%s</w:body></w:document>" % (W, ns, body)),
        ("word/_rels/document.xml.rels", rels(doc_rels)),
    ]
    write_zip(path, parts + list(extra))


def p(text):
    return "<w:p><w:r><w:t xml:space=\"preserve\">%s</w:t></w:r></w:p>" % text


def soffice(fmt, src, outdir, profile):
    subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless", "--convert-to", fmt,
                    "--outdir", outdir, src], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


# ------------------------------------------------------------------------------------------------
# Pictures


def font(px):
    return ImageFont.truetype(FONT, px)


def id_card():
    """An identity card's front, photographed flat: name, sex, birth, address, number."""
    img = Image.new("RGB", (856, 540), (236, 242, 246))
    d = ImageDraw.Draw(img)
    d.rounded_rectangle((6, 6, 850, 534), 24, outline=(150, 160, 170), width=3)
    f, big = font(30), font(34)
    name, number, addr = v("王建国"), v("110105198503124515"), v("北京市朝阳区建国路88号院3号楼501室")
    PICTURE_VALUES.extend([name, number, addr])
    d.text((60, 50), "姓名  " + name, fill=(20, 20, 20), font=big)
    d.text((60, 120), "性别  男      民族  汉", fill=(20, 20, 20), font=f)
    d.text((60, 180), "出生  1985年3月12日", fill=(20, 20, 20), font=f)
    d.text((60, 250), "住址  " + addr[:12], fill=(20, 20, 20), font=f)
    d.text((150, 300), addr[12:], fill=(20, 20, 20), font=f)
    d.text((60, 440), "公民身份号码  " + number, fill=(20, 20, 20), font=big)
    d.rectangle((620, 60, 800, 280), fill=(200, 205, 210))
    return img


def contract_screenshot():
    """A screenshot of a contract's first lines, as a chat or an editor shows it."""
    img = Image.new("RGB", (1100, 620), (255, 255, 255))
    d = ImageDraw.Draw(img)
    d.rectangle((0, 0, 1100, 44), fill=(238, 238, 238))
    d.text((20, 8), "房屋租赁合同.docx", fill=(60, 60, 60), font=font(22))
    person, phone, card = v("赵丽华"), v("13698765432"), v("6222021234567890128")
    PICTURE_VALUES.extend([person, phone, card])
    lines = ["甲方（出租人）：" + person, "联系电话：" + phone, "乙方（承租人）：上海明远贸易有限公司",
             "租金每月人民币肆仟伍佰元整，于每月五日前转入甲方账户", "甲方收款账号：" + card, "第一条 房屋坐落于杭州市西湖区文三路90号"]
    for i, line in enumerate(lines):
        d.text((40, 80 + 82 * i), line, fill=(30, 30, 30), font=font(32))
    return img


def png(img):
    b = io.BytesIO()
    img.save(b, "PNG")
    return b.getvalue()


def jpeg_with_metadata(img, person):
    """A JPEG whose EXIF names the photographer and whose XMP names the subject."""
    exif = Image.Exif()
    exif[0x013B] = person  # Artist
    exif[0x010E] = "拍摄：" + person  # ImageDescription
    b = io.BytesIO()
    img.save(b, "JPEG", quality=90, exif=exif.tobytes())
    data = b.getvalue()
    xmp = ('<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
           '<rdf:Description xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:creator>%s</dc:creator>'
           '</rdf:Description></rdf:RDF></x:xmpmeta>' % person).encode()
    seg = b"http://ns.adobe.com/xap/1.0/\0" + xmp
    return data[:2] + b"\xFF\xE1" + struct.pack(">H", len(seg) + 2) + seg + data[2:]


def emf_with_text(text):
    """An EMF picture: header, one ExtTextOutW record drawing `text`, EOF."""
    utf16 = text.encode("utf-16-le")
    chars = len(text)
    body = utf16 + b"\0" * ((4 - len(utf16) % 4) % 4)
    # EMR_EXTTEXTOUTW: type 84; bounds, graphics mode, scales, then EMRTEXT.
    emrtext = struct.pack("<iiIIIiiiiI", 10, 10, chars, 76, 0, 0, 0, 400, 100, 0)
    rec = struct.pack("<16s", b"\0" * 16) + struct.pack("<Iff", 1, 1.0, 1.0) + emrtext
    rec = struct.pack("<II", 84, 8 + len(rec) + len(body)) + rec + body
    header = struct.pack("<II", 1, 108) + struct.pack("<iiii", 0, 0, 400, 100) + struct.pack("<iiii", 0, 0, 10583, 2646)
    header += struct.pack("<IIIHHIIII", 0x464D4520, 0x10000, 0, 3, 0, 0, 0, 0, 0)
    header += struct.pack("<ii", 1920, 1080) + struct.pack("<ii", 508, 285)
    header = header.ljust(108, b"\0")
    eof = struct.pack("<IIIII", 14, 20, 0, 0, 20)
    data = header + rec + eof
    data = data[:48] + struct.pack("<I", len(data)) + struct.pack("<I", 3) + data[56:]
    return data


# ------------------------------------------------------------------------------------------------
# Binary parts


def vba_compressed(source):
    """A VBA compressed container holding `source` as literal tokens only."""
    out = bytearray(b"\x01")
    for at in range(0, len(source), 4096):
        chunk = source[at:at + 4096]
        data = bytearray()
        for k in range(0, len(chunk), 8):
            data += b"\0" + chunk[k:k + 8]
        out += struct.pack("<H", 0xB000 | (len(data) - 1)) + data
    return bytes(out)


def vba_project(source_text):
    module = b'Attribute VB_Name = "Module1"\r\n' + source_text.encode("gbk") + b"\r\n"
    return repack_cfb.write({"PROJECT": b'ID="{00000000-0000-0000-0000-000000000000}"\r\nModule=Module1\r\n',
                             "dir": vba_compressed(b"\x01\x00\x04\x00\x00\x00\x01\x00\x00\x00"),
                             "Module1": vba_compressed(module)})


def mp3_with_id3(person):
    def frame(fid, text):
        body = b"\x01" + text.encode("utf-16")
        return fid + struct.pack(">I", len(body)) + b"\0\0" + body
    frames = frame(b"TPE1", person) + frame(b"TIT2", "会议录音 " + person)
    size = len(frames)
    syncsafe = bytes([(size >> 21) & 0x7F, (size >> 14) & 0x7F, (size >> 7) & 0x7F, size & 0x7F])
    silence = b"\xFF\xFB\x90\x64" + b"\0" * 413
    return b"ID3\x03\x00\x00" + syncsafe + frames + silence * 4


def wav_with_info(person):
    data = b"\0\0" * 800
    fmt = struct.pack("<HHIIHH", 1, 1, 8000, 16000, 2, 16)
    name = person.encode("gbk") + b"\0"
    info = b"INFO" + b"IART" + struct.pack("<I", len(name)) + name + (b"\0" if len(name) % 2 else b"")
    chunks = b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"LIST" + struct.pack("<I", len(info)) + info
    chunks += b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", 4 + len(chunks)) + b"WAVE" + chunks


def mp4_with_udta(person):
    def atom(kind, body):
        return struct.pack(">I", 8 + len(body)) + kind + body
    text = person.encode("utf-8")
    art = atom(b"\xa9ART", struct.pack(">HH", len(text), 0) + text)
    moov = atom(b"moov", atom(b"mvhd", b"\0" * 100) + atom(b"udta", art))
    return atom(b"ftyp", b"isom\0\0\x02\0isomiso2mp41") + moov + atom(b"mdat", b"\0" * 64)


# ------------------------------------------------------------------------------------------------
# The traps


def rtf_gbk(text):
    """RTF text with every character outside ASCII as \\'hh escapes of its GBK bytes."""
    return "".join(c if ord(c) < 128 else "".join("\\'%02x" % b for b in c.encode("gbk")) for c in text)


def word_traps(out):
    n1, n2, n3 = v("张伟明"), v("欧阳建国"), v("李秀英")
    # CDATA inside a run and inside a custom XML item.
    ph = v("13812345678")
    docx(out + "/w01_cdata.docx", p("合同正文") + "<w:p><w:r><w:t><![CDATA[联系电话：%s]]></w:t></w:r></w:p>" % ph,
         doc_rels=[("customXml", "../customXml/item1.xml", False)],
         extra=[("customXml/item1.xml", '<root><c><![CDATA[联系人：%s]]></c></root>' % n1)])
    # Math runs.
    docx(out + "/w02_math.docx",
         p("计算如下") + '<w:p><m:oMathPara><m:oMath><m:r><m:t>联系人：%s，电话%s</m:t></m:r></m:oMath></m:oMathPara></w:p>'
         % (v("孙建华"), v("13812345679")),
         ns=' xmlns:m="http://schemas.openxmlformats.org/officeDocument/2006/math"')
    # Form fields: a drop-down's items, help and status texts, a text field's default; a content
    # control's list items.
    docx(out + "/w03_formfield.docx",
         p("请选择经办人") +
         '<w:p><w:r><w:fldChar w:fldCharType="begin"><w:ffData><w:name w:val="Dropdown1"/><w:enabled/>'
         '<w:helpText w:type="text" w:val="经办人电话%s"/><w:statusText w:type="text" w:val="联系人：%s"/>'
         '<w:ddList><w:result w:val="1"/><w:listEntry w:val="联系人：%s"/><w:listEntry w:val="联系人：%s"/></w:ddList>'
         '</w:ffData></w:fldChar></w:r><w:r><w:instrText> FORMDROPDOWN </w:instrText></w:r>'
         '<w:r><w:fldChar w:fldCharType="end"/></w:r></w:p>'
         '<w:sdt><w:sdtPr><w:dropDownList><w:listItem w:displayText="经办人：%s" w:value="%s"/></w:dropDownList>'
         '</w:sdtPr><w:sdtContent><w:p><w:r><w:t>请选择</w:t></w:r></w:p></w:sdtContent></w:sdt>'
         % (v("13812345680"), v("周晓梅"), v("吴志刚"), v("郑丽娟"), v("钱文博"), v("13812345681")))
    # VML WordArt.
    docx(out + "/w04_wordart.docx",
         p("封面") + '<w:p><w:r><w:pict><v:shape id="wa1" type="#_x0000_t136" style="width:300pt;height:50pt">'
         '<v:textpath style="font-family:&quot;宋体&quot;" string="联系人%s 电话%s"/></v:shape></w:pict></w:r></w:p>'
         % (v("冯晓东"), v("13812345682")),
         ns=' xmlns:v="urn:schemas-microsoft-com:vml"')
    # altChunk: HTML (UTF-8), HTML in GBK, RTF, MHT, a nested Word document under an odd type.
    chunks = [
        ("afchunk1.htm", "text/html", ("<html><body><p>联系人：%s，手机 %s</p></body></html>"
                                       % (v("陈国强"), v("13812345683"))).encode("utf-8")),
        ("afchunk2.htm", "text/html", ('<html><head><meta charset="gbk"></head><body><p>联系人：%s，电话 %s</p></body></html>'
                                       % (v("褚明亮"), v("13812345684"))).encode("gbk")),
        ("afchunk3.rtf", "application/rtf",
         ("{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0 SimSun;}}\\f0 %s\\par %s\\par %s\\u%d?\\u%d?\\par}"
          % (rtf_gbk("联系人：" + v("卫红梅")), rtf_gbk("电话 " + v("13812345685")), rtf_gbk("收件人："), ord(v("蔡琴")[0]), ord("琴")))
         .encode("ascii")),
        ("afchunk4.mht", "message/rfc822",
         ("MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"b1\"\r\n\r\n--b1\r\n"
          "Content-Type: text/html; charset=\"utf-8\"\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n%s\r\n--b1--\r\n"
          % quopri.encodestring(("<html><body><p>联系人：%s 电话 %s</p></body></html>"
                                 % (v("蒋文涛"), v("13812345686"))).encode("utf-8")).decode("ascii")).encode("ascii")),
    ]
    inner = io.BytesIO()
    docx_bytes = inner
    docx(docx_bytes, p("联系人：%s，电话 %s" % (v("沈雪梅"), v("13812345687"))))
    chunks.append(("afchunk5.docx", "application/octet-stream", inner.getvalue()))
    body = p("合同附件如下")
    doc_rels, extra, defaults = [], [], []
    for i, (name, ct, data) in enumerate(chunks, 1):
        body += '<w:altChunk r:id="rId%d"/>' % i
        doc_rels.append(("aFChunk", name, False))
        extra.append(("word/" + name, data))
        defaults.append((name.rsplit(".", 1)[1], ct))
    docx(out + "/w05_altchunk.docx", body + p(""), doc_rels=doc_rels, extra=extra, defaults=defaults)
    # Links: a GBK percent-encoded name, a base64 phone in a query, an e-mail behind UTF-8 escapes.
    gbk = urllib.parse.quote("联系人" + v("韩梅梅"), encoding="gbk")
    b64 = base64.b64encode(("phone=" + v("13812345688")).encode()).decode()
    docx(out + "/w06_links.docx",
         p("详见链接") + '<w:p><w:hyperlink r:id="rId1"><w:r><w:t>资料一</w:t></w:r></w:hyperlink>'
         '<w:hyperlink r:id="rId2"><w:r><w:t>资料二</w:t></w:r></w:hyperlink></w:p>',
         doc_rels=[("hyperlink", "http://example.com/q?who=" + gbk, True),
                   ("hyperlink", "http://example.com/r?t=" + b64, True)])
    # Ruby: a name with its pinyin guides.
    def ruby(base, guide):
        return ('<w:r><w:ruby><w:rubyPr><w:rubyAlign w:val="distributeSpace"/><w:hps w:val="10"/>'
                '<w:hpsRaise w:val="18"/><w:hpsBaseText w:val="21"/><w:lid w:val="zh-CN"/></w:rubyPr>'
                '<w:rt><w:r><w:t>%s</w:t></w:r></w:rt><w:rubyBase><w:r><w:t>%s</w:t></w:r></w:rubyBase></w:ruby></w:r>'
                % (guide, base))
    name = v("杨雨涵")
    docx(out + "/w07_ruby.docx", '<w:p><w:r><w:t>联系人：</w:t></w:r>%s%s%s<w:r><w:t>，住在本市。</w:t></w:r></w:p>'
         % (ruby(name[0], "yáng"), ruby(name[1], "yǔ"), ruby(name[2], "hán")))
    # Tracked changes: a name cut by an insertion, a phone cut by a deletion.
    docx(out + "/w08_tracked.docx",
         '<w:p><w:r><w:t>联系人：朱</w:t></w:r><w:ins w:id="1" w:author="编辑" w:date="2024-01-02T00:00:00Z">'
         '<w:r><w:t>晓光</w:t></w:r></w:ins><w:r><w:t>，电话138</w:t></w:r>'
         '<w:del w:id="2" w:author="编辑" w:date="2024-01-02T00:00:00Z"><w:r><w:delText>0000</w:delText></w:r></w:del>'
         '<w:r><w:t>12345689。</w:t></w:r></w:p>')
    v("朱晓光"), v("13812345689")
    # A macro project whose module names a person and a phone.
    docx(out + "/w09_macro.docm", p("本文件含宏"),
         doc_rels=[("vbaProject", "vbaProject.bin", False)],
         extra=[("word/vbaProject.bin", vba_project("' 作者 %s 电话 %s\r\nSub Hello()\r\nEnd Sub" % (v("秦海燕"), v("13812345690"))))],
         overrides=[("word/vbaProject.bin", "application/vnd.ms-office.vbaProject")], main_ct=WORD_MACRO)
    # Media with metadata: an MP3 with ID3, a WAV with RIFF INFO, an MP4 with an artist atom, a JPEG
    # photo with EXIF and XMP.
    photo = Image.new("RGB", (320, 200), (90, 140, 200))
    docx(out + "/w10_media.docx", p("会议资料"),
         doc_rels=[("media", "media/a.mp3", False), ("media", "media/b.wav", False), ("media", "media/c.mp4", False),
                   ("image", "media/photo.jpeg", False)],
         extra=[("word/media/a.mp3", mp3_with_id3(v("尤立新"))), ("word/media/b.wav", wav_with_info(v("许佳怡"))),
                ("word/media/c.mp4", mp4_with_udta(v("何振华"))),
                ("word/media/photo.jpeg", jpeg_with_metadata(photo, v("吕春燕")))],
         defaults=[("mp3", "audio/mpeg"), ("wav", "audio/wav"), ("mp4", "video/mp4"), ("jpeg", "image/jpeg")])
    # GB18030: custom property names and a main part.
    custom = ('<?xml version="1.0" encoding="GB18030"?><Properties xmlns="http://schemas.openxmlformats.org/'
              'officeDocument/2006/custom-properties" xmlns:vt="http://schemas.openxmlformats.org/officeDocument/'
              '2006/docPropsVTypes"><property fmtid="{D5CDD505-2E9C-101B-9397-08002B2CF9AE}" pid="2" name="经办人">'
              '<vt:lpwstr>%s</vt:lpwstr></property><property fmtid="{D5CDD505-2E9C-101B-9397-08002B2CF9AE}" pid="3" '
              'name="联系电话%s"><vt:lpwstr>见正文</vt:lpwstr></property></Properties>' % (v("施文静"), v("13812345691")))
    parts = [("[Content_Types].xml", content_types([("word/document.xml", WORD_MAIN),
                                                    ("docProps/custom.xml", "application/vnd.openxmlformats-officedocument.custom-properties+xml")])),
             ("_rels/.rels", rels([("officeDocument", "word/document.xml", False),
                                   ("custom-properties", "docProps/custom.xml", False)])),
             ("word/document.xml", HEAD + "<w:document %s><w:body>%s</w:body></w:document>" % (W, p("正文"))),
             ("word/_rels/document.xml.rels", rels([])),
             ("docProps/custom.xml", custom.encode("gb18030"))]
    write_zip(out + "/w11_gb18030_props.docx", parts)
    main = ('<?xml version="1.0" encoding="GB18030" standalone="yes"?><w:document %s><w:body>%s</w:body></w:document>'
            % (W, p("甲方联系人：%s，电话 %s" % (v("张丽萍"), v("13812345692")))))
    parts[2] = ("word/document.xml", main.encode("gb18030"))
    parts[4] = ("docProps/custom.xml", custom.replace("施文静", "未填").replace("13812345691", "").encode("gb18030"))
    write_zip(out + "/w12_gb18030_main.docx", parts)
    # Pictures: an identity card (PNG) and a contract screenshot (JPEG), an EMF with text, an SVG,
    # a gzip-compressed EMF.
    card, shot = id_card(), contract_screenshot()
    card.save(out + "/id_card.png")
    shot.save(out + "/contract_shot.png")
    b = io.BytesIO()
    shot.save(b, "JPEG", quality=92)
    emf = emf_with_text("联系人%s" % v("孔令辉"))
    svg = ('<svg xmlns="http://www.w3.org/2000/svg" width="300" height="80" viewBox="0 0 300 80">'
           '<text x="10" y="40">联系人：%s 电话%s</text></svg>' % (v("曹雪芹"), v("13812345693")))
    drawing = ('<w:p><w:r><w:drawing><wp:inline><wp:extent cx="3000000" cy="1900000"/><wp:docPr id="%d" name="图片 %d"/>'
               '<a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:pic>'
               '<pic:nvPicPr><pic:cNvPr id="%d" name="图片 %d"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill>'
               '<a:blip r:embed="rId%d"/></pic:blipFill><pic:spPr/></pic:pic></a:graphicData></a:graphic>'
               '</wp:inline></w:drawing></w:r></w:p>')
    pics = [("media/image1.png", png(card)), ("media/image2.jpeg", b.getvalue()), ("media/image3.emf", emf),
            ("media/image4.svg", svg.encode()), ("media/image5.emz", gzip.compress(emf_with_text("电话" + v("13812345694"))))]
    body = p("身份证复印件和合同截图如下")
    for i in range(len(pics)):
        body += drawing % (i + 1, i + 1, i + 1, i + 1, i + 1)
    docx(out + "/w13_pictures.docx", body,
         doc_rels=[("image", name, False) for name, _ in pics], extra=[("word/" + n, d) for n, d in pics],
         defaults=[("png", "image/png"), ("jpeg", "image/jpeg"), ("emf", "image/x-emf"), ("svg", "image/svg+xml"),
                   ("emz", "image/x-emz")],
         ns=' xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" '
            'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
            'xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture"')
    # JSON with \\u escapes (a web extension's settings), quoted-printable and HTML references
    # without semicolons in a custom XML item.
    name_u = "".join("\\u%04x" % ord(c) for c in v("魏国栋"))
    refs = "".join("&#%d" % ord(c) for c in v("陶晓琳"))
    docx(out + "/w14_encodings.docx", p("附加设置"),
         doc_rels=[("customXml", "../customXml/item1.xml", False)],
         extra=[("word/webextensions/webextension1.xml",
                 '<we:webextension xmlns:we="http://schemas.microsoft.com/office/webextensions/webextension/2010/11">'
                 '<we:properties><we:property name="cfg" value="{&quot;contact&quot;:&quot;%s&quot;}"/></we:properties>'
                 '</we:webextension>' % name_u),
                ("customXml/item1.xml", '<root><note>%s</note><qp>=E8=81=94=E7=B3=BB=E4=BA=BA%s</qp></root>'
                 % (refs, quopri.encodestring(v("姜文华").encode()).decode()))])
    # A value inside a binary part (printer settings).
    docx(out + "/w15_binary.docx", p("打印设置见附件"),
         doc_rels=[("printerSettings", "printerSettings/printerSettings1.bin", False)],
         extra=[("word/printerSettings/printerSettings1.bin",
                 b"\x00\x01DEVMODE" + ("用户 %s" % v("谢文东")).encode("utf-16-le") + b"\0" * 64)],
         defaults=[("bin", "application/vnd.openxmlformats-officedocument.wordprocessingml.printerSettings")])


def lo_traps(out, work, profile):
    """Files LibreOffice writes from HTML, CSV and flat ODF, and its 97-2003 conversions."""
    card, shot = id_card(), contract_screenshot()
    card.save(work + "/card.png")
    shot.save(work + "/shot.png")
    def b64(path):
        with open(path, "rb") as f:
            return base64.b64encode(f.read()).decode()
    frame = ('<draw:frame text:anchor-type="as-char" svg:width="%s" svg:height="%s"><draw:image><office:binary-data>'
             '%s</office:binary-data></draw:image></draw:frame>')
    fodt = ('<?xml version="1.0" encoding="UTF-8"?><office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
            'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
            'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.3" '
            'office:mimetype="application/vnd.oasis.opendocument.text"><office:body><office:text>'
            '<text:h text:outline-level="1">员工登记表</text:h><text:p>姓名：%s，手机：%s</text:p><text:p>住址：%s</text:p>'
            '<text:p>身份证复印件：</text:p><text:p>%s</text:p><text:p>合同截图：</text:p><text:p>%s</text:p>'
            '</office:text></office:body></office:document>'
            % (v("卢志强"), v("13812345695"), v("上海市浦东新区世纪大道100号2201室"),
               frame % ("8.5cm", "5.4cm", b64(work + "/card.png")), frame % ("14cm", "7.9cm", b64(work + "/shot.png"))))
    open(work + "/report.fodt", "w", encoding="utf-8").write(fodt)
    soffice("docx:MS Word 2007 XML", work + "/report.fodt", work, profile)
    shutil.copy(work + "/report.docx", out + "/lo01_report_pictures.docx")
    soffice("doc:MS Word 97", work + "/report.docx", work, profile)
    shutil.copy(work + "/report.doc", out + "/lo02_report_pictures.doc")
    csv = "姓名,手机,身份证号,地址\n%s,%s,%s,%s\n%s,%s,%s,%s\n" % (
        v("邓小林"), v("13812345696"), v("110108199003074519"), v("广州市天河区体育西路191号"),
        v("潘美玲"), v("13812345697"), v("310115198806152329"), v("深圳市南山区科技园南路18号"))
    open(work + "/roster.csv", "w", encoding="utf-8").write(csv)
    subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless", "--infilter=CSV:44,34,76",
                    "--convert-to", "xlsx", "--outdir", work, work + "/roster.csv"], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shutil.copy(work + "/roster.xlsx", out + "/lo03_roster.xlsx")
    soffice("xls", work + "/roster.xlsx", work, profile)
    shutil.copy(work + "/roster.xls", out + "/lo04_roster.xls")
    with open(work + "/shot.png", "rb") as f:
        shot_b64 = base64.b64encode(f.read()).decode()
    fodp = ('<?xml version="1.0" encoding="UTF-8"?><office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
            'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
            'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" '
            'office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.presentation"><office:body><office:presentation>'
            '<draw:page draw:name="p1"><draw:frame svg:x="1cm" svg:y="1cm" svg:width="20cm" svg:height="2cm"><draw:text-box>'
            '<text:p>项目负责人：%s，电话 %s</text:p></draw:text-box></draw:frame>'
            '<draw:frame svg:x="1cm" svg:y="4cm" svg:width="22cm" svg:height="12.4cm"><draw:image><office:binary-data>%s'
            '</office:binary-data></draw:image></draw:frame></draw:page></office:presentation></office:body></office:document>'
            % (v("袁明辉"), v("13812345698"), shot_b64))
    open(work + "/slides.fodp", "w", encoding="utf-8").write(fodp)
    soffice("pptx", work + "/slides.fodp", work, profile)
    shutil.copy(work + "/slides.pptx", out + "/lo05_slides_screenshot.pptx")
    soffice("ppt", work + "/slides.pptx", work, profile)
    shutil.copy(work + "/slides.ppt", out + "/lo06_slides_screenshot.ppt")


XL_MAIN = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"
XL_MACRO = "application/vnd.ms-excel.sheet.macroEnabled.main+xml"
X = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="%s"' % R


def xlsx(path, sheet, sst=None, styles=None, extra=(), wb_rels=(), overrides=(), main_ct=XL_MAIN, defaults=()):
    parts = [("[Content_Types].xml", content_types(
        [("xl/workbook.xml", main_ct),
         ("xl/worksheets/sheet1.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml")]
        + ([("xl/sharedStrings.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml")] if sst else [])
        + ([("xl/styles.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml")] if styles else [])
        + list(overrides), defaults)),
        ("_rels/.rels", rels([("officeDocument", "xl/workbook.xml", False)])),
        ("xl/workbook.xml", HEAD + '<workbook %s><sheets><sheet name="名单" sheetId="1" r:id="rId1"/></sheets></workbook>' % X),
        ("xl/_rels/workbook.xml.rels", rels([("worksheet", "worksheets/sheet1.xml", False)]
                                            + ([("sharedStrings", "sharedStrings.xml", False)] if sst else [])
                                            + ([("styles", "styles.xml", False)] if styles else []) + list(wb_rels))),
        ("xl/worksheets/sheet1.xml", HEAD + "<worksheet %s><sheetData>%s</sheetData></worksheet>" % (X, sheet))]
    if sst:
        parts.append(("xl/sharedStrings.xml", sst))
    if styles:
        parts.append(("xl/styles.xml", styles))
    write_zip(path, parts + list(extra))


def excel_traps(out):
    # Phonetic runs and a rich-text title: the name with its furigana, a bold 20-point title.
    sst = (HEAD + '<sst %s count="2" uniqueCount="2"><si><r><rPr><b/><sz val="20"/></rPr><t>员工名单</t></r>'
           '<r><t xml:space="preserve"> 联系人%s</t></r></si>'
           '<si><t>%s</t><rPh sb="0" eb="1"><t>ワン</t></rPh><rPh sb="1" eb="3"><t>シャオホン</t></rPh>'
           '<phoneticPr fontId="1"/></si></sst>' % (X, v("马晓东"), v("王晓红")))
    xlsx(out + "/x01_ruby_richtext.xlsx", '<row r="1"><c r="A1" t="s"><v>0</v></c></row>'
         '<row r="2"><c r="A2" t="inlineStr"><is><t>联系人</t></is></c><c r="B2" t="s"><v>1</v></c></row>', sst=sst)
    # A number format's literal text.
    styles = (HEAD + '<styleSheet %s><numFmts count="1"><numFmt numFmtId="164" formatCode="&quot;经办人%s &quot;0"/>'
              '</numFmts><fonts count="1"><font/></fonts><fills count="1"><fill/></fills><borders count="1"><border/></borders>'
              '<cellXfs count="2"><xf numFmtId="0"/><xf numFmtId="164" applyNumberFormat="1"/></cellXfs></styleSheet>'
              % (X, v("胡建军")))
    xlsx(out + "/x02_numfmt.xlsx", '<row r="1"><c r="A1" s="1"><v>42</v></c></row>', styles=styles)
    # A macro project.
    xlsx(out + "/x03_macro.xlsm", '<row r="1"><c r="A1" t="inlineStr"><is><t>本表含宏</t></is></c></row>',
         extra=[("xl/vbaProject.bin", vba_project("' 联系人 %s 手机 %s" % (v("高志远"), v("13812345699"))))],
         wb_rels=[("vbaProject", "vbaProject.bin", False)],
         overrides=[("xl/vbaProject.bin", "application/vnd.ms-office.vbaProject")], main_ct=XL_MACRO)
    # GB18030 shared strings.
    sst_gb = ('<?xml version="1.0" encoding="GB18030"?><sst %s count="1" uniqueCount="1"><si><t>联系人：%s 电话 %s</t></si></sst>'
              % (X, v("林志玲"), v("13812345700"))).encode("gb18030")
    xlsx(out + "/x04_gb18030.xlsx", '<row r="1"><c r="A1" t="s"><v>0</v></c></row>', sst=sst_gb)


PPT_MAIN = "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml"
PPT_MACRO = "application/vnd.ms-powerpoint.presentation.macroEnabled.main+xml"
P = ('xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r="%s" '
     'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"' % R)


def pptx(path, shapes, slide_rels=(), extra=(), pres_rels=(), overrides=(), main_ct=PPT_MAIN, defaults=()):
    grp = ('<p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>')
    parts = [("[Content_Types].xml", content_types(
        [("ppt/presentation.xml", main_ct),
         ("ppt/slides/slide1.xml", "application/vnd.openxmlformats-officedocument.presentationml.slide+xml")]
        + list(overrides), defaults)),
        ("_rels/.rels", rels([("officeDocument", "ppt/presentation.xml", False)])),
        ("ppt/presentation.xml", HEAD + '<p:presentation %s><p:sldIdLst><p:sldId id="256" r:id="rId1"/></p:sldIdLst>'
         '<p:sldSz cx="9144000" cy="6858000"/></p:presentation>' % P),
        ("ppt/_rels/presentation.xml.rels", rels([("slide", "slides/slide1.xml", False)] + list(pres_rels))),
        ("ppt/slides/slide1.xml", HEAD + '<p:sld %s><p:cSld><p:spTree>%s%s</p:spTree></p:cSld></p:sld>' % (P, grp, shapes)),
        ("ppt/slides/_rels/slide1.xml.rels", rels(slide_rels))]
    write_zip(path, parts + list(extra))


def text_shape(text):
    return ('<p:sp><p:nvSpPr><p:cNvPr id="2" name="文本框 1"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr><p:spPr/>'
            '<p:txBody><a:bodyPr/><a:p><a:r><a:t>%s</a:t></a:r></a:p></p:txBody></p:sp>' % text)


def ppt_traps(out):
    shot = contract_screenshot()
    b = io.BytesIO()
    shot.save(b, "PNG")
    pic = ('<p:pic><p:nvPicPr><p:cNvPr id="3" name="图片 2"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill>'
           '<a:blip r:embed="rId1"/></p:blipFill><p:spPr><a:xfrm><a:off x="0" y="1000000"/><a:ext cx="8000000" cy="4500000"/>'
           '</a:xfrm></p:spPr></p:pic>')
    pptx(out + "/p01_screenshot.pptx", text_shape("合同截图") + pic,
         slide_rels=[("image", "../media/image1.png", False)], extra=[("ppt/media/image1.png", b.getvalue())],
         defaults=[("png", "image/png")])
    pptx(out + "/p02_macro.pptm", text_shape("含宏的演示"),
         extra=[("ppt/vbaProject.bin", vba_project("' 负责人 %s" % v("董明珠")))],
         pres_rels=[("vbaProject", "vbaProject.bin", False)],
         overrides=[("ppt/vbaProject.bin", "application/vnd.ms-office.vbaProject")], main_ct=PPT_MACRO)
    pptx(out + "/p03_audio.pptx", text_shape("录音"), slide_rels=[("audio", "../media/media1.mp3", False)],
         extra=[("ppt/media/media1.mp3", mp3_with_id3(v("范志毅")))], defaults=[("mp3", "audio/mpeg")])
    gbk = urllib.parse.quote(v("联系人贾宝玉"), encoding="gbk")
    pptx(out + "/p04_links.pptx",
         '<p:sp><p:nvSpPr><p:cNvPr id="2" name="文本框 1"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr><p:spPr/>'
         '<p:txBody><a:bodyPr/><a:p><a:r><a:rPr><a:hlinkClick r:id="rId1"/></a:rPr><a:t>资料</a:t></a:r></a:p></p:txBody></p:sp>',
         slide_rels=[("hyperlink", "http://example.com/?q=" + gbk, True)])


def main():
    out = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "/tmp/quorl-traps")
    os.makedirs(out, exist_ok=True)
    work, profile = tempfile.mkdtemp(), tempfile.mkdtemp()
    try:
        word_traps(out)
        excel_traps(out)
        ppt_traps(out)
        lo_traps(out, work, profile)
    finally:
        shutil.rmtree(work)
        shutil.rmtree(profile)
    with open(out + "/values.txt", "w", encoding="utf-8") as f:
        f.write("\n".join(VALUES) + "\n")
    with open(out + "/pictures.txt", "w", encoding="utf-8") as f:
        f.write("\n".join(dict.fromkeys(PICTURE_VALUES)) + "\n")
    print(out, len(VALUES), "values")


if __name__ == "__main__":
    main()
