// How a document (OfficeDoc, quorl/office.h) holds the road it was opened by, whatever its type:
// shared by copies of the document until one of them changes it.
#pragma once

#include <memory>
#include <utility>

namespace quorl::detail {

// A road held by a document, of any type: copied with the document when that copy changes it.
struct AnyRoad {
    virtual ~AnyRoad() = default;
    virtual std::shared_ptr<AnyRoad> copy() const = 0;
};
template <class Road>
struct HeldRoad final : AnyRoad {
    explicit HeldRoad(Road r) : road(std::move(r)) {}
    std::shared_ptr<AnyRoad> copy() const override { return std::make_shared<HeldRoad>(road); }
    Road road;
};

}  // namespace quorl::detail
