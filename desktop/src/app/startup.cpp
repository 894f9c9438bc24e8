// The set-up hook, step by step in the order the running application needs them.
#include "app/startup.h"
#include "app/updater.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "app/app_handle.h"
#include "app/applog.h"
#include "app/clipboard.h"
#include "app/data_file.h"
#include "app/dict_file.h"
#include "app/errq.h"
#include "app/models.h"
#include "app/panic_hook.h"
#include "app/paths.h"
#include "app/reports.h"
#include "app/settings.h"
#include "app/startup_trace.h"
#include "app/state.h"
#include "quorl/files.h"
#include "quorl/pdfium.h"
#include "quorl/regex.h"

namespace quorl::desktop {
namespace {
// How long after start-up the multi-pattern pass begins to build.
constexpr std::chrono::seconds PASS_BUILD_DELAY{5};
// The multi-pattern pass the build saved, in the resource directory.
constexpr const char* PATTERN_PASS_FILE = "pattern_pass.bin";
// Far above the pass's size (about 11 MB): a larger file is not ours.
constexpr std::uintmax_t PATTERN_PASS_CAP = 256ull << 20;
}  // namespace

namespace fs = std::filesystem;

namespace {

// Loads the multi-pattern pass the build saved. False when it must be built instead: no such file
// (logged when the file is there but damaged or made for another build or processor).
bool load_saved_pattern_pass(const fs::path& file) {
    std::error_code ec;
    if (!fs::exists(file, ec)) return false;
    const auto started = std::chrono::steady_clock::now();
    Engine::warm_up();
    // Mapped, not read into memory: the loader reads it once and keeps its own copy of what it needs.
    auto mapped = files::MappedFile::open(file, PATTERN_PASS_CAP);
    if (mapped && load_multi_pattern_pass(mapped->bytes())) {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        applog::log("多模式扫描已载入，用时 " + std::to_string(ms.count()) + " 毫秒");
        startup_trace::mark("scanner-loaded");
        return true;
    }
    applog::log("预建的多模式扫描数据不适用，改为现场构建");
    return false;
}

}  // namespace

std::unique_ptr<AppState> make_state() {
    auto state = std::make_unique<AppState>(Engine::create());
    state->engine.lock()->unsure_threshold = 0.1f;
    return state;
}

std::string start_line() { return "启动 岚雀书卫 v" + std::string(VERSION) + " linux x86_64"; }

void setup_app(AppHandle& app) {
    AppState& state = app.state();

    // 1-2. Log path, then the error queue; each installs its panic hook over the one before.
    applog::init(app);
    init_error_queue(app);

    // Temporaries left in the application's folders by a run that was killed while it wrote a file
    // (settings, dictionary, the error queue): they may hold what the user keeps there.
    for (const auto& folder : {app.app_data_dir(), app.app_log_dir()})
        if (folder) files::sweep_stale_temporaries(*folder);

    // 3. The background upload of queued error reports, on a thread of its own that the shell stops
    // when the application ends (its waits would otherwise hold a task-pool thread for good).
    app.start_lasting([&app](std::stop_token stop) {
        try {
            report_flush_task(app, stop);
        } catch (...) {
            report_panic(panic_info(std::current_exception()));
        }
    });

    // 4. The start line.
    applog::log(start_line());

    // 5-7. The PDF rendering library's folder, ONNX Runtime's path, and binding the library.
    const auto resources = app.resource_dir();
    pdfium::init(choose_pdfium_dir(resources));
    point_onnxruntime_at(resources);
    if (auto bound = pdfium::check()) {
        applog::log("PDF 组件已加载");
    } else {
        const std::string reason = bound.error().full();
        applog::log("PDF 组件加载失败，PDF 只能按文字处理：" + reason);
        if (ErrorQueue* q = errq()) q->record("auto", "PDF 组件加载失败：" + reason);
    }

    // 8. Settings.
    apply_settings(state, get_settings(app));

    // 9. Dictionary: the engine first, then the text that status and the editor read.
    if (auto path = dict_path(app)) {
        DataFileRead file = read_data_file(*path);
        if (file.outcome == DataFileRead::Text) {
            apply_dict(state, file.text_or_reason);
            *state.dict_text.lock() = std::move(file.text_or_reason);
        } else if (file.outcome == DataFileRead::Unreadable) {
            // A dictionary that is too large, not UTF-8 text (saved in another encoding) or not a
            // file is never applied in part; it is moved aside, so the next save does not write over
            // the user's words.
            const std::string& reason = file.text_or_reason;
            if (const auto backup = keep_aside(*path)) {
                const std::string note =
                    "词典文件读不出来，已另存为 " + backup->filename().string() + "，现在词典是空的";
                applog::log(note + "（" + reason + "）");
                app.notify("岚雀书卫", note);
            } else {
                applog::log("词典文件读不出来（" + reason + "），也无法另存（" + backup.error().message() +
                            "），本次不使用词典");
            }
        }
    }

    // 10. The file named on the command line, kept until the page takes it.
    const auto args = app.args();
    if (auto file = find_pending_file(args)) *state.pending_file.lock() = std::move(*file);

    // 11. The two global shortcuts; a failure is logged, kept for the status (the page then says the
    // shortcut works elsewhere, not here) and the other is still tried.
    for (const Shortcut* shortcut : {&MASK_SHORTCUT, &RESTORE_SHORTCUT}) {
        if (auto bound = app.register_shortcut(*shortcut); !bound) {
            applog::log("快捷键注册失败: " + bound.error().message());
            state.unbound_shortcuts.lock()->emplace_back(shortcut->label);
        }
    }

    // 12. The version an update replaced, kept until this one started, and unfinished update work
    // folders beside the program folder: removed off the main thread.
    app.spawn_task([dir = app.updater_settings().app_dir] { update::remove_leftovers(dir); });

    // 13. The model loader, on its own thread, last: the window and commands are live already. The
    // handle owns the thread, so it never outlives the state it loads into.
    const fs::path ner_folder = choose_ner_dir(resources);
    state.ocr_load.begin();
    app.start_background([&app, ner_folder](std::stop_token stop) {
        try {
            load_models(app, ner_folder, stop);
        } catch (...) {
            report_panic(panic_info(std::current_exception()));
        }
    });
    // The multi-pattern pass of the built-in patterns: loaded from the copy the build saved in the
    // resource directory when it fits this build and machine (milliseconds). Otherwise it takes seconds
    // of work to build that cannot be interrupted: on a thread of its own, once the start-up work has
    // settled (a window closed at once does not wait for it), so that neither the models nor any
    // command wait for it. Detection runs without it until it is ready.
    std::optional<fs::path> saved_pass;
    if (resources) saved_pass = *resources / PATTERN_PASS_FILE;
    app.start_lasting([saved_pass](std::stop_token stop) {
        try {
            if (saved_pass && load_saved_pattern_pass(*saved_pass)) return;
            std::mutex m;
            std::condition_variable_any settle;
            std::unique_lock lock(m);
            if (settle.wait_for(lock, stop, PASS_BUILD_DELAY, [] { return false; }) || stop.stop_requested()) return;
            Engine::warm_up();
            if (!stop.stop_requested()) (void)build_multi_pattern_pass();
        } catch (...) {
            report_panic(panic_info(std::current_exception()));
        }
    });
    startup_trace::mark("setup-done");
}

}  // namespace quorl::desktop
