// The bounded reader, the atomic writer, same-file checks and the run-time library wrapper.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "quorl/dylib.h"
#include "quorl/files.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using quorl::Error;

namespace {

class Folder : public ::testing::Test {
protected:
    fs::path put(const std::string& name, const std::string& bytes) { return tmp_.write(name, bytes); }
    std::size_t entries() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
    }
    quorl::test_files::TempDir tmp_{"quorl-files"};
    fs::path dir_ = tmp_.path();
};

// The bounded reader and the mapped file read the same files and refuse the same ones.
quorl::Result<std::string> read_mapped(const fs::path& path, std::uint64_t cap) {
    auto mapped = quorl::files::MappedFile::open(path, cap);
    if (!mapped) return std::unexpected(mapped.error());
    return std::string(mapped->bytes());
}
using Reader = quorl::Result<std::string> (*)(const fs::path&, std::uint64_t);
const std::pair<const char*, Reader> READERS[] = {{"read_bounded", quorl::files::read_bounded},
                                                  {"MappedFile", read_mapped}};

TEST_F(Folder, ReadBoundedReadsRegularFilesUpToTheCap) {
    const auto path = put("a.txt", "0123456789");
    const auto empty = put("empty.txt", "");
    for (auto [name, read] : READERS) {
        ASSERT_TRUE(read(path, 10)) << name;
        EXPECT_EQ(*read(path, 10), "0123456789") << name;
        EXPECT_EQ(*read(empty, 10), "") << name;

        auto over = read(path, 9);
        ASSERT_FALSE(over) << name;
        EXPECT_EQ(over.error().code(), Error::Code::TooLarge) << name;
        EXPECT_NE(over.error().full().find(path.string()), std::string::npos) << name;
        EXPECT_NE(over.error().full().find("9 字节"), std::string::npos) << name;
    }
    // A mapping moved to another owner stays readable after the first one goes.
    auto first = quorl::files::MappedFile::open(path, 10);
    ASSERT_TRUE(first);
    quorl::files::MappedFile moved = std::move(*first);
    EXPECT_EQ(moved.bytes(), "0123456789");
}

TEST_F(Folder, ReadBoundedRefusesWhatIsNotARegularFileWithoutBlocking) {
    const fs::path fifo = dir_ / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        fs::path path;
        Error::Code code;
    } cases[] = {{fifo, Error::Code::Generic},
                 {dir_, Error::Code::Generic},
                 {"/dev/zero", Error::Code::Generic},
                 {dir_ / "missing", Error::Code::NotFound}};
    for (auto [name, reader] : READERS) {
        for (const auto& c : cases) {
            auto read = reader(c.path, quorl::files::kMaxTextFile);
            ASSERT_FALSE(read) << name << " " << c.path;
            EXPECT_EQ(read.error().code(), c.code) << name << " " << c.path;
        }
    }
}

TEST_F(Folder, ReadTextReplacesInvalidBytesAndSaysSo) {
    auto clean = quorl::files::read_text(put("ok.txt", "张三"));
    ASSERT_TRUE(clean);
    EXPECT_FALSE(clean->replaced_invalid);
    auto bad = quorl::files::read_text(put("bad.txt",
                                           "a\xff"
                                           "b"));
    ASSERT_TRUE(bad);
    EXPECT_TRUE(bad->replaced_invalid);
    EXPECT_EQ(bad->text,
              "a\xEF\xBF\xBD"
              "b");
}

TEST_F(Folder, WriteAtomicReplacesWholeWithModeAndLeavesNoTemporary) {
    const auto path = put("map.qlmap", "old");
    ASSERT_TRUE(quorl::files::write_atomic(path, "new content", 0600));
    EXPECT_EQ(*quorl::files::read_bounded(path, 100), "new content");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(entries(), 1u);

    // A folder that does not exist: an error, and nothing is left behind anywhere.
    auto failed = quorl::files::write_atomic(dir_ / "no" / "such.txt", "x");
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().full().find("such.txt"), std::string::npos);
    EXPECT_EQ(entries(), 1u);
}

// Temporaries left by writes that did not finish: a write removes those of its folder that no live
// writer holds and that are not brand new; anything else of a similar name stays.
TEST_F(Folder, WritesRemoveStaleTemporariesOfTheirFolder) {
    const auto age = [](const fs::path& p, int seconds_ago) {
        const timespec when[2] = {{::time(nullptr) - seconds_ago, 0}, {::time(nullptr) - seconds_ago, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), when, AT_SYMLINK_NOFOLLOW), 0) << p;
    };
    struct Case {
        const char* name;
        enum { File, Locked, Folder, Link } what;
        int seconds_ago;
        bool kept;
    };
    const Case cases[] = {
        {".quorl-write-Ab12Cd", Case::File, 600, false},  // what a killed write leaves
        {".quorl-write-Zz99zz", Case::File, 5, false},
        {".quorl-write-Lk0000", Case::Locked, 600, true},  // a writer still holds it
        {".quorl-write-Nw0000", Case::File, 0, true},      // may be a writer's, about to be locked
        {".quorl-write-Ab12C", Case::File, 600, true},     // not one of ours
        {"x.quorl-write-Ab12Cd", Case::File, 600, true},
        {".quorl-write-Dir000", Case::Folder, 600, true},
        {".quorl-write-Lnk000", Case::Link, 600, true},
    };
    std::vector<int> held;
    for (const Case& c : cases) {
        const fs::path p = dir_ / c.name;
        switch (c.what) {
            case Case::File: put(c.name, "张三 13812345678"); break;
            case Case::Locked: {
                put(c.name, "张三 13812345678");
                const int fd = ::open(p.c_str(), O_RDONLY);
                ASSERT_GE(fd, 0);
                ASSERT_EQ(::flock(fd, LOCK_EX), 0);
                held.push_back(fd);
                break;
            }
            case Case::Folder: fs::create_directory(p); break;
            case Case::Link: fs::create_symlink(dir_ / "target", p); break;
        }
        age(p, c.seconds_ago);
    }
    ASSERT_TRUE(quorl::files::write_atomic(dir_ / "settings.json", "{}"));
    for (const Case& c : cases) EXPECT_EQ(fs::exists(fs::symlink_status(dir_ / c.name)), c.kept) << c.name;
    for (int fd : held) ::close(fd);
    // Once its writer is gone, the next write takes it too.
    ASSERT_TRUE(quorl::files::write_atomic(dir_ / "settings.json", "{}"));
    EXPECT_FALSE(fs::exists(dir_ / ".quorl-write-Lk0000"));
}

// A writer killed in the middle of its write leaves nothing under any name.
TEST_F(Folder, AWriteKilledHalfwayLeavesNothing) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto file = quorl::files::AtomicFile::create(dir_ / "映射表.qlmap");
        if (file && file->write("{\"entries\":{\"[人名1]\":\"张三\"}}")) (void)!::write(ready[1], "x", 1);
        ::pause();
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);  // the child has written its bytes
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir_)) left.push_back(e.path().filename().string());
    EXPECT_TRUE(left.empty()) << left.front();
}

TEST_F(Folder, SameFileSeesLinksAndOtherSpellings) {
    const auto a = put("a.txt", "x");
    const auto b = put("b.txt", "x");
    fs::create_hard_link(a, dir_ / "hard");
    fs::create_symlink(a, dir_ / "soft");
    EXPECT_TRUE(quorl::files::same_file(a, dir_ / "hard"));
    EXPECT_TRUE(quorl::files::same_file(a, dir_ / "soft"));
    EXPECT_TRUE(quorl::files::same_file(a, dir_ / "." / "a.txt"));
    EXPECT_FALSE(quorl::files::same_file(a, b));
    EXPECT_FALSE(quorl::files::same_file(a, dir_ / "missing"));
}

TEST(Dylib, TypedSymbolsAndClearMessages) {
    // The C library is always there; its strlen stands in for a run-time library's function.
    auto libc = quorl::Dylib::open("libc.so.6");
    ASSERT_TRUE(libc) << libc.error().full();
    auto strlen_fn = libc->symbol<std::size_t(const char*)>("strlen");
    ASSERT_TRUE(strlen_fn);
    EXPECT_EQ((*strlen_fn)("岚雀"), 6u);

    auto missing_symbol = libc->symbol<void()>("quorl_no_such_function");
    ASSERT_FALSE(missing_symbol);
    EXPECT_NE(missing_symbol.error().full().find("quorl_no_such_function"), std::string::npos);
    EXPECT_EQ(missing_symbol.error().code(), Error::Code::NotFound);

    auto missing_library = quorl::Dylib::open("/nonexistent/libquorl-missing.so");
    ASSERT_FALSE(missing_library);
    EXPECT_NE(missing_library.error().full().find("libquorl-missing.so"), std::string::npos);
}

}  // namespace

namespace {

// A failed system call is told in Chinese with what to do, never in the C library's English.
TEST_F(Folder, SystemErrorsAreToldInChinese) {
    using quorl::files::system_error_text;
    struct Case {
        int e;
        const char* text;
    };
    const Case cases[] = {
        {ENOENT, "文件或文件夹不存在"},
        {EACCES, "没有权限，请换一个位置或检查文件的权限"},
        {EPERM, "没有权限，请换一个位置或检查文件的权限"},
        {ENOSPC, "磁盘空间不足，请清理出空间后重试"},
        {EROFS, "这个位置只能读不能写，请换一个位置"},
        {EISDIR, "这是一个文件夹，不是文件"},
        {EBUSY, "文件正被其他程序使用，请关闭它后重试"},
        {EIO, "读写磁盘时出错，请检查磁盘或 U 盘是否还连着"},
        {EPROTO, "系统错误（错误码 71）"},
    };
    for (const Case& c : cases) EXPECT_EQ(system_error_text(c.e), c.text) << c.e;

    // The reader and the writer use it.
    auto missing = quorl::files::read_bounded(dir_ / "没有.txt", quorl::files::kMaxTextFile);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().chain().back(), "文件或文件夹不存在");
    auto nowhere = quorl::files::write_atomic(dir_ / "没有这个文件夹" / "a.txt", "x");
    ASSERT_FALSE(nowhere);
    EXPECT_EQ(nowhere.error().chain().back(), "文件或文件夹不存在");
}

}  // namespace
