// Reading a ZIP package from memory: libzip finds the entries and hands over their raw bytes, zlib
// inflates them here, so the inflation caps are checked against the compressed bytes consumed so far
// and a bomb is stopped after its first megabytes, whatever sizes its headers claim.
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <string>

#include "quorl/zip.h"
#include "zip_overlap.h"

namespace quorl::zip {

std::string size_text(std::uint64_t bytes) {
    if (bytes >= (1ull << 30) && bytes % (1ull << 30) == 0) return std::to_string(bytes >> 30) + " GiB";
    if (bytes >= (1ull << 20) && bytes % (1ull << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= (1ull << 10) && bytes % (1ull << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " 字节";
}

namespace {

struct ArchiveCloser {
    void operator()(zip_t* za) const { zip_discard(za); }
};
struct FileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
struct InflateEnd {
    void operator()(z_stream* z) const { inflateEnd(z); }
};

Error corrupt() { return Error("文件已损坏，或者不是 Office 文件"); }

// The archive reader's own message for one of its error codes.
Error reader_error(int code) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    Error out(zip_error_strerror(&e));
    zip_error_fini(&e);
    return out;
}

// Collects the inflated bytes of all entries and refuses as soon as a cap is passed.
class Inflated {
public:
    explicit Inflated(const ZipLimits& limits) : limits_(limits) {}

    // Appends `n` bytes of entry `name`, `consumed` compressed bytes having been used so far.
    Result<void> take(std::string& content, const std::string& name, const char* bytes, std::size_t n,
                      std::uint64_t consumed) {
        if (content.size() + n > limits_.entry_bytes)
            return fail(name + " 解压后超过 " + size_text(limits_.entry_bytes) + " 的上限", Error::Code::TooLarge);
        if (total_ + n > limits_.total_bytes)
            return fail("文件解压后的总大小超过 " + size_text(limits_.total_bytes) + " 的上限", Error::Code::TooLarge);
        content.append(bytes, n);
        total_ += n;
        if (content.size() > limits_.ratio_grace &&
            content.size() / std::max<std::uint64_t>(consumed, 1) > limits_.ratio)
            return ratio_refusal(name);
        return {};
    }

    std::unexpected<Error> ratio_refusal(const std::string& name) const {
        return fail(name + " 的压缩比超过 " + std::to_string(limits_.ratio) + " 倍的上限，文件可能是恶意构造的",
                    Error::Code::TooLarge);
    }

private:
    const ZipLimits& limits_;
    std::uint64_t total_ = 0;
};

constexpr std::size_t kChunk = 64 * 1024;

// An entry that libzip decodes itself (an encrypted entry or another compression method: opening it
// gives the reader's error; should it open, the ratio is checked against the whole compressed size).
Result<std::string> read_decoded(zip_t* archive, zip_uint64_t index, const std::string& name, std::uint64_t compressed,
                                 Inflated& sink) {
    std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(archive, index, 0));
    if (!file) return fail(zip_strerror(archive));
    std::string content, chunk(kChunk, '\0');
    for (;;) {
        const zip_int64_t n = zip_fread(file.get(), chunk.data(), chunk.size());
        if (n < 0) return fail(zip_file_strerror(file.get()));
        if (n == 0) return content;
        if (auto ok = sink.take(content, name, chunk.data(), static_cast<std::size_t>(n), compressed); !ok)
            return std::unexpected(std::move(ok.error()));
    }
}

// A stored or Deflate entry: its raw bytes from libzip, inflated here.
Result<std::string> read_raw(zip_t* archive, zip_uint64_t index, const std::string& name, bool deflated,
                             Inflated& sink) {
    std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(archive, index, ZIP_FL_COMPRESSED));
    if (!file) return fail(zip_strerror(archive));

    z_stream stream{};
    std::unique_ptr<z_stream, InflateEnd> inflating;
    if (deflated) {
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return std::unexpected(reader_error(ZIP_ER_ZLIB));
        inflating.reset(&stream);
    }
    std::string content, in(kChunk, '\0'), out(kChunk, '\0');
    std::uint64_t consumed = 0;
    bool ended = !deflated;
    for (;;) {
        const zip_int64_t n = zip_fread(file.get(), in.data(), in.size());
        if (n < 0) return fail(zip_file_strerror(file.get()));
        if (n == 0) break;
        if (!deflated) {
            consumed += static_cast<std::uint64_t>(n);
            if (auto ok = sink.take(content, name, in.data(), static_cast<std::size_t>(n), consumed); !ok)
                return std::unexpected(std::move(ok.error()));
            continue;
        }
        if (ended) break;  // bytes after the end of the stream are ignored
        stream.next_in = reinterpret_cast<Bytef*>(in.data());
        stream.avail_in = static_cast<uInt>(n);
        for (;;) {
            stream.next_out = reinterpret_cast<Bytef*>(out.data());
            stream.avail_out = static_cast<uInt>(out.size());
            const int rc = inflate(&stream, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                return std::unexpected(reader_error(ZIP_ER_COMPRESSED_DATA));
            const std::size_t produced = out.size() - stream.avail_out;
            if (auto ok = sink.take(content, name, out.data(), produced, stream.total_in); !ok)
                return std::unexpected(std::move(ok.error()));
            if (rc == Z_STREAM_END) {
                ended = true;
                break;
            }
            // A full output buffer may leave output pending inside zlib; otherwise more input is needed.
            if (stream.avail_out != 0 && (stream.avail_in == 0 || produced == 0)) break;
        }
    }
    if (!ended) return std::unexpected(reader_error(ZIP_ER_COMPRESSED_DATA));
    return content;
}

}  // namespace

Result<ZipEntries> read_zip(std::string_view bytes, const ZipLimits& limits) {
    // libzip treats an empty source as an empty archive; an empty file is no package.
    if (bytes.empty()) return std::unexpected(corrupt());

    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        return std::unexpected(corrupt());
    }
    std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open_from_source(source, ZIP_RDONLY, &error));
    zip_error_fini(&error);
    if (!archive) {
        zip_source_free(source);
        return std::unexpected(corrupt());
    }

    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count < 0) return std::unexpected(corrupt());
    if (static_cast<std::uint64_t>(count) > limits.entries)
        return fail("压缩包中的条目超过 " + std::to_string(limits.entries) + " 个的上限", Error::Code::TooLarge);
    if (auto shared = refuse_shared_bytes(bytes, archive.get()); !shared)
        return std::unexpected(std::move(shared.error()));

    ZipEntries out;
    out.names.reserve(static_cast<std::size_t>(count));
    out.data.reserve(static_cast<std::size_t>(count));
    Inflated sink(limits);
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        const char* raw_name = zip_get_name(archive.get(), i, 0);
        if (!raw_name) return fail(zip_strerror(archive.get()));
        std::string name = raw_name;

        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive.get(), i, 0, &st) != 0) return fail(zip_strerror(archive.get()));
        const std::uint64_t compressed = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
        // What the headers claim is checked first, so an honest bomb costs nothing; a lying one is
        // caught while inflating.
        if (st.valid & ZIP_STAT_SIZE) {
            if (st.size > limits.entry_bytes)
                return fail(name + " 解压后超过 " + size_text(limits.entry_bytes) + " 的上限", Error::Code::TooLarge);
            if (st.size > limits.ratio_grace && st.size / std::max<std::uint64_t>(compressed, 1) > limits.ratio)
                return sink.ratio_refusal(name);
        }

        const bool plain = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method == ZIP_EM_NONE &&
                           (st.valid & ZIP_STAT_COMP_METHOD) &&
                           (st.comp_method == ZIP_CM_STORE || st.comp_method == ZIP_CM_DEFLATE);
        auto content = plain ? read_raw(archive.get(), i, name, st.comp_method == ZIP_CM_DEFLATE, sink)
                             : read_decoded(archive.get(), i, name, compressed, sink);
        if (!content) return std::unexpected(std::move(content.error()));
        if (plain) {
            // libzip checks these itself on the decoded road; the raw road checks them here.
            if ((st.valid & ZIP_STAT_SIZE) && content->size() != st.size)
                return std::unexpected(reader_error(ZIP_ER_INCONS));
            if ((st.valid & ZIP_STAT_CRC) &&
                crc32_z(0, reinterpret_cast<const Bytef*>(content->data()), content->size()) != st.crc)
                return std::unexpected(reader_error(ZIP_ER_CRC));
        }
        out.names.push_back(std::move(name));
        out.data.push_back(std::move(*content));
    }
    return out;
}

}  // namespace quorl::zip
