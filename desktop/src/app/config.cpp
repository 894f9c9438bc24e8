// The configuration value.
#include "app/config.h"

#include "app/paths.h"
#include "app/state.h"

namespace quorl::desktop {

namespace {

// The feed and the public key that update packages are verified with (the signing tool's two-line
// key text, in Base64), and the page where feedback is sent by hand: settings of the build
// (QUORL_UPDATE_ENDPOINT, QUORL_UPDATE_PUBLIC_KEY, QUORL_FEEDBACK_PAGE).
constexpr std::string_view UPDATE_ENDPOINT = QUORL_UPDATE_ENDPOINT;
constexpr std::string_view UPDATE_PUBLIC_KEY = QUORL_UPDATE_PUBLIC_KEY;
constexpr std::string_view FEEDBACK_PAGE = QUORL_FEEDBACK_PAGE;

}  // namespace

const ShellConfig& shell_config() {
    static const ShellConfig config{
        .product_name = "quorl-desensitize",
        .version = VERSION,
        .identifier = APP_IDENTIFIER,
        .package_name = "quorl-desktop",
        .package_description = "岚雀书卫 桌面端原型",
        .window =
            {
                .label = "main",
                .page = "index.html",
                .title = "岚雀书卫",
                .width = 1180,
                .height = 760,
                .min_width = 900,
                .min_height = 600,
                .file_drop = true,
            },
        .scheme = "quorl",
        .host = "app",
        // The page's own files only; images also as data URLs (page previews); the command bridge is
        // a script message channel, which the policy does not govern.
        .content_security_policy =
            "default-src 'self'; style-src 'self' 'unsafe-inline'; "
            "img-src 'self' data:; connect-src ipc: quorl://app",
        .updater =
            {
                .endpoint = UPDATE_ENDPOINT,
                .public_key = UPDATE_PUBLIC_KEY,
            },
        .feedback_page = FEEDBACK_PAGE,
        .icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.png"},
    };
    return config;
}

}  // namespace quorl::desktop
