// Batch runs with real files: folder scans (order, filters, depth, the cap, links that loop), the
// folder a copy goes to and its name, whole runs over mixed files with a damaged one in the middle,
// files the engine cannot read yet, cancelling, a second start, and output folders that cannot be made.
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "app/err.h"
#include "commands/batch.h"
#include "commands/documents.h"
#include "fake_handle.h"
#include "app/models.h"
#include "quorl/image.h"
#include "quorl/ocr.h"
#include "quorl/office.h"
#include "quorl/package_road.h"
#include "quorl/pdfium.h"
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

    // Files are worked on side by side: the items of different files interleave, but each file has
    // one "running" before its one result.
    std::map<std::size_t, std::vector<std::string>> seen;
    for (const auto& [event, payload] : app.recorded())
        if (event == "batch-item") seen[payload["index"].get<std::size_t>()].push_back(payload["status"]);
    ASSERT_EQ(seen.size(), 5u);
    for (const auto& [index, statuses] : seen) {
        ASSERT_EQ(statuses.size(), 2u) << index;
        EXPECT_EQ(statuses[0], "running") << index;
        EXPECT_NE(statuses[1], "running") << index;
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

    // Two sources of one name into one output folder without rel: the one done first takes the name,
    // the other the next number.
    app.events.clear();
    const fs::path out = dir.path() / "out";
    done = run(json::array({job(a), job(b)}), out.string());
    EXPECT_EQ(done["done"], 2);
    items = finals();
    EXPECT_EQ(std::set<std::string>({items[0]["out"], items[1]["out"]}),
              std::set<std::string>({(out / "报告（脱敏）.txt").string(), (out / "报告（脱敏）2.txt").string()}));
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

TEST_F(BatchRun, CancelFinishesTheFilesInHandAndStartsNoOther) {
    // More files than workers; every worker is held halfway through its first file (at the session
    // mapping, which its masked copy needs) while the cancel arrives.
    constexpr std::size_t FILES = MAX_BATCH_WORKERS + 4;
    json jobs = json::array();
    for (std::size_t i = 0; i < FILES; ++i) jobs.push_back(job(put(std::to_string(i) + ".txt", CONTACT)));
    const std::size_t workers = batch_workers(FILES);
    {
        auto mapping = app.state().session_mapping.lock();
        ASSERT_TRUE(start(jobs));
        ASSERT_TRUE(app.wait_for("batch-item", workers));
        // Busy: a second start is refused and does not disturb the run; an empty one says so first.
        auto again = start(json::array({jobs[0]}));
        ASSERT_FALSE(again);
        EXPECT_EQ(page_text(again.error()), BATCH_BUSY);
        auto empty = start(json::array());
        ASSERT_FALSE(empty);
        EXPECT_EQ(page_text(empty.error()), BATCH_EMPTY);
        ASSERT_TRUE(call_command(app, "batch_cancel"));
    }
    auto done = app.wait_for("batch-done");
    ASSERT_TRUE(done);
    EXPECT_EQ((*done)["done"], workers);
    EXPECT_EQ((*done)["failed"], 0);
    EXPECT_EQ((*done)["cancelled"], true);
    EXPECT_TRUE((*done)["out_dir"].is_null());
    // Only the files in hand were started, each finished; nothing else and nothing half-written.
    std::set<std::size_t> started;
    for (const auto& [event, payload] : app.recorded())
        if (event == "batch-item") started.insert(payload["index"].get<std::size_t>());
    EXPECT_EQ(started.size(), workers);
    std::size_t copies = 0;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        const std::string name = e.path().filename().string();
        EXPECT_FALSE(name.starts_with(".quorl-write-")) << name;
        if (name.find("（脱敏）") != std::string::npos) ++copies;
    }
    EXPECT_EQ(copies, workers);

    // A cancel sent while idle is forgotten at the next start.
    ASSERT_TRUE(call_command(app, "batch_cancel"));
    app.events.clear();
    done = std::optional(run(json::array({jobs[FILES - 1]})));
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

// A file named in GBK (张三.txt as an older Windows program names it): listed, masked and shown, not
// "not there".
TEST_F(BatchRun, AFileNamedInAnotherEncodingIsFoundAgain) {
    const fs::path folder = dir.path() / "旧盘";
    const fs::path gbk = folder / "\xD5\xC5\xC8\xFD.txt";
    write_file(gbk, CONTACT);
    auto candidates = call_command(app, "batch_expand", {{"paths", json::array({folder.string()})}});
    ASSERT_TRUE(candidates);
    ASSERT_EQ(candidates->size(), 1u);
    const json& file = (*candidates)[0];
    EXPECT_TRUE(utf8::is_valid(file["name"].get<std::string>()));
    const ordered_json done = run(json::array({{{"path", file["path"]}, {"rel", file["rel"]}}}));
    EXPECT_EQ(done["done"], 1);
    const ordered_json item = finals()[0];
    ASSERT_EQ(item["status"], "done") << item.dump();
    const std::string copy = read_file(folder / "文件（脱敏）.txt");
    EXPECT_NE(copy.find("[人名"), std::string::npos) << copy;
    EXPECT_EQ(copy.find("张三"), std::string::npos);
    EXPECT_EQ(read_file(gbk), CONTACT);
    // The row's copy can be shown.
    EXPECT_EQ(path_from_token(item["out"].get<std::string>()), folder / "文件（脱敏）.txt");
}

// PDFs, scans and pictures get the blacked-out copy the run asks for; each row says what was painted
// and what could not be read. Read back as an attacker would: no text layer in the PDF, and the
// picture's phone number not readable by the OCR that found it.
TEST_F(BatchRun, PagedDocumentsGetTheBlackedOutCopyTheRunAsksFor) {
    if (!pdfium::check()) GTEST_SKIP() << "PDFium is not bound (run scripts/setup)";
    setenv("ORT_DYLIB_PATH", QUORL_ORT_LIBRARY, 0);
    ::testing::internal::CaptureStderr();
    load_models(app, dir.path() / "no-recogniser");
    ::testing::internal::GetCapturedStderr();
    const auto ocr = app.state().engine.lock()->ocr;
    ASSERT_TRUE(ocr) << "OCR models (run scripts/setup)";
    const fs::path pdf = fixture("../pdf/contract.pdf", "合同.pdf");
    const fs::path picture = fixture("../ocr/line.png", "照片.png");
    const fs::path text = put("记录.txt", CONTACT);
    struct Case {
        const char* paged;
        bool text_copy, blacked_out;
    };
    const Case cases[] = {{"redacted", false, true}, {"both", true, true}, {"text", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paged);
        app.events.clear();
        const fs::path out = dir.path() / c.paged;
        auto started = call_command(app, "batch_start",
                                    {{"files", json::array({job(pdf), job(picture), job(text)})},
                                     {"outDir", out.string()},
                                     {"paged", c.paged}});
        ASSERT_TRUE(started) << page_text(started.error());
        auto done = app.wait_for("batch-done");
        ASSERT_TRUE(done);
        EXPECT_EQ((*done)["done"], 3);
        auto items = finals();
        for (std::size_t index : {0u, 1u}) {
            const ordered_json& item = items[index];
            ASSERT_EQ(item["status"], "done") << item.dump();
            EXPECT_GT(item["count"].get<std::size_t>(), 0u) << item.dump();
            EXPECT_EQ(item.contains("redacted_out"), c.blacked_out) << item.dump();
            EXPECT_EQ(item.contains("unread"), c.blacked_out) << item.dump();
            const std::string first = fs::path(item["out"].get<std::string>()).filename().string();
            EXPECT_NE(first.find(c.text_copy ? "（脱敏）.docx" : "（涂黑）"), std::string::npos) << first;
        }
        EXPECT_EQ(items[2]["out"], (out / "记录（脱敏）.txt").string());
        EXPECT_FALSE(items[2].contains("redacted_out"));
        if (!c.blacked_out) continue;

        const std::string pdf_copy = read_file(items[0]["redacted_out"].get<std::string>());
        EXPECT_TRUE(pdf_copy.starts_with("%PDF-"));
        auto layer = pdfium::layout(pdf_copy);
        ASSERT_TRUE(layer) << layer.error().full();
        EXPECT_EQ(layer->text.find_first_not_of(" \r\n"), std::string::npos) << layer->text;

        const fs::path png = items[1]["redacted_out"].get<std::string>();
        EXPECT_EQ(png.extension(), ".png");
        auto painted = image::decode(read_file(png));
        ASSERT_TRUE(painted) << painted.error().full();
        auto read_back = ocr->recognize(*painted);
        ASSERT_TRUE(read_back) << read_back.error().full();
        std::string seen;
        for (const auto& line : read_back->lines) seen += line.text + "\n";
        EXPECT_EQ(seen.find("13812345678"), std::string::npos) << seen;
        EXPECT_EQ(seen.find("5678"), std::string::npos) << seen;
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
