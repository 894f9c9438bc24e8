// One loaded recogniser for several engines: the window's, the batch workers' and the report scrub's.
//
// A recogniser carries per-call state (its threshold, its list of uncertain hits, the stop of the
// detection it serves), so two engines cannot call it through detect at the same time. Each engine
// gets its own view instead: a view hands the recogniser its own threshold and stop and takes the
// uncertain hits into its own list, side by side with the other views when the recogniser takes
// several detections at once (the model does), else in turn. The model itself is loaded once; each
// of its calls still runs its windows on every core.
#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <memory>
#include <mutex>
#include <thread>

#include "quorl/ner.h"

namespace quorl::desktop {

class SharedRecogniser final : public ner::Ner {
public:
    // The first view of a loaded recogniser.
    static std::unique_ptr<SharedRecogniser> over(std::unique_ptr<ner::Ner> loaded);
    // Another view of the same recogniser. A view that waits at most `patience` for its turn
    // answers with an error when the turn does not come, and at once when its own thread holds the
    // recogniser already (a report made while a detection fails): the report scrub's view.
    std::unique_ptr<SharedRecogniser> view() const;
    std::unique_ptr<SharedRecogniser> impatient_view(std::chrono::milliseconds patience) const;

    Result<std::vector<Span>> detect(const CharText& text) override;
    Result<void> prefetch(std::span<const CharText> texts) override;

private:
    struct Shared {
        std::timed_mutex turn;
        std::atomic<std::thread::id> holder{};
        std::unique_ptr<ner::Ner> loaded;
    };
    explicit SharedRecogniser(std::shared_ptr<Shared> shared, std::optional<std::chrono::milliseconds> patience)
        : shared_(std::move(shared)), patience_(patience) {}
    // The recogniser's turn, held while the guard lives; nothing when an impatient view gives up.
    std::optional<std::unique_lock<std::timed_mutex>> take_turn();

    std::shared_ptr<Shared> shared_;
    std::optional<std::chrono::milliseconds> patience_;
};

}  // namespace quorl::desktop
