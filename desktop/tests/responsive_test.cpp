// The window's quick commands answer while long work runs: an export held in the middle of writing
// its copy, a batch held in the middle of its files, and a page render held in the middle of drawing. The calls go
// through the dispatcher's one command thread, as the window's do, so that a command stuck behind a lock would hold up
// every command after it. Each waits for its answer with a generous deadline; the long work is held until they have
// answered, so an answer can only have come while it ran.
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "app/err.h"
#include "commands/documents.h"
#include "fake_handle.h"
#include "quorl/mask.h"
#include "quorl/ner.h"
#include "quorl/office.h"
#include "quorl/pdfium.h"

namespace quorl::desktop {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::call_command;
using testing::FakeHandle;
using testing::TempDir;
using Outcome = Result<std::string>;

const fs::path FIXTURES = QUORL_OFFICE_FIXTURES;
// Far longer than any quick command takes on a loaded machine: reaching it means the command waited
// for the long work.
constexpr auto DEADLINE = std::chrono::seconds(60);

std::future<Outcome> invoke(FakeHandle& app, const std::string& name, json args = json::object()) {
    auto answer = std::make_shared<std::promise<Outcome>>();
    auto future = answer->get_future();
    app.dispatcher().invoke(name, std::move(args), [answer](Outcome o) { answer->set_value(std::move(o)); });
    return future;
}

json span_list(const json& detected) {
    json out = json::array();
    for (const auto& s : detected)
        out.push_back({{"start", s["start"]}, {"end", s["end"]}, {"kind", s["kind"]}, {"source", s["source"]}});
    return out;
}

bool ready(std::future<Outcome>& f) { return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

class Responsive : public ::testing::Test {
protected:
    TempDir dir;
    FakeHandle app{dir.path()};

    // The quick commands a window sends while it waits, in its order, each answered before the
    // deadline while `work` is still running.
    void quick_commands_answer(std::future<Outcome>& work, const json& commit_args) {
        const std::pair<const char*, json> calls[] = {
            {"status", json::object()},   {"span_boxes", {{"ranges", {{0, 2}}}}}, {"preview", commit_args},
            {"commit", commit_args},      {"restore", {{"text", "[人名1]"}}},     {"mapping", json::object()},
            {"get_dict", json::object()},
        };
        for (const auto& [name, args] : calls) {
            SCOPED_TRACE(name);
            auto answer = invoke(app, name, args);
            ASSERT_EQ(answer.wait_for(DEADLINE), std::future_status::ready) << name << " waited for the long work";
            const Outcome o = answer.get();
            EXPECT_TRUE(o) << page_text(o.error());
            EXPECT_FALSE(ready(work)) << "the long work ended first: the test shows nothing";
        }
    }
};

// A Word file with a workbook embedded: writing its masked copy detects the workbook's text with the
// window's engine, which the test holds, so the export stays in the middle of its copy. Meanwhile a
// commit hands out placeholders in the session mapping; the export, written on a snapshot of it,
// notices and writes its copy again, so the placeholders of both restore to their own values.
TEST_F(Responsive, QuickCommandsAnswerWhileAnExportIsWritten) {
    const fs::path source = dir.path() / "嵌入.docx";
    fs::copy_file(FIXTURES / "embedded.docx", source);
    auto info = call_command(app, "open_path", {{"path", source.string()}});
    ASSERT_TRUE(info) << page_text(info.error());
    const std::string text = (*info)["text"];
    auto detected = call_command(app, "detect", {{"text", text}});
    ASSERT_TRUE(detected) << page_text(detected.error());
    const json spans = span_list(*detected);
    ASSERT_FALSE(spans.empty());
    const std::string typed = "联系人李建华，电话 13900001111";
    auto typed_hits = call_command(app, "detect", {{"text", typed}});
    ASSERT_TRUE(typed_hits);
    const json commit_args = {{"text", typed}, {"spans", span_list(*typed_hits)}};

    const fs::path copy = dir.path() / "嵌入（脱敏）.docx";
    app.answer_next_dialog(copy);
    std::future<Outcome> exported;
    {
        auto engine = app.state().engine.lock();
        exported = invoke(app, "export_file", {{"spans", spans}});
        quick_commands_answer(exported, commit_args);
    }
    ASSERT_EQ(exported.wait_for(DEADLINE), std::future_status::ready);
    const Outcome result = exported.get();
    ASSERT_TRUE(result) << page_text(result.error());

    // Both the export's values and the commit's restore to themselves through the one session mapping.
    auto reread = OfficeDoc::open(copy);
    ASSERT_TRUE(reread) << reread.error().full();
    const auto mapping = app.state().session_mapping.snapshot().value;
    EXPECT_EQ(mask::restore(reread->text, mapping), text);
    auto committed = call_command(app, "commit", commit_args);
    ASSERT_TRUE(committed);
    EXPECT_EQ(mask::restore(committed->get<std::string>(), mapping), typed);
    EXPECT_EQ(reread->text.find("李建华"), std::string::npos);
}

// A recogniser that cannot be shared keeps batch workers on the window's engine: held by the test,
// the batch stays in the middle of its files.
TEST_F(Responsive, QuickCommandsAnswerWhileABatchRuns) {
    struct Fixed : ner::Ner {
        Result<std::vector<Span>> detect(const CharText&) override { return std::vector<Span>{}; }
    };
    app.state().engine.lock()->ner = std::make_unique<Fixed>();
    json jobs = json::array();
    for (int i = 0; i < 3; ++i) {
        const fs::path p = dir.path() / (std::to_string(i) + ".txt");
        testing::write_file(p, "联系人张三，手机 13812345678。\n");
        jobs.push_back({{"path", p.string()}, {"rel", ""}});
    }
    const std::string typed = "手机 13700002222";
    auto typed_hits = call_command(app, "detect", {{"text", typed}});
    ASSERT_TRUE(typed_hits);
    const json commit_args = {{"text", typed}, {"spans", span_list(*typed_hits)}};

    std::future<Outcome> batch_done;
    {
        auto engine = app.state().engine.lock();
        auto started = invoke(app, "batch_start", {{"files", jobs}});
        ASSERT_EQ(started.wait_for(DEADLINE), std::future_status::ready);
        ASSERT_TRUE(started.get());
        // The run's end, as a future the checks can look at.
        batch_done = std::async(std::launch::async, [this]() -> Outcome {
            auto done = app.wait_for("batch-done", 1, 120);
            if (!done) return fail("no batch-done");
            return done->dump();
        });
        quick_commands_answer(batch_done, commit_args);
    }
    ASSERT_EQ(batch_done.wait_for(DEADLINE), std::future_status::ready);
    const Outcome done = batch_done.get();
    ASSERT_TRUE(done) << page_text(done.error());
    EXPECT_EQ(json::parse(*done)["done"], 3);
}

// The page view's render of a PDF page, held by the test at the PDF library (where a page that takes
// long to draw keeps it): the quick commands, those that read the open document's boxes too, answer
// while the render waits.
TEST_F(Responsive, QuickCommandsAnswerWhileAPageRenders) {
    if (!pdfium::check()) GTEST_SKIP() << "PDFium is not bound (run scripts/setup)";
    const fs::path source = dir.path() / "合同.pdf";
    fs::copy_file(FIXTURES / "../pdf/contract.pdf", source);
    auto info = call_command(app, "open_path", {{"path", source.string()}});
    ASSERT_TRUE(info) << page_text(info.error());
    const std::string typed = "联系人李建华，电话 13900001111";
    auto typed_hits = call_command(app, "detect", {{"text", typed}});
    ASSERT_TRUE(typed_hits);
    const json commit_args = {{"text", typed}, {"spans", span_list(*typed_hits)}};

    std::future<Outcome> rendered;
    {
        const pdfium::LibraryHold hold;
        rendered = invoke(app, "page_image", {{"page", 0}, {"width", 2400}});
        // The render has begun: it waits for the library.
        const auto deadline = std::chrono::steady_clock::now() + DEADLINE;
        while (pdfium::LibraryHold::waiting() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_GT(pdfium::LibraryHold::waiting(), 0u) << "the render never reached the library";
        quick_commands_answer(rendered, commit_args);
    }
    ASSERT_EQ(rendered.wait_for(DEADLINE), std::future_status::ready);
    const Outcome picture = rendered.get();
    ASSERT_TRUE(picture) << page_text(picture.error());
    EXPECT_TRUE(json::parse(*picture).get<std::string>().starts_with("data:image/jpeg;base64,"));
}

}  // namespace
}  // namespace quorl::desktop
