// Where the application's files live: the data, log and resource directories, and the folders
// that start-up chooses inside the resource directory.
//
// The functions take what they depend on as arguments, so the choices can be checked without a
// shell; the shell's path resolver calls them with the real environment.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace quorl::desktop {

// The application identifier, also the name of the data directory.
inline constexpr const char* APP_IDENTIFIER = "app.quorl.desensitize";

// The user's data directory: XDG_DATA_HOME when it is an absolute path, else .local/share in HOME;
// nothing when neither names a directory.
std::optional<std::filesystem::path> user_data_dir(const char* xdg_data_home, const char* home);

// The data directory joined with the application identifier, and its "logs" folder.
std::optional<std::filesystem::path> app_data_dir_from(const std::optional<std::filesystem::path>& user_data);
std::optional<std::filesystem::path> app_log_dir_from(const std::optional<std::filesystem::path>& user_data);

// The resource directory of the program at `exe`: an installed package's
// <prefix>/lib/quorl-desensitize beside <prefix>/bin, else a development build's "resources"
// folder beside the executable in the build tree; nothing when neither exists.
std::optional<std::filesystem::path> resource_dir_for(const std::filesystem::path& exe);

// Folders used from a build tree when the resource directory lacks the file looked for.
std::filesystem::path dev_pdfium_dir();
std::filesystem::path dev_ner_dir();
std::filesystem::path dev_ocr_dir();

// The folder of the PDF rendering library: the first of ../Frameworks, lib and the resource
// directory itself that holds libpdfium.so, else the development folder.
std::filesystem::path choose_pdfium_dir(const std::optional<std::filesystem::path>& resources);

// The named-entity model folder: models/ when model.int8.onnx is there, else the development folder.
std::filesystem::path choose_ner_dir(const std::optional<std::filesystem::path>& resources);

// The OCR model folder: models/ppocr when rec_logits.onnx is there, else the development folder.
std::filesystem::path choose_ocr_dir(const std::optional<std::filesystem::path>& resources);

// Sets ORT_DYLIB_PATH to the resource directory's lib/libonnxruntime.so when the variable is unset
// and that file exists; otherwise leaves the environment alone.
void point_onnxruntime_at(const std::optional<std::filesystem::path>& resources);

// Sets WEBKIT_DISABLE_DMABUF_RENDERER to "1" unless it is set already (to whatever value).
void default_dmabuf_renderer_off();

// The first argument after the program name that names an existing regular file (symbolic links
// followed); later arguments are not looked at. A relative path is taken from `cwd` when one is
// given (the folder another start of the application ran in), else from the current folder.
std::optional<std::filesystem::path> find_pending_file(std::span<const std::string> args,
                                                       const std::filesystem::path& cwd = {});

// The name the running application holds on the session bus, so that another start hands its command
// line to it: the identifier when the user data directory is the default one of `home`
// (.local/share), else the identifier followed by ".d" and a hash of the data directory, so that a
// start with other data (a test's private folder) runs on its own. The identifier without a
// data directory.
std::string instance_name(const std::optional<std::filesystem::path>& user_data, const char* home);

}  // namespace quorl::desktop
