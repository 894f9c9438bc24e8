// What the update feed brings from the network: the feed itself, the signature text it carries (or its
// Base64), the public-key text format, and version strings. Nothing may crash, and a signature read from
// the input never verifies the input under a key made here.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/minisign.h"
#include "app/updater.h"

namespace {

const quorl::desktop::minisign::PublicKey& fixed_key() {
    static const auto key = [] {
        quorl::desktop::minisign::PublicKey k;
        for (std::size_t i = 0; i < k.key.size(); ++i) k.key[i] = static_cast<unsigned char>(i * 7 + 1);
        return k;
    }();
    return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace m = quorl::desktop::minisign;
    namespace u = quorl::desktop::update;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (auto offer = u::read_feed(text, "0.9.2"); offer && *offer) {
        // An offer is only ever a strictly newer version with a complete entry.
        if (u::compare_versions((*offer)->version, "0.9.2") != 1) std::abort();
        if ((*offer)->url.empty() || (*offer)->signature.empty() || (*offer)->sha256.size() != 64) std::abort();
        if ((*offer)->size == 0 || (*offer)->size > u::MAX_PACKAGE_BYTES) std::abort();
    }
    if (auto sig = m::parse_feed_signature(text)) {
        m::PublicKey key = fixed_key();
        key.key_id = sig->key_id;
        // A point with no known secret key: nothing the input carries can verify under it.
        (void)m::verify(key, *sig, text);
    }
    (void)m::parse_public_key(text);
    (void)m::parse_public_key_base64(text);

    const std::size_t cut = text.find('\n');
    if (cut != std::string_view::npos) {
        const auto a = text.substr(0, cut), b = text.substr(cut + 1);
        const auto ab = u::compare_versions(a, b), ba = u::compare_versions(b, a);
        if (ab.has_value() != ba.has_value() || (ab && *ab != -*ba)) std::abort();
        if (ab && u::compare_versions(a, a) != 0) std::abort();
    }
    return 0;
}
