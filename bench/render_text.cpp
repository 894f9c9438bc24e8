// Pango/Cairo rendering of text lines into an RGB image.
#include "render_text.h"

#include <pango/pangocairo.h>

// Fontconfig, under Pango, keeps its configuration and font caches for the life of the process by
// design. The leak checker of the sanitizer builds calls this hook on its own to learn what not to
// report; other builds never call it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace quorl::bench {

RgbImage render_lines(const std::vector<std::string>& lines, int width, int height, int margin, double px) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("WenQuanYi Micro Hei");
    pango_font_description_set_absolute_size(font, px * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        cairo_move_to(cr, margin, margin + static_cast<double>(i) * px * 1.6);
        pango_layout_set_text(layout, lines[i].c_str(), -1);
        pango_cairo_show_layout(cr, layout);
    }
    pango_font_description_free(font);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_flush(surface);

    RgbImage img;
    img.width = static_cast<std::uint32_t>(width);
    img.height = static_cast<std::uint32_t>(height);
    img.pixels.resize(static_cast<std::size_t>(width) * height * 3);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto px32 = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
            std::uint8_t* out = img.pixels.data() + (static_cast<std::size_t>(y) * width + x) * 3;
            out[0] = static_cast<std::uint8_t>(px32 >> 16), out[1] = static_cast<std::uint8_t>(px32 >> 8),
            out[2] = static_cast<std::uint8_t>(px32);
        }
    cairo_surface_destroy(surface);
    return img;
}

}  // namespace quorl::bench
