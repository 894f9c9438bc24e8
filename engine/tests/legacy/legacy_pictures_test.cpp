// Pictures of Word, PowerPoint and Excel 97-2003 files: their picture records read into picture files,
// carried into the package the file is converted into, recognised when it is opened and painted or
// blanked in the masked copy as in a current package. The files are made by LibreOffice
// (engine/tests/fixtures/office/make_pictures.py); the copy's picture is read back by recognition.
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "office_package_builder.h"
#include "ort_test_support.h"
#include "package/pictures.h"
#include "quorl/files.h"
#include "quorl/image.h"
#include "quorl/legacy.h"
#include "quorl/mapping.h"
#include "quorl/ocr.h"
#include "quorl/office.h"

namespace quorl {
namespace {

namespace fs = std::filesystem;
using office_test::entries_of;

const std::string kPhone = "13912345678";

std::string le(std::uint64_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}

// A picture record: version 0, the instance, the type, the length, the body.
std::string blip(std::uint16_t type, std::uint16_t instance, const std::string& body) {
    return le(static_cast<std::uint32_t>(instance) << 4, 2) + le(type, 2) + le(body.size(), 4) + body;
}

RgbImage grey(std::uint32_t w, std::uint32_t h) {
    RgbImage img;
    img.width = w;
    img.height = h;
    for (std::uint32_t i = 0; i < w * h; ++i) {
        const auto v = static_cast<std::uint8_t>(i % 7 * 30);
        img.pixels.insert(img.pixels.end(), {v, v, v});
    }
    return img;
}

// Records in every form a file stores them become the picture files a package holds: bitmaps as
// they are (a DIB given its file header), drawings inflated, damaged ones as what they hold.
TEST(LegacyPictures, RecordsBecomePictureFiles) {
    const RgbImage img = grey(30, 20);
    const std::string png = *image::encode_png(img), bmp = *image::encode_bmp(img);
    const std::string emf = [] {
        std::string e(88, '\0');
        e[0] = 1, e[4] = 88;
        e[40] = ' ', e[41] = 'E', e[42] = 'M', e[43] = 'F';
        return e;
    }();
    std::string deflated(compressBound(emf.size()), '\0');
    uLongf n = deflated.size();
    ASSERT_EQ(
        compress(reinterpret_cast<Bytef*>(deflated.data()), &n, reinterpret_cast<const Bytef*>(emf.data()), emf.size()),
        Z_OK);
    deflated.resize(n);
    const std::string id(16, '\x5A');
    // The drawing header: inflated size, bounds, shown size in EMU, stored size, compression, filter.
    const auto drawing = [&](const std::string& data, std::uint32_t inflated, char compression) {
        return id + le(inflated, 4) + std::string(16, '\0') + le(1828800, 4) + le(914400, 4) + le(data.size(), 4) +
               compression + '\xFE' + data;
    };
    struct Case {
        const char* what;
        std::string stream;
        std::string extension, bytes;  // bytes empty: the picture must decode to `img`
        std::uint64_t cx, cy;
    };
    const Case cases[] = {
        {"a PNG between other bytes", "noise" + blip(0xF01E, 0x6E0, id + '\xFF' + png) + "more", "png", png, 30 * 9525,
         20 * 9525},
        {"a PNG with two ids", blip(0xF01E, 0x6E1, id + id + '\xFF' + png), "png", png, 30 * 9525, 20 * 9525},
        {"a DIB", blip(0xF01F, 0x7A8, id + '\xFF' + bmp.substr(14)), "bmp", "", 30 * 9525, 20 * 9525},
        {"a deflated EMF", blip(0xF01A, 0x3D4, drawing(deflated, emf.size(), 0)), "emf", emf, 1828800, 914400},
        {"an EMF stored as it is", blip(0xF01A, 0x3D4, drawing(emf, emf.size(), '\xFE')), "emf", emf, 1828800, 914400},
        {"an EMF whose deflated data is damaged", blip(0xF01A, 0x3D4, drawing("\x78\x9C\xFF\xFF", emf.size(), 0)),
         "emf", "\x78\x9C\xFF\xFF", 1828800, 914400},
        {"a PNG cut off by the end of the stream", blip(0xF01E, 0x6E0, id + '\xFF' + png).substr(0, 60), "png",
         png.substr(0, 60 - 25), 30 * 9525, 20 * 9525},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<legacy::Picture> out;
        legacy::scan_blips(c.stream, out);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].extension, c.extension);
        if (c.bytes.empty()) {
            auto back = image::decode(out[0].bytes);
            ASSERT_TRUE(back.has_value()) << back.error().full();
            EXPECT_EQ(back->pixels, img.pixels);
        } else {
            EXPECT_EQ(out[0].bytes, c.bytes);
        }
        EXPECT_EQ(out[0].cx, c.cx);
        EXPECT_EQ(out[0].cy, c.cy);
    }
    std::vector<legacy::Picture> none;
    legacy::scan_blips(blip(0xF01E, 0x6E0, "short") + blip(0xF01E, 0x123, id + '\xFF' + png), none);
    EXPECT_TRUE(none.empty()) << "a record too short for its ids, or of another instance, is no picture";
}

class LegacyPictureFiles : public ort_testing::WithOcrModels {
protected:
    static std::string fixture(const std::string& name) {
        auto bytes = files::read_bounded(fs::path(QUORL_FIXTURES) / "office" / name, 1 << 20);
        EXPECT_TRUE(bytes.has_value()) << name;
        return bytes ? std::move(*bytes) : std::string();
    }
    static FileKind kind_of(const std::string& name) {
        return name.ends_with(".doc")   ? FileKind::Word
               : name.ends_with(".ppt") ? FileKind::PowerPoint
                                        : FileKind::Excel;
    }
    // The copy's entry and bytes of its one picture.
    static std::pair<std::string, std::string> picture_of(const std::string& copy) {
        for (const auto& [entry, bytes] : entries_of(copy))
            if (entry.find("/media/") != std::string::npos) return {entry, bytes};
        return {};
    }
};
// The phone number in the picture of each 97-2003 file is part of the document text and is painted in
// the copy's picture, which keeps its label and its size.
TEST_F(LegacyPictureFiles, APhoneNumberInAPictureIsFoundAndPainted) {
    for (const std::string name : {"pictures.doc", "pictures.ppt", "pictures.xls"}) {
        SCOPED_TRACE(name);
        auto doc = OfficeDoc::open_office(kind_of(name), name.substr(name.size() - 3), fixture(name), models, {});
        ASSERT_TRUE(doc.has_value()) << doc.error().full();
        ASSERT_NE(doc->text.find("联系电话：" + kPhone), std::string::npos) << doc->text;
        const auto pictures = doc->pictures();
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_EQ(pictures[0].state, PackagePicture::State::Read);

        mask::Mapping mapping;
        auto copy = doc->write_masked(office_test::spans_of(doc->text, {{kPhone, Kind::Phone}}), mapping);
        ASSERT_TRUE(copy.has_value()) << copy.error().full();
        const auto [entry, bytes] = picture_of(copy->bytes);
        ASSERT_FALSE(entry.empty());
        auto picture = office::decode_picture(bytes, office::picture_format(entry, bytes));
        ASSERT_TRUE(picture.has_value()) << picture.error().full();
        EXPECT_EQ(picture->width, 400u);
        EXPECT_EQ(picture->height, 96u);
        auto back = ocr::ocr_pages({*picture}, models, {});
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->text.find(kPhone), std::string::npos) << back->text;
        EXPECT_NE(back->text.find("联系电话"), std::string::npos) << back->text;
        ASSERT_FALSE(copy->notices.empty());
        EXPECT_NE(copy->notices[0].find(entry + "（"), std::string::npos) << copy->notices[0];
    }
}

// A damaged picture (its file's signature gone) or a damaged record (its type unknown) is blanked in
// the copy and named in its notice; nothing of what it held is copied.
TEST_F(LegacyPictureFiles, ADamagedPictureBecomesABlankNamedInTheNotice) {
    // Each case changes the first occurrence of `find` in the file to `into`.
    struct Case {
        const char* what;
        std::string file, find, into;
    };
    const Case cases[] = {
        {"a Word file's PNG", "pictures.doc", "\x89PNG\r\n", std::string(6, '\0')},
        {"a workbook's PNG", "pictures.xls", "\x89PNG\r\n", std::string(6, '\0')},
        {"a presentation's JPEG", "pictures.ppt", "\xFF\xD8\xFF", std::string(3, '\0')},
        {"a presentation's picture record", "pictures.ppt", "\xA0\x46\x1D\xF0", std::string("\xA0\x46\x00\xF0", 4)},
        {"a workbook's picture record", "pictures.xls", std::string("\x00\x6E\x1E\xF0", 4),
         std::string("\x00\x6E\x00\xF0", 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = fixture(c.file);
        const std::size_t at = bytes.find(c.find);
        ASSERT_NE(at, std::string::npos);
        const std::string held = bytes.substr(at + c.find.size(), 200);  // what the picture held
        bytes.replace(at, c.find.size(), c.into);
        auto doc = OfficeDoc::open_office(kind_of(c.file), c.file.substr(c.file.size() - 3), bytes, models, {});
        ASSERT_TRUE(doc.has_value()) << doc.error().full();
        const auto pictures = doc->pictures();
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_EQ(pictures[0].state, PackagePicture::State::Undecodable);

        mask::Mapping mapping;
        auto copy = doc->write_masked({}, mapping);
        ASSERT_TRUE(copy.has_value()) << copy.error().full();
        const auto [entry, blank] = picture_of(copy->bytes);
        ASSERT_FALSE(entry.empty());
        EXPECT_EQ(blank.find(held), std::string::npos);
        std::string notices;
        for (const auto& n : copy->notices) notices += n;
        EXPECT_NE(notices.find("无法识别文字的图片"), std::string::npos) << notices;
        EXPECT_NE(notices.find(entry), std::string::npos) << notices;
    }
}

}  // namespace
}  // namespace quorl
