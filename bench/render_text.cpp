// Pango/Cairo rendering of text lines and ruled tables into an RGB image, and the photograph of a page.
#include "render_text.h"

#include <pango/pangocairo.h>

#include <cmath>
#include <utility>

// Fontconfig, under Pango, keeps its configuration and font caches for the life of the process by
// design. The leak checker of the sanitizer builds calls this hook on its own to learn what not to
// report; other builds never call it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace quorl::bench {

namespace {

// A white page to draw on in black, with a layout set in the benchmarks' font at `px` pixels per em.
struct Canvas {
    // Each handle is created in the constructor and released in the destructor in the reverse
    // order: layout, then context, then surface.
    cairo_surface_t* surface;
    cairo_t* cr;
    PangoLayout* layout;

    Canvas(int width, int height, double px) {
        // RGB24 keeps each pixel in a 32-bit word whose top byte is unused, and image() reads the
        // pixels in that layout.
        surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        cr = cairo_create(surface);
        // A fresh image surface starts all zero, which is black, so the page is painted white
        // first; the source then stays black for both the text and the table rules.
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        layout = pango_cairo_create_layout(cr);
        PangoFontDescription* font = pango_font_description_from_string("WenQuanYi Micro Hei");
        // The absolute size is in device pixels scaled to Pango units, so px 20 becomes 20 ×
        // PANGO_SCALE (1024) = 20480.
        pango_font_description_set_absolute_size(font, px * PANGO_SCALE);
        pango_layout_set_font_description(layout, font);
        pango_font_description_free(font);
    }
    // A copy would release the same three handles twice when both copies are destroyed.
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    ~Canvas() {
        g_object_unref(layout);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }

    // Puts the top left corner of the layout's box at (x, y), not its baseline; every call reuses
    // the one layout and replaces its text.
    void text(double x, double y, const std::string& s) {
        cairo_move_to(cr, x, y);
        pango_layout_set_text(layout, s.c_str(), -1);
        pango_cairo_show_layout(cr, layout);
    }

    RgbImage image() {
        // Pending drawing must reach the pixel memory before it is read directly below.
        cairo_surface_flush(surface);
        const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
        RgbImage img;
        img.width = static_cast<std::uint32_t>(width);
        img.height = static_cast<std::uint32_t>(height);
        img.pixels.resize(static_cast<std::size_t>(width) * height * 3);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        // Rows can be padded past width × 4 bytes, so each row is found by the stride.
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // In RGB24, red is bits 16–23, green 8–15 and blue 0–7 of the native word whatever
                // the byte order, so 0x00FF8000 gives 255, 128, 0.
                const auto px32 = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
                std::uint8_t* out = img.pixels.data() + (static_cast<std::size_t>(y) * width + x) * 3;
                out[0] = static_cast<std::uint8_t>(px32 >> 16), out[1] = static_cast<std::uint8_t>(px32 >> 8),
                out[2] = static_cast<std::uint8_t>(px32);
            }
        return img;
    }
};

}  // namespace

RgbImage render_lines(const std::vector<std::string>& lines, int width, int height, int margin, double px) {
    Canvas canvas(width, height, px);
    for (std::size_t i = 0; i < lines.size(); ++i)
        canvas.text(margin, margin + static_cast<double>(i) * px * 1.6, lines[i]);
    return canvas.image();
}

RgbImage render_table(const std::vector<std::vector<std::string>>& rows, const std::vector<int>& widths, int width,
                      int height, int left, int top, int row_height, double px) {
    Canvas canvas(width, height, px);
    // The right rule sits at left plus the sum of the widths: widths {100, 60} with left 10 put it
    // at 170.
    int right = left;
    for (int w : widths) right += w;
    const int bottom = top + static_cast<int>(rows.size()) * row_height;
    cairo_set_line_width(canvas.cr, 2);
    // There are rows.size() + 1 horizontal rules, counting the top and bottom ones; with no rows,
    // only the top one is drawn.
    for (std::size_t r = 0; r <= rows.size(); ++r) {
        const double y = top + static_cast<double>(r) * row_height;
        cairo_move_to(canvas.cr, left, y);
        cairo_line_to(canvas.cr, right, y);
    }
    // Draws the left rule of each column, then, once x has passed the last width, the right edge:
    // widths {100, 60} from 10 give rules at 10, 110 and 170; with no widths, only one rule at
    // left.
    for (int x = left, i = 0;; x += widths[static_cast<std::size_t>(i++)]) {
        cairo_move_to(canvas.cr, x, top);
        cairo_line_to(canvas.cr, x, bottom);
        if (static_cast<std::size_t>(i) == widths.size()) break;
    }
    cairo_move_to(canvas.cr, right, top);
    cairo_line_to(canvas.cr, right, bottom);
    // One stroke draws every rule at the 2-pixel width set above.
    cairo_stroke(canvas.cr);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        int x = left;
        // Cells past the last width are not drawn. Text sits px/3 in from the rule, and a 1.2 em
        // box is centred in the row: row_height 40 with px 20 puts the text 8 pixels below the
        // row's top.
        for (std::size_t c = 0; c < rows[r].size() && c < widths.size(); x += widths[c++])
            canvas.text(x + px / 3, top + static_cast<double>(r) * row_height + (row_height - px * 1.2) / 2,
                        rows[r][c]);
    }
    return canvas.image();
}

RgbImage photographed(const RgbImage& page, const std::array<Point, 4>& to, std::uint32_t width, std::uint32_t height) {
    const double w = page.width, h = page.height;
    // The page corners are listed in the same order as `to`, so corner i of the page pairs with
    // to[i].
    const std::array<Point, 4> from = {{{0, 0}, {w, 0}, {0, h}, {w, h}}};
    // The homography taking a photo point to a page point: 8 unknowns from the 4 corner pairs.
    double m[8][9] = {};
    // With H[8] fixed at 1, x × (h6 X + h7 Y + 1) = h0 X + h1 Y + h2 becomes a linear row, and y
    // gives a second row; column 8 holds the right-hand side.
    for (int i = 0; i < 4; ++i) {
        const double X = to[i].x, Y = to[i].y, x = from[i].x, y = from[i].y;
        const double r0[9] = {X, Y, 1, 0, 0, 0, -x * X, -x * Y, x};
        const double r1[9] = {0, 0, 0, X, Y, 1, -y * X, -y * Y, y};
        for (int k = 0; k < 9; ++k) m[2 * i][k] = r0[k], m[2 * i + 1][k] = r1[k];
    }
    // Gauss–Jordan elimination. The largest remaining entry in column c is used as pivot, and
    // column c is cleared from every other row, so only the diagonal is left.
    for (int c = 0; c < 8; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 8; ++r)
            if (std::fabs(m[r][c]) > std::fabs(m[pivot][c])) pivot = r;
        std::swap(m[c], m[pivot]);
        for (int r = 0; r < 8; ++r) {
            if (r == c) continue;
            const double f = m[r][c] / m[c][c];
            for (int k = c; k < 9; ++k) m[r][k] -= f * m[c][k];
        }
    }
    double H[9];
    // Each row now has only its diagonal and its right-hand side, so h_i = rhs / diagonal.
    for (int i = 0; i < 8; ++i) H[i] = m[i][8] / m[i][i];
    H[8] = 1;
    RgbImage out;
    out.width = width ? width : page.width;
    out.height = height ? height : page.height;
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 3);
    for (std::uint32_t Y = 0; Y < out.height; ++Y)
        for (std::uint32_t X = 0; X < out.width; ++X) {
            // The centre of photo pixel (X, Y) is mapped to the page, and 0.5 is taken off so that
            // page pixel k has its centre at k.
            const double px = X + 0.5, py = Y + 0.5, d = H[6] * px + H[7] * py + H[8];
            const double sx = (H[0] * px + H[1] * py + H[2]) / d - 0.5, sy = (H[3] * px + H[4] * py + H[5]) / d - 0.5;
            std::uint8_t* o = out.pixels.data() + (static_cast<std::size_t>(Y) * out.width + X) * 3;
            // Points off the page, including the last column and row where x0 + 1 or y0 + 1 would
            // be out of range, become the grey table; the negated test also sends NaN there.
            if (!(sx >= 0 && sy >= 0 && sx < w - 1 && sy < h - 1)) {
                o[0] = 170, o[1] = 165, o[2] = 155;
                continue;
            }
            // sx and sy are at least 0 here, so truncation is the floor.
            const auto x0 = static_cast<std::uint32_t>(sx), y0 = static_cast<std::uint32_t>(sy);
            const double fx = sx - x0, fy = sy - y0;
            for (int c = 0; c < 3; ++c) {
                // The four weights sum to 1: fx 0.25 and fy 0 give 0.75 of the left pixel plus
                // 0.25 of the right one, so v stays within 0–255.
                const double v = page.at(x0, y0)[c] * (1 - fx) * (1 - fy) + page.at(x0 + 1, y0)[c] * fx * (1 - fy) +
                                 page.at(x0, y0 + 1)[c] * (1 - fx) * fy + page.at(x0 + 1, y0 + 1)[c] * fx * fy;
                o[c] = static_cast<std::uint8_t>(std::lround(v));
            }
        }
    return out;
}

}  // namespace quorl::bench
