// The prefilter's character scanners: the shared index of a text's characters that the built-in
// patterns' scanners read inside a ScanScope, and the scan of UTF-8 bytes without one.
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "quorl/char_text.h"
#include "quorl/check.h"
#include "regex_engine.h"

namespace quorl {
namespace regex_inner {

ScannerRegistry& registry() {
    // Never destroyed: the compile-once patterns that unregister at exit may outlive any static.
    static ScannerRegistry* r = new ScannerRegistry;
    return *r;
}

constinit thread_local ScanScope::Index* current_index = nullptr;

}  // namespace regex_inner

using namespace regex_inner;

namespace {
constexpr std::size_t MAX_CLASSES = 0xFFFF;
}  // namespace

namespace {

// The character classes of the registered scanners (a character's class is the set of scanners that
// hold it), shared by every index while the registry stays the same, so that an index of a short
// text does not work them out again. Guarded by the registry's lock.
struct ClassCache {
    std::uint64_t generation = UINT64_MAX;
    std::size_t known = 0;
    std::size_t words = 0;
    std::vector<std::uint16_t> bmp;  // class of each basic-plane char met so far (0xFFFF: not yet)
    std::map<char32_t, std::uint16_t> astral;
    std::vector<std::vector<std::uint64_t>> signatures;  // per class: a bit per scanner id
    std::map<std::vector<std::uint64_t>, std::uint16_t> ids;
    bool full = false;  // more classes than an index can tell apart

    // The class of `c`; nullopt once there are too many.
    std::optional<std::uint16_t> of(char32_t c, const std::vector<const CharScanner*>& scanners) {
        if (c < 0x10000 && bmp[c] != 0xFFFF) return bmp[c];
        if (c >= 0x10000)
            if (auto a = astral.find(c); a != astral.end()) return a->second;
        if (full) return std::nullopt;
        std::vector<std::uint64_t> sig(words, 0);
        for (std::size_t k = 0; k < known; ++k)
            if (scanners[k] && scanners[k]->contains(c)) sig[k / 64] |= std::uint64_t{1} << (k % 64);
        auto [it, fresh] = ids.try_emplace(sig, static_cast<std::uint16_t>(signatures.size()));
        if (fresh) {
            if (signatures.size() >= MAX_CLASSES) {
                ids.erase(it);
                full = true;
                return std::nullopt;
            }
            signatures.push_back(std::move(sig));
        }
        if (c < 0x10000) bmp[c] = it->second;
        else astral.emplace(c, it->second);
        return it->second;
    }
};

ClassCache& class_cache() {
    static ClassCache* cache = new ClassCache;  // never destroyed, like the registry
    return *cache;
}

}  // namespace

void ScanScope::Index::build() {
    built = true;
    // The registry stays locked while the scanners are asked, so none of them goes away meanwhile.
    std::lock_guard lock(registry().lock);
    const std::vector<const CharScanner*>& scanners = registry().scanners;
    ClassCache& cache = class_cache();
    if (cache.generation != registry().generation) {
        cache = ClassCache{};
        cache.generation = registry().generation;
        cache.known = scanners.size();
        cache.words = (cache.known + 63) / 64;
        cache.bmp.assign(0x10000, 0xFFFF);
    }
    const auto& cs = text->chars;
    // The text's own classes are numbered as they first appear, so that most texts (which use a few
    // dozen) take one byte a character.
    std::vector<std::uint16_t> local;   // per class of the cache: its number here (0xFFFF: unused)
    std::vector<std::uint16_t> global;  // per class here: its class of the cache
    cls8.resize(cs.size());
    for (std::size_t i = 0; i < cs.size(); ++i) {
        const auto id = cache.of(cs[i], scanners);
        if (!id) {  // more classes than the index can tell apart: scan the bytes instead
            known = 0;
            cls8 = {};
            cls16 = {};
            return;
        }
        if (*id >= local.size()) local.resize(*id + std::size_t{1}, 0xFFFF);
        if (local[*id] == 0xFFFF) {
            local[*id] = static_cast<std::uint16_t>(global.size());
            global.push_back(*id);
            if (global.size() == 257) {  // one byte no longer tells them apart
                cls16.assign(cls8.begin(), cls8.begin() + static_cast<std::ptrdiff_t>(i));
                cls16.resize(cs.size());
                cls8 = {};
            }
        }
        if (cls16.empty()) cls8[i] = static_cast<std::uint8_t>(local[*id]);
        else cls16[i] = local[*id];
    }
    known = cache.known;
    words = cache.words;
    classes = global.size();
    signatures.resize(classes * words);
    for (std::size_t k = 0; k < classes; ++k)
        std::copy(cache.signatures[global[k]].begin(), cache.signatures[global[k]].end(),
                  signatures.begin() + static_cast<std::ptrdiff_t>(k * words));
    block_bits.assign((cs.size() + BLOCK - 1) / BLOCK * words, 0);
    for (std::size_t i = 0; i < cs.size(); ++i) {
        const std::size_t k = cls16.empty() ? cls8[i] : cls16[i];
        const std::uint64_t* sig = &signatures[k * words];
        std::uint64_t* bits = &block_bits[i / BLOCK * words];
        for (std::size_t w = 0; w < words; ++w) bits[w] |= sig[w];
    }
    member.resize(known);
}

const std::vector<std::uint8_t>& ScanScope::Index::classes_of(std::size_t id) {
    auto& m = member[id];
    if (m.empty()) {
        m.resize(classes + 1, 0);  // never empty once filled
        for (std::size_t k = 0; k < classes; ++k) m[k] = (signatures[k * words + id / 64] >> (id % 64)) & 1;
    }
    return m;
}

ScanScope::ScanScope(const CharText& text) : previous_(current_index) {
    if (previous_ && previous_->text->text.data() == text.text.data() &&
        previous_->text->text.size() == text.text.size())
        return;  // the outer scope already indexes this text
    if (text.text.size() >= UINT32_MAX) return;
    own_ = std::make_unique<Index>();
    own_->text = &text;
    current_index = own_.get();
}

ScanScope::~ScanScope() {
    // Scopes close innermost first, on the thread that opened them.
    QUORL_DCHECK(!own_ || current_index == own_.get());
    if (own_) current_index = previous_;
}

std::size_t back_chars_in(std::string_view text, std::size_t b, std::size_t n) {
    ScanScope::Index* index = current_index;
    if (index && index->built) {
        const std::string_view whole = index->text->text;
        if (text.data() >= whole.data() && text.data() + text.size() <= whole.data() + whole.size()) {
            const auto offset = static_cast<std::size_t>(text.data() - whole.data());
            const CharText& ct = *index->text;
            const std::size_t first = offset == 0 ? 0 : ct.ch(offset), at = ct.ch(offset + b);
            const std::size_t target = at - first > n ? at - n : first;
            return target < ct.size() ? ct.byte_of(target) - offset : b;
        }
    }
    return utf8::back_chars(text, b, n);
}

std::size_t regex_inner::CharScanner::next(std::string_view text, std::size_t from) const {
    ScanScope::Index* index = current_index;
    if (id != NO_ID && index) {
        const std::string_view whole = index->text->text;
        if (text.data() >= whole.data() && text.data() + text.size() <= whole.data() + whole.size()) {
            if (!index->built) index->build();
            if (id < index->known) {
                const auto offset = static_cast<std::size_t>(text.data() - whole.data());
                if (offset + from >= offset + text.size()) return std::string_view::npos;
                const auto& member = index->classes_of(id);
                const CharText& ct = *index->text;
                // Most searches are of the whole text, whose end needs no look-up.
                const std::size_t to = offset + text.size();
                std::size_t i = ct.ch(offset + from), end = to == whole.size() ? ct.size() : ct.ch(to);
                const std::size_t word = id / 64;
                const std::uint64_t bit = std::uint64_t{1} << (id % 64);
                constexpr std::size_t BLOCK = ScanScope::Index::BLOCK;
                auto find = [&](const auto* cls) {
                    while (i < end) {
                        if (!(index->block_bits[i / BLOCK * index->words + word] & bit)) {
                            i = (i / BLOCK + 1) * BLOCK;  // no character of the set in this block
                            continue;
                        }
                        const std::size_t block_end = std::min(end, (i / BLOCK + 1) * BLOCK);
                        for (; i < block_end; ++i)
                            if (member[cls[i]]) return ct.byte_of(i) - offset;
                    }
                    return std::string_view::npos;
                };
                return index->cls16.empty() ? find(index->cls8.data()) : find(index->cls16.data());
            }
        }
    }
    return scan(text, from);
}

}  // namespace quorl
