// Rendering Chinese text into an RGB page image with Pango and Cairo (the benchmarks' and the
// fixtures' stand-in for a scanned page): black text in the WenQuanYi Micro Hei font on white.
#pragma once

#include <string>
#include <vector>

#include "quorl/rgb_image.h"

namespace quorl::bench {

// A page of width × height pixels with `lines` set from (margin, margin) down, `px` pixels per em,
// one line every 1.6 em.
RgbImage render_lines(const std::vector<std::string>& lines, int width, int height, int margin, double px);

}  // namespace quorl::bench
