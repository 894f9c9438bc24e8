#include "app/opener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "quorl/files.h"

extern char** environ;

namespace quorl::desktop {

namespace {
std::atomic<std::size_t> started{0};
}  // namespace

Result<void> start_opener(const std::string& target) {
    char program[] = "xdg-open";
    std::vector<char*> argv{program, const_cast<char*>(target.c_str()), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program, nullptr, nullptr, argv.data(), environ);
    if (rc == ENOENT) return fail("这台电脑上没有打开文件和文件夹用的程序（xdg-open）");
    if (rc != 0) return fail(files::system_error_text(rc));
    ++started;
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    }).detach();
    return {};
}

std::size_t openers_started() { return started.load(); }

}  // namespace quorl::desktop
