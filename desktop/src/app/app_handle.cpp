// The handle's default restart: the new program takes over this process.
#include "app/app_handle.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/applog.h"

namespace quorl::desktop {

Result<void> AppHandle::restart(const std::filesystem::path& exe) {
    std::vector<std::string> arguments = args();
    // An empty argument list still gets an argv[0], and the new program's path always replaces it.
    if (arguments.empty()) arguments.push_back(exe.string());
    arguments[0] = exe.string();
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    applog::log("重新启动：" + exe.string());
    // execv discards unflushed stdio buffers, so the log line would otherwise be lost.
    std::fflush(nullptr);
    ::execv(exe.c_str(), argv.data());
    // execv returns only when it fails, leaving the reason in errno.
    return fail("新版本没能启动：" + std::string(std::strerror(errno)));
}

}  // namespace quorl::desktop
