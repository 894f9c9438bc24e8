// The global shortcuts in the real application under a virtual X server: text copied in another
// program (xclip), Ctrl+Alt+M and Ctrl+Alt+R pressed (xdotool), the clipboard read back, and the
// notifications caught by a stand-in notification service on a private session bus. One run of
// xvfb/shortcuts.sh; each test reads one part of what it left.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes. A missing or unreadable file gives an empty string instead of
// an error, so a step the run never reached shows up as a failed comparison rather than a crash.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each non-empty line is parsed as its own JSON value, one notice per line. Parsing with
// exceptions off turns a malformed line into a discarded value that fails the later comparison
// instead of throwing, and a missing file gives an empty vector.
std::vector<nlohmann::json> read_lines(const fs::path& p) {
    std::vector<nlohmann::json> out;
    std::ifstream in(p);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(nlohmann::json::parse(line, nullptr, false));
    return out;
}

// Leading and trailing white space must come through both actions.
const std::string COPIED = "  张三的手机号是13812345678，邮箱zhangsan@example.com。\n";

// The application is started once, in SetUpTestSuite. The static fields carry that run's outcome
// to every test, and the tests only read the files it left in out.
class GlobalShortcuts : public ::testing::Test {
protected:
    // The run's temporary folder, which is also its HOME and working directory. It is removed only
    // when no test failed.
    static inline fs::path root;
    static inline fs::path out;
    // Non-empty when the run could not start or did not finish; SetUp turns it into a failure of
    // every test.
    static inline std::string failure;

    static void SetUpTestSuite() {
        // The first tool that is missing stops the suite before any folder is made, so root stays
        // empty and TearDownTestSuite removes nothing.
        for (const char* tool : {"xvfb-run", "xclip", "xdotool", "dbus-run-session"}) {
            if (std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) != 0) {
                failure = std::string(tool) + " is missing: run scripts/setup";
                return;
            }
        }
        // mkdtemp fills in the XXXXXX in place, which is why it is given a writable copy of the
        // pattern.
        std::string pattern = (fs::temp_directory_path() / "quorl-shortcuts-XXXXXX").string();
        root = mkdtemp(pattern.data());
        out = root / "out";
        const fs::path data = root / "data";
        fs::create_directories(out);
        fs::create_directories(data);
        // The script puts this text on the clipboard. Binary mode keeps the trailing newline byte
        // for byte, so the round trip can be compared exactly.
        std::ofstream(out / "copied.txt", std::ios::binary) << COPIED;
        // A private home and data folder, no accessibility bus; a server busy with another test's
        // display is tried again.
        for (int attempt = 0; attempt < 2 && !fs::exists(out / "screen.png"); ++attempt) {
            // The -a option of xvfb-run picks a free display, and dbus-run-session gives the
            // script a session bus of its own. timeout sends TERM after 420 seconds and KILL 5
            // seconds later. Output is appended, so run.log keeps both attempts; a run that got as
            // far as screen.png is not repeated.
            const std::string command =
                "cd '" + root.string() + "' && env HOME='" + root.string() + "' XDG_DATA_HOME='" + data.string() +
                "' XDG_CACHE_HOME='" + (root / "cache").string() +
                "' XDG_RUNTIME_DIR= NO_AT_BRIDGE=1 timeout -k 5 420 xvfb-run -a -s '-screen 0 1280x800x24' "
                "dbus-run-session -- bash '" QUORL_SHORTCUTS_SCRIPT "' '" QUORL_APP "' '" QUORL_DESKTOP_HELPER "' '" +
                out.string() + "' >>'" + (root / "run.log").string() + "' 2>&1";
            std::system(command.c_str());
        }
        // A run counts as finished only when steps.log exists and contains "done"; otherwise the
        // failure message carries the logs it left.
        if (!fs::exists(out / "steps.log")) failure = "the run left nothing behind:\n" + read_file(root / "run.log");
        else if (read_file(out / "steps.log").find("done") == std::string::npos)
            failure = "the run did not finish:\n" + read_file(out / "steps.log") + "\n" + read_file(out / "app.log");
    }

    // The error_code overloads keep a screenshot that was never taken, or an unmade folder, from
    // throwing during teardown.
    static void TearDownTestSuite() {
        // The screens of the run stay for a look: build/test-output/shortcuts-*.png.
        std::error_code ec;
        fs::create_directories(QUORL_TEST_OUTPUT, ec);
        for (const char* shot : {"screen", "restore", "mapping"})
            fs::copy_file(out / (std::string(shot) + ".png"),
                          fs::path(QUORL_TEST_OUTPUT) / ("shortcuts-" + std::string(shot) + ".png"),
                          fs::copy_options::overwrite_existing, ec);
        const auto* suite = ::testing::UnitTest::GetInstance()->current_test_suite();
        // The folder is kept whenever any test failed, so its logs and files stay for inspection.
        if (!root.empty() && suite && suite->failed_test_count() == 0) fs::remove_all(root, ec);
    }

    // A fatal failure in SetUp stops gtest from running the test body, so no test reads files from
    // a run that failed.
    void SetUp() override {
        if (!failure.empty()) FAIL() << failure;
    }

    static std::string diagnostics() {
        return read_file(out / "steps.log") + "\n--- application ---\n" + read_file(out / "app.log");
    }
};

// With the clipboard empty, the shortcut must leave exactly one notice with this title and body.
TEST_F(GlobalShortcuts, EmptyClipboardOnlyNotifies) {
    const auto notes = read_lines(out / "empty.notice");
    ASSERT_EQ(notes.size(), 1u) << diagnostics();
    EXPECT_EQ(notes[0], (nlohmann::json{{"title", "岚雀书卫"}, {"body", "剪贴板里没有文字"}}));
}

// The masked text must lose both the phone number and the address, carry the numbered phone
// placeholder, and keep the two leading spaces and the final "。\n" of COPIED. The second
// notification must report a count other than zero.
TEST_F(GlobalShortcuts, CtrlAltMMasksTheClipboard) {
    const std::string masked = read_file(out / "masked.txt");
    EXPECT_EQ(masked.find("13812345678"), std::string::npos) << masked << diagnostics();
    EXPECT_EQ(masked.find("zhangsan@example.com"), std::string::npos) << masked;
    EXPECT_NE(masked.find("[手机号1]"), std::string::npos) << masked;
    EXPECT_TRUE(masked.starts_with("  ")) << masked;
    EXPECT_TRUE(masked.ends_with("。\n")) << masked;

    const auto notes = read_lines(out / "notifications.jsonl");
    ASSERT_GE(notes.size(), 2u) << diagnostics();
    const std::string body = notes[1]["body"];
    EXPECT_TRUE(body.starts_with("已脱敏 ") && body.ends_with(" 处，直接粘贴给 AI")) << body;
    EXPECT_NE(body, "已脱敏 0 处，直接粘贴给 AI");
}

// The restored clipboard must equal COPIED byte for byte, white space included. The notification
// file must end at exactly three entries, the third being the restore notice.
TEST_F(GlobalShortcuts, CtrlAltRRestoresWhatWasMasked) {
    EXPECT_EQ(read_file(out / "restored.txt"), COPIED) << diagnostics();
    const auto notes = read_lines(out / "notifications.jsonl");
    ASSERT_EQ(notes.size(), 3u) << diagnostics();
    EXPECT_EQ(notes[2]["body"], "已还原，直接粘贴即可");
}

}  // namespace
