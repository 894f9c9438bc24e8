// The model loader: the recogniser into the engine or its error into the state, one "model-status"
// event, then the OCR load; and the loader thread never outliving the handle that owns the state.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/background.h"
#include "app/models.h"
#include "app/startup.h"
#include "app/state.h"
#include "fake_handle.h"

namespace quorl::desktop {
namespace {

namespace fs = std::filesystem;
using testing::FakeHandle;
using testing::TempDir;

class ModelLoader : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(QUORL_ORT_LIBRARY))
            << "ONNX Runtime is missing at " << QUORL_ORT_LIBRARY << ": run scripts/setup";
        setenv("ORT_DYLIB_PATH", QUORL_ORT_LIBRARY, 0);
    }

    // Runs the loader on this thread and answers what it logged.
    std::string load(FakeHandle& app, const fs::path& folder) {
        ::testing::internal::CaptureStderr();
        load_models(app, folder);
        return ::testing::internal::GetCapturedStderr();
    }

    // The OCR load ran after the recogniser: the models of the development folder loaded into the
    // engine, or their error was logged.
    static void expect_ocr_load_ran(FakeHandle& app, const std::string& log) {
        const bool loaded = log.find("文字识别模型已加载") != std::string::npos;
        EXPECT_TRUE(loaded || log.find("文字识别模型加载失败：") != std::string::npos) << log;
        EXPECT_EQ(loaded, app.state().engine.lock()->ocr != nullptr);
    }

    static std::size_t model_status_events(FakeHandle& app) {
        std::size_t n = 0;
        for (const auto& [name, payload] : app.events)
            if (name == "model-status") {
                EXPECT_TRUE(payload.is_null());
                ++n;
            }
        return n;
    }

    TempDir tmp;
};

TEST_F(ModelLoader, MissingModelFolderIsRecordedAndTheOcrLoadStillRuns) {
    FakeHandle app(tmp.path());
    const fs::path folder = tmp.path() / "no-models";
    const std::string log = load(app, folder);

    const std::string model_file = (folder / "model.int8.onnx").string();
    const auto s = status(app.state());
    EXPECT_EQ(s["model_ready"], false);
    ASSERT_TRUE(s["model_error"].is_string());
    const std::string chain = s["model_error"];
    // The whole chain: our message, then the runtime's reason after ": ".
    EXPECT_TRUE(chain.starts_with("加载模型失败: " + model_file + ": ")) << chain;
    EXPECT_FALSE(app.state().engine.lock()->ner);
    EXPECT_EQ(model_status_events(app), 1u);
    EXPECT_NE(log.find("识别模型加载失败：" + chain + "（目录 " + folder.string() + "）"), std::string::npos) << log;
    expect_ocr_load_ran(app, log);
}

TEST_F(ModelLoader, LoadedRecogniserFindsNamesThroughDetection) {
    FakeHandle app(tmp.path());
    const std::string log = load(app, QUORL_NER_TEST_MODEL);

    const auto s = status(app.state());
    EXPECT_EQ(s["model_ready"], true);
    EXPECT_TRUE(s["model_error"].is_null());
    EXPECT_EQ(model_status_events(app), 1u);
    EXPECT_NE(log.find("识别模型已加载，用时 "), std::string::npos) << log;
    expect_ocr_load_ran(app, log);

    // The test model calls 张三 a person; the engine adopts the recogniser's hit.
    auto spans = detect_spans(app.state(), "张三");
    ASSERT_TRUE(spans) << spans.error().full();
    bool found = false;
    for (const Span& sp : *spans) found |= sp.start == 0 && sp.end == 2 && sp.kind == Kind::Person;
    EXPECT_TRUE(found);
}

// A scan opened while the OCR models are still loading (a file named on the command line opens as the
// window starts) waits for them and is read; with no load under way it is refused at once.
TEST_F(ModelLoader, AScanOpenedWhileTheOcrModelsLoadIsReadOnceTheyAre) {
    FakeHandle app(tmp.path());
    const fs::path scan = tmp.path() / "扫描件.png";
    fs::copy_file(fs::path(QUORL_OCR_FIXTURES) / "line.png", scan);
    const nlohmann::json args{{"path", scan.string()}};
    const Answer refused = testing::call_command(app, "open_path", args);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code(), Error::Code::NeedsOcr);

    app.state().ocr_load.begin();  // as the set-up hook does before it starts the loader
    auto opened = std::async(std::launch::async, [&] { return testing::call_command(app, "open_path", args); });
    EXPECT_TRUE(testing::eventually([&] { return app.state().ocr_load.waiting() > 0; }))
        << "the scan did not wait for the models";
    EXPECT_EQ(opened.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "it went on without them";
    const std::string log = load(app, QUORL_NER_TEST_MODEL);
    ASSERT_NE(log.find("文字识别模型已加载"), std::string::npos) << log;
    const Answer answer = opened.get();
    ASSERT_TRUE(answer) << answer.error().full();
    EXPECT_EQ((*answer)["ocr"], true);
    EXPECT_FALSE((*answer)["text"].get<std::string>().empty());
}

TEST_F(ModelLoader, SetupStartsTheLoaderOnAThreadTheHandleOwns) {
    // The handle goes at the end of the scope while the loader may still be loading: its
    // destruction waits for the loader (under the sanitizer build, a loader left running would be
    // caught using the freed state).
    {
        FakeHandle app(tmp.path());
        ::testing::internal::CaptureStderr();
        setup_app(app);
        ::testing::internal::GetCapturedStderr();
    }
    FakeHandle app(tmp.path());
    ::testing::internal::CaptureStderr();
    setup_app(app);
    app.join_background();
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(model_status_events(app), 1u);
    const auto s = status(app.state());
    EXPECT_NE(s["model_ready"].get<bool>(), s["model_error"].is_string());
}

TEST(BackgroundThreads, GoingAwayStopsAndWaitsForEveryThread) {
    std::atomic<int> finished{0};
    {
        BackgroundThreads threads;
        for (int i = 0; i < 2; ++i)
            threads.start([&finished](std::stop_token stop) {
                while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                ++finished;
            });
    }
    EXPECT_EQ(finished.load(), 2);
}

}  // namespace
}  // namespace quorl::desktop
