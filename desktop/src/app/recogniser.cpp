#include "app/recogniser.h"

#include <utility>

namespace quorl::desktop {

std::unique_ptr<SharedRecogniser> SharedRecogniser::over(std::unique_ptr<ner::Ner> loaded) {
    auto shared = std::make_shared<Shared>();
    shared->loaded = std::move(loaded);
    return std::unique_ptr<SharedRecogniser>(new SharedRecogniser(std::move(shared), std::nullopt));
}

std::unique_ptr<SharedRecogniser> SharedRecogniser::view() const {
    return std::unique_ptr<SharedRecogniser>(new SharedRecogniser(shared_, std::nullopt));
}

std::unique_ptr<SharedRecogniser> SharedRecogniser::impatient_view(std::chrono::milliseconds patience) const {
    return std::unique_ptr<SharedRecogniser>(new SharedRecogniser(shared_, patience));
}

std::optional<std::unique_lock<std::timed_mutex>> SharedRecogniser::take_turn() {
    if (!patience_) {
        std::unique_lock lock(shared_->turn);
        shared_->holder.store(std::this_thread::get_id());
        return lock;
    }
    if (shared_->holder.load() == std::this_thread::get_id()) return std::nullopt;
    std::unique_lock lock(shared_->turn, std::defer_lock);
    if (!lock.try_lock_for(*patience_)) return std::nullopt;
    shared_->holder.store(std::this_thread::get_id());
    return lock;
}

namespace {

// Gives the turn back: the holder is cleared while the lock is still held.
struct Release {
    std::atomic<std::thread::id>& holder;
    ~Release() { holder.store(std::thread::id()); }
};

}  // namespace

Result<std::vector<Span>> SharedRecogniser::detect(const CharText& text) {
    // A recogniser that takes several detections at once needs no turn: each brings its own
    // threshold, stop token and list of uncertain hits (the batch's workers detect side by side).
    if (shared_->loaded->concurrent()) return shared_->loaded->detect_alone(text, threshold, stop, unsure);
    auto turn = take_turn();
    if (!turn) return fail("识别模型正忙");
    Release release{shared_->holder};
    ner::Ner& loaded = *shared_->loaded;
    loaded.threshold = threshold;
    loaded.stop = stop;
    loaded.unsure.clear();
    auto found = loaded.detect(text);
    unsure.insert(unsure.end(), std::make_move_iterator(loaded.unsure.begin()),
                  std::make_move_iterator(loaded.unsure.end()));
    loaded.unsure.clear();
    loaded.stop = {};
    return found;
}

Result<void> SharedRecogniser::prefetch(std::span<const CharText> texts) {
    if (shared_->loaded->concurrent()) return shared_->loaded->prefetch_alone(texts, stop);
    auto turn = take_turn();
    if (!turn) return fail("识别模型正忙");
    Release release{shared_->holder};
    ner::Ner& loaded = *shared_->loaded;
    loaded.stop = stop;
    auto done = loaded.prefetch(texts);
    loaded.stop = {};
    return done;
}

}  // namespace quorl::desktop
