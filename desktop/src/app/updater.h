// The updater: the signed update feed, the check for a newer version, and the download, verification
// and installation of its package into the folder the application runs from.
//
// The feed is a JSON document at the update endpoint:
//   {"version": "1.2.0", "notes": "…", "pub_date": "…",
//    "platforms": {"linux-x86_64": {"url": "https://…/quorl-1.2.0.zip", "signature": "…",
//                                   "size": 12345678, "sha256": "<64 hex digits>"}}}
// or the four entry fields ("url", "signature", "size", "sha256") at the top level instead of
// "platforms". "signature" is the signing tool's signature text of the package, or its Base64.
// Everything in the feed is untrusted: the version must be a strict semantic version, the entry must
// be complete, and nothing of the package is used before its size, its SHA-256 and its signature (made
// with the secret key of the public key built into the program) have been checked over the exact bytes
// that were downloaded.
//
// The package is a ZIP archive holding a whole application folder: the executable, the resources and
// the marker file APP_MARKER. It is unpacked beside the application folder, then the two folders are
// swapped with one atomic rename; the old version stays beside it (PREVIOUS_SUFFIX) until the new one
// has started, which removes it (remove_leftovers). Only an application folder that carries the marker
// is ever replaced, so a build tree or a system folder is never touched.
//
// Errors carry a code that tells the install failures apart: Verification (size, hash, signature, an
// address without TLS: nothing was installed and the download is deleted), Network (the download did
// not complete), anything else (the package could not be installed here).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "quorl/error.h"

namespace quorl::desktop::update {

// The platform entry the feed's "platforms" is searched for.
inline constexpr std::string_view PLATFORM = "linux-x86_64";
// The file that marks a folder as an application folder the updater may replace.
inline constexpr std::string_view APP_MARKER = ".quorl-app";
// Beside the application folder "<dir>": ".<dir>.previous" holds the version an install replaced,
// ".<dir>.update-XXXXXX" is the work folder of an install.
inline constexpr std::string_view PREVIOUS_SUFFIX = ".previous";
inline constexpr std::string_view STAGING_INFIX = ".update-";

// Caps on what the network may make us hold or write.
inline constexpr std::size_t MAX_FEED_BYTES = 1 << 20;
inline constexpr std::uint64_t MAX_PACKAGE_BYTES = 1ull << 30;
inline constexpr std::uint64_t MAX_UNPACKED_BYTES = 4ull << 30;
inline constexpr std::size_t MAX_PACKAGE_ENTRIES = 20000;

struct Settings {
    std::string endpoint;            // the feed's address
    std::string public_key;          // Base64 of the signing tool's two-line public-key text
    std::filesystem::path app_dir;   // the folder the application runs from, replaced by an install
    std::filesystem::path exe_name;  // the executable, relative to app_dir
    // Tests only: accept plain HTTP to a loopback host. Everything else needs HTTPS.
    bool allow_plain_http = false;
};

// The settings of the running program: the built-in endpoint and key, the folder of /proc/self/exe.
Settings default_settings();

// An update offered by the feed.
struct Offer {
    std::string current;  // the running version
    std::string version;  // the offered version
    std::string notes;    // "" when the feed has none
    std::string pub_date;
    std::string url;
    std::string signature;
    std::uint64_t size = 0;
    std::string sha256;  // lower-case hex
};

// Strict semantic versions (MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD]), compared by precedence: -1, 0 or
// 1; nothing when either is not such a version.
std::optional<int> compare_versions(std::string_view a, std::string_view b);

// Reads a feed text for the running version: the offer when the feed's version is newer, nothing when
// it is not. Errors for a feed that is not JSON, lacks a field, has a field of the wrong type, a version
// that is not a strict semantic version, or no entry for PLATFORM.
Result<std::optional<Offer>> read_feed(std::string_view text, std::string_view running);

// An address the updater may fetch: HTTPS, or with allow_plain_http plain HTTP to 127.0.0.1, [::1] or
// localhost.
bool address_allowed(std::string_view url, bool allow_plain_http);

// Fetches the feed and reads it (read_feed). Fails for a refused address, a network error or a status
// other than 2xx, and for a feed read_feed refuses.
Result<std::optional<Offer>> check(const Settings& settings, std::string_view running);

// Called for every chunk of the package that arrives: bytes so far, and the size the server announced.
using Progress = std::function<void(std::uint64_t done, std::optional<std::uint64_t> total)>;

// Downloads the offer's package, checks it and installs it into settings.app_dir. Answers the path of
// the new version's executable. On failure nothing of the installed version has changed and the
// download is deleted.
Result<std::filesystem::path> install(const Settings& settings, const Offer& offer, const Progress& progress);

// Undoes the last install's swap: the replaced version goes back into app_dir. For a new version that
// could not be started.
Result<void> roll_back(const std::filesystem::path& app_dir);

// Removes what earlier installs left beside app_dir: the replaced version (only when it carries the
// marker) and unfinished work folders. Called once the running version has started.
void remove_leftovers(const std::filesystem::path& app_dir);

}  // namespace quorl::desktop::update
