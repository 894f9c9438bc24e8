// The shell's configuration: fixed when the program is built, never read from disk.
#pragma once

#include <array>
#include <string_view>

namespace quorl::desktop {

struct WindowConfig {
    std::string_view label;
    std::string_view page;  // from the asset table
    std::string_view title;
    int width;
    int height;
    int min_width;
    int min_height;
    bool file_drop;
};

struct UpdaterConfig {
    std::string_view endpoint;
    // Standard Base64 of the two-line public-key text (comment line, key line) of the signing tool.
    std::string_view public_key;
};

struct ShellConfig {
    std::string_view product_name;
    std::string_view version;
    std::string_view identifier;
    std::string_view package_name;
    std::string_view package_description;
    WindowConfig window;
    // The custom scheme and host that serve the page's files: scheme://host/page.
    std::string_view scheme;
    std::string_view host;
    // Sent as the Content-Security-Policy header with every response of the scheme.
    std::string_view content_security_policy;
    UpdaterConfig updater;
    // Where feedback and error reports are sent by hand when the program cannot send them.
    std::string_view feedback_page;
    std::array<std::string_view, 5> icons;
};

const ShellConfig& shell_config();

}  // namespace quorl::desktop
