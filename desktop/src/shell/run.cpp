// Start-up: environment, shell facilities, state, window, set-up hook, event loop.
#include "shell/run.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <keybinder.h>
#include <libnotify/notify.h>

#include "app/applog.h"
#include "app/clipboard.h"
#include "app/panic_hook.h"
#include "app/paths.h"
#include "app/startup.h"
#include "app/startup_trace.h"
#include "app/state.h"
#include "shell/gtk_shell.h"
#include "shell/main_loop.h"
#include "shell/page_watch.h"
#include "shell/smoke.h"
#include "shell/startup_probe.h"

namespace quorl::desktop {

namespace {

[[noreturn]] void end_process(int status) {
    // Background threads (model loader, tasks) are neither stopped nor waited for.
    std::fflush(nullptr);
    _exit(status);
}

[[noreturn]] void startup_failed(const std::string& reason) {
    std::fprintf(stderr, "启动失败：%s\n", reason.c_str());
    end_process(101);
}

// Another start of the application, with its command line and folder.
int on_other_start(GApplication*, GApplicationCommandLine* line, gpointer data) {
    auto* app = static_cast<shell::GtkShell*>(data);
    try {
        int argc = 0;
        gchar** argv = g_application_command_line_get_arguments(line, &argc);
        std::vector<std::string> args(argv, argv + argc);
        g_strfreev(argv);
        const gchar* cwd = g_application_command_line_get_cwd(line);
        auto file = find_pending_file(args, cwd ? std::filesystem::path(cwd) : std::filesystem::path());
        applog::log(file ? "再次启动：交给已打开的窗口，打开命令行里的文件" : "再次启动：交给已打开的窗口");
        app->take_over_start(std::move(file));
    } catch (...) {
        report_panic(panic_info(std::current_exception()));
    }
    return 0;
}

}  // namespace

void run(int argc, char** argv) {
    shell::mark_main_thread();
    startup_trace::mark("main");

    // The web view reads this when it starts; a value the user set stays.
    default_dmabuf_renderer_off();
    // The environment is only safe to change while this is the process's one thread. The set-up
    // hook's own step for ONNX Runtime then finds the variable set and leaves it alone.
    std::error_code ec;
    if (auto exe = std::filesystem::read_symlink("/proc/self/exe", ec); !ec)
        point_onnxruntime_at(resource_dir_for(exe));

    if (!gtk_init_check(&argc, &argv)) startup_failed("无法打开图形界面（没有可用的显示）");
    g_set_application_name(PRODUCT_NAME);

    // Shell facilities: clipboard and dialogs need no set-up; notifications and global shortcuts do.
    notify_init(PRODUCT_NAME);
    if (GdkDisplay* display = gdk_display_get_default(); display && GDK_IS_X11_DISPLAY(display)) keybinder_init();

    // One running application per data folder: another start hands its command line (a file to
    // open) to the window that is open and ends. Without a session bus every start runs on its own.
    GApplication* instance = g_application_new(
        instance_name(user_data_dir(std::getenv("XDG_DATA_HOME"), std::getenv("HOME")), std::getenv("HOME")).c_str(),
        G_APPLICATION_HANDLES_COMMAND_LINE);
    GError* error = nullptr;
    if (!g_application_register(instance, nullptr, &error)) {
        std::fprintf(stderr, "无法登记为唯一实例（%s），按独立窗口运行\n", error ? error->message : "");
        g_clear_error(&error);
    } else if (g_application_get_is_remote(instance)) {
        std::fprintf(stderr, "岚雀书卫已经打开，交给已打开的窗口\n");
        end_process(g_application_run(instance, argc, argv));
    }

    std::vector<std::string> args(argv, argv + argc);
    auto* app = new shell::GtkShell(make_state(), std::move(args));  // lives until the process ends
    g_signal_connect(instance, "command-line", G_CALLBACK(on_other_start), app);

    if (auto built = app->build(); !built) startup_failed(built.error().full());
    if (const char* out = std::getenv("QUORL_SMOKE_OUT")) shell::install_smoke_probe(*app, out);
    if (startup_trace::on()) shell::install_startup_probe(*app);
    if (const char* watch = std::getenv("QUORL_PAGE_WATCH")) shell::install_page_watch(*app, watch);
    app->show();
    startup_trace::mark("window-shown");

    // The set-up hook runs once the loop has started and the window exists.
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer data) -> gboolean {
            try {
                setup_app(*static_cast<shell::GtkShell*>(data));
            } catch (...) {
                report_panic(panic_info(std::current_exception()));
                end_process(101);
            }
            return G_SOURCE_REMOVE;
        },
        app, nullptr);

    gtk_main();
    end_process(0);
}

}  // namespace quorl::desktop
