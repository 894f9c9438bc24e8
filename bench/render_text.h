// Rendering Chinese text into an RGB page image with Pango and Cairo (the benchmarks' and the
// fixtures' stand-in for a scanned page): black text in the WenQuanYi Micro Hei font on white; and
// such a page as a phone photographs it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "quorl/rgb_image.h"

namespace quorl::bench {

// A page of width × height pixels with `lines` set from (margin, margin) down, `px` pixels per em,
// one line every 1.6 em.
RgbImage render_lines(const std::vector<std::string>& lines, int width, int height, int margin, double px);

// A page of width × height pixels holding a ruled table whose top left corner is at (left, top): one
// row of `rows` every `row_height` pixels, column i `widths[i]` pixels wide, each cell's text set
// `px` pixels per em a third of an em from the cell's left rule and centred in its row.
RgbImage render_table(const std::vector<std::vector<std::string>>& rows, const std::vector<int>& widths, int width,
                      int height, int left, int top, int row_height, double px);

struct Point {
    double x, y;
};

// The page as a photograph taken from an angle: the page's corners land on `to` (top left, top right,
// bottom left, bottom right) of a picture of width × height (0: the page's own size), on a grey
// table; bilinear sampling.
RgbImage photographed(const RgbImage& page, const std::array<Point, 4>& to, std::uint32_t width = 0,
                      std::uint32_t height = 0);

}  // namespace quorl::bench
