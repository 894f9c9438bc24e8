// Application state: status, the dictionary count and the compaction rule of shared detection.
#include <gtest/gtest.h>

#include "app/config.h"
#include "app/state.h"
#include "app/startup.h"

namespace quorl::desktop {
namespace {

// Each case counts the lines that hold something other than white space. Empty lines, lines of
// only spaces or tabs, CRLF line ends and a trailing line end add nothing, and the ideographic
// space counts as white space. For example, "张三\n\n   \n李四\n\t\n王五" splits into six lines, three
// of which hold text, so the count is 3.
TEST(DictEntryCount, CountsLinesThatAreNotBlank) {
    struct Case {
        const char* text;
        std::size_t count;
    };
    const Case cases[] = {
        {"", 0},
        {"张三", 1},
        {"张三\n", 1},
        {"张三\n\n   \n李四\n\t\n王五", 3},
        {"张三\r\n\r\n李四\r\n", 2},
        {"\u3000\n \r\n", 0},  // ideographic space is white space too
        {"  岚雀科技 , Org  \n", 1},
    };
    // The text is streamed with any failure, so the report shows which case failed.
    for (const auto& c : cases) EXPECT_EQ(dict_entry_count(c.text), c.count) << c.text;
}

// The dumped strings are compared rather than the values, so the keys must come in this order as
// well as carry these values. ordered_json keeps them in the order they are written here.
TEST(Status, FreshStateInKeyOrder) {
    auto state = make_state();
    const auto s = status(*state);
    nlohmann::ordered_json expected = nlohmann::ordered_json::parse(R"({
        "version": null,
        "shortcuts": ["Ctrl+Alt+M", "Ctrl+Alt+R"],
        "model_ready": false,
        "model_error": null,
        "mapping_count": 0,
        "dict_count": 0,
        "mapping_unsaved": 0,
        "shortcuts_unbound": [],
        "feedback_page": null})");
    // These two are filled in from the build and the shell config, so the test does not depend on
    // their values.
    expected["version"] = VERSION;
    expected["feedback_page"] = shell_config().feedback_page;
    EXPECT_EQ(s.dump(), expected.dump());
}

TEST(Status, ReflectsModelOutcomeAndDictionary) {
    auto state = make_state();
    *state->model_error.lock() = "识别模型加载失败：找不到模型文件";
    *state->dict_text.lock() = "岚雀科技\n\n  \n星河项目\n王小明\n";
    // Five lines, two of them blank or spaces only, give a dict_count of 3. An error text on its
    // own leaves model_ready false.
    auto s = status(*state);
    EXPECT_EQ(s["model_ready"], false);
    EXPECT_EQ(s["model_error"], "识别模型加载失败：找不到模型文件");
    EXPECT_EQ(s["dict_count"], 3);

    *state->model_error.lock() = std::nullopt;
    // model_ready is assigned directly, with no lock, unlike model_error; status reads both as
    // they stand.
    state->model_ready = true;
    s = status(*state);
    EXPECT_EQ(s["model_ready"], true);
    EXPECT_TRUE(s["model_error"].is_null());
}

TEST(MakeState, StartsEmptyWithTheThreshold) {
    auto state = make_state();
    EXPECT_EQ(state->engine.lock()->unsure_threshold, 0.1f);
    EXPECT_TRUE(state->session_mapping.lock()->entries.empty());
    EXPECT_FALSE(*state->open_doc.lock());
    EXPECT_FALSE(state->pending_file.lock()->has_value());
    EXPECT_FALSE(state->pending_update.lock()->has_value());
    EXPECT_TRUE(state->dict_text.lock()->empty());
    EXPECT_FALSE(state->strict_mode || state->batch_running || state->batch_cancel_flag || state->model_ready);
    // Region is the only kind disabled at the start; comparing the whole vector also shows that no
    // other kind is disabled.
    EXPECT_EQ(state->engine.lock()->disabled, std::vector<Kind>{Kind::Region});
}

// Only an open PowerPoint document whose text equals the given text exactly turns compaction off.
// Any other file kind, any added or changed character, or no document at all leaves it on.
TEST(CompactAllowed, OffOnlyForTheExactTextOfAnOpenPresentation) {
    const std::string doc_text = "甲方：张三\n电话 138 1234 5678";
    auto open = [&](FileKind kind) {
        OfficeDoc doc;
        doc.kind = kind;
        doc.text = doc_text;
        return std::optional<OpenDocument>(OpenDocument{"/tmp/合同.docx", std::move(doc)});
    };
    struct Case {
        std::optional<OpenDocument> doc;
        std::string text;
        bool compact;
        const char* what;
    };
    const Case cases[] = {
        {std::nullopt, doc_text, true, "no document open"},
        // A wrapped text pasted into a Word file or a sheet keeps its line ends as paragraphs and rows.
        {open(FileKind::Word), doc_text, true, "exact text of a Word file"},
        {open(FileKind::PowerPoint), doc_text, false, "exact text of a presentation"},
        {open(FileKind::PowerPoint), doc_text + " ", true, "presentation text with one character more"},
        {open(FileKind::Word), doc_text + " ", true, "Word text with one character more"},
        {open(FileKind::Word), "乙方：张三\n电话 138 1234 5678", true, "Word text with one character changed"},
        {open(FileKind::Excel), doc_text, true, "exact text of a workbook"},
        // Lines of pages end where the page ran out of room, often inside a value.
        {open(FileKind::Pdf), doc_text, true, "exact text of a PDF"},
        {open(FileKind::Image), doc_text, true, "exact text of a scan"},
        {open(FileKind::Text), doc_text, true, "exact text of a plain-text file"},
    };
    // A null pointer means that no document is open.
    for (const auto& c : cases) EXPECT_EQ(compact_allowed(c.doc ? &*c.doc : nullptr, c.text), c.compact) << c.what;
}

}  // namespace
}  // namespace quorl::desktop
