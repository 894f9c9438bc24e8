// What the probe's commands share: standard input, spans printed as JSON lines, the engine built
// from the command-line options, the masking options and the mapping file with its lock. The text
// commands and main() are in quorl_probe.cpp, the document commands in probe_documents.cpp.
#pragma once

#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "quorl/char_text.h"
#include "quorl/engine.h"
#include "quorl/mask.h"

namespace quorl_probe {

using quorl::Kind;
using quorl::Span;

// Prints the usage line; answers the exit status 2.
int usage();
// Standard input as UTF-8 (ill-formed bytes replaced).
std::string read_stdin();
// One JSON object per span: start, end, kind, label, source, text (and "unsure": true with `unsure`).
void print_spans(const quorl::CharText& text, const std::vector<Span>& spans, bool unsure = false);
// The hits that masking replaces: the recogniser's uncertain hits only when `strict`.
std::vector<Span> masked_hits(std::vector<Span> spans, bool strict);
// Detection of `text` and the hits of it that masking replaces; nullopt after a message.
std::optional<std::vector<Span>> hits_to_mask(quorl::Engine& engine, std::string_view text, bool compact, bool strict);
// The engine of the detection options (see quorl_probe.cpp); nullopt after a message.
std::optional<quorl::Engine> engine_from_options(const std::vector<std::string>& args, bool& compact,
                                                 std::vector<std::string>* rest = nullptr, bool shipped_model = false,
                                                 bool* strict = nullptr);

// --- the mapping file ---
std::optional<quorl::mask::Mapping> load_mapping_file(const std::string& path);
bool save_mapping_file(const std::string& path, const quorl::mask::Mapping& mapping);

// Holds an exclusive lock on "FILE.lock" beside a mapping file while a run reads, merges and writes
// the mapping, so that two runs on one file never lose each other's entries. The file itself cannot
// carry the lock: each save renames a new file over it, and a run waiting on the old one would then
// read a file that is already replaced. The lock file stays (empty) for the next run.
class MappingFileLock {
public:
    static std::optional<MappingFileLock> take(const std::string& mapping_path) {
        const std::string path = mapping_path + ".lock";
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            std::cerr << "quorl-probe: cannot open lock file " << path << ": " << std::strerror(errno) << '\n';
            return std::nullopt;
        }
        int rc;
        do rc = ::flock(fd, LOCK_EX);
        while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            std::cerr << "quorl-probe: cannot lock " << path << ": " << std::strerror(errno) << '\n';
            ::close(fd);
            return std::nullopt;
        }
        return MappingFileLock(fd);
    }
    MappingFileLock(MappingFileLock&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    MappingFileLock& operator=(MappingFileLock&& o) noexcept {
        if (this != &o) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = std::exchange(o.fd_, -1);
        }
        return *this;
    }
    ~MappingFileLock() {
        if (fd_ >= 0) ::close(fd_);  // closing the only descriptor releases the lock
    }

private:
    explicit MappingFileLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// The masking options of `mask` and `export`: --style S and --mapping FILE.
struct MaskOptions {
    quorl::mask::Style style = quorl::mask::Style::Placeholder;
    std::optional<std::string> mapping_path;
};
// Takes args[i] (and its value) into `options` when it is a masking option: 1 taken, 0 not one, -1
// after a message.
int take_mask_option(const std::vector<std::string>& args, std::size_t& i, MaskOptions& options);
// Gives `mapping` the style of `options`, locks and merges the mapping file when one is given. False
// after a message.
bool take_mapping_file(const MaskOptions& options, std::optional<MappingFileLock>& lock, quorl::mask::Mapping& mapping);

// --- the document commands (probe_documents.cpp) ---
int cmd_open(const std::vector<std::string>& args);
int cmd_marks(const std::vector<std::string>& args);
int cmd_pdf_layout(const std::vector<std::string>& args);
int cmd_export(const std::vector<std::string>& args);
int cmd_redact(const std::vector<std::string>& args);
int cmd_restore_file(const std::vector<std::string>& args);

}  // namespace quorl_probe
