// Seals and QR codes on a page image: found for the page view's automatic boxes, painted black for the
// blacked-out copy.
//
// find_seals combines two searches: red ink (12 × 12 pixel cells with enough red pixels, grouped into
// components of seal size and shape; elongated or small components are kept aside as fragments) and
// dark rings (circular outlines of seal size on a copy 400 pixels wide, whole or cut by the left or
// right page edge, for black-and-white copies and pale seals). Fragments close to a seal are merged
// into it. find_qr_codes locates (never decodes) QR codes on a copy at most 1600 pixels on its longer
// side and drops located grids over nearly blank areas.
//
// Boxes are pixels of the image given: x0, y0 inclusive, x1, y1 exclusive, x1 ≤ width, y1 ≤ height.
// None of these functions fails; an image without seals or codes gives an empty list or stays as it is.
#pragma once

#include <cstdint>
#include <vector>

#include "quorl/rgb_image.h"

namespace quorl::office {

struct PixelBox {
    std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool operator==(const PixelBox&) const = default;
};

// Seal boxes: red-ink seals in the order found, then ring seals, each grown by merged fragments.
// Without `rings` only red ink is searched: for a page that draws text alone, where no dark ring can be.
std::vector<PixelBox> find_seals(const RgbImage& image, bool rings = true);

// QR-code boxes with a margin, in the detector's order.
std::vector<PixelBox> find_qr_codes(const RgbImage& image);

// Paints every seal box black, widened by an eighth of its height (at least one pixel) on every side.
void cover_seals(RgbImage& image, bool rings = true);

// Paints every QR-code box black.
void cover_qr_codes(RgbImage& image);

}  // namespace quorl::office
