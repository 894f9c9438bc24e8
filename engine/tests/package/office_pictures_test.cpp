// Pictures inside Office packages: recognised when the document is opened (their text part of the
// document text), painted in the masked copy where a masked value stands (same format and size,
// re-encoded), and replaced by blanks of the same size when they cannot be decoded or were not
// recognised. The masked copy's picture is read back by recognition, as an attacker would.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "office_package_builder.h"
#include "ort_test_support.h"
#include "package/pictures.h"
#include "quorl/image.h"
#include "quorl/mapping.h"
#include "quorl/ocr.h"
#include "quorl/office.h"
#include "render_text.h"

namespace quorl {
namespace {

using office_test::base;
using office_test::entries_of;
using office_test::kDecl;
using office_test::Package;

const std::string kPhone = "13912345678";

class Pictures : public ort_testing::WithOcrModels {
protected:
    // A screenshot-like picture: two lines of text, the second with a phone number.
    static RgbImage screenshot() {
        return bench::render_lines({"合同附件：联系方式", "联系电话：" + kPhone}, 640, 150, 20, 30.0);
    }

    // A Word document whose body shows the picture `name` (`bytes`) after a paragraph of `text`.
    static std::string word_with_picture(const std::string& text, const std::string& name, const std::string& bytes) {
        Package p = base(FileKind::Word);
        p.set("word/document.xml",
              kDecl + R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)" +
                  "<w:body><w:p><w:r><w:t>" + text + "</w:t></w:r></w:p></w:body></w:document>");
        p.set("word/" + name, bytes);
        p.relate("word/document.xml", "rIdP", "image", name);
        return p.zip();
    }

    // The text recognition reads in the copy's picture `name`.
    static std::string read_back(const std::string& copy, const std::string& name) {
        for (const auto& [entry, bytes] : entries_of(copy)) {
            if (entry != name) continue;
            auto picture = office::decode_picture(bytes, office::picture_format(entry, bytes));
            if (!picture) return "<" + picture.error().full() + ">";
            auto read = ocr::ocr_pages({*picture}, models, {});
            return read ? read->text : std::string();
        }
        return "<missing>";
    }
};
// In every format a picture comes in, and turned on its side, the phone number recognition finds in
// it is part of the document text, and the copy's picture, same format and size, no longer shows it.
TEST_F(Pictures, APhoneNumberInAPictureIsPaintedInEveryFormat) {
    const RgbImage shot = screenshot();
    struct Case {
        const char* what;
        std::string name, bytes;
        std::uint32_t width, height;
    };
    const Case cases[] = {
        {"PNG", "media/a.png", *image::encode_png(shot), shot.width, shot.height},
        {"JPEG", "media/a.jpeg", *image::encode_jpeg(shot, 92), shot.width, shot.height},
        {"GIF", "media/a.gif", *image::encode_gif(shot), shot.width, shot.height},
        {"BMP", "media/a.bmp", *image::encode_bmp(shot), shot.width, shot.height},
        {"TIFF", "media/a.tif", *image::encode_tiff(shot), shot.width, shot.height},
        {"a picture lying on its side", "media/b.png", *image::encode_png(image::rotate90(shot)), shot.height,
         shot.width},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto doc = OfficeDoc::open_zip(FileKind::Word, word_with_picture("附件见图", c.name, c.bytes), models);
        ASSERT_TRUE(doc.has_value()) << doc.error().full();
        ASSERT_NE(doc->text.find(kPhone), std::string::npos) << doc->text;
        const auto pictures = doc->pictures();
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_EQ(pictures[0].state, PackagePicture::State::Read);
        EXPECT_FALSE(doc->picture_boxes(pictures[0].start, pictures[0].end).empty());

        mask::Mapping mapping;
        auto copy = doc->write_masked(office_test::spans_of(doc->text, {{kPhone, Kind::Phone}}), mapping);
        ASSERT_TRUE(copy.has_value()) << copy.error().full();
        const std::string back = read_back(copy->bytes, "word/" + c.name);
        EXPECT_EQ(back.find(kPhone), std::string::npos) << back;
        EXPECT_NE(back.find("联系电话"), std::string::npos) << "the rest of the picture stays: " << back;
        for (const auto& [entry, bytes] : entries_of(copy->bytes)) {
            if (entry != "word/" + c.name) continue;
            EXPECT_EQ(office::picture_format(entry, bytes), office::picture_format(entry, c.bytes));
            auto picture = office::decode_picture(bytes, office::picture_format(entry, bytes));
            ASSERT_TRUE(picture.has_value());
            EXPECT_EQ(picture->width, c.width);
            EXPECT_EQ(picture->height, c.height);
        }
        ASSERT_FALSE(copy->notices.empty());
        EXPECT_NE(copy->notices[0].find("word/" + c.name + "（"), std::string::npos) << copy->notices[0];
    }
}

// A picture of more pixels than recognition reads (a poster, a scan at a huge resolution) is read,
// shown and painted at the smaller size it is decoded at: its number is found and painted over, and
// the copy keeps the picture, smaller, instead of blanking it for a size mismatch.
TEST_F(Pictures, APictureLargerThanRecognitionReadsIsPaintedAtItsReadSize) {
    // 9,000 × 4,500 pixels is just over the limit: halved on each side.
    const RgbImage poster = bench::render_lines({"合同附件：联系方式", "联系电话：" + kPhone}, 9000, 4500, 40, 60.0);
    ASSERT_GT(std::uint64_t{poster.width} * poster.height, kMaxScanPixels);
    const std::string png = *image::encode_png(poster);
    auto doc = OfficeDoc::open_zip(FileKind::Word, word_with_picture("附件见图", "media/big.png", png), models);
    ASSERT_TRUE(doc.has_value()) << doc.error().full();
    ASSERT_NE(doc->text.find(kPhone), std::string::npos) << doc->text;
    const auto pictures = doc->pictures();
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].width, 4500u);
    EXPECT_EQ(pictures[0].height, 2250u);
    EXPECT_TRUE(doc->picture_image(0, 800).has_value());

    mask::Mapping mapping;
    auto copy = doc->write_masked(office_test::spans_of(doc->text, {{kPhone, Kind::Phone}}), mapping);
    ASSERT_TRUE(copy.has_value()) << copy.error().full();
    const std::string back = read_back(copy->bytes, "word/media/big.png");
    EXPECT_EQ(back.find(kPhone), std::string::npos) << back;
    EXPECT_NE(back.find("联系电话"), std::string::npos) << "painted, not blanked: " << back;
    std::string notices;
    for (const auto& n : copy->notices) notices += n;
    EXPECT_NE(notices.find("word/media/big.png（"), std::string::npos) << notices;
}

// A value masked in the body is painted in the picture too, with the same placeholder, and the
// picture's text joins detection: the document text holds both places.
TEST_F(Pictures, AValueInTheBodyAndInAPictureIsMaskedInBoth) {
    auto doc = OfficeDoc::open_zip(
        FileKind::Word, word_with_picture("联系电话：" + kPhone, "media/a.png", *image::encode_png(screenshot())),
        models);
    ASSERT_TRUE(doc.has_value()) << doc.error().full();
    const auto first = doc->text.find(kPhone);
    ASSERT_NE(doc->text.find(kPhone, first + 1), std::string::npos) << doc->text;
    mask::Mapping mapping;
    const CharText ct(doc->text);
    const Span body{ct.ch(first), ct.ch(first + kPhone.size()), Kind::Phone};  // the body's place only
    auto copy = doc->write_masked({&body, 1}, mapping);
    ASSERT_TRUE(copy.has_value()) << copy.error().full();
    EXPECT_EQ(read_back(copy->bytes, "word/media/a.png").find(kPhone), std::string::npos);
    EXPECT_EQ(copy->text.find(kPhone), std::string::npos) << copy->text;
    EXPECT_EQ(mapping.entries.size(), 1u);
}

// Pictures that cannot be decoded (drawings, damaged files) or were not recognised become blanks of
// the same size in their own format, each named in the notices; a restored copy leaves them alone.
TEST_F(Pictures, UndecodableAndUnreadPicturesBecomeBlanksOfTheSameSize) {
    const std::string png = *image::encode_png(screenshot());
    const std::string emf = [] {
        std::string e(88, '\0');
        e[0] = 1, e[4] = 88;                                 // EMR_HEADER of 88 bytes
        e[40] = ' ', e[41] = 'E', e[42] = 'M', e[43] = 'F';  // signature
        e[24] = '\x10', e[28] = '\x20';                      // a frame
        return e + std::string("\x0E\0\0\0\x14\0\0\0\0\0\0\0\0\0\0\0\x14\0\0\0", 20) + "电话13912345678";
    }();
    struct Case {
        const char* what;
        std::string name, bytes;
        const ocr::Ocr* ocr;
        std::string notice;
    };
    const Case cases[] = {
        {"an EMF drawing", "media/a.emf", emf, models, "无法识别文字的图片"},
        {"an SVG drawing", "media/a.svg",
         R"(<svg xmlns="http://www.w3.org/2000/svg" width="300" height="80"><text>电话13912345678</text></svg>)",
         models, "无法识别文字的图片"},
        {"a damaged PNG", "media/a.png", png.substr(0, 60) + "电话13912345678", models, "无法识别文字的图片"},
        {"a picture opened without recognition", "media/a.png", png, nullptr, "没有经过文字识别"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string zip = word_with_picture("附件见图", c.name, c.bytes);
        auto doc = OfficeDoc::open_zip(FileKind::Word, zip, c.ocr);
        ASSERT_TRUE(doc.has_value()) << doc.error().full();
        EXPECT_EQ(doc->needs_ocr(), c.ocr == nullptr);
        mask::Mapping mapping;
        auto copy = doc->write_masked({}, mapping);
        ASSERT_TRUE(copy.has_value()) << copy.error().full();
        std::string blank;
        for (const auto& [entry, bytes] : entries_of(copy->bytes))
            if (entry == "word/" + c.name) blank = bytes;
        ASSERT_FALSE(blank.empty());
        EXPECT_EQ(blank.find(kPhone), std::string::npos);
        EXPECT_EQ(office::picture_format("word/" + c.name, blank), office::picture_format("word/" + c.name, c.bytes));
        if (c.name.ends_with(".emf")) {
            EXPECT_EQ(blank.substr(8, 32), c.bytes.substr(8, 32)) << "the frame stays";
        }
        if (c.name.ends_with(".svg")) {
            EXPECT_NE(blank.find(R"(width="300" height="80")"), std::string::npos) << blank;
        }
        if (c.name.ends_with(".png")) {
            auto picture = image::decode(blank);
            ASSERT_TRUE(picture.has_value());
            EXPECT_EQ(picture->width, 640u);
            EXPECT_EQ(picture->height, 150u);
        }
        std::string notices;
        for (const auto& n : copy->notices) notices += n;
        EXPECT_NE(notices.find(c.notice), std::string::npos) << notices;
        EXPECT_NE(notices.find("word/" + c.name), std::string::npos) << notices;

        auto restored = doc->write_restored(mapping);
        ASSERT_TRUE(restored.has_value());
        for (const auto& [entry, bytes] : entries_of(restored->bytes))
            if (entry == "word/" + c.name) {
                EXPECT_EQ(bytes, c.bytes);
            }
    }
}

// A photo with no text keeps its pixels and loses what its metadata says of the photographer.
TEST_F(Pictures, APhotoWithoutTextLosesItsMetadataOnly) {
    RgbImage photo;
    photo.width = 320;
    photo.height = 200;
    photo.pixels.assign(320 * 200 * 3, 180);
    const std::string jpeg = *image::encode_jpeg(photo, 90);
    const std::string exif = std::string("Exif\0\0", 6) + "Artist 吕春燕";
    std::string segment = "\xFF\xE1";
    segment += static_cast<char>((exif.size() + 2) >> 8);
    segment += static_cast<char>((exif.size() + 2) & 0xFF);
    const std::string tagged = jpeg.substr(0, 2) + segment + exif + jpeg.substr(2);
    auto doc = OfficeDoc::open_zip(FileKind::Word, word_with_picture("附件见图", "media/p.jpeg", tagged), models);
    ASSERT_TRUE(doc.has_value()) << doc.error().full();
    mask::Mapping mapping;
    auto copy = doc->write_masked(office_test::spans_of(doc->text, {{"吕春燕", Kind::Person}}), mapping);
    ASSERT_TRUE(copy.has_value()) << copy.error().full();
    for (const auto& [entry, bytes] : entries_of(copy->bytes))
        if (entry == "word/media/p.jpeg") {
            EXPECT_EQ(bytes, jpeg) << "the photo's own bytes, without the EXIF segment";
        }
    std::string notices;
    for (const auto& n : copy->notices) notices += n;
    EXPECT_NE(notices.find("元数据"), std::string::npos) << notices;
}

// A GIF's pixels survive the codec: palette colours exactly, black and white in particular.
TEST(PictureCodecs, GifRoundTripKeepsPaletteColours) {
    RgbImage img;
    img.width = 37;
    img.height = 23;
    for (std::uint32_t i = 0; i < img.width * img.height; ++i) {
        const bool ink = (i / 3 + i / img.width) % 4 == 0;
        const std::uint8_t v = ink ? 0 : 255;
        img.pixels.insert(img.pixels.end(), {v, v, v});
    }
    auto gif = image::encode_gif(img);
    ASSERT_TRUE(gif.has_value());
    auto back = image::decode_gif(*gif);
    ASSERT_TRUE(back.has_value()) << back.error().full();
    EXPECT_EQ(back->width, img.width);
    EXPECT_EQ(back->pixels, img.pixels);
    EXPECT_FALSE(image::decode_gif(gif->substr(0, 20)).has_value()) << "a cut GIF is refused, not read past its end";
}

}  // namespace
}  // namespace quorl
