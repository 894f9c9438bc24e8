// Updates: the signing tool's key and signature texts, version order, the feed, and "check_update" and
// "install_update" end to end against a loopback feed with a key pair made here, installing into a
// temporary program folder.
#include <sodium.h>
#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/curl_util.h"
#include "app/minisign.h"
#include "app/opener.h"
#include "app/state.h"
#include "app/updater.h"
#include "fake_handle.h"
#include "loopback_server.h"

namespace quorl::desktop {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::call_command;
using testing::FakeHandle;
using testing::LoopbackServer;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Refused whenever no offer is pending, whether no check was made or a failed install dropped the
// offer.
const std::string NO_UPDATE = "没有可安装的更新，请先检查更新";
// Every verification failure gets this same text, whatever its cause.
const std::string VERIFY_MESSAGE = "更新包校验失败，已取消安装，当前版本不受影响。请稍后再试，或到官网下载最新版。";
// Both prefixes end with an opening full-width parenthesis; the detail fills it and "）" closes it.
const std::string NETWORK_PREFIX = "更新下载或安装失败，当前版本不受影响。请检查网络后重试。（";
const std::string INSTALL_PREFIX =
    "新版本已下载，但没能安装（没有输入管理员密码，或被系统安全策略拦下），当前版本不受影响。"
    "已在浏览器里打开下载页，可以下载安装包后双击安装。（";

std::string b64(std::string_view bytes) {
    // sodium_base64_encoded_len counts the terminating NUL, so the buffer is one byte longer than
    // the text. The original variant keeps the "=" padding.
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

// Lowercase hex of the SHA-256 in 64 digits, the form the feed's sha256 field must take.
std::string sha256_hex(std::string_view bytes) {
    unsigned char d[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(d, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    // The high nibble comes first.
    for (unsigned char b : d) out += {HEX[b >> 4], HEX[b & 15]};
    return out;
}

// A signing key pair as the signing tool makes one.
struct KeyPair {
    // These are libsodium's Ed25519 key sizes; id is eight random bytes that tie signatures to
    // this key.
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    std::string id = std::string(8, '\0');

    KeyPair() {
        // sodium_init returns 1 when it has already run, so only a negative value fails.
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(pk, sk);
        randombytes_buf(id.data(), id.size());
    }
    // Two lines: an untrusted comment, then Base64 of "Ed", the key id and the 32 public key
    // bytes.
    std::string public_text() const {
        return "untrusted comment: minisign public key\n" +
               b64("Ed" + id + std::string(reinterpret_cast<const char*>(pk), sizeof pk)) + "\n";
    }
    // The build setting's form: Base64 of the two-line text.
    std::string public_base64() const { return b64(public_text()); }

    // A 64-byte detached Ed25519 signature over exactly the given bytes.
    std::string sign_raw(std::string_view message) const {
        unsigned char sig[crypto_sign_BYTES];
        crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(), sk);
        return std::string(reinterpret_cast<const char*>(sig), sizeof sig);
    }
    // The four-line signature text of `bytes`; "ED" signs their BLAKE2b-512 hash, "Ed" the bytes.
    std::string signature_text(std::string_view bytes, bool prehashed = true,
                               const std::string& trusted = "timestamp:1765700000\tfile:quorl.zip") const {
        // Starts as the bytes themselves, replaced by their 64-byte unkeyed BLAKE2b hash when
        // prehashed.
        std::string signed_part(bytes);
        if (prehashed) {
            unsigned char h[64];
            crypto_generichash(h, sizeof h, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), nullptr,
                               0);
            signed_part.assign(reinterpret_cast<const char*>(h), sizeof h);
        }
        const std::string sig = sign_raw(signed_part);
        // The global signature covers the file signature followed by the trusted comment, so
        // changing either breaks it.
        const std::string global = sign_raw(sig + trusted);
        // Line two is Base64 of the tag, the key id and the signature; line four is the global
        // signature.
        return "untrusted comment: signature from minisign secret key\n" + b64((prehashed ? "ED" : "Ed") + id + sig) +
               "\ntrusted comment: " + trusted + "\n" + b64(global) + "\n";
    }
};

// A ZIP archive from (name, content, unix mode) entries; names ending in "/" are folders.
struct Entry {
    std::string name;
    std::string content;
    unsigned mode = 0644;
};

// 2026-01-01 00:00 UTC, the time of every entry make_zip writes.
constexpr time_t kPackageTime = 1'767'225'600;

// Writes the archive to a temporary file and returns its bytes. The folder is removed when the
// function returns, after the read.
std::string make_zip(const std::vector<Entry>& entries) {
    TempDir tmp;
    const fs::path file = tmp.path() / "p.zip";
    int error = 0;
    zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(z, nullptr);
    for (const Entry& e : entries) {
        zip_int64_t index;
        if (e.name.ends_with('/')) {
            index = zip_dir_add(z, e.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            // libzip frees the copy once the archive is written.
            void* copy = std::malloc(e.content.size() + 1);
            std::memcpy(copy, e.content.data(), e.content.size());
            // The final 1 hands the buffer to libzip. The extra byte keeps the malloc size above
            // zero for empty content.
            zip_source_t* src = zip_source_buffer(z, copy, e.content.size(), 1);
            index = zip_file_add(z, e.name.c_str(), src, ZIP_FL_ENC_UTF_8);
        }
        EXPECT_GE(index, 0) << e.name;
        // Folders get 0040000 and plain files 0100000, unless the mode already carries type bits,
        // as a symlink's 0120777 does. The Unix mode sits in the upper 16 bits, so 0755 becomes
        // 0100755 << 16.
        const unsigned type = e.name.ends_with('/') ? 0040000u : (e.mode & 0170000u) ? 0u : 0100000u;
        zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX, (type | e.mode) << 16);
        // A fixed time, not the clock's: the same entries make the same bytes, so a package made again
        // later in a test still has the hash and size its feed announced.
        zip_file_set_mtime(z, static_cast<zip_uint64_t>(index), kPackageTime, 0);
    }
    // zip_close is what writes the archive; the file is complete only after it.
    EXPECT_EQ(zip_close(z), 0);
    return read_file(file);
}

// A program folder as a package delivers it: the marker, the executable and a resource.
std::vector<Entry> app_entries(const std::string& version) {
    // The version shows in the marker, in the script's output and in labels.json, so a test can
    // tell which version's files lie in the folder. The script gets 0755 and the others the
    // default 0644.
    return {{".quorl-app", version + "\n"},
            {"quorl", "#!/bin/sh\necho " + version + "\n", 0755},
            {"resources/", ""},
            {"resources/models/labels.json", "[\"" + version + "\"]"}};
}

// Sets an environment variable for its own lifetime. On destruction it puts back the old value, or
// unsets the variable if there was none.
class EnvVar {
public:
    EnvVar(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvVar() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// ---- Keys and signatures ---------------------------------------------------------------------------

TEST(Minisign, ASignatureVerifiesOnlyTheSignedBytesWithTheSignersKey) {
    // other is a second key pair, whose signatures must not pass for key's.
    KeyPair key, other;
    auto pk = minisign::parse_public_key_base64(key.public_base64());
    ASSERT_TRUE(pk) << pk.error().full();
    const std::string package = "PK\x03\x04 a package of some bytes";
    // Both signature forms are tried: the prehashed one parses back as such, and each verifies the
    // exact package and nothing else.
    for (bool prehashed : {true, false}) {
        auto sig = minisign::parse_feed_signature(b64(key.signature_text(package, prehashed)));
        ASSERT_TRUE(sig) << sig.error().full();
        EXPECT_EQ(sig->prehashed, prehashed);
        EXPECT_TRUE(minisign::verify(*pk, *sig, package)) << prehashed;

        std::string tampered = package;
        // Flipping the lowest bit of one byte is enough to make verification fail.
        tampered[5] ^= 1;
        EXPECT_FALSE(minisign::verify(*pk, *sig, tampered)) << prehashed;
        EXPECT_FALSE(minisign::verify(*pk, *sig, package + "x")) << prehashed;

        // The trusted comment is covered by the global signature.
        minisign::Signature changed = *sig;
        changed.trusted_comment += " file:other.zip";
        EXPECT_EQ(minisign::verify(*pk, changed, package).error().message(), "签名的可信注释被改动过");
    }
    // Another key: its id differs, and with the id forged the signature still fails.
    auto foreign = minisign::parse_signature(other.signature_text(package));
    ASSERT_TRUE(foreign);
    // The key id is checked first; copying the right id in gets past that check to the signature
    // check, which still fails.
    EXPECT_EQ(minisign::verify(*pk, *foreign, package).error().message(), "签名所用的密钥不是本程序的更新密钥");
    foreign->key_id = pk->key_id;
    EXPECT_EQ(minisign::verify(*pk, *foreign, package).error().message(), "签名与更新包的内容不符");
}

TEST(Minisign, MalformedKeyAndSignatureTextsAreRefused) {
    KeyPair key;
    const std::string good_sig = key.signature_text("x");
    // Splits the signature text into its four lines, without their line ends.
    const auto sig_lines = [&] {
        std::vector<std::string> lines;
        std::string_view s = good_sig;
        while (!s.empty()) {
            lines.emplace_back(s.substr(0, s.find('\n')));
            s.remove_prefix(std::min(s.size(), s.find('\n') + 1));
        }
        return lines;
    }();
    // The key's second line, with its line end.
    const std::string key_line = key.public_text().substr(key.public_text().find('\n') + 1);
    const char* key_cases[] = {
        "",
        "untrusted comment: k\n",
        "untrusted comment: k\nnot base64!\n",
        "untrusted comment: k\nRWQ=\n",                                                          // too short
        "comment: k\nRWSDoRKndLiVraUWqIWhgsPX/dQ6WiJ1bW0Rw8eHXiUz1de75MzDwYb+\n",                // no untrusted comment
        "untrusted comment: k\nRVNEb1JLbmRMaVZyYVVXcUlXaGdzUFgvZFE2V2lKMWJXMFJ3OGVIWGlVejFk\n",  // wrong length
    };
    for (const char* text : key_cases) EXPECT_FALSE(minisign::parse_public_key(text)) << text;
    EXPECT_TRUE(minisign::parse_public_key(key.public_text()));
    // A CRLF after the comment line is taken; a third line is not.
    EXPECT_TRUE(minisign::parse_public_key("untrusted comment: k\r\n" + key_line));
    EXPECT_FALSE(minisign::parse_public_key("untrusted comment: k\n" + key_line + "extra\n"));
    EXPECT_FALSE(minisign::parse_public_key_base64("@@@@"));

    // Each case breaks one part of a good signature text. The last case uses an algorithm tag
    // other than Ed or ED.
    const std::vector<std::string> sig_cases = {
        "",
        sig_lines[0] + "\n" + sig_lines[1] + "\n" + sig_lines[2] + "\n",                   // no global signature
        sig_lines[0] + "\n" + sig_lines[1] + "\n" + "comment: x\n" + sig_lines[3] + "\n",  // no trusted comment
        sig_lines[0] + "\n" + key_line + sig_lines[2] + "\n" + sig_lines[3] + "\n",  // a key where the signature goes
        sig_lines[0] + "\n" + sig_lines[1] + "\n" + sig_lines[2] + "\n" + sig_lines[1] +
            "\n",  // global of wrong length
        sig_lines[0] + "\n" + b64("Xd" + std::string(72, 'a')) + "\n" + sig_lines[2] + "\n" + sig_lines[3] + "\n",
    };
    for (const auto& text : sig_cases) {
        EXPECT_FALSE(minisign::parse_signature(text)) << text;
        // The feed form is Base64 of the text; for the empty case a single space is encoded
        // instead.
        EXPECT_FALSE(minisign::parse_feed_signature(b64(text.empty() ? " " : text))) << text;
    }
    EXPECT_TRUE(minisign::parse_feed_signature(good_sig));  // the text itself is taken too
}

TEST(Minisign, TheBuiltInKeyIsAWellFormedPublicKey) {
    // The key in the default settings must parse as a public key.
    EXPECT_TRUE(minisign::parse_public_key_base64(update::default_settings().public_key));
}

// ---- Versions and the feed -------------------------------------------------------------------------

// A failed transfer as the user reads it: Chinese that says what to do, never libcurl's own text.
TEST(NetworkFailures, SayWhatWentWrongAndWhatToDo) {
    struct Case {
        CURLcode code;
        long status;
        const char* message;
    };
    // A host or proxy that cannot be resolved gets the same text. HTTP 404 has its own wording,
    // while other statuses name their number.
    const Case cases[] = {
        {CURLE_COULDNT_RESOLVE_HOST, 0, "找不到服务器，可能没有联网。请检查网络连接后重试"},
        {CURLE_COULDNT_RESOLVE_PROXY, 0, "找不到服务器，可能没有联网。请检查网络连接后重试"},
        {CURLE_COULDNT_CONNECT, 0, "连不上服务器。请检查网络连接和代理设置后重试"},
        {CURLE_OPERATION_TIMEDOUT, 0, "连接服务器超时，网络可能不稳定。请稍后重试"},
        {CURLE_PEER_FAILED_VERIFICATION, 0,
         "和服务器的安全连接没有建立起来。请确认电脑的日期和时间正确、网络没有被拦截后重试"},
        {CURLE_RECV_ERROR, 0, "网络连接中断了。请检查网络后重试"},
        {CURLE_HTTP_RETURNED_ERROR, 404, "服务器上没有找到要下载的内容，请稍后重试"},
        {CURLE_HTTP_RETURNED_ERROR, 503, "服务器暂时不可用（HTTP 503），请稍后重试"},
        {CURLE_HTTP_RETURNED_ERROR, 403, "服务器拒绝了请求（HTTP 403），请稍后重试"},
        {CURLE_UNSUPPORTED_PROTOCOL, 0, "网络出错了。请检查网络连接后重试"},
    };
    // curl_easy_strerror only labels a failing case in the report.
    for (const Case& c : cases) EXPECT_EQ(net::failure_text(c.code, c.status), c.message) << curl_easy_strerror(c.code);
}

// A check that cannot reach the server: the page and the log get the Chinese reason, the log also
// libcurl's number of the failure, and no English text of the library stands in the Chinese line.
TEST(NetworkFailures, TheLogSaysTheReasonInChinese) {
    update::Settings settings = update::default_settings();
    settings.endpoint = "http://127.0.0.1:9/update/latest.json";  // nobody listens there
    // Plain http is let through only with this switch.
    settings.allow_plain_http = true;
    ::testing::internal::CaptureStderr();
    // stderr, where the log goes, is captured around the check.
    auto offer = update::check(settings, "0.9.2");
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(offer);
    EXPECT_EQ(offer.error().message(), "连不上服务器。请检查网络连接和代理设置后重试");
    // 7 is CURLE_COULDNT_CONNECT's number in libcurl.
    EXPECT_NE(log.find("网络请求失败：连不上服务器。请检查网络连接和代理设置后重试（错误码 7）"), std::string::npos)
        << log;
    // libcurl's English text for the same failure must not appear in the log.
    EXPECT_EQ(log.find(curl_easy_strerror(CURLE_COULDNT_CONNECT)), std::string::npos) << log;
}

TEST(UpdateVersions, ComparedStrictlyBySemanticVersionPrecedence) {
    struct Case {
        const char* a;
        const char* b;
        std::optional<int> order;
    };
    // compare_versions gives the sign of a against b, or nullopt if either is not a strict
    // semantic version. Numeric fields compare as numbers (10 > 9), a pre-release ranks below its
    // release, numeric identifiers rank below alphanumeric ones, and build metadata is ignored.
    // 9999999999999999999 fits an unsigned 64-bit value, but the 20-digit number does not and is
    // refused. Leading zeros, empty identifiers, a "v" prefix, two or four fields and trailing
    // space are refused too.
    const Case cases[] = {
        {"1.0.0", "0.9.2", 1},
        {"0.9.2", "0.9.2", 0},
        {"0.9.10", "0.9.9", 1},
        {"0.10.0", "0.9.99", 1},
        {"1.0.0-alpha", "1.0.0", -1},
        {"1.0.0-alpha", "1.0.0-alpha.1", -1},
        {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},
        {"1.0.0-beta.2", "1.0.0-beta.11", -1},
        {"1.0.0-rc.1", "1.0.0-beta.11", 1},
        {"1.0.0+build.5", "1.0.0", 0},
        {"9999999999999999999.0.0", "1.0.0", 1},
        {"v1.0.0", "0.9.2", std::nullopt},
        {"1.0", "0.9.2", std::nullopt},
        {"1.0.0.0", "0.9.2", std::nullopt},
        {"01.0.0", "0.9.2", std::nullopt},
        {"1.0.0-", "0.9.2", std::nullopt},
        {"1.0.0-01", "0.9.2", std::nullopt},
        {"1.0.0-a..b", "0.9.2", std::nullopt},
        {"1.0.0+", "0.9.2", std::nullopt},
        {"1.0.0 ", "0.9.2", std::nullopt},
        {"", "0.9.2", std::nullopt},
        {"99999999999999999999.0.0", "0.9.2", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(update::compare_versions(c.a, c.b), c.order) << c.a << " vs " << c.b;
}

TEST(UpdateFeed, OffersOnlyANewerVersionWithACompleteEntryForThisPlatform) {
    const std::string sha(64, 'a');
    // One complete entry: url, signature, size and a 64-digit sha256.
    const json entry = {{"url", "https://dl.example/q.zip"}, {"signature", "c2ln"}, {"size", 10}, {"sha256", sha}};
    // Both forms of the feed give the same offer; notes default to "".
    const json platforms = {{"version", "1.0.0"},
                            {"notes", "修复"},
                            {"pub_date", "2026-12-01"},
                            {"platforms", {{"linux-x86_64", entry}, {"windows-x86_64", 1}}}};
    // The nested form looks up the entry under linux-x86_64, and the malformed windows-x86_64
    // entry is ignored.
    auto offer = update::read_feed(platforms.dump(), "0.9.2");
    // The outer result fails on a bad feed; the inner optional is empty when nothing newer is
    // offered.
    ASSERT_TRUE(offer && *offer) << (offer ? "null" : offer.error().full());
    EXPECT_EQ((*offer)->current, "0.9.2");
    EXPECT_EQ((*offer)->version, "1.0.0");
    EXPECT_EQ((*offer)->notes, "修复");
    EXPECT_EQ((*offer)->url, "https://dl.example/q.zip");
    EXPECT_EQ((*offer)->size, 10u);
    json flat = entry;
    flat["version"] = "1.0.0";
    auto flat_offer = update::read_feed(flat.dump(), "0.9.2");
    ASSERT_TRUE(flat_offer && *flat_offer);
    EXPECT_EQ((*flat_offer)->notes, "");
    // A null notes field also reads as "".
    flat["notes"] = nullptr;
    EXPECT_EQ((*update::read_feed(flat.dump(), "0.9.2"))->notes, "");

    // An equal version, an older one, a pre-release of the current version and the current version
    // with build metadata all read as no offer, not as an error.
    for (const char* version : {"0.9.2", "0.9.1", "0.9.2-rc.1", "0.9.2+next"}) {
        flat["version"] = version;
        auto none = update::read_feed(flat.dump(), "0.9.2");
        ASSERT_TRUE(none) << version;
        EXPECT_FALSE(none->has_value()) << version;
    }

    struct Case {
        std::string feed;
        std::string error;
    };
    // Both helpers reset the version to 1.0.0, because the loop above left flat at 0.9.2+next.
    auto without = [&](const char* key) {
        json f = flat;
        f["version"] = "1.0.0";
        f.erase(key);
        return f.dump();
    };
    auto with = [&](const char* key, json value) {
        json f = flat;
        f["version"] = "1.0.0";
        f[key] = std::move(value);
        return f.dump();
    };
    // A negative size gets the same message as a missing one, 2^40 bytes is too large, and a
    // duplicate key makes the JSON invalid. An entry inside platforms is checked for the same
    // fields as the flat form.
    const Case cases[] = {
        {"not json", "更新信息不是有效的 JSON"},
        {"[1]", "更新信息不是 JSON 对象"},
        {without("version"), "更新信息缺少 \"version\""},
        {without("url"), "更新信息缺少 \"url\""},
        {without("signature"), "更新信息缺少 \"signature\""},
        {without("size"), "更新信息缺少安装包的大小 \"size\"（正整数）"},
        {without("sha256"), "更新信息缺少 \"sha256\""},
        {with("version", "v1.0.0"), "更新信息里的版本号无效：v1.0.0"},
        {with("version", 1), "更新信息的 \"version\" 不是字符串"},
        {with("notes", json::array()), "更新信息的 \"notes\" 不是字符串"},
        {with("size", -1), "更新信息缺少安装包的大小 \"size\"（正整数）"},
        {with("size", 1ull << 40), "更新信息里的安装包过大"},
        {with("sha256", "abc"), "更新信息的 \"sha256\" 不是 64 位十六进制数"},
        {with("url", ""), "更新信息的 \"url\" 是空的"},
        {R"({"version":"1.0.0","version":"2.0.0"})", "更新信息不是有效的 JSON"},
        {json({{"version", "1.0.0"}, {"platforms", {{"darwin-aarch64", entry}}}}).dump(),
         "更新信息里没有适用于 linux-x86_64 的安装包"},
        {json({{"version", "1.0.0"}, {"platforms", {{"linux-x86_64", {{"url", "https://x/y"}}}}}}).dump(),
         "更新信息缺少 \"signature\""},
    };
    for (const auto& c : cases) {
        auto read = update::read_feed(c.feed, "0.9.2");
        ASSERT_FALSE(read) << c.feed;
        EXPECT_EQ(read.error().message(), c.error) << c.feed;
    }
}

TEST(UpdateFeed, PlainHttpOnlyToThisMachineAndOnlyWithTheTestSwitch) {
    struct Case {
        const char* url;
        bool with_switch;
        bool allowed;
    };
    const Case cases[] = {
        {"https://dl.quorl.app/update/latest.json", false, true},
        {"HTTPS://dl.quorl.app/x", false, true},
        {"http://dl.quorl.app/update/latest.json", false, false},
        {"http://dl.quorl.app/update/latest.json", true, false},
        {"http://127.0.0.1:8080/update/latest.json", false, false},
        {"http://127.0.0.1:8080/update/latest.json", true, true},
        {"http://localhost/x", true, true},
        {"http://[::1]:1/x", true, true},
        {"http://127.0.0.1.example.com/x", true, false},
        {"http://localhost@evil.example/x", true, false},
        {"ftp://127.0.0.1/x", true, false},
        {"file:///etc/passwd", true, false},
        {"https://", false, false},
    };
    for (const auto& c : cases) EXPECT_EQ(update::address_allowed(c.url, c.with_switch), c.allowed) << c.url;
}

// ---- The commands against a loopback feed ----------------------------------------------------------

class UpdateCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // The installed 0.9.2 program folder, each file with its mode; folder entries are skipped
        // and only files are written.
        app_dir = tmp.path() / "opt" / "quorl";
        for (const Entry& e : app_entries("0.9.2")) {
            if (e.name.ends_with('/')) continue;
            write_file(app_dir / e.name, e.content);
            fs::permissions(app_dir / e.name, static_cast<fs::perms>(e.mode));
        }
        // A stand-in for the desktop's opener that records what it was asked to open.
        write_file(tmp.path() / "bin" / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$0.log\"\n");
        // The opener script, made executable here, appends each argument as a line to xdg-open.log
        // beside itself.
        fs::permissions(tmp.path() / "bin" / "xdg-open", fs::perms::owner_all);
        // Putting this folder first in PATH makes the script the xdg-open that is found; EnvVar
        // puts PATH back when the fixture ends.
        path = std::make_unique<EnvVar>("PATH", (tmp.path() / "bin").string() + ":" + std::getenv("PATH"));

        // The feed on the loopback server, this test's key, the temporary program folder and the
        // executable name. The final true lets the plain-http loopback addresses through.
        app.update_settings = {server.base() + "/update/latest.json", key.public_base64(), app_dir, "quorl", true};
        // By default a good 1.0.0 package is on offer.
        serve_package(make_zip(app_entries("1.0.0")));
    }

    // Serves `package` at /pkg.zip and a feed offering 1.0.0 with its size, hash and signature, each
    // of which a test may override.
    void serve_package(const std::string& package, std::optional<std::string> signature = std::nullopt,
                       std::optional<std::string> sha = std::nullopt, std::optional<std::uint64_t> size = std::nullopt,
                       const std::string& url_path = "/pkg.zip") {
        LoopbackServer::Reply pkg;
        pkg.body = package;
        pkg.content_type = "application/zip";
        // The package is always served at /pkg.zip; url_path only changes what the feed announces.
        server.reply_at("/pkg.zip", pkg);
        // A url_path starting with "/" is put on the loopback server, and anything else is
        // announced as it stands. The defaults sign, size and hash the package actually served.
        feed = {{"version", "1.0.0"},
                {"notes", "<b>新</b>版本"},
                {"pub_date", "2026-12-14T00:00:00Z"},
                {"platforms",
                 {{"linux-x86_64",
                   {{"url", url_path.starts_with("/") ? server.base() + url_path : url_path},
                    {"signature", signature.value_or(b64(key.signature_text(package)))},
                    {"size", size.value_or(package.size())},
                    {"sha256", sha.value_or(sha256_hex(package))}}}}}};
        // Each call replaces the feed, so a test can serve a new one at any point.
        server.reply_at("/update/latest.json", {200, feed.dump()});
    }

    // The payloads of the recorded update-progress events, each one [received, total].
    std::vector<json> progress_events() {
        std::vector<json> out;
        for (const auto& [name, payload] : app.recorded())
            if (name == "update-progress") out.push_back(payload);
        return out;
    }

    // What lies beside the program folder (work folders, a kept old version).
    std::vector<std::string> beside() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(app_dir.parent_path()))
            names.push_back(e.path().filename().string());
        // Sorted, so the comparison does not depend on the order the directory lists its entries.
        std::sort(names.begin(), names.end());
        return names;
    }

    // What the opener stand-in was asked to open, once `lines` requests have come (it runs on its own).
    std::string opened(std::size_t lines) {
        const fs::path log = tmp.path() / "bin" / "xdg-open.log";
        // Waits until the log has at least `lines` line ends, then reads it.
        testing::eventually([&] {
            const std::string text = read_file(log);
            return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= lines;
        });
        return read_file(log);
    }
    // True when this test has started no opener (known at once: starting one is not left to a thread).
    bool none_opened() const { return openers_started() == openers_before; }

    TempDir tmp;
    LoopbackServer server;
    KeyPair key;
    FakeHandle app{tmp.path() / "home"};
    // Counted when the fixture is built, so openers started by earlier tests do not count.
    const std::size_t openers_before = openers_started();
    fs::path app_dir;
    json feed;
    std::unique_ptr<EnvVar> path;
};

// Without a check first nothing is pending, so install fails before any download, with no progress
// and no request.
TEST_F(UpdateCommands, InstallWithoutAnOfferFailsAndSendsNoProgress) {
    const Answer a = call_command(app, "install_update");
    ASSERT_FALSE(a);
    EXPECT_EQ(a.error().message(), NO_UPDATE);
    EXPECT_TRUE(progress_events().empty());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(UpdateCommands, ACheckOffersTheNewerVersionAndAGoodPackageInstallsAndRestarts) {
    const Answer offer = call_command(app, "check_update");
    ASSERT_TRUE(offer) << offer.error().full();
    // The offer has exactly these keys in this order, and the notes come through unchanged, tags
    // included.
    EXPECT_EQ(offer->dump(), R"({"current":"0.9.2","version":"1.0.0","notes":"<b>新</b>版本"})");
    // The check leaves an offer pending, which install then consumes.
    EXPECT_TRUE(app.state().pending_update.lock()->has_value());

    const Answer installed = call_command(app, "install_update");
    ASSERT_TRUE(installed) << installed.error().full();
    EXPECT_TRUE(installed->is_null());
    // A successful install asks once for a restart with the new executable.
    ASSERT_EQ(app.restarts.size(), 1u);
    EXPECT_EQ(app.restarts[0], app_dir / "quorl");

    // The new version is in place, executable; the old one is kept beside it until the new one starts.
    EXPECT_EQ(read_file(app_dir / ".quorl-app"), "1.0.0\n");
    EXPECT_EQ(read_file(app_dir / "resources" / "models" / "labels.json"), "[\"1.0.0\"]");
    // The modes come from the archive's external attributes.
    EXPECT_EQ(testing::permissions(app_dir / "quorl"), 0755u);
    EXPECT_EQ(testing::permissions(app_dir / "resources" / "models" / "labels.json"), 0644u);
    // The old folder is kept as .quorl.previous beside the program folder.
    EXPECT_EQ(beside(), (std::vector<std::string>{".quorl.previous", "quorl"}));
    EXPECT_EQ(read_file(app_dir.parent_path() / ".quorl.previous" / ".quorl-app"), "0.9.2\n");

    // Progress for every chunk, with the announced size, ending at the whole package.
    const auto events = progress_events();
    ASSERT_FALSE(events.empty());
    // The last event reports the whole announced size as both received and total.
    const std::uint64_t size = feed["platforms"]["linux-x86_64"]["size"];
    EXPECT_EQ(events.back(), json::array({size, size}));
    // The install consumed the offer.
    EXPECT_FALSE(app.state().pending_update.lock()->has_value());

    // The new version's start removes the old one.
    update::remove_leftovers(app_dir);
    // remove_leftovers clears .quorl.previous.
    EXPECT_EQ(beside(), (std::vector<std::string>{"quorl"}));
    // A successful install opens no download page.
    EXPECT_TRUE(none_opened());
}

TEST_F(UpdateCommands, ANewVersionThatCannotStartIsSwappedBack) {
    ASSERT_TRUE(call_command(app, "check_update"));
    // refuse_restart makes the restart fail with this text.
    app.refuse_restart = "新版本没能启动：Exec format error";
    const Answer a = call_command(app, "install_update");
    ASSERT_FALSE(a);
    // A failed restart counts as an install failure: the old version goes back in place, nothing
    // is left beside it, and the download page is opened once.
    EXPECT_EQ(a.error().message(), INSTALL_PREFIX + "新版本没能启动：Exec format error）");
    EXPECT_EQ(read_file(app_dir / ".quorl-app"), "0.9.2\n");
    EXPECT_EQ(beside(), (std::vector<std::string>{"quorl"}));
    EXPECT_EQ(opened(1), "https://quorl.app/download.html#linux\n");
}

TEST_F(UpdateCommands, RefusedPackagesInstallNothingAndLeaveNoDownload) {
    const std::string good = make_zip(app_entries("1.0.0"));
    std::string tampered = good;
    // Flipping bit 0x20 of the middle byte changes the package but not its size.
    tampered[tampered.size() / 2] ^= 0x20;
    KeyPair stranger;
    struct Case {
        const char* name;
        std::function<void()> serve;
        std::string message;
    };
    // Each case serves something wrong, and install must fail with the given message as a prefix.
    // A package 10 bytes longer than announced, and a package address over plain http to a host
    // other than this machine, fail like a bad signature.
    const Case cases[] = {
        // The package changed after the feed was written: its hash no longer matches.
        {"tampered package", [&] { serve_package(tampered, b64(key.signature_text(good)), sha256_hex(good)); },
         VERIFY_MESSAGE},
        // Feed and package both changed, but the signature was made for the original bytes.
        {"tampered package and feed", [&] { serve_package(tampered, b64(key.signature_text(good))); }, VERIFY_MESSAGE},
        {"signature of another key", [&] { serve_package(good, b64(stranger.signature_text(good))); }, VERIFY_MESSAGE},
        {"signature that is not one", [&] { serve_package(good, b64("untrusted comment: x\nAAAA\n")); },
         VERIFY_MESSAGE},
        {"package larger than announced", [&] { serve_package(good, std::nullopt, std::nullopt, good.size() - 10); },
         VERIFY_MESSAGE},
        {"package address without TLS",
         [&] { serve_package(good, std::nullopt, std::nullopt, std::nullopt, "http://dl.example.com/pkg.zip"); },
         VERIFY_MESSAGE},
        {"download cut off",
         [&] {
             serve_package(good);
             LoopbackServer::Reply cut;
             cut.body = good.substr(0, good.size() / 2);
             // The reply carries half the package, and missing is set to the number of bytes it
             // lacks.
             cut.missing = good.size() - cut.body.size();
             server.reply_at("/pkg.zip", cut);
         },
         NETWORK_PREFIX},
        {"download cut off without a length",
         [&] {
             serve_package(good);
             LoopbackServer::Reply cut;
             cut.body = good.substr(0, good.size() - 100);
             // Without a length, the message gives both byte counts: received and expected.
             cut.no_length = true;
             server.reply_at("/pkg.zip", cut);
         },
         NETWORK_PREFIX + "更新包没有下载完整：收到 " + std::to_string(good.size() - 100) + " 字节，应为 " +
             std::to_string(good.size()) + " 字节）"},
        {"package gone",
         [&] {
             serve_package(good);
             server.reply_at("/pkg.zip", {404, "{}"});
         },
         NETWORK_PREFIX + "下载更新包时出错：服务器上没有找到要下载的内容，请稍后重试）"},
    };
    // Each case checks again first, because a failed install drops the offer.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.serve();
        ASSERT_TRUE(call_command(app, "check_update"));
        const Answer a = call_command(app, "install_update");
        ASSERT_FALSE(a);
        EXPECT_TRUE(a.error().message().starts_with(c.message)) << a.error().message();
        // Nothing changed, nothing left behind, the offer is gone.
        EXPECT_EQ(read_file(app_dir / ".quorl-app"), "0.9.2\n");
        EXPECT_EQ(beside(), (std::vector<std::string>{"quorl"}));
        EXPECT_TRUE(app.restarts.empty());
        // A second install finds the offer gone.
        EXPECT_EQ(call_command(app, "install_update").error().message(), NO_UPDATE);
    }
    // None of these failures opens the download page.
    EXPECT_TRUE(none_opened());
}

TEST_F(UpdateCommands, ProgressWithoutAnnouncedSizeCarriesNull) {
    LoopbackServer::Reply pkg;
    // make_zip is deterministic, so this body is the very package that SetUp's feed announced.
    pkg.body = make_zip(app_entries("1.0.0"));
    ASSERT_EQ(sha256_hex(pkg.body), feed["platforms"]["linux-x86_64"]["sha256"].get<std::string>())
        << "the package the feed announces";
    // Served without a length, every progress event's total is null, and the last received count
    // is the whole package.
    pkg.no_length = true;
    server.reply_at("/pkg.zip", pkg);
    ASSERT_TRUE(call_command(app, "check_update"));
    ASSERT_TRUE(call_command(app, "install_update"));
    const auto events = progress_events();
    ASSERT_FALSE(events.empty());
    for (const auto& e : events) EXPECT_TRUE(e[1].is_null()) << e.dump();
    EXPECT_EQ(events.back()[0], pkg.body.size());
}

TEST_F(UpdateCommands, PackagesThatCannotBeInstalledHereOpenTheDownloadPage) {
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        bool unmark_app = false;
        std::string detail;
    };
    auto with = [](std::vector<Entry> entries, Entry extra) {
        entries.push_back(std::move(extra));
        return entries;
    };
    // A path that climbs out of the folder, an absolute path and a symlink (its mode 0120777 keeps
    // the type bits) are refused by name. A package without the executable or without the marker
    // is refused, and so is a current folder that lacks its marker.
    const Case cases[] = {
        {"a path that climbs out", with(app_entries("1.0.0"), {"resources/../../evil", "x"}), false,
         "更新包里有不安全的路径：resources/../../evil"},
        {"an absolute path", with(app_entries("1.0.0"), {"/tmp/evil", "x"}), false,
         "更新包里有不安全的路径：/tmp/evil"},
        {"a symbolic link", with(app_entries("1.0.0"), {"link", "/etc/passwd", 0120777}), false,
         "更新包里有不是普通文件的条目：link"},
        {"no executable", {{".quorl-app", "1\n"}}, false, "更新包里缺少可执行的 quorl"},
        {"no marker", {{"quorl", "x", 0755}}, false, "更新包里缺少程序文件夹的标记文件 .quorl-app"},
        {"a folder that is no program folder", app_entries("1.0.0"), true,
         "当前程序不是从可更新的程序文件夹运行的（" + app_dir.string() + "）"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The last case removes the current folder's marker and puts it back afterwards.
        if (c.unmark_app) fs::remove(app_dir / ".quorl-app");
        serve_package(make_zip(c.entries));
        ASSERT_TRUE(call_command(app, "check_update"));
        const Answer a = call_command(app, "install_update");
        ASSERT_FALSE(a);
        EXPECT_EQ(a.error().message(), INSTALL_PREFIX + c.detail + "）");
        EXPECT_EQ(beside(), (std::vector<std::string>{"quorl"}));
        // Nothing was written outside the program folder.
        EXPECT_FALSE(fs::exists(tmp.path() / "evil"));
        EXPECT_FALSE(fs::exists(tmp.path() / "opt" / "evil"));
        if (c.unmark_app) write_file(app_dir / ".quorl-app", "0.9.2\n");
    }
    EXPECT_EQ(read_file(app_dir / ".quorl-app"), "0.9.2\n");
    std::string pages;
    for (std::size_t i = 0; i < std::size(cases); ++i) pages += "https://quorl.app/download.html#linux\n";
    // Each case opened the download page once.
    EXPECT_EQ(opened(std::size(cases)), pages);
}

TEST_F(UpdateCommands, ACheckReplacesTheOfferAndAFailedCheckKeepsIt) {
    ASSERT_TRUE(call_command(app, "check_update"));
    // The server fails: the offer found before stays.
    server.reply_at("/update/latest.json", {500, "{}"});
    const Answer failed = call_command(app, "check_update");
    ASSERT_FALSE(failed);
    // A failed check is prefixed with 检查更新失败 and names the HTTP status.
    EXPECT_EQ(failed.error().message(), "检查更新失败：服务器暂时不可用（HTTP 500），请稍后重试");
    EXPECT_TRUE(app.state().pending_update.lock()->has_value());
    // A feed that is not newer empties it.
    feed["version"] = "0.9.2";
    server.reply_at("/update/latest.json", {200, feed.dump()});
    const Answer none = call_command(app, "check_update");
    ASSERT_TRUE(none);
    // When there is no offer, the answer is null.
    EXPECT_TRUE(none->is_null());
    EXPECT_EQ(call_command(app, "install_update").error().message(), NO_UPDATE);

    // Outside tests the feed needs TLS; an invalid built-in key makes no updater at all.
    app.update_settings.allow_plain_http = false;
    EXPECT_EQ(call_command(app, "check_update").error().message(), "检查更新失败：更新地址必须使用 HTTPS");
    // This value does not parse as a public key.
    app.update_settings.public_key = "bm90IGEga2V5";
    EXPECT_EQ(call_command(app, "check_update").error().message(), "更新公钥无效");
}

}  // namespace
}  // namespace quorl::desktop
