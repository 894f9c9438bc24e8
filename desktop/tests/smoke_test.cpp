// The real application under a virtual X server. One run of the window with its probe switched on
// (QUORL_SMOKE_OUT); each test reads one part of what the run reported.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/version.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

// Returns an empty string for a missing file, so log files that were never written still fit into
// failure messages.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class DesktopSmoke : public ::testing::Test {
protected:
    static inline fs::path root;
    static inline ordered_json result;  // the first run
    static inline ordered_json second;  // the second run
    static inline std::string failure;
    // Two files whose names hold a space and non-ASCII text. Their paths are handed to the drag
    // source joined by '|', and must come back unchanged in the drop event.
    static inline std::vector<std::string> dropped;

    static void SetUpTestSuite() {
        if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) {
            failure = "xvfb-run is missing: run scripts/setup";
            return;
        }
        std::string pattern = (fs::temp_directory_path() / "quorl-smoke-XXXXXX").string();
        root = mkdtemp(pattern.data());
        const fs::path data = root / "data";
        fs::create_directories(data / "app.quorl.desensitize");
        // Five lines, two of them blank or white space only. StatusCrossesTheBridge expects
        // dict_count 3, so only the three words count.
        std::ofstream(data / "app.quorl.desensitize" / "dict.txt") << "岚雀科技\n\n  \n星河计划\n王小明\n";
        dropped = {(root / "合同 样本.docx").string(), (root / "名单.xlsx").string()};
        // One byte is written so each dropped name exists as a regular file.
        for (const auto& f : dropped) std::ofstream(f) << "x";

        // Two runs on the same data folder: the second shows what the first left behind.
        for (int run = 0; run < 2 && failure.empty(); ++run) {
            const fs::path out = root / ("out" + std::to_string(run) + ".json");
            // A private home and data folder, no accessibility bus; a server busy with another test's
            // display is tried again.
            for (int attempt = 0; attempt < 2 && !fs::exists(out); ++attempt) {
                // Both runs share this data folder and HOME, which lets the second run see the
                // local storage the first one left. The screen is 1600x1200, larger than the
                // 1180x760 starting size the page reports.
                const std::string command =
                    "cd '" + root.string() + "' && env HOME='" + root.string() + "' XDG_DATA_HOME='" + data.string() +
                    "' XDG_CACHE_HOME='" + (root / "cache").string() +
                    "' XDG_RUNTIME_DIR= NO_AT_BRIDGE=1 QUORL_PAY_URL=http://127.0.0.1:9 QUORL_SMOKE_OUT='" +
                    out.string() + "' QUORL_SMOKE_DRAG='" QUORL_DRAG_SOURCE "' QUORL_SMOKE_DRAG_FILES='" + dropped[0] +
                    "|" + dropped[1] +
                    "' timeout -k 5 420 xvfb-run -a -s '-screen 0 1600x1200x24' '" QUORL_APP "' >>'" +
                    (root / "app.log").string() + "' 2>&1";
                std::system(command.c_str());
            }
            // A run that wrote nothing ends the loop. failure is then set, so no test reads the
            // empty second result.
            if (!fs::exists(out)) {
                failure = "the application wrote no result; its output:\n" + read_file(root / "app.log");
                break;
            }
            ordered_json& r = run == 0 ? result : second;
            // Parsing with exceptions off marks unreadable output as discarded; it is checked
            // before any field is read.
            r = ordered_json::parse(read_file(out), nullptr, false);
            if (r.is_discarded()) failure = "unreadable result:\n" + read_file(out);
            else if (r["page"].contains("probeError"))
                failure = "the probe failed: " + r["page"]["probeError"].dump() + "\n" + read_file(root / "app.log");
        }
    }

    static void TearDownTestSuite() {
        std::error_code ec;
        // The folder is kept only when setup failed. Test failures do not stop its removal, unlike
        // in the shortcuts suite.
        if (!root.empty() && failure.empty()) fs::remove_all(root, ec);
    }

    void SetUp() override {
        if (!failure.empty()) FAIL() << failure;
    }

    const ordered_json& page() const { return result["page"]; }
    const ordered_json& shell() const { return result["shell"]; }
};

TEST_F(DesktopSmoke, ShowsTheEmbeddedPage) {
    EXPECT_EQ(shell()["window_title"], "岚雀书卫");
    EXPECT_EQ(shell()["page_uri"], "quorl://app/index.html");
    EXPECT_EQ(page()["title"], "岚雀书卫");
    EXPECT_EQ(page()["api"], true);
    EXPECT_EQ(page()["pageReady"], true) << "main.js did not run";
    EXPECT_EQ(page()["initialSize"], ordered_json({1180, 760}));
    EXPECT_EQ(page()["localStorageBefore"], nullptr);
    EXPECT_EQ(page()["localStorage"], "岚雀") << "the page keeps its own local storage";
}

// The first run saw null here and then stored "岚雀". Only the second run's reading shows that the
// value outlived the window.
TEST_F(DesktopSmoke, LocalStorageOutlivesTheWindow) { EXPECT_EQ(second["page"]["localStorageBefore"], "岚雀"); }

// Model fields depend on timing, so they are made fixed before the exact comparison. An error
// string must carry the load-failure prefix and pair with model_ready false, and is then nulled;
// model_ready only has to be a boolean and is then set to false.
TEST_F(DesktopSmoke, StatusCrossesTheBridge) {
    // The recogniser's model is loading, has loaded, or has recorded why it did not load.
    ordered_json status = page()["status"];
    ASSERT_TRUE(status.contains("ok")) << status.dump();
    ordered_json& model_error = status["ok"]["model_error"];
    if (model_error.is_string()) {
        EXPECT_TRUE(model_error.get<std::string>().starts_with("加载模型失败: ")) << model_error;
        EXPECT_EQ(status["ok"]["model_ready"], false);
        model_error = nullptr;
    }
    // The shipped model may have finished loading by now, or not yet.
    ordered_json& model_ready = status["ok"]["model_ready"];
    ASSERT_TRUE(model_ready.is_boolean()) << model_ready;
    model_ready = false;
    ordered_json expected = ordered_json::parse(R"({"ok": {
        "version": null,
        "shortcuts": ["Ctrl+Alt+M", "Ctrl+Alt+R"],
        "model_ready": false,
        "model_error": null,
        "mapping_count": 0,
        "dict_count": 3,
        "mapping_unsaved": 0,
        "shortcuts_unbound": [],
        "feedback_page": null}})");
    // Version and feedback page come from the build's constants, so the expected status follows
    // them.
    expected["ok"]["version"] = quorl::desktop::VERSION;
    expected["ok"]["feedback_page"] = QUORL_FEEDBACK_PAGE;
    // Both sides are ordered_json, which keeps insertion order, so comparing the dumps also
    // requires the status keys to come in exactly this order.
    EXPECT_EQ(status.dump(), expected.dump());
}

// Each span must list its keys in exactly this order, with start ≤ end ≤ 19, the text's length in
// code points. The list may be empty.
TEST_F(DesktopSmoke, DetectAnswersSpanRecords) {
    const std::u32string text = U"张三的手机号是13812345678。";
    const ordered_json& detect = page()["detect"];
    ASSERT_TRUE(detect.contains("ok")) << detect.dump();
    ASSERT_TRUE(detect["ok"].is_array());
    for (const auto& s : detect["ok"]) {
        std::vector<std::string> keys;
        for (auto it = s.begin(); it != s.end(); ++it) keys.push_back(it.key());
        EXPECT_EQ(keys, (std::vector<std::string>{"start", "end", "kind", "label", "source", "text"}));
        ASSERT_LE(s["start"].get<std::size_t>(), s["end"].get<std::size_t>());
        ASSERT_LE(s["end"].get<std::size_t>(), text.size());
    }
    // Twenty detections at once: each answers, those overtaken with null, the newest with its hits.
    const auto& concurrent = page()["concurrent"];
    // All twenty answers are "hits" or "null", and the last one must be "hits".
    ASSERT_EQ(concurrent.size(), 20u);
    for (const auto& a : concurrent) EXPECT_TRUE(a == "hits" || a == "null") << concurrent.dump();
    EXPECT_EQ(concurrent.back(), "hits");
    EXPECT_EQ(page()["extraKey"], ordered_json({{"ok", ordered_json::array()}}));
}

TEST_F(DesktopSmoke, FailuresRejectWithPlainMessageStrings) {
    // Every rejection is a plain string. The unknown command is echoed as it was sent, capital D
    // included.
    EXPECT_EQ(page()["unknown"], ordered_json({{"err", "没有这个命令：Detect"}, {"type", "string"}}));
    EXPECT_EQ(page()["missingArg"], ordered_json({{"err", "命令 detect 缺少参数 text"}, {"type", "string"}}));
    EXPECT_EQ(page()["wrongType"], ordered_json({{"err", "命令 detect 的参数 text 应是字符串"}, {"type", "string"}}));
}

TEST_F(DesktopSmoke, BadlyTypedMessagesAreAnsweredWithAnErrorAndTheWindowLives) {
    // Each reply is the bridge's answer text; the status call after them shows the window still runs.
    const std::string unreadable = R"({"err":"无法读取的调用"})";
    // Five malformed messages give five identical replies, in the order they were sent.
    EXPECT_EQ(page()["badMessages"], ordered_json::array({unreadable, unreadable, unreadable, unreadable, unreadable}));
    EXPECT_TRUE(page()["status"].contains("ok")) << page()["status"].dump();
}

TEST_F(DesktopSmoke, EventsReachEveryRemainingListenerInOrder) {
    const ordered_json payload = {{"n", 1}, {"text", "岚雀"}};
    const ordered_json heard =
        ordered_json::array({ordered_json::array({"first", payload}), ordered_json::array({"second", payload})});
    // Exactly two listeners hear the event, first then second, each with the same payload.
    EXPECT_EQ(page()["events"], heard);
}

TEST_F(DesktopSmoke, OtherOriginsAreRefusedByThePolicy) {
    std::set<std::string> directives;
    for (const auto& v : page()["violations"]) {
        const std::string blocked = v["blocked"];
        // Every blocked source is inline code or a loopback origin. The four directives account
        // for five violations, so one directive is hit twice.
        EXPECT_TRUE(blocked == "inline" || blocked.starts_with("http://127.0.0.1:")) << blocked;
        directives.insert(v["directive"].get<std::string>());
    }
    EXPECT_EQ(directives, (std::set<std::string>{"script-src-elem", "style-src-elem", "img-src", "connect-src"}));
    EXPECT_EQ(page()["violations"].size(), 5u) << page()["violations"].dump();
    EXPECT_EQ(page()["inlineRan"], false);
    EXPECT_EQ(page()["fetchOutside"], "refused");
    EXPECT_EQ(page()["dataImage"], true) << "a data-URL image must be shown";
}

// The expected list holds only the enter (with null) and the drop, with the paths in the order
// they were given. After the drop the page address is still the embedded page.
TEST_F(DesktopSmoke, DroppedFilesReachThePageAsEvents) {
    // A leave that GTK sends right before the drop is not passed on; the page stays where it is.
    const ordered_json expected =
        ordered_json::array({ordered_json::array({"drag-enter", nullptr}),
                             ordered_json::array({"drag-drop", ordered_json{{"paths", dropped}}})});
    EXPECT_EQ(page()["drag"], expected);
    EXPECT_EQ(page()["afterDrop"], "quorl://app/index.html");
}

// The page and the shell both report the clamped 900x600, so the limit holds on each side.
TEST_F(DesktopSmoke, WindowRefusesToShrinkBelowItsMinimum) {
    EXPECT_EQ(page()["shrunkSize"], ordered_json({900, 600}));
    EXPECT_EQ(shell()["window_size"], ordered_json({900, 600}));
}

// The page stays put, no new window is opened, and the shell counts at least one refused
// navigation.
TEST_F(DesktopSmoke, NavigationElsewhereIsRefused) {
    EXPECT_EQ(page()["stillOnPage"], "quorl://app/index.html");
    EXPECT_EQ(page()["openedWindow"], false);
    EXPECT_GE(shell()["refused_navigations"].get<int>(), 1);
}

}  // namespace
