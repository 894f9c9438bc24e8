// Reading the signing tool's key and signature texts, and checking a signature with libsodium.
#include "app/minisign.h"

#include <sodium.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace quorl::desktop::minisign {

namespace {

constexpr std::string_view UNTRUSTED = "untrusted comment: ";
constexpr std::string_view TRUSTED = "trusted comment: ";
// Longer texts are not a key or a signature the tool writes; they are refused before any work.
constexpr std::size_t MAX_TEXT = 64 * 1024;

bool sodium_ready() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// The lines of a text: "\n" or "\r\n" end a line; a final line feed ends the last line, never adds an
// empty one.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

template <std::size_t N>
void copy_bytes(std::array<unsigned char, N>& out, std::string_view from) {
    std::memcpy(out.data(), from.data(), N);
}

}  // namespace

Result<std::string> base64_decode(std::string_view text) {
    if (!sodium_ready()) return fail("签名组件无法初始化");
    if (text.empty() || text.size() % 4 != 0) return fail("不是有效的 Base64 文本");
    std::string out(text.size() / 4 * 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    const int rc = sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                                     nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL);
    if (rc != 0 || end != text.data() + text.size()) return fail("不是有效的 Base64 文本");
    out.resize(length);
    return out;
}

Result<PublicKey> parse_public_key(std::string_view text) {
    if (text.size() > MAX_TEXT) return fail("公钥文本过长");
    const auto lines = lines_of(text);
    if (lines.size() != 2 || !lines[0].starts_with(UNTRUSTED)) return fail("公钥文本应是两行：注释行和密钥行");
    auto bytes = base64_decode(lines[1]);
    if (!bytes || bytes->size() != 42) return fail("公钥的密钥行不是 42 字节的 Base64");
    if (bytes->compare(0, 2, "Ed") != 0) return fail("公钥的算法不是 Ed25519");
    PublicKey key;
    copy_bytes(key.key_id, std::string_view(*bytes).substr(2, 8));
    copy_bytes(key.key, std::string_view(*bytes).substr(10, 32));
    return key;
}

Result<PublicKey> parse_public_key_base64(std::string_view base64) {
    auto text = base64_decode(base64);
    if (!text) return fail("更新公钥不是有效的 Base64 文本");
    auto key = parse_public_key(*text);
    if (!key) return std::unexpected(std::move(key.error()).context("更新公钥无效"));
    return key;
}

Result<Signature> parse_signature(std::string_view text) {
    if (text.size() > MAX_TEXT) return fail("签名文本过长");
    const auto lines = lines_of(text);
    if (lines.size() != 4 || !lines[0].starts_with(UNTRUSTED) || !lines[2].starts_with(TRUSTED))
        return fail("签名文本应是四行：注释、签名、可信注释、全局签名");
    auto main = base64_decode(lines[1]);
    if (!main || main->size() != 74) return fail("签名行不是 74 字节的 Base64");
    Signature sig;
    if (main->compare(0, 2, "ED") == 0) sig.prehashed = true;
    else if (main->compare(0, 2, "Ed") != 0) return fail("签名的算法不是 Ed25519");
    copy_bytes(sig.key_id, std::string_view(*main).substr(2, 8));
    copy_bytes(sig.signature, std::string_view(*main).substr(10, 64));
    sig.trusted_comment = std::string(lines[2].substr(TRUSTED.size()));
    auto global = base64_decode(lines[3]);
    if (!global || global->size() != 64) return fail("全局签名行不是 64 字节的 Base64");
    copy_bytes(sig.global_signature, *global);
    return sig;
}

Result<Signature> parse_feed_signature(std::string_view value) {
    if (value.starts_with(UNTRUSTED)) return parse_signature(value);
    auto text = base64_decode(value);
    if (!text) return fail("签名既不是签名文本，也不是它的 Base64");
    return parse_signature(*text);
}

Result<void> verify(const PublicKey& key, const Signature& sig, std::string_view bytes) {
    if (!sodium_ready()) return fail("签名组件无法初始化");
    if (sig.key_id != key.key_id) return fail("签名所用的密钥不是本程序的更新密钥");

    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    int rc;
    if (sig.prehashed) {
        unsigned char hash[crypto_generichash_BYTES_MAX];
        static_assert(crypto_generichash_BYTES_MAX == 64);
        crypto_generichash(hash, sizeof hash, data, bytes.size(), nullptr, 0);
        rc = crypto_sign_verify_detached(sig.signature.data(), hash, sizeof hash, key.key.data());
    } else {
        rc = crypto_sign_verify_detached(sig.signature.data(), data, bytes.size(), key.key.data());
    }
    if (rc != 0) return fail("签名与更新包的内容不符");

    std::string global(reinterpret_cast<const char*>(sig.signature.data()), sig.signature.size());
    global += sig.trusted_comment;
    if (crypto_sign_verify_detached(sig.global_signature.data(), reinterpret_cast<const unsigned char*>(global.data()),
                                    global.size(), key.key.data()) != 0)
        return fail("签名的可信注释被改动过");
    return {};
}

}  // namespace quorl::desktop::minisign
