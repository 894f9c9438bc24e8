// The document commands with real files: opening each kind, the reader's failures, output names,
// the overwrite guard (same path, other spellings, links), masked and restored copies, and the page
// commands on documents without pages.
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <chrono>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/err.h"
#include "app/models.h"
#include "commands/documents.h"
#include "fake_handle.h"
#include "quorl/image.h"
#include "quorl/mapping.h"
#include "quorl/paged.h"
#include "quorl/pdfium.h"

namespace quorl::desktop {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::call_command;
using testing::FakeHandle;
using testing::permissions;
using testing::read_file;
using testing::span;
using testing::TempDir;
using testing::write_file;

// Fixture directory given at build time; "../pdf" and "../ocr" reach the fixtures beside it.
const fs::path FIXTURES = QUORL_OFFICE_FIXTURES;

// The text of a small contract as a plain-text file: 张三 at 3..5, 13812345678 at 9..20.
constexpr std::string_view CONTRACT = "联系人张三，手机 13812345678。\n";

class Documents : public ::testing::Test {
protected:
    TempDir dir;
    FakeHandle app{dir.path()};

    fs::path put(const std::string& name, std::string_view bytes) {
        const fs::path p = dir.path() / name;
        write_file(p, bytes);
        return p;
    }
    // overwrite_existing lets a test copy the same fixture again under a name it has already used.
    fs::path copy_fixture(const std::string& fixture, const std::string& name) {
        const fs::path p = dir.path() / name;
        fs::copy_file(FIXTURES / fixture, p, fs::copy_options::overwrite_existing);
        return p;
    }
    Answer open(const fs::path& p) { return call_command(app, "open_path", {{"path", p.string()}}); }
    // The OCR models in the engine, as the model loader leaves them: a blacked-out copy is read back.
    void load_ocr() {
        // The final 0 keeps an ORT_DYLIB_PATH the environment already has.
        setenv("ORT_DYLIB_PATH", QUORL_ORT_LIBRARY, 0);
        ::testing::internal::CaptureStderr();
        load_models(app, dir.path() / "no-recogniser");
        ::testing::internal::GetCapturedStderr();
        // A fatal assertion here only leaves this helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop the test.
        ASSERT_TRUE(app.state().engine.lock()->ocr) << "the OCR models did not load";
    }
    // The path of the document held in state, or nullopt when none is open.
    std::optional<fs::path> open_path() {
        auto doc = app.state().open_doc.lock();
        if (!*doc) return std::nullopt;
        return (*doc)->path;
    }
};

// ---- Opening ---------------------------------------------------------------------------------------

TEST_F(Documents, EachKindOpensWithItsFileInfo) {
    struct Case {
        std::string fixture;  // empty: CONTRACT as text
        std::string name;
        const char* kind;
        const char* export_ext;
        const char* must_contain;
    };
    // Word, macro-enabled Word and an upper-case extension all open as Word with "docx" as
    // export_ext; .md opens as text. The empty must_contain for Excel and PowerPoint always
    // matches, since find of an empty string returns 0.
    const Case cases[] = {
        {"contract.docx", "合同.docx", "Word", "docx", "李晓梅"},
        {"contract.docx", "宏.docm", "Word", "docx", "李晓梅"},
        {"contract.docx", "大写.DOCX", "Word", "docx", "李晓梅"},
        {"roster.xlsx", "名册.xlsx", "Excel", "xlsx", ""},
        {"briefing.pptx", "简报.pptx", "PowerPoint", "pptx", ""},
        {"", "联系人.txt", "文本", "txt", "张三"},
        {"", "notes.md", "文本", "txt", "张三"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = c.fixture.empty() ? put(c.name, CONTRACT) : copy_fixture(c.fixture, c.name);
        auto info = open(p);
        ASSERT_TRUE(info) << page_text(info.error());
        std::vector<std::string> keys;
        // The answer keeps its keys in insertion order, so this checks the order in which the file
        // info is written.
        for (const auto& [k, v] : info->items()) keys.push_back(k);
        EXPECT_EQ(keys, (std::vector<std::string>{"name", "kind", "text", "converted_from", "export_ext", "ocr",
                                                  "redactable", "pages", "unread", "read", "pictures"}));
        EXPECT_EQ((*info)["name"], c.name);
        EXPECT_EQ((*info)["kind"], c.kind);
        EXPECT_TRUE((*info)["converted_from"].is_null());
        EXPECT_EQ((*info)["export_ext"], c.export_ext);
        EXPECT_EQ((*info)["ocr"], false);
        EXPECT_EQ((*info)["redactable"], false);
        EXPECT_EQ((*info)["pages"], json::array());
        EXPECT_EQ((*info)["unread"], json::array());
        EXPECT_EQ((*info)["pictures"], json::array());
        const std::string text = (*info)["text"];
        EXPECT_FALSE(text.empty());
        EXPECT_NE(text.find(c.must_contain), std::string::npos);
        EXPECT_EQ(open_path(), p);
        auto doc = app.state().open_doc.lock();
        // The text answered to the page is the text held for the open document.
        EXPECT_EQ((*doc)->doc.text, text);
    }
}

TEST_F(Documents, AFailedOpenAnswersTheReadersMessageAndKeepsTheOpenDocument) {
    const fs::path good = put("好的.txt", CONTRACT);
    ASSERT_TRUE(open(good));
    struct Case {
        fs::path path;
        std::string message;  // the whole answer, or its start when `prefix`
        bool prefix;
    };
    // An unknown extension and a name without one are refused by name (".", with nothing after
    // it); a missing file and a file with a zip signature but no archive are compared only by the
    // start of the message.
    const Case cases[] = {
        {put("表.xyz", "x"), "不支持的文件类型：.xyz", false},
        {dir.path() / "不存在.docx", "打不开", true},
        {put("坏的.docx", "PK\x03\x04 this is no archive"), "文件已损坏，或者不是 Office 文件", true},
        {put("无扩展名", "x"), "不支持的文件类型：.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        auto answer = open(c.path);
        ASSERT_FALSE(answer);
        // rfind with position 0 equals 0 only when the message starts with the expected text.
        if (c.prefix) EXPECT_EQ(page_text(answer.error()).rfind(c.message, 0), 0u) << page_text(answer.error());
        else EXPECT_EQ(page_text(answer.error()), c.message);
        // A failed open leaves the earlier document in place, not an empty state.
        EXPECT_EQ(open_path(), good);  // still open, still exportable
    }
}

TEST_F(Documents, ANameThatIsNotUtf8IsEmptyAndTheFileStillOpens) {
    // The bytes 0xFF 0xFE are not valid UTF-8: the name goes out empty but the contents are still
    // read.
    const fs::path p = put(std::string("bad\xff\xfe.txt"), CONTRACT);
    auto info = open(p);
    ASSERT_TRUE(info) << page_text(info.error());
    EXPECT_EQ((*info)["name"], "");
    EXPECT_EQ((*info)["text"], CONTRACT);
}

TEST_F(Documents, OpenFileUsesTheDialogAndACancelIsNull) {
    // No dialog answer is queued, so the fake dialog counts as cancelled and the command answers
    // null.
    auto cancelled = call_command(app, "open_file");
    ASSERT_TRUE(cancelled);
    EXPECT_TRUE(cancelled->is_null());
    ASSERT_EQ(app.dialogs.size(), 1u);
    const DialogOptions& o = app.dialogs[0].options;
    EXPECT_EQ(app.dialogs[0].kind, "open");
    EXPECT_EQ(o.title, "选择要脱敏的文件");
    EXPECT_FALSE(o.folder);
    ASSERT_EQ(o.filters.size(), 1u);
    EXPECT_EQ(o.filters[0].name, "Word / Excel / PPT / PDF / 图片 / 文本");
    EXPECT_EQ(o.filters[0].extensions,
              (std::vector<std::string>{"docx", "doc",  "xlsx", "xls",  "pptx", "ppt",  "pdf",  "jpg", "jpeg", "png",
                                        "tif",  "tiff", "bmp",  "webp", "docm", "xlsm", "pptm", "txt", "md",   "csv"}));
    EXPECT_FALSE(open_path());

    const fs::path p = copy_fixture("contract.docx", "合同.docx");
    // Queues the path the next dialog returns, as if the user had chosen it.
    app.answer_next_dialog(p);
    auto info = call_command(app, "open_file");
    ASSERT_TRUE(info) << page_text(info.error());
    EXPECT_EQ((*info)["kind"], "Word");
    EXPECT_EQ(open_path(), p);
}

TEST_F(Documents, OpeningOrClosingKeepsTheSessionMapping) {
    // One entry in the session mapping; opening two documents and closing twice must leave exactly
    // that one.
    ASSERT_TRUE(call_command(app, "commit", {{"text", "张三"}, {"spans", {span(0, 2, "Person")}}}));
    ASSERT_TRUE(open(put("a.txt", CONTRACT)));
    ASSERT_TRUE(open(copy_fixture("contract.docx", "b.docx")));
    auto closed = call_command(app, "close_file");
    ASSERT_TRUE(closed);
    EXPECT_TRUE(closed->is_null());
    EXPECT_FALSE(open_path());
    // Closing with nothing open still succeeds.
    EXPECT_TRUE(call_command(app, "close_file"));  // nothing open: still null
    EXPECT_EQ(app.state().session_mapping.lock()->entries.size(), 1u);
}

TEST(PendingFile, HandedOutOnceAsText) {
    TempDir dir;
    FakeHandle app{dir.path()};
    auto none = call_command(app, "take_pending_file");
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->is_null());
    *app.state().pending_file.lock() = fs::path("/tmp/合同\xff.docx");
    auto first = call_command(app, "take_pending_file");
    ASSERT_TRUE(first);
    // A name that is not UTF-8 goes out as a token that finds the same file again.
    EXPECT_EQ(*first, "file:///tmp/%E5%90%88%E5%90%8C%FF.docx");
    EXPECT_EQ(path_from_token(first->get<std::string>()), fs::path("/tmp/合同\xff.docx"));
    // The pending file is handed out once; the second take finds nothing.
    auto again = call_command(app, "take_pending_file");
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->is_null());
}

// ---- Output names ------------------------------------------------------------------------------------

TEST(OutputNames, SiblingTakesEarlierTagsOffInOrder) {
    struct Case {
        const char* source;
        const char* tag;
        const char* ext;
        const char* folder;
        const char* name;
    };
    // A tag already at the end is not doubled: 合同（脱敏）.docx stays as it is under 脱敏 and turns into
    // 合同（还原）.docx under 还原. 合同（脱敏）（脱敏） loses both tags when restored, but 合同（脱敏）（涂黑） keeps 脱敏.
    // Only the last extension is split off (合同.tar.gz). A stem that is only the tag keeps it. A
    // stem that is not UTF-8 becomes 文件.
    const Case cases[] = {
        {"/d/合同.docx", "脱敏", "docx", "/d", "合同（脱敏）.docx"},
        {"/d/合同（脱敏）.docx", "脱敏", "docx", "/d", "合同（脱敏）.docx"},
        {"/d/合同（脱敏）.docx", "还原", "docx", "/d", "合同（还原）.docx"},
        {"/d/合同（脱敏）（脱敏）.docx", "还原", "docx", "/d", "合同（还原）.docx"},
        {"/d/合同（脱敏）（涂黑）.pdf", "还原", "pdf", "/d", "合同（脱敏）（还原）.pdf"},
        {"/d/合同（涂黑）（脱敏）.pdf", "涂黑", "pdf", "/d", "合同（涂黑）.pdf"},
        {"合同.tar.gz", "脱敏", "gz", "", "合同.tar（脱敏）.gz"},
        {"/d/（脱敏）.txt", "脱敏", "txt", "/d", "（脱敏）.txt"},
        {"/d/bad\xff.txt", "脱敏", "txt", "/d", "文件（脱敏）.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const ProposedName n = sibling(c.source, c.tag, c.ext);
        EXPECT_EQ(n.folder, fs::path(c.folder));
        EXPECT_EQ(n.file_name, c.name);
    }
    // A stem at the file name limit is cut at a character boundary and marked: 80 ideographs and an
    // "x" (241 bytes) and the tag (16 bytes with the extension) would make 257.
    std::string stem;
    for (int i = 0; i < 80; ++i) stem += "甲";
    const ProposedName cut = sibling("/d/" + stem + "x.txt", "脱敏", "txt");
    // The cut keeps 78 ideographs (234 bytes) and adds "…" (3 bytes), so with the 16-byte tag and
    // extension the name is 253 bytes.
    EXPECT_EQ(cut.file_name, stem.substr(0, 78 * 3) + "…（脱敏）.txt");
    EXPECT_LE(cut.file_name.size(), kMaxFileNameBytes);
}

// A source the user may read but not write beside (a read-only share, someone else's folder): the
// save dialog opens where the copy can be written.
TEST(OutputNames, ACopyIsProposedWhereItCanBeWritten) {
    TempDir tmp;
    // Opens the temporary directory to every user, so the unprivileged user below can reach the
    // folders inside it.
    fs::permissions(tmp.path(), fs::perms::all);
    const fs::path shared = tmp.path() / "共享";
    const fs::path home = tmp.path() / "home";
    fs::create_directories(shared);
    fs::create_directories(home / "Documents");
    fs::permissions(home, fs::perms::all);
    fs::permissions(home / "Documents", fs::perms::all);
    // Read and search for everyone, write for nobody.
    fs::permissions(shared, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                fs::perms::others_exec | fs::perms::group_read | fs::perms::group_exec);
    EXPECT_EQ(folder_to_propose(shared), shared);  // its owner may write there
    // As another user, HOME is pointed at the test's home: the unwritable share proposes
    // HOME/Documents, while a writable home is proposed as itself.
    EXPECT_TRUE(testing::as_unprivileged_user([&] {
        ::setenv("HOME", home.c_str(), 1);
        return folder_to_propose(shared) == home / "Documents" && folder_to_propose(home) == home;
    }));
}

TEST(OutputNames, ExportExtensionKeepsTheSourcesOwnUnlessConverted) {
    struct Case {
        const char* source;
        FileKind kind;
        std::optional<std::string> converted_from;
        const char* ext;
    };
    // Unconverted sources keep their own extension, letter case included (DOCX, docm, csv).
    // Converted ones take the kind's format, with PDF and pictures becoming docx. No extension, an
    // empty one, or one that is not UTF-8 falls back to the kind's own (txt, pptx, xlsx).
    const Case cases[] = {
        {"/d/a.DOCX", FileKind::Word, std::nullopt, "DOCX"},   {"/d/a.docm", FileKind::Word, std::nullopt, "docm"},
        {"/d/a.csv", FileKind::Text, std::nullopt, "csv"},     {"/d/a.doc", FileKind::Word, "doc", "docx"},
        {"/d/a.XLS", FileKind::Excel, "xls", "xlsx"},          {"/d/a.pdf", FileKind::Pdf, "pdf", "docx"},
        {"/d/a.png", FileKind::Image, "png", "docx"},          {"/d/a", FileKind::Text, std::nullopt, "txt"},
        {"/d/a.", FileKind::PowerPoint, std::nullopt, "pptx"}, {"/d/a.\xff", FileKind::Excel, std::nullopt, "xlsx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        OfficeDoc doc;
        doc.kind = c.kind;
        doc.converted_from = c.converted_from;
        EXPECT_EQ(export_ext(c.source, doc), c.ext);
    }
}

TEST(OverwriteGuard, SameFileByAnyNameIsRefused) {
    TempDir dir;
    const fs::path source = dir.path() / "合同.txt";
    write_file(source, "x");
    const fs::path hard = dir.path() / "硬链接.txt";
    fs::create_hard_link(source, hard);
    const fs::path soft = dir.path() / "软链接.txt";
    fs::create_symlink(source, soft);
    fs::create_directory(dir.path() / "sub");
    const fs::path other = dir.path() / "另一个.txt";
    write_file(other, "x");

    const std::string d = dir.path().string();
    EXPECT_TRUE(would_replace(source, source));
    // A doubled slash, "." and "sub/.." spell the same path; the hard link and the symlink reach
    // the same file by another name.
    EXPECT_TRUE(would_replace(d + "//合同.txt", source));
    EXPECT_TRUE(would_replace(d + "/./合同.txt", source));
    EXPECT_TRUE(would_replace(d + "/sub/../合同.txt", source));
    EXPECT_TRUE(would_replace(hard, source));
    EXPECT_TRUE(would_replace(soft, source));
    // Another file with equal contents is not the same file, and a path that does not exist yet is
    // free.
    EXPECT_FALSE(would_replace(other, source));
    EXPECT_FALSE(would_replace(dir.path() / "新的.txt", source));
    // A source that is gone is still guarded by its path.
    EXPECT_TRUE(would_replace(dir.path() / "不在了.txt", dir.path() / "不在了.txt"));
}

// ---- Masked copies -----------------------------------------------------------------------------------

TEST_F(Documents, ExportWritesAMaskedCopyBesideTheSource) {
    const fs::path source = put("合同.txt", CONTRACT);
    ASSERT_TRUE(open(source));
    const fs::path out = dir.path() / "合同（脱敏）.txt";
    app.answer_next_dialog(out);
    // Three spans, one overlapping another: all three are counted.
    auto result = call_command(app, "export_file",
                               {{"spans", {span(3, 5, "Person"), span(9, 20, "Phone"), span(10, 12, "Number")}}});
    ASSERT_TRUE(result) << page_text(result.error());
    // Compared as dumped text against an ordered object, so "path" must come before "count".
    EXPECT_EQ(result->dump(), nlohmann::ordered_json({{"path", out.string()}, {"count", 3}}).dump());
    // Placeholders are numbered per kind, each starting at 1.
    EXPECT_EQ(read_file(out), "联系人[人名1]，手机 [手机号1]。\n");
    EXPECT_EQ(read_file(source), CONTRACT);

    ASSERT_EQ(app.dialogs.size(), 1u);
    EXPECT_EQ(app.dialogs[0].kind, "save");
    EXPECT_EQ(app.dialogs[0].options.title, "保存脱敏后的文件");
    // The save dialog opens in the source's folder with the sibling name proposed and no file-type
    // filters.
    EXPECT_EQ(app.dialogs[0].options.folder, dir.path());
    EXPECT_EQ(app.dialogs[0].options.file_name, "合同（脱敏）.txt");
    EXPECT_TRUE(app.dialogs[0].options.filters.empty());
    // The export records each placeholder with the value it replaced, so the file can be restored
    // later.
    EXPECT_EQ(app.state().session_mapping.lock()->entries.at("[人名1]"), "张三");
}

TEST_F(Documents, ExportSaysWhatTheCopyLeftOut) {
    // A Word file with a workbook embedded as an object, its picture drawn from the workbook's cells.
    const fs::path source = copy_fixture("embedded.docx", "嵌入.docx");
    ASSERT_TRUE(open(source));
    const fs::path out = dir.path() / "嵌入（脱敏）.docx";
    app.answer_next_dialog(out);
    auto result = call_command(app, "export_file", {{"spans", json::array()}});
    ASSERT_TRUE(result) << page_text(result.error());
    ASSERT_TRUE(result->contains("notice")) << result->dump();
    EXPECT_EQ((*result)["notice"], "副本里 1 个嵌入对象的预览图换成了空白图片：word/media/image1.emf");
}

TEST_F(Documents, ExportRefusesTheSourceByAnyNameAndWritesNothing) {
    const fs::path source = put("合同.txt", CONTRACT);
    ASSERT_TRUE(open(source));
    const fs::path hard = dir.path() / "链接.txt";
    fs::create_hard_link(source, hard);
    // The source itself, a "." spelling of it, and a hard link to it are each refused without
    // writing anything.
    for (const fs::path& chosen : {source, fs::path(dir.path().string() + "/./合同.txt"), hard}) {
        SCOPED_TRACE(chosen.string());
        app.answer_next_dialog(chosen);
        auto result = call_command(app, "export_file", {{"spans", {span(3, 5, "Person")}}});
        ASSERT_FALSE(result);
        EXPECT_EQ(page_text(result.error()), WOULD_OVERWRITE);
        EXPECT_EQ(read_file(source), CONTRACT);
    }
    // A refused export records no placeholders in the session.
    EXPECT_TRUE(app.state().session_mapping.lock()->entries.empty());
}

TEST_F(Documents, ExportRefusesSpansOutsideTheDocumentBeforeAnyDialog) {
    ASSERT_TRUE(open(put("合同.txt", CONTRACT)));
    // 联系人张三，手机 and a space take 0..8, the eleven digits 9..19, then 。 at 20 and the newline at 21:
    // 22 characters.
    const std::size_t n = 22;  // characters of CONTRACT
    // An end one past the last character, and a start after the end, are both refused, and so is
    // the whole request even though its first span is good.
    for (const json& bad : {span(3, n + 1, "Person"), span(5, 3, "Person")}) {
        SCOPED_TRACE(bad.dump());
        auto result = call_command(app, "export_file", {{"spans", {span(3, 5, "Person"), bad}}});
        ASSERT_FALSE(result);
        EXPECT_NE(page_text(result.error()).find("不在文档里"), std::string::npos) << page_text(result.error());
    }
    // The spans are checked before any dialog is shown.
    EXPECT_TRUE(app.dialogs.empty());
    // The last character is still inside.
    app.answer_next_dialog(dir.path() / "out.txt");
    // The span n-1..n, the final newline, is inside the document.
    EXPECT_TRUE(call_command(app, "export_file", {{"spans", {span(n - 1, n, "Custom")}}}));
}

TEST_F(Documents, ExportWithoutADocumentOrWithACancelledDialog) {
    auto none = call_command(app, "export_file", {{"spans", json::array()}});
    ASSERT_FALSE(none);
    EXPECT_EQ(page_text(none.error()), NO_OPEN_FILE);
    auto redacted = call_command(app, "export_redacted", {{"spans", json::array()}});
    ASSERT_FALSE(redacted);
    EXPECT_EQ(page_text(redacted.error()), NO_OPEN_FILE);

    ASSERT_TRUE(open(put("合同.txt", CONTRACT)));
    auto cancelled = call_command(app, "export_file", {{"spans", {span(3, 5, "Person")}}});
    ASSERT_TRUE(cancelled);
    EXPECT_TRUE(cancelled->is_null());
    // A cancelled save leaves the session mapping untouched.
    EXPECT_TRUE(app.state().session_mapping.lock()->entries.empty());
}

TEST_F(Documents, ABlackedOutCopyNeedsPagesAndShowsNoDialog) {
    ASSERT_TRUE(open(copy_fixture("contract.docx", "合同.docx")));
    for (const json& args : {json{{"spans", json::array()}}, json{{"spans", json::array()}, {"manual", nullptr}},
                             json{{"spans", json::array()}, {"manual", {{0, {0.1, 0.1, 0.2, 0.2}}}}}}) {
        auto result = call_command(app, "export_redacted", args);
        ASSERT_FALSE(result);
        EXPECT_EQ(page_text(result.error()), "只有 PDF、扫描件和图片可以导出涂黑版");
    }
    auto outside =
        call_command(app, "export_redacted", {{"spans", json::array()}, {"manual", {{0, {0.1, 0.1, 1.5, 0.2}}}}});
    ASSERT_FALSE(outside);
    EXPECT_EQ(page_text(outside.error()), "涂抹框的坐标应在 0 到 1 之间");
    EXPECT_TRUE(app.dialogs.empty());
}

// A photo whose recognition left two boxes unread: the file info lists them for the page view, and
// the blacked-out copy paints them unless "keep" names them; indices it does not have are
// refused before any dialog.
TEST_F(Documents, UnreadBoxesAreListedAndPaintedUnlessKept) {
    // Builds a recognised photo by hand instead of running recognition.
    OfficeDoc doc;
    doc.kind = FileKind::Image;
    doc.ocr = true;
    doc.converted_from = "jpg";
    doc.text = "甲\n";
    ocr::ScanData scan;
    // A 200 by 100 RGB picture filled with the value 90, one recognised line 甲, and two unread
    // boxes given in pixels as left, top, right, bottom.
    scan.pages.push_back({RgbImage{200, 100, std::vector<std::uint8_t>(200 * 100 * 3, 90)},
                          {ocr::TextLine{"甲", {15}, 10, 10, 20, 20, 0.99f}},
                          {{20, 40, 120, 60}, {150, 10, 190, 90}}});
    // The first character, 甲, has a place in the scan; the second, the newline, has none.
    scan.map = {ocr::ScanChar{0, 0, 0}, std::nullopt};
    doc.set_road(ScanRoad{std::move(scan)});
    const fs::path source = dir.path() / "照片.jpg";
    const json info = file_info(source, doc);
    // Boxes are divided by the picture's size: (20, 40, 120, 60) over 200 by 100 gives 0.1, 0.4,
    // 0.6, 0.6, and (150, 10, 190, 90) gives 0.75, 0.1, 0.95, 0.9.
    const json expected = json::parse("[[0, [0.1, 0.4, 0.6, 0.6]], [0, [0.75, 0.1, 0.95, 0.9]]]");
    ASSERT_EQ(info["unread"].size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(info["unread"][i][0], 0);
        for (std::size_t k = 0; k < 4; ++k)
            EXPECT_NEAR(info["unread"][i][1][k].get<double>(), expected[i][1][k].get<double>(), 1e-6);
    }
    *app.state().open_doc.lock() = std::make_shared<const OpenDocument>(OpenDocument{source, std::move(doc)});

    // Index 2 is past the two boxes and -1 is below them; the message repeats the index as given
    // and the count 2.
    for (const json& keep : {json{2}, json{-1}}) {
        auto bad = call_command(app, "export_redacted", {{"spans", json::array()}, {"keep", keep}});
        ASSERT_FALSE(bad);
        EXPECT_EQ(page_text(bad.error()), "没有第 " + keep[0].dump() + " 个未认清的框（共 2 个）");
    }
    EXPECT_TRUE(app.dialogs.empty());
    // Without the OCR models no copy is made: it could not be read back.
    auto unchecked = call_command(app, "export_redacted", {{"spans", json::array()}});
    ASSERT_FALSE(unchecked);
    EXPECT_EQ(page_text(unchecked.error()), kReadBackNeedsOcrMessage);
    ASSERT_NO_FATAL_FAILURE(load_ocr());
    // The name follows the copy's kind: a PNG chosen under a PDF's name is saved with its own extension.
    const fs::path out = dir.path() / "照片（涂黑）.pdf.png";
    app.answer_next_dialog(dir.path() / "照片（涂黑）.pdf");
    auto saved = call_command(app, "export_redacted", {{"spans", json::array()}, {"keep", {1}}});
    ASSERT_TRUE(saved) << page_text(saved.error());
    EXPECT_EQ((*saved)["path"], display_path(out));
    EXPECT_FALSE(fs::exists(dir.path() / "照片（涂黑）.pdf"));
    auto painted = image::decode(read_file(out));
    ASSERT_TRUE(painted) << painted.error().full();
    // (70, 50) lies in the first box (x 20..120, y 40..60) and is painted black; (170, 50) lies in
    // the second (x 150..190, y 10..90), which keep names, and keeps its gray 90.
    EXPECT_EQ(painted->at(70, 50)[0], 0) << "the first box is painted";
    EXPECT_EQ(painted->at(170, 50)[0], 90) << "the second is kept";
    // The chosen extension is compared without regard to case: nothing is added to it.
    const fs::path upper = dir.path() / "照片（涂黑）.PNG";
    app.answer_next_dialog(upper);
    auto saved_upper = call_command(app, "export_redacted", {{"spans", json::array()}, {"keep", {1}}});
    ASSERT_TRUE(saved_upper) << page_text(saved_upper.error());
    EXPECT_EQ((*saved_upper)["path"], display_path(upper));
    EXPECT_TRUE(image::decode(read_file(upper)));
}

// A scan opened in the first moments after start, before the model loader has the OCR models, waits
// for them and is read, instead of being told they are missing; once the loader has settled without
// them the answer is that message.
TEST_F(Documents, AScanOpenedWhileTheModelsLoadWaitsForThem) {
    setenv("ORT_DYLIB_PATH", QUORL_ORT_LIBRARY, 0);
    const fs::path scan = copy_fixture("../ocr/line.png", "照片.png");
    // Marks the OCR models as being loaded, so an opening of a scan waits for them instead of
    // failing.
    app.state().ocr_load.begin();  // as start-up does before the loader runs
    std::atomic<bool> waited{false};
    {
        // jthread joins at the end of the block, so the loader has finished before the models are
        // dropped below.
        std::jthread loader([&] {
            // The models come only once the opening waits for them.
            waited = testing::eventually([&] { return app.state().ocr_load.waiting() > 0; });
            ::testing::internal::CaptureStderr();
            load_models(app, dir.path() / "no-recogniser");
            ::testing::internal::GetCapturedStderr();
        });
        auto info = open(scan);
        EXPECT_TRUE(waited) << "the opening did not wait for the models";
        ASSERT_TRUE(info) << page_text(info.error());
        EXPECT_EQ((*info)["ocr"], true);
        EXPECT_NE((*info)["text"].get<std::string>().find("13812345678"), std::string::npos) << (*info)["text"];
    }
    // With the load settled and the models removed, the opening answers the missing-models message
    // at once.
    app.state().engine.lock()->ocr.reset();
    auto without = open(scan);
    ASSERT_FALSE(without);
    EXPECT_EQ(page_text(without.error()), "这是扫描件或图片，需要文字识别，但文字识别模型还没加载好，请稍后再试");
}

// The user stops waiting for a scan's recognition: the opening answers null and keeps nothing, the
// document open before stays open, and the next opening of the scan opens it.
TEST_F(Documents, ACancelledOpeningKeepsNothing) {
    setenv("ORT_DYLIB_PATH", QUORL_ORT_LIBRARY, 0);
    ::testing::internal::CaptureStderr();
    load_models(app, dir.path() / "no-recogniser");
    ::testing::internal::GetCapturedStderr();
    const fs::path text = put("说明.txt", "张三的电话是13812345678。");
    ASSERT_TRUE(open(text));
    const fs::path scan = copy_fixture("../ocr/line.png", "照片.png");
    // Called when the command emits an event: during recognition of the scan the first progress
    // event cancels the opening from inside it.
    app.on_emit = [&](std::string_view event) {
        if (event == "ocr-progress") {
            ASSERT_TRUE(call_command(app, "cancel_open"));
        }
    };
    auto cancelled = open(scan);
    ASSERT_TRUE(cancelled) << page_text(cancelled.error());
    // A cancelled opening answers null, and the text opened before is still the open document.
    EXPECT_TRUE(cancelled->is_null());
    EXPECT_EQ(open_path(), text);
    // Without the hook, the second opening runs to the end.
    app.on_emit = nullptr;
    auto again = open(scan);
    ASSERT_TRUE(again) << page_text(again.error());
    EXPECT_EQ((*again)["ocr"], true);
    EXPECT_EQ(open_path(), scan);
}

TEST_F(Documents, AWordFileIsMaskedAsWordAndRestoredFromTheSession) {
    const fs::path source = copy_fixture("contract.docx", "租房合同.DOCX");
    auto info = open(source);
    ASSERT_TRUE(info) << page_text(info.error());
    const std::string text = (*info)["text"];
    auto spans = call_command(app, "detect", {{"text", text}});
    ASSERT_TRUE(spans) << page_text(spans.error());
    json request = json::array();
    // Each detected span is sent back with only start, end, kind and source.
    for (const auto& s : *spans)
        request.push_back({{"start", s["start"]}, {"end", s["end"]}, {"kind", s["kind"]}, {"source", s["source"]}});
    ASSERT_GE(request.size(), 5u);

    const fs::path masked = dir.path() / "租房合同（脱敏）.DOCX";
    app.answer_next_dialog(masked);
    auto result = call_command(app, "export_file", {{"spans", request}});
    ASSERT_TRUE(result) << page_text(result.error());
    // The proposed name keeps the source's upper-case extension.
    EXPECT_EQ(app.dialogs.back().options.file_name, "租房合同（脱敏）.DOCX");
    EXPECT_EQ((*result)["count"], request.size());
    // The source is byte-for-byte the fixture after the export.
    EXPECT_EQ(read_file(source), read_file(FIXTURES / "contract.docx"));

    // The copy is a Word file that opens, without the values it masked.
    auto reread = OfficeDoc::open(masked);
    ASSERT_TRUE(reread) << reread.error().full();
    for (const char* value : {"13912345678", "110101198507166514", "xiaomei.li@example.cn", "6222 0202 0001 2345 678"})
        EXPECT_EQ(reread->text.find(value), std::string::npos) << value;
    EXPECT_NE(reread->text.find("[手机号1]"), std::string::npos);

    // Restoring it gives the values back in a Word file beside it.
    const fs::path restored = dir.path() / "租房合同（还原）.DOCX";
    app.answer_next_dialog(restored);
    // The restore reads the masked file and uses the session mapping; no document needs to be
    // open.
    auto back = call_command(app, "restore_path", {{"path", masked.string()}});
    ASSERT_TRUE(back) << page_text(back.error());
    EXPECT_EQ(app.dialogs.back().options.file_name, "租房合同（还原）.DOCX");
    auto restored_doc = OfficeDoc::open(restored);
    ASSERT_TRUE(restored_doc) << restored_doc.error().full();
    EXPECT_EQ(restored_doc->text, text);
    // The restored copy is readable and writable by its owner only.
    EXPECT_EQ(permissions(restored), 0600u);
}

// ---- Restored copies ---------------------------------------------------------------------------------

TEST_F(Documents, AMaskedFileComesBackWithItsValues) {
    const fs::path source = put("合同.txt", CONTRACT);
    ASSERT_TRUE(open(source));
    const fs::path masked = dir.path() / "合同（脱敏）.txt";
    app.answer_next_dialog(masked);
    ASSERT_TRUE(call_command(app, "export_file", {{"spans", {span(3, 5, "Person"), span(9, 20, "Phone")}}}));
    // Closing leaves the session mapping, so the restore below still knows the placeholders.
    ASSERT_TRUE(call_command(app, "close_file"));

    // The AI edited the masked file and wrote one placeholder with full-width brackets.
    write_file(masked, "联系人[人名1]，手机 [手机号1]。\n请【人名 1】回电。[人名9]\n");
    const fs::path restored = dir.path() / "合同（还原）.txt";
    app.answer_next_dialog(restored);
    auto result = call_command(app, "restore_path", {{"path", masked.string()}});
    ASSERT_TRUE(result) << page_text(result.error());
    EXPECT_EQ(result->dump(), nlohmann::ordered_json({{"path", restored.string()}, {"count", 3}}).dump());
    EXPECT_EQ(read_file(restored), "联系人张三，手机 13812345678。\n请张三回电。[人名9]\n");
    EXPECT_EQ(permissions(restored), 0600u);
    ASSERT_EQ(app.dialogs.size(), 2u);
    EXPECT_EQ(app.dialogs[1].options.title, "保存还原后的文件");
    EXPECT_EQ(app.dialogs[1].options.file_name, "合同（还原）.txt");
    EXPECT_FALSE(open_path());  // restoring neither uses nor opens a document

    // Choosing the masked file itself is refused.
    app.answer_next_dialog(masked);
    auto self = call_command(app, "restore_path", {{"path", masked.string()}});
    ASSERT_FALSE(self);
    EXPECT_EQ(page_text(self.error()), WOULD_OVERWRITE);
}

TEST_F(Documents, RestoreWithoutKnownPlaceholdersShowsNoDialog) {
    // A file whose only placeholder the session does not know is refused before any dialog.
    const fs::path plain = put("回复.txt", "这里没有占位符，只有[人名7]。");
    auto result = call_command(app, "restore_path", {{"path", plain.string()}});
    ASSERT_FALSE(result);
    EXPECT_EQ(page_text(result.error()), NO_PLACEHOLDERS);
    EXPECT_TRUE(app.dialogs.empty());

    auto unreadable = call_command(app, "restore_path", {{"path", (dir.path() / "x.xyz").string()}});
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(page_text(unreadable.error()), "不支持的文件类型：.xyz");

    // restore_file asks for the file with the open dialog; a cancel answers null.
    auto cancelled = call_command(app, "restore_file");
    ASSERT_TRUE(cancelled);
    EXPECT_TRUE(cancelled->is_null());
    EXPECT_EQ(app.dialogs.back().options.title, "选择要还原的文件");
}

// A placeholder that an imported mapping made stand for two values stays as written in the restored
// copy, and the answer says which; a file with nothing else to restore is refused naming it.
TEST_F(Documents, ClashingPlaceholdersStayAsWrittenAndAreNamed) {
    {
        // The session maps [人名1] to 丁芳 and [手机号1] to the phone; the imported mapping makes [人名1]
        // stand for 黄静 as well.
        auto session = app.state().session_mapping.lock();
        session->placeholder(Kind::Person, "丁芳");
        session->placeholder(Kind::Phone, "13812345678");
        session->merge(mask::mapping_from_json(R"({"entries":{"[人名1]":"黄静"}})").value());
    }
    const fs::path reply = put("回复.txt", "联系人[人名1]，手机 [手机号1]。");
    const fs::path restored = dir.path() / "回复（还原）.txt";
    app.answer_next_dialog(restored);
    auto result = call_command(app, "restore_path", {{"path", reply.string()}});
    ASSERT_TRUE(result) << page_text(result.error());
    // Only the phone is restored; the clashing name is counted out and named in the notice.
    EXPECT_EQ((*result)["count"], 1);
    EXPECT_EQ((*result)["notice"],
              "占位符 [人名1] 在本次会话和导入的映射表里对应不同的原文，副本里保留原样，请对照映射表手动改");
    EXPECT_EQ(read_file(restored), "联系人[人名1]，手机 13812345678。");

    // With only the clashing placeholder there is nothing to restore, so the request is refused
    // and the placeholder named.
    const fs::path only = put("只有冲突.txt", "联系人[人名1]。");
    auto refused = call_command(app, "restore_path", {{"path", only.string()}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(page_text(refused.error()),
              "这个文件里的占位符 [人名1] 在本次会话和导入的映射表里对应不同的原文，无法确定换回哪一个，没有还原");
}

// ---- Pages -------------------------------------------------------------------------------------------

TEST_F(Documents, PageCommandsOnDocumentsWithoutPages) {
    auto no_doc = call_command(app, "page_image", {{"page", 0}, {"width", 800}});
    ASSERT_FALSE(no_doc);
    EXPECT_EQ(page_text(no_doc.error()), NO_OPEN_FILE);
    // With nothing open, span_boxes answers an empty list without checking the ranges, unlike the
    // range check below once a document is open.
    auto boxes_none = call_command(app, "span_boxes", {{"ranges", {{0, 2}, {999, 1000}}}});
    ASSERT_TRUE(boxes_none);
    EXPECT_EQ(*boxes_none, json::array());

    ASSERT_TRUE(open(copy_fixture("contract.docx", "合同.docx")));
    for (const char* command : {"page_image", "auto_boxes"}) {
        auto answer = call_command(app, command, {{"page", 0}, {"width", 800}});
        ASSERT_FALSE(answer);
        EXPECT_EQ(page_text(answer.error()), "这个文件没有页面");
    }
    auto boxes = call_command(app, "span_boxes", {{"ranges", {{0, 2}, {3, 5}}}});
    ASSERT_TRUE(boxes);
    // A document without pages answers one empty box list per range.
    EXPECT_EQ(boxes->dump(), "[[],[]]");
    auto outside = call_command(app, "span_boxes", {{"ranges", {{0, 2}, {3, 100000}}}});
    ASSERT_FALSE(outside);
    EXPECT_NE(page_text(outside.error()).find("不在文档里"), std::string::npos);
}

TEST_F(Documents, PageCommandsOnAPdfWithATextLayer) {
    // Skipped, not failed, where the PDFium library is not available.
    if (!pdfium::check()) GTEST_SKIP() << "PDFium is not bound (run scripts/setup)";
    auto info = open(copy_fixture("../pdf/contract.pdf", "合同.pdf"));
    ASSERT_TRUE(info) << page_text(info.error());
    EXPECT_EQ((*info)["redactable"], true);
    ASSERT_FALSE((*info)["pages"].empty());
    // Each page entry holds two values.
    EXPECT_EQ((*info)["pages"][0].size(), 2u);

    auto picture = call_command(app, "page_image", {{"page", 0}, {"width", 600}});
    ASSERT_TRUE(picture) << page_text(picture.error());
    EXPECT_TRUE(picture->get<std::string>().starts_with("data:image/jpeg;base64,/9j/"));
    const std::size_t pages = (*info)["pages"].size();
    // The page count is one past the last index; the message counts pages from 1, so it names page
    // pages + 1.
    auto past = call_command(app, "page_image", {{"page", pages}, {"width", 600}});
    ASSERT_FALSE(past);
    EXPECT_EQ(page_text(past.error()), "没有第 " + std::to_string(pages + 1) + " 页");

    auto marks = call_command(app, "auto_boxes", {{"page", 0}});
    ASSERT_TRUE(marks) << page_text(marks.error());
    EXPECT_TRUE(marks->is_array());

    // The first two characters of the text lie on the first page, inside it.
    auto boxes = call_command(app, "span_boxes", {{"ranges", {{0, 2}}}});
    ASSERT_TRUE(boxes);
    ASSERT_EQ(boxes->size(), 1u);
    ASSERT_FALSE((*boxes)[0].empty());
    const auto& first = (*boxes)[0][0];
    EXPECT_EQ(first[0], 0);
    for (int k = 0; k < 4; ++k) {
        // Box coordinates are fractions of the page, each between 0 and 1.
        EXPECT_GE(first[1][k].get<double>(), 0.0);
        EXPECT_LE(first[1][k].get<double>(), 1.0);
    }
}

TEST_F(Documents, APdfIsBlackedOutIntoAPictureOnlyPdfBesideIt) {
    if (!pdfium::check()) GTEST_SKIP() << "PDFium is not bound (run scripts/setup)";
    const fs::path source = copy_fixture("../pdf/contract.pdf", "合同.pdf");
    const std::string original = read_file(source);
    auto info = open(source);
    ASSERT_TRUE(info) << page_text(info.error());
    auto spans = call_command(app, "detect", {{"text", (*info)["text"]}});
    ASSERT_TRUE(spans) << page_text(spans.error());
    json request = json::array();
    for (const auto& s : *spans)
        request.push_back({{"start", s["start"]}, {"end", s["end"]}, {"kind", s["kind"]}, {"source", s["source"]}});
    ASSERT_GE(request.size(), 5u);
    // The blacked-out copy is read back, so the OCR models must be in the engine.
    ASSERT_NO_FATAL_FAILURE(load_ocr());

    // The masked copy of the PDF is a Word file: its proposed name says it came from the PDF, so that it
    // is not the name of the copy of a 合同.docx beside it.
    auto masked = call_command(app, "export_file", {{"spans", request}});
    ASSERT_TRUE(masked) << page_text(masked.error());
    // The masked copy of a PDF is Word, and the proposed name marks it as coming from the PDF.
    EXPECT_EQ(app.dialogs.back().options.file_name, "合同（PDF，脱敏）.docx");

    const fs::path out = dir.path() / "合同（涂黑）.pdf";
    app.answer_next_dialog(out);
    // The detected spans and one manual box at the top left of page 0.
    auto result = call_command(app, "export_redacted", {{"spans", request}, {"manual", {{0, {0.0, 0.0, 0.2, 0.1}}}}});
    ASSERT_TRUE(result) << page_text(result.error());
    EXPECT_EQ(app.dialogs.back().options.file_name, "合同（涂黑）.pdf");
    EXPECT_EQ((*result)["count"], request.size());
    const std::string copy = read_file(out);
    EXPECT_TRUE(copy.starts_with("%PDF-1.5\n"));
    auto layer = pdfium::layout(copy);
    ASSERT_TRUE(layer) << layer.error().full();
    // The copy's text layer holds only spaces and line breaks: no text survives.
    EXPECT_EQ(layer->text.find_first_not_of(" \r\n"), std::string::npos) << "no text survives: " << layer->text;
    EXPECT_EQ(read_file(source), original);

    // Saving over the PDF itself is refused and leaves it as it was.
    app.answer_next_dialog(source);
    auto over = call_command(app, "export_redacted", {{"spans", request}});
    ASSERT_FALSE(over);
    EXPECT_EQ(page_text(over.error()), WOULD_OVERWRITE);
    EXPECT_EQ(read_file(source), original);
}

TEST(Pages, WidthIsClamped) {
    // Widths are held between 200 and 2400; values inside pass unchanged.
    EXPECT_EQ(clamp_page_width(50), 200u);
    EXPECT_EQ(clamp_page_width(200), 200u);
    EXPECT_EQ(clamp_page_width(1200), 1200u);
    EXPECT_EQ(clamp_page_width(5000), 2400u);
}

TEST(Reveal, ShowsTheFolderAndSaysWhenTheOpenerIsMissing) {
    TempDir dir;
    const fs::path file = dir.path() / "out.txt";
    write_file(file, "x");
    // A file gives its folder, a folder gives itself, and a bare relative name that does not exist
    // is returned as is.
    EXPECT_EQ(folder_to_reveal(file), dir.path());
    EXPECT_EQ(folder_to_reveal(dir.path()), dir.path());
    EXPECT_EQ(folder_to_reveal("out.txt"), fs::path("out.txt"));

    FakeHandle app{dir.path()};
    const char* old = std::getenv("PATH");
    const std::string saved = old ? old : "";
    ::setenv("PATH", (dir.path() / "empty").c_str(), 1);
    auto answer = call_command(app, "reveal", {{"path", file.string()}});
    ::setenv("PATH", saved.c_str(), 1);
    ASSERT_FALSE(answer);
    EXPECT_EQ(page_text(answer.error()).rfind("无法打开文件夹：", 0), 0u) << page_text(answer.error());
}

// Nothing but an existing local path reaches the opener, which would open an address in the browser.
TEST(Reveal, OnlyAnExistingLocalPathIsOpened) {
    TempDir dir;
    FakeHandle app{dir.path()};
    // A web address, a file URL, a mail address, a relative path, the empty string and a missing
    // file are each refused with the same message.
    const std::string paths[] = {"https://example.com/",
                                 "file:///tmp",
                                 "mailto:a@b.c",
                                 "relative/folder",
                                 "",
                                 (dir.path() / "missing" / "x.docx").string()};
    for (const std::string& path : paths) {
        auto answer = call_command(app, "reveal", {{"path", path}});
        ASSERT_FALSE(answer) << path;
        EXPECT_EQ(page_text(answer.error()), "只能打开本机上已有的文件或文件夹") << path;
    }
}

}  // namespace
}  // namespace quorl::desktop
