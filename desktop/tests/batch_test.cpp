// Batch runs with real files: folder scans (order, filters, depth, the cap, links that loop), the
// folder a copy goes to and its name, whole runs over mixed files with a damaged one in the middle,
// files the engine cannot read yet, cancelling, a second start, and output folders that cannot be made.
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "app/err.h"
#include "commands/batch.h"
#include "commands/documents.h"
#include "fake_handle.h"
#include "quorl/office.h"
#include "quorl/utf8.h"

namespace quorl::desktop {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;
using testing::call_command;
using testing::FakeHandle;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

const fs::path FIXTURES = QUORL_OFFICE_FIXTURES;

// (rel, name) of every candidate, in order.
std::vector<std::pair<std::string, std::string>> listed(const std::vector<BatchFile>& files) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& f : files) out.emplace_back(f.rel, f.name);
    return out;
}

// ---- Candidates ------------------------------------------------------------------------------------

TEST(BatchScan, OrderFiltersAndDepth) {
    TempDir dir;
    const fs::path root = dir.path() / "案卷";
    for (const char* name : {"b.docx", "A.pdf", "a.txt", "c/x.xlsx", "PHOTO.JPG", "报告（涂黑）.pdf",
                             // never listed: lock files, hidden files, own copies, unknown kinds
                             "~$报告.docx", ".hidden.docx", "报告（脱敏）.docx", "报告（还原）2.docx", "notes.rtf",
                             "README", ".git/HEAD.txt", "d1/d2/d3/d4/d5/d6/six.md", "d1/d2/d3/d4/d5/d6/d7/seven.md"})
        write_file(root / name, "x");
    fs::create_directories(root / "empty");

    const auto files = batch_expand({root.string()});
    const std::vector<std::pair<std::string, std::string>> want{
        {"案卷", "A.pdf"},
        {"案卷", "PHOTO.JPG"},
        {"案卷", "a.txt"},
        {"案卷", "b.docx"},
        {"案卷/c", "x.xlsx"},
        {"案卷/d1/d2/d3/d4/d5/d6", "six.md"},
        {"案卷", "报告（涂黑）.pdf"},
    };
    EXPECT_EQ(listed(files), want);
    ASSERT_FALSE(files.empty());
    EXPECT_EQ(files[0].path, (root / "A.pdf").string());
    EXPECT_EQ(files[0].kind, "PDF");
    EXPECT_EQ(files[1].kind, "图片");
    EXPECT_EQ(files[0].size, 1u);

    // The same folder given with a trailing separator.
    EXPECT_EQ(listed(batch_expand({root.string() + "/"})), want);
}

TEST(BatchScan, EachFolderStopsAtTheCapSingleFilesDoNot) {
    TempDir dir;
    const fs::path big = dir.path() / "big";
    fs::create_directories(big / "sub");
    for (int i = 0; i < 1500; ++i) write_file(big / ("f" + std::to_string(10000 + i) + ".txt"), "");
    for (int i = 0; i < 1000; ++i) write_file(big / "sub" / ("g" + std::to_string(10000 + i) + ".txt"), "");
    const fs::path single = dir.path() / "single.txt";
    write_file(single, "x");

    const auto files = batch_expand({big.string(), single.string()});
    ASSERT_EQ(files.size(), 2001u);
    EXPECT_EQ(files[0].name, "f10000.txt");
    EXPECT_EQ(files[1499].name, "f11499.txt");
    EXPECT_EQ(files[1999].name, "g10499.txt");  // sub/ sorts after the f… files
    EXPECT_EQ(files[2000].name, "single.txt");
    EXPECT_EQ(files[2000].rel, "");
}

TEST(BatchScan, LinksThatLoopAreEnteredOnce) {
    TempDir dir;
    const fs::path root = dir.path() / "root";
    write_file(root / "a.txt", "x");
    write_file(root / "sub" / "b.txt", "x");
    fs::create_directory_symlink("..", root / "sub" / "up");  // back to root
    fs::create_directory_symlink(".", root / "sub" / "self");
    fs::create_directory_symlink(root / "sub", root / "again");  // sub by another name

    const auto files = batch_expand({root.string()});
    std::vector<std::string> names;
    for (const auto& f : files) names.push_back(f.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST(BatchScan, DroppedPaths) {
    TempDir dir;
    write_file(dir.path() / "ok.docx", "123");
    write_file(dir.path() / "notes.rtf", "x");
    ::mkfifo((dir.path() / "pipe.txt").c_str(), 0600);
    struct Case {
        std::vector<std::string> paths;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {{(dir.path() / "notes.rtf").string()}, {}},
        {{(dir.path() / "ok.docx").string()}, {"ok.docx"}},
        {{(dir.path() / "missing.docx").string(), (dir.path() / "ok.docx").string()}, {"ok.docx"}},
        {{(dir.path() / "pipe.txt").string()}, {}},
        {{""}, {}},
    };
    for (const Case& c : cases) {
        const auto files = batch_expand(c.paths);
        std::vector<std::string> names;
        for (const auto& f : files) {
            names.push_back(f.name);
            EXPECT_EQ(f.rel, "");
        }
        EXPECT_EQ(names, c.names) << c.paths.front();
    }
}

TEST(BatchScan, CommandAnswersRecordsInKeyOrder) {
    TempDir dir;
    FakeHandle app{dir.path() / "app"};
    write_file(dir.path() / "卷" / "2024" / "起诉状.docx", "1234");
    auto answer = call_command(app, "batch_expand", {{"paths", json::array({(dir.path() / "卷").string()})}});
    ASSERT_TRUE(answer) << page_text(answer.error());
    EXPECT_EQ(answer->dump(), ordered_json::array({ordered_json{{"path", (dir.path() / "卷/2024/起诉状.docx").string()},
                                                                {"name", "起诉状.docx"},
                                                                {"rel", "卷/2024"},
                                                                {"kind", "Word"},
                                                                {"size", 4}}})
                                  .dump());
}

TEST(BatchScan, DialogsTitlesFilterAndCancel) {
    TempDir dir;
    FakeHandle app{dir.path() / "app"};
    write_file(dir.path() / "f" / "a.txt", "x");

    auto files = call_command(app, "batch_pick_files");
    ASSERT_TRUE(files);
    EXPECT_EQ(*files, ordered_json::array());
    auto folder = call_command(app, "batch_pick_folder");
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->is_null());
    auto output = call_command(app, "batch_pick_output");
    ASSERT_TRUE(output);
    EXPECT_TRUE(output->is_null());

    app.answer_next_dialog(dir.path() / "f");
    folder = call_command(app, "batch_pick_folder");
    ASSERT_TRUE(folder);
    ASSERT_EQ(folder->size(), 1u);
    EXPECT_EQ((*folder)[0]["rel"], "f");
    app.answer_next_dialog(dir.path() / "out");
    output = call_command(app, "batch_pick_output");
    ASSERT_TRUE(output);
    EXPECT_EQ(*output, (dir.path() / "out").string());

    ASSERT_EQ(app.dialogs.size(), 5u);
    EXPECT_EQ(app.dialogs[0].kind, "open-many");
    EXPECT_EQ(app.dialogs[0].options.title, "选择要批量脱敏的文件（可以多选）");
    ASSERT_EQ(app.dialogs[0].options.filters.size(), 1u);
    EXPECT_EQ(app.dialogs[0].options.filters[0].name, "Word / Excel / PPT / PDF / 图片 / 文本");
    std::vector<std::string> engine_exts(FileKind::extensions().begin(), FileKind::extensions().end());
    EXPECT_EQ(app.dialogs[0].options.filters[0].extensions, engine_exts);
    EXPECT_EQ(app.dialogs[1].options.title, "选择要批量脱敏的文件夹");
    EXPECT_EQ(app.dialogs[2].options.title, "选择脱敏文件的保存位置");
}

// ---- Where a copy goes -----------------------------------------------------------------------------

TEST(BatchTarget, RelMustStayInsideTheOutputFolder) {
    const fs::path out = "/srv/out";
    struct Case {
        std::string rel;
        std::optional<std::string> folder;  // none: refused
    };
    const Case cases[] = {
        {"", "/srv/out/"},           {"案卷/2024", "/srv/out/案卷/2024"},
        {"a/../b", "/srv/out/b"},    {"./a", "/srv/out/a"},
        {"..", std::nullopt},        {"../x", std::nullopt},
        {"a/../../x", std::nullopt}, {"/etc", std::nullopt},
        {"//x", std::nullopt},
    };
    for (const Case& c : cases) {
        auto got = target_folder(out, c.rel);
        if (c.folder) {
            ASSERT_TRUE(got) << c.rel;
            EXPECT_EQ(got->string(), *c.folder) << c.rel;
        } else {
            EXPECT_FALSE(got) << c.rel;
        }
    }
}

TEST(BatchTarget, FreeNameSkipsWhatExistsAndWhatThisRunWrote) {
    TempDir dir;
    write_file(dir.path() / "报告（脱敏）.docx", "old");
    fs::create_directory(dir.path() / "报告（脱敏）2.docx");                        // a folder counts too
    fs::create_symlink(dir.path() / "nowhere", dir.path() / "报告（脱敏）3.docx");  // and a dangling link
    std::unordered_set<std::string> written;
    auto name = [&](const std::string& proposed) {
        auto got = free_name(dir.path(), proposed, written);
        EXPECT_TRUE(got) << page_text(got.error());
        return got ? got->filename().string() : std::string();
    };
    EXPECT_EQ(name("报告（脱敏）.docx"), "报告（脱敏）4.docx");
    EXPECT_EQ(name("报告（脱敏）.docx"), "报告（脱敏）5.docx");
    EXPECT_EQ(name("新（脱敏）.txt"), "新（脱敏）.txt");
    EXPECT_EQ(name("新（脱敏）.txt"), "新（脱敏）2.txt");

    // A name at the file system's limit: the counter still fits, cut before the tag.
    const std::string core(240, 'a');
    const std::string full = fit_file_name(core, "（脱敏）.txt", kMaxFileNameBytes);
    write_file(dir.path() / full, "old");
    const std::string second = name(full);
    EXPECT_LE(second.size(), kMaxFileNameBytes);
    EXPECT_TRUE(second.ends_with("…（脱敏）2.txt")) << second;

    // A folder the system cannot look names up in is an error for the file, not a loop.
    const fs::path too_long = dir.path() / std::string(5000, 'x');
    auto refused = free_name(too_long, "a（脱敏）.txt", written);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(page_text(refused.error()).starts_with("无法确定副本的文件名：")) << page_text(refused.error());
}

// ---- Runs ------------------------------------------------------------------------------------------

constexpr std::string_view CONTACT = "联系人张三，手机 13812345678。\n";

class BatchRun : public ::testing::Test {
protected:
    TempDir dir;
    FakeHandle app{dir.path() / "app"};

    fs::path put(const std::string& name, std::string_view bytes) {
        const fs::path p = dir.path() / name;
        write_file(p, bytes);
        return p;
    }
    fs::path fixture(const std::string& fixture, const std::string& name) {
        const fs::path p = dir.path() / name;
        fs::create_directories(p.parent_path());
        fs::copy_file(FIXTURES / fixture, p);
        return p;
    }
    static json job(const fs::path& p, std::string rel = "") { return {{"path", p.string()}, {"rel", std::move(rel)}}; }

    Answer start(const json& jobs, const std::string& out = "") {
        json args{{"files", jobs}};
        if (!out.empty()) args["outDir"] = out;
        return call_command(app, "batch_start", args);
    }
    // Starts, waits for the end and answers "batch-done".
    ordered_json run(const json& jobs, const std::string& out = "") {
        auto started = start(jobs, out);
        EXPECT_TRUE(started) << page_text(started.error());
        auto done = app.wait_for("batch-done");
        EXPECT_TRUE(done) << "no batch-done";
        return done.value_or(ordered_json());
    }
    // The last item of each index that is not "running".
    std::map<std::size_t, ordered_json> finals() {
        std::map<std::size_t, ordered_json> out;
        for (const auto& [event, payload] : app.recorded())
            if (event == "batch-item" && payload["status"] != "running")
                out[payload["index"].get<std::size_t>()] = payload;
        return out;
    }
};

TEST_F(BatchRun, MixedFolderWithADamagedFileInTheMiddle) {
    const fs::path src = dir.path() / "材料";
    fixture("contract.docx", "材料/合同.docx");
    put("材料/坏的.docx", "PK\x03\x04 this is not a package");
    fixture("roster.xlsx", "材料/名单/名册.xlsx");
    fixture("briefing.pptx", "材料/简报.pptx");
    put("材料/联系人.txt", CONTACT);
    auto candidates = call_command(app, "batch_expand", {{"paths", json::array({src.string()})}});
    ASSERT_TRUE(candidates);
    json jobs = json::array();
    for (const auto& c : *candidates) jobs.push_back({{"path", c["path"]}, {"rel", c["rel"]}});
    ASSERT_EQ(jobs.size(), 5u);  // 原 order: 合同, 坏的, 简报, 联系人, 名单/名册 (by bytes)

    const fs::path out = dir.path() / "输出";
    const ordered_json done = run(jobs, out.string());
    EXPECT_EQ(done["done"], 4);
    EXPECT_EQ(done["failed"], 1);
    EXPECT_EQ(done["cancelled"], false);
    EXPECT_EQ(done["out_dir"], out.string());
    EXPECT_FALSE(app.state().batch_running.load());

    auto items = finals();
    ASSERT_EQ(items.size(), 5u);
    std::uint64_t total = 0;
    for (const auto& [index, item] : items) {
        SCOPED_TRACE(jobs[index]["path"].get<std::string>());
        ASSERT_EQ(item.size(), 7u);
        if (jobs[index]["path"].get<std::string>().find("坏的") != std::string::npos) {
            EXPECT_EQ(item["status"], "error");
            EXPECT_FALSE(item["message"].get<std::string>().empty());
            EXPECT_TRUE(item["out"].is_null());
            continue;
        }
        ASSERT_EQ(item["status"], "done") << item.dump();
        const fs::path written = item["out"].get<std::string>();
        // Mirrored below the output folder; the source stays.
        EXPECT_EQ(written.parent_path(), out / jobs[index]["rel"].get<std::string>());
        EXPECT_NE(written.filename().string().find("（脱敏）"), std::string::npos);
        EXPECT_TRUE(fs::exists(written));
        EXPECT_TRUE(fs::exists(jobs[index]["path"].get<std::string>()));
        total += item["count"].get<std::uint64_t>();
        // A written copy opens again and holds no real value its source had.
        auto reread = OfficeDoc::open(written);
        ASSERT_TRUE(reread) << reread.error().full();
        EXPECT_EQ(reread->text.find("13812345678"), std::string::npos);
    }
    EXPECT_EQ(done["total_spans"], total);

    // Events in order: each file's "running" before its result, one file after another.
    std::vector<std::pair<std::size_t, std::string>> seen;
    for (const auto& [event, payload] : app.recorded())
        if (event == "batch-item") seen.emplace_back(payload["index"], payload["status"]);
    ASSERT_EQ(seen.size(), 10u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(seen[2 * i].first, i);
        EXPECT_EQ(seen[2 * i].second, "running");
        EXPECT_EQ(seen[2 * i + 1].first, i);
    }

    // The contact's copy: counted by kind, most frequent first; the masked text uses the session mapping.
    const ordered_json* contact = nullptr;
    for (const auto& [index, item] : items)
        if (jobs[index]["path"].get<std::string>().ends_with("联系人.txt")) contact = &item;
    ASSERT_NE(contact, nullptr);
    EXPECT_EQ((*contact)["count"], 2);
    EXPECT_EQ((*contact)["kinds"].dump(), R"([["人名",1],["手机号",1]])");
    // Numbered after the values of the files before it: one mapping for the whole run.
    const std::string copy = read_file((*contact)["out"].get<std::string>());
    EXPECT_TRUE(copy.starts_with("联系人[人名") && copy.find("，手机 [手机号") != std::string::npos) << copy;
    EXPECT_EQ(copy.find("张三"), std::string::npos);
}

TEST_F(BatchRun, NamesBesideSourcesAndInOneFolder) {
    const fs::path a = put("a/报告.txt", CONTACT);
    const fs::path b = put("b/报告.txt", CONTACT);
    put("b/报告（脱敏）.txt", "existing");
    const fs::path tagged = put("c/报告（脱敏）.txt", CONTACT);

    // Beside the sources: a free name, an existing copy skipped, an already-tagged source kept.
    ordered_json done = run(json::array({job(a), job(b), job(tagged)}));
    EXPECT_EQ(done["done"], 3);
    auto items = finals();
    EXPECT_EQ(items[0]["out"], (dir.path() / "a/报告（脱敏）.txt").string());
    EXPECT_EQ(items[1]["out"], (dir.path() / "b/报告（脱敏）2.txt").string());
    EXPECT_EQ(items[2]["out"], (dir.path() / "c/报告（脱敏）2.txt").string());
    EXPECT_EQ(read_file(dir.path() / "b/报告（脱敏）.txt"), "existing");
    EXPECT_EQ(read_file(tagged), CONTACT);
    // One mapping for the whole run: the same person has the same placeholder everywhere.
    EXPECT_EQ(read_file(dir.path() / "c/报告（脱敏）2.txt"), read_file(dir.path() / "a/报告（脱敏）.txt"));

    // Two sources of one name into one output folder without rel.
    app.events.clear();
    const fs::path out = dir.path() / "out";
    done = run(json::array({job(a), job(b)}), out.string());
    EXPECT_EQ(done["done"], 2);
    items = finals();
    EXPECT_EQ(items[0]["out"], (out / "报告（脱敏）.txt").string());
    EXPECT_EQ(items[1]["out"], (out / "报告（脱敏）2.txt").string());
}

TEST_F(BatchRun, AnEmbeddedWorkbookIsMaskedAndWhatWasLeftOutIsSaid) {
    // A Word file (made by LibreOffice) with a workbook embedded as an object: the workbook's names
    // and numbers are masked with the file's, its picture is blanked, and the row says so.
    const fs::path source = fixture("embedded.docx", "嵌入.docx");
    const ordered_json done = run(json::array({job(source)}));
    EXPECT_EQ(done["done"], 1);
    const ordered_json item = finals()[0];
    ASSERT_EQ(item["status"], "done") << item.dump();
    ASSERT_TRUE(item.contains("notice")) << item.dump();
    EXPECT_NE(item["notice"].get<std::string>().find("word/media/image1.emf"), std::string::npos);
    auto copy = OfficeDoc::open(item["out"].get<std::string>());
    ASSERT_TRUE(copy) << copy.error().full();
    const PackageRoad& package = *copy->package();
    const auto nested = std::find(package.names.begin(), package.names.end(), "word/embeddings/oleObject1.xlsx");
    ASSERT_NE(nested, package.names.end());
    auto workbook = OfficeDoc::open_zip(FileKind::Excel, package.data[nested - package.names.begin()]);
    ASSERT_TRUE(workbook) << workbook.error().full();
    for (const char* value : {"13911112222", "13812345678"})
        EXPECT_EQ(workbook->text.find(value), std::string::npos) << value;
}

TEST_F(BatchRun, FilesTheEngineCannotReadShowTheEnginesWord) {
    // Whatever the engine answers for these (a scan without recognition models, a kind whose reader
    // is not built, a damaged file), the row says it and the next file is processed.
    const fs::path image = put("扫描.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, '\0'));
    const fs::path legacy = put("旧.doc", "not a compound file");
    const fs::path text = put("好.txt", CONTACT);
    const ordered_json done = run(json::array({job(image), job(legacy), job(text)}));
    EXPECT_EQ(done["done"], 1);
    EXPECT_EQ(done["failed"], 2);
    auto items = finals();
    for (const auto& [index, p] : {std::pair{0u, image}, std::pair{1u, legacy}}) {
        auto engine = OfficeDoc::open(p);
        ASSERT_FALSE(engine);
        const std::string want =
            engine.error().code() == Error::Code::NeedsOcr ? std::string(BATCH_NEEDS_OCR) : engine.error().full();
        EXPECT_EQ(items[index]["status"], "error");
        EXPECT_EQ(items[index]["message"], want) << p;
    }
    EXPECT_EQ(items[2]["status"], "done");
}

TEST_F(BatchRun, CancelFinishesTheFileInHandAndStartsNoOther) {
    const fs::path f1 = put("1.txt", CONTACT), f2 = put("2.txt", CONTACT), f3 = put("3.txt", CONTACT);
    {
        // The worker waits for the engine to detect on the first file while the cancel arrives.
        auto engine = app.state().engine.lock();
        ASSERT_TRUE(start(json::array({job(f1), job(f2), job(f3)})));
        ASSERT_TRUE(app.wait_for("batch-item"));
        // Busy: a second start is refused and does not disturb the run; an empty one says so first.
        auto again = start(json::array({job(f2)}));
        ASSERT_FALSE(again);
        EXPECT_EQ(page_text(again.error()), BATCH_BUSY);
        auto empty = start(json::array());
        ASSERT_FALSE(empty);
        EXPECT_EQ(page_text(empty.error()), BATCH_EMPTY);
        ASSERT_TRUE(call_command(app, "batch_cancel"));
    }
    auto done = app.wait_for("batch-done");
    ASSERT_TRUE(done);
    EXPECT_EQ((*done)["done"], 1);
    EXPECT_EQ((*done)["failed"], 0);
    EXPECT_EQ((*done)["cancelled"], true);
    EXPECT_TRUE((*done)["out_dir"].is_null());
    for (const auto& [event, payload] : app.recorded()) {
        if (event == "batch-item") {
            EXPECT_EQ(payload["index"], 0) << payload.dump();
        }
    }
    EXPECT_TRUE(fs::exists(dir.path() / "1（脱敏）.txt"));
    EXPECT_FALSE(fs::exists(dir.path() / "2（脱敏）.txt"));
    // Nothing half-written is left beside the sources.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path()))
        if (e.is_regular_file()) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"1.txt", "1（脱敏）.txt", "2.txt", "3.txt"}));

    // A cancel sent while idle is forgotten at the next start.
    ASSERT_TRUE(call_command(app, "batch_cancel"));
    app.events.clear();
    done = std::optional(run(json::array({job(f2)})));
    EXPECT_EQ((*done)["done"], 1);
    EXPECT_EQ((*done)["cancelled"], false);
}

TEST_F(BatchRun, BadRelAndUncreatableFoldersFailOnlyTheirFiles) {
    const fs::path f = put("in/报告.txt", CONTACT);
    const fs::path out = dir.path() / "out";
    ordered_json done = run(json::array({job(f, "../escape"), job(f, "/tmp"), job(f, "ok")}), out.string());
    EXPECT_EQ(done["done"], 1);
    EXPECT_EQ(done["failed"], 2);
    auto items = finals();
    EXPECT_NE(items[0]["message"].get<std::string>().find("../escape"), std::string::npos);
    EXPECT_NE(items[1]["message"].get<std::string>().find("/tmp"), std::string::npos);
    EXPECT_EQ(items[2]["out"], (out / "ok/报告（脱敏）.txt").string());
    EXPECT_FALSE(fs::exists(dir.path() / "escape"));

    // An output folder below a regular file cannot be made: every file says so.
    put("plain", "x");
    app.events.clear();
    done = run(json::array({job(f), job(f)}), (dir.path() / "plain" / "sub").string());
    EXPECT_EQ(done["failed"], 2);
    for (const auto& [index, item] : finals())
        EXPECT_TRUE(item["message"].get<std::string>().starts_with("无法创建文件夹：")) << item.dump();
}

// Source names of 244 to 255 bytes: the copy's name would pass the limit with its tag; it is cut, the
// run ends, and the next run starts.
TEST_F(BatchRun, SourceNamesAtTheLengthLimitGetShorterCopyNames) {
    json jobs = json::array();
    for (std::size_t bytes = 244; bytes <= kMaxFileNameBytes; ++bytes) {
        // Chinese characters and ASCII padding, so that cuts fall inside and beside multi-byte ones.
        std::string name;
        while (name.size() + 3 + 4 <= bytes) name += "张";
        name += std::string(bytes - name.size() - 4, 'x') + ".txt";
        ASSERT_EQ(name.size(), bytes);
        jobs.push_back(job(put("长/" + name, CONTACT)));
    }
    // Cut to the same beginning, the copies still get names of their own (counters); the second round
    // finds the first round's names taken.
    std::set<std::string> names;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        app.events.clear();
        const ordered_json done = run(jobs);
        EXPECT_EQ(done["done"], jobs.size());
        EXPECT_EQ(done["failed"], 0);
        for (const auto& [index, item] : finals()) {
            ASSERT_EQ(item["status"], "done") << item.dump();
            const std::string name = fs::path(item["out"].get<std::string>()).filename().string();
            EXPECT_LE(name.size(), kMaxFileNameBytes) << name;
            EXPECT_TRUE(utf8::is_valid(name)) << name;
            EXPECT_TRUE(std::regex_search(name, std::regex("（脱敏）[0-9]*\\.txt$"))) << name;
            EXPECT_TRUE(names.insert(name).second) << name;
            EXPECT_EQ(read_file(item["out"].get<std::string>()).find("13812345678"), std::string::npos);
        }
    }
}

TEST_F(BatchRun, DetectionStillWorksAfterARun) {
    const fs::path f = put("a.txt", CONTACT);
    run(json::array({job(f)}));
    auto spans = call_command(app, "detect", {{"text", "张三的手机 13812345678"}});
    ASSERT_TRUE(spans) << page_text(spans.error());
    EXPECT_EQ(spans->size(), 2u);
}

}  // namespace
}  // namespace quorl::desktop
