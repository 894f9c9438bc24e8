// The model loader: the recogniser first, one event for the page, then the OCR models.
#include "app/models.h"

#include <chrono>
#include <memory>
#include <string>

#include "app/app_handle.h"
#include "app/applog.h"
#include "app/errq.h"
#include "app/paths.h"
#include "app/recogniser.h"
#include "app/state.h"
#include "app/startup_trace.h"
#include "quorl/ner.h"
#include "quorl/ocr.h"
#include "quorl/report.h"
#include "quorl/utf8.h"

namespace quorl::desktop {

namespace {

// A folder as text; one whose path is not valid UTF-8 becomes the empty text.
std::string folder_text(const std::filesystem::path& folder) {
    std::string text = folder.string();
    return utf8::is_valid(text) ? text : std::string();
}

// How long a report's scrub waits for the recogniser that a detection holds.
constexpr std::chrono::seconds REPORT_RECOGNISER_PATIENCE{3};

}  // namespace

std::filesystem::path ocr_dir(AppHandle& app) { return choose_ocr_dir(app.resource_dir()); }

void load_models(AppHandle& app, const std::filesystem::path& ner_folder, std::stop_token stop) {
    AppState& state = app.state();
    state.ocr_load.begin();
    // The built-in patterns and shared tables first: cheap, and afterwards the user's first paste is
    // detected as fast as any later one.
    Engine::warm_up();
    startup_trace::mark("patterns-ready");
    const auto started = std::chrono::steady_clock::now();
    const std::string folder = folder_text(ner_folder);

    if (auto recogniser = ner::Ner::load(folder, true)) {
        // One model for every engine: the window's, the batch workers' and the report scrub's, which
        // waits a few seconds at most for its turn (a report must not wait for a long detection).
        auto shared = SharedRecogniser::over(std::move(*recogniser));
        report::change_scrub_engine([view = shared->impatient_view(REPORT_RECOGNISER_PATIENCE)](
                                        Engine& engine) mutable { engine.ner = std::move(view); });
        {
            auto engine = state.engine.lock();
            engine->ner = std::move(shared);
        }
        // After the engine lock is released: a status that says ready always finds the recogniser.
        state.model_ready.store(true);
        startup_trace::mark("model-loaded");
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        applog::log("识别模型已加载，用时 " + std::to_string(ms.count()) + " 毫秒");
    } else {
        const std::string chain = recogniser.error().full();
        applog::log("识别模型加载失败：" + chain + "（目录 " + folder + "）");
        if (ErrorQueue* q = errq()) q->record("auto", "识别模型加载失败：" + chain);
        *state.model_error.lock() = chain;
    }

    // Once per run, after the outcome is in the state, so a status asked for in answer shows it.
    app.emit("model-status", nullptr);

    // However the OCR load ends, a scan waiting for it goes on.
    struct Ended {
        OcrLoad& load;
        ~Ended() { load.end(); }
    } ended{state.ocr_load};
    if (stop.stop_requested()) return;
    const std::string ocr_folder = folder_text(ocr_dir(app));
    if (auto models = ocr::Ocr::load(ocr_folder)) {
        // The models are not run ahead of the first page (Ocr::warm_up): that would hold about 450 MB
        // of the runtime's working memory from start-up on, also for users who never open a scan.
        {
            auto engine = state.engine.lock();
            engine->ocr = std::make_shared<ocr::Ocr>(std::move(*models));
        }
        applog::log("文字识别模型已加载");
    } else {
        const std::string message = "文字识别模型加载失败：" + models.error().full();
        applog::log(message);
        if (ErrorQueue* q = errq()) q->record("auto", message);
    }
}

}  // namespace quorl::desktop
