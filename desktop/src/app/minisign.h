// Signatures of update packages: the signing tool's public-key and signature files, read from their
// text form and checked with Ed25519 (libsodium).
//
// A public-key file has two lines: "untrusted comment: …" and the Base64 of 42 bytes: the algorithm
// "Ed", an 8-byte key id and the 32-byte Ed25519 public key.
// A signature file has four lines: "untrusted comment: …"; the Base64 of 74 bytes: the algorithm ("Ed":
// the signature covers the file's bytes; "ED": it covers their 64-byte BLAKE2b hash), the key id and
// the 64-byte signature; "trusted comment: …"; and the Base64 of the 64-byte global signature, which
// covers the signature followed by the trusted comment's text, so that the comment cannot be changed
// either.
//
// Every reader here takes untrusted text (the feed carries the signature) and answers an error for
// anything that is not exactly that shape; nothing is trusted before verify() says so.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "quorl/error.h"

namespace quorl::desktop::minisign {

struct PublicKey {
    std::array<unsigned char, 8> key_id{};
    std::array<unsigned char, 32> key{};
};

struct Signature {
    bool prehashed = false;  // "ED": the signature covers BLAKE2b-512 of the bytes
    std::array<unsigned char, 8> key_id{};
    std::array<unsigned char, 64> signature{};
    std::string trusted_comment;  // the text after "trusted comment: "
    std::array<unsigned char, 64> global_signature{};
};

// Standard Base64 (with padding, no white space) to bytes; an error for anything else.
Result<std::string> base64_decode(std::string_view text);

// The two-line public-key text.
Result<PublicKey> parse_public_key(std::string_view text);
// A public key as the build setting holds it: the Base64 of the two-line text.
Result<PublicKey> parse_public_key_base64(std::string_view base64);

// The four-line signature text.
Result<Signature> parse_signature(std::string_view text);
// A signature as the update feed carries it: the Base64 of the four-line text, or the text itself.
Result<Signature> parse_feed_signature(std::string_view value);

// Checks that `signature` was made over exactly `bytes` with the secret key of `key`, and that its
// trusted comment is the signed one. Errors name what did not match; none is ever a success.
Result<void> verify(const PublicKey& key, const Signature& signature, std::string_view bytes);

}  // namespace quorl::desktop::minisign
