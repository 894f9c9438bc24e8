// Writing a ZIP archive in memory with fixed entry options (quorl/zip.h), through libzip.
#include <zip.h>

#include <memory>
#include <string>
#include <sys/stat.h>

#include "quorl/zip.h"

namespace quorl::zip {

namespace {

// Archive owners for the writer.
struct ArchiveDiscard {
    void operator()(zip_t* za) const { zip_discard(za); }
};
struct SourceFree {
    void operator()(zip_source_t* s) const { zip_source_free(s); }
};

Error writer_error(zip_error_t* e) { return Error(zip_error_strerror(e)); }

}  // namespace

Result<std::string> zip_parts(const PartList& parts) {
    zip_error_t error;
    zip_error_init(&error);
    std::unique_ptr<zip_source_t, SourceFree> target(zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!target) {
        Error e = writer_error(&error);
        zip_error_fini(&error);
        return std::unexpected(std::move(e));
    }
    // The archive takes a reference when it opens the source; keep ours to read the result.
    zip_source_keep(target.get());
    std::unique_ptr<zip_t, ArchiveDiscard> archive(zip_open_from_source(target.get(), ZIP_TRUNCATE, &error));
    if (!archive) {
        zip_source_free(target.get());  // the reference the archive would have held
        Error e = writer_error(&error);
        zip_error_fini(&error);
        return std::unexpected(std::move(e));
    }
    zip_error_fini(&error);
    const auto archive_error = [&] { return std::unexpected(Error(zip_strerror(archive.get()))); };

    // DOS date 1980-01-01 (year 0 from 1980, month 1, day 1), time 00:00:00.
    constexpr zip_uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;
    constexpr zip_uint32_t kMode = (S_IFREG | 0644u) << 16;
    for (const auto& [name, bytes] : parts) {
        zip_source_t* source = zip_source_buffer(archive.get(), bytes.data(), bytes.size(), 0);
        if (!source) return archive_error();
        const zip_int64_t index = zip_file_add(archive.get(), name.c_str(), source, ZIP_FL_ENC_GUESS);
        if (index < 0) {
            zip_source_free(source);
            return archive_error();
        }
        const auto i = static_cast<zip_uint64_t>(index);
        if (zip_set_file_compression(archive.get(), i, ZIP_CM_DEFLATE, 6) != 0 ||
            zip_file_set_dostime(archive.get(), i, 0, kDosDate, 0) != 0 ||
            zip_file_set_external_attributes(archive.get(), i, 0, ZIP_OPSYS_UNIX, kMode) != 0)
            return archive_error();
    }
    if (zip_close(archive.get()) != 0) return archive_error();
    archive.release();  // closed and freed by zip_close

    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(target.get(), &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || zip_source_open(target.get()) != 0)
        return std::unexpected(writer_error(zip_source_error(target.get())));
    std::string out(static_cast<std::size_t>(st.size), '\0');
    const zip_int64_t n = zip_source_read(target.get(), out.data(), out.size());
    zip_source_close(target.get());
    if (n < 0 || static_cast<zip_uint64_t>(n) != st.size)
        return std::unexpected(writer_error(zip_source_error(target.get())));
    return out;
}

}  // namespace quorl::zip
