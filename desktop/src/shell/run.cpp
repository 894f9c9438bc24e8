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

#include "app/clipboard.h"
#include "app/panic_hook.h"
#include "app/paths.h"
#include "app/startup.h"
#include "app/startup_trace.h"
#include "app/state.h"
#include "shell/gtk_shell.h"
#include "shell/main_loop.h"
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
    if (GdkDisplay* display = gdk_display_get_default(); display && GDK_IS_X11_DISPLAY(display))
        keybinder_init();

    std::vector<std::string> args(argv, argv + argc);
    auto* app = new shell::GtkShell(make_state(), std::move(args));  // lives until the process ends

    if (auto built = app->build(); !built) startup_failed(built.error().full());
    if (const char* out = std::getenv("QUORL_SMOKE_OUT")) shell::install_smoke_probe(*app, out);
    if (startup_trace::on()) shell::install_startup_probe(*app);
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
