/*
 * Copies a GIMP drawable into a HostImage as 8-bit pixels and later puts only the changed pixels
 * back. ReadDrawable fills the record; WriteBackChanges asks that record for the changed span of
 * each row, rereads those spans from the drawable at its own precision, overwrites the changed
 * pixels and merges them through the shadow buffer. The two share no state except the HostImage.
 * ReadDrawable does not call KeepOriginal, so it has to be called on the record before the drawing
 * starts, or the comparison has nothing to compare with.
 */
#include "gimp/gimp_drawable.h"

#include <libintl.h>

#include <algorithm>
#include <clocale>
#include <memory>
#include <vector>

namespace markplate::gimp {
namespace {

// The libgimp calls that return a drawable's buffers hand over a reference, which this deleter
// drops on every way out, exceptions included.
struct BufferUnref {
    void operator()(GeglBuffer* buffer) const { g_object_unref(buffer); }
};
using Buffer = std::unique_ptr<GeglBuffer, BufferUnref>;

// The drawable's colour channels at full precision, with its alpha when it has one.
const Babl* WideFormat(gint32 Drawable) {
    // The primed formats hold the same gamma-encoded values as the 8-bit ones used for reading, so
    // a record byte divided by 255 can be stored directly, without a transfer curve.
    const bool alpha = gimp_drawable_has_alpha(Drawable);
    if (gimp_drawable_is_gray(Drawable))
        return babl_format(alpha ? "Y'A double" : "Y' double");
    return babl_format(alpha ? "R'G'B'A double" : "R'G'B' double");
}

// End is one past the last pixel, so a span of First 3 and End 7 becomes x 3, width 4, height 1.
GeglRectangle RowSpan(int32_t Y, const PixelSpan& Span) {
    return {Span.First, Y, Span.End - Span.First, 1};
}

// Rewrites the changed spans of rows Top..Bottom into Shadow: each span is read from Buffer in Format
// (Values values of type T per pixel), SetPixel(target, x, y) writes each changed pixel, and the span goes
// back; the unchanged pixels of a span are written back as they were read.
template <class T, class F>
void RewriteChangedSpans(const HostImage& Host, int32_t Top, int32_t Bottom, GeglBuffer* Buffer,
                         GeglBuffer* Shadow, const Babl* Format, size_t Values, const F& SetPixel) {
    // Sized for a full row once, so that the span of any row fits without another allocation.
    std::vector<T> row(size_t(Host.Width()) * Values);
    for (int32_t y = Top; y <= Bottom; ++y) {
        const auto span = Host.ChangedSpan(y);
        if (!span)
            continue;
        const GeglRectangle line = RowSpan(y, *span);
        gegl_buffer_get(Buffer, &line, 1.0, Format, row.data(), GEGL_AUTO_ROWSTRIDE, GEGL_ABYSS_NONE);
        // The row buffer starts at the span's first pixel, not at column 0: with First 10 and 4
        // values per pixel, pixel 12 lies at offset 8. The test per pixel is needed because a span
        // can enclose unchanged pixels.
        for (int32_t x = span->First; x < span->End; ++x)
            if (Host.PixelChanged(x, y))
                SetPixel(row.data() + size_t(x - span->First) * Values, x, y);
        gegl_buffer_set(Shadow, &line, 0, Format, row.data(), GEGL_AUTO_ROWSTRIDE);
    }
}

// Ties the end of the undo group to the scope, so the group is closed on early returns and
// exceptions too. Copying is disabled because a copy would close the same group twice.
class UndoGroup {
public:
    explicit UndoGroup(gint32 Image) : FImage(Image) { gimp_image_undo_group_start(FImage); }
    UndoGroup(const UndoGroup&) = delete;
    UndoGroup& operator=(const UndoGroup&) = delete;
    ~UndoGroup() { gimp_image_undo_group_end(FImage); }

private:
    gint32 FImage;
};

} // namespace

void CheckDrawable(gint32 Drawable) {
    // Validity comes first, since the group test only makes sense for an existing item.
    if (!gimp_item_is_valid(Drawable))
        throw EHostImage("The drawable does not exist");
    if (gimp_item_is_group(Drawable))
        throw EHostImage("Markplate draws on a layer's own pixels, and a layer group has none: "
                         "choose a layer inside the group");
}

HostImage ReadDrawable(gint32 Image, gint32 Drawable) {
    CheckDrawable(Drawable);
    const int32_t width = gimp_drawable_width(Drawable), height = gimp_drawable_height(Drawable);
    const bool indexed = gimp_drawable_is_indexed(Drawable), grey = gimp_drawable_is_gray(Drawable);
    const bool alpha = gimp_drawable_has_alpha(Drawable);
    HostImage host(width, height, indexed || grey ? HostFormatIndexed8 : HostFormatBgr24);
    const Buffer buffer(gimp_drawable_get_buffer(Drawable));
    if (indexed) {
        gint colourCount = 0;
        // GIMP returns an allocated copy of the colour map, freed here with g_free; SetColourMap
        // copies what it needs from it.
        std::unique_ptr<guchar, decltype(&g_free)> colours(gimp_image_get_colormap(Image, &colourCount),
                                                           g_free);
        if (!colours || colourCount < 1)
            throw EHostImage("The indexed image has no colour map");
        host.SetColourMap(colours.get(), colourCount);
    }
    // Row by row in 8 bits per channel: the index (and alpha) as they are, colours (and alpha) of
    // another depth converted.
    const Babl* format = indexed ? gimp_drawable_get_format(Drawable)
                         : grey  ? babl_format(alpha ? "Y'A u8" : "Y' u8")
                                 : babl_format(alpha ? "R'G'B'A u8" : "R'G'B' u8");
    // pixelBytes includes alpha while colourBytes does not: R'G'B'A u8 gives 4 and 3, so
    // pixel[colourBytes] is the alpha byte and the source and target advance by different steps.
    const size_t pixelBytes = size_t(babl_format_get_bytes_per_pixel(format));
    const size_t colourBytes = indexed || grey ? 1 : 3;
    std::vector<uint8_t> row(size_t(width) * pixelBytes);
    bool transparent = false;
    for (int32_t y = 0; y < height; ++y) {
        const GeglRectangle line{0, y, width, 1};
        gegl_buffer_get(buffer.get(), &line, 1.0, format, row.data(), GEGL_AUTO_ROWSTRIDE, GEGL_ABYSS_NONE);
        uint8_t* target = host.Row(y);
        for (int32_t x = 0; x < width; ++x, target += colourBytes) {
            const uint8_t* pixel = row.data() + size_t(x) * pixelBytes;
            // An index stays as it is; its colour map entry is what the record shows.
            const int opacity = alpha && !indexed ? pixel[colourBytes] : 255;
            // Alpha is the last byte in each of these formats. Indexed pixels count here too,
            // although their opacity does not alter the stored index.
            transparent = transparent || (alpha && pixel[pixelBytes - 1] != 255);
            if (colourBytes == 1) {
                target[0] = indexed ? pixel[0] : OverWhite(pixel[0], opacity);
            } else {
                // GEGL delivers red first, the record stores blue first.
                target[0] = OverWhite(pixel[2], opacity);
                target[1] = OverWhite(pixel[1], opacity);
                target[2] = OverWhite(pixel[0], opacity);
            }
        }
    }
    host.SetHasTransparency(transparent);
    return host;
}

bool WriteBackChanges(gint32 Image, gint32 Drawable, HostImage& Host) {
    const bool indexed = gimp_drawable_is_indexed(Drawable);
    // Has to precede the search for spans, because it can rewrite pixel bytes, and the colour map
    // written below holds only the first ColourCount() entries.
    if (indexed)
        Host.KeepIndexesInColourMap();
    const bool colourMapChanged = indexed && Host.ColourMapChanged();

    const int32_t width = Host.Width(), height = Host.Height();
    // Starts as an empty rectangle; bottom stays -1 when no row has a change. Right is inclusive:
    // spans 10 to 14 and 12 to 20 (ends exclusive) give left 10 and right 19, hence an update
    // width of 10.
    int32_t top = height, bottom = -1, left = width, right = -1;
    for (int32_t y = 0; y < height; ++y)
        if (const auto span = Host.ChangedSpan(y)) {
            top = std::min(top, y);
            bottom = y;
            left = std::min(left, span->First);
            right = std::max(right, span->End - 1);
        }
    // Leaves before the undo group opens, so an unchanged image gets no undo step.
    if (bottom < 0 && !colourMapChanged)
        return false;

    // A new colour map and the pixels are undone together.
    const UndoGroup step(Image);
    if (colourMapChanged) {
        std::vector<guchar> colours(3 * size_t(Host.ColourCount()));
        for (int32_t i = 0; i < Host.ColourCount(); ++i) {
            const uint8_t* entry = Host.PaletteEntry(i);
            colours[3 * i] = entry[2];
            colours[3 * i + 1] = entry[1];
            colours[3 * i + 2] = entry[0];
        }
        gimp_image_set_colormap(Image, colours.data(), Host.ColourCount());
    }
    // Only the colour map changed, so the shadow buffer is not needed.
    if (bottom < 0)
        return true;

    const Buffer buffer(gimp_drawable_get_buffer(Drawable));
    Buffer shadow(gimp_drawable_get_shadow_buffer(Drawable));
    // The merge takes the whole shadow, so it starts as the drawable's own pixels.
    gegl_buffer_copy(buffer.get(), nullptr, GEGL_ABYSS_NONE, shadow.get(), nullptr);

    if (indexed) {
        const Babl* format = gimp_drawable_get_format(Drawable);
        const size_t pixelBytes = size_t(babl_format_get_bytes_per_pixel(format));
        RewriteChangedSpans<uint8_t>(Host, top, bottom, buffer.get(), shadow.get(), format, pixelBytes,
                                     [&](uint8_t* Target, int32_t X, int32_t Y) {
                                         // Two bytes per pixel mean an index followed by alpha,
                                         // and a changed pixel becomes opaque.
                                         Target[0] = Host.Row(Y)[X];
                                         if (pixelBytes == 2)
                                             Target[1] = 255;
                                     });
    } else {
        // Changed pixels take their new 8-bit colours and become opaque; the others in the span are read
        // and written at full precision, which gives back exactly what was there.
        const Babl* format = WideFormat(Drawable);
        // From 1 for grey without alpha to 4 for colour with alpha; alpha, when present, is the
        // last component.
        const size_t components = size_t(babl_format_get_n_components(format));
        const bool grey = gimp_drawable_is_gray(Drawable);
        const bool alpha = gimp_drawable_has_alpha(Drawable);
        RewriteChangedSpans<double>(Host, top, bottom, buffer.get(), shadow.get(), format, components,
                                    [&](double* Target, int32_t X, int32_t Y) {
                                        const uint8_t* pixels = Host.Row(Y);
                                        if (grey) {
                                            // Maps 0..255 to the 0..1 range of the double formats,
                                            // for example 51 to 0.2.
                                            Target[0] = pixels[X] / 255.0;
                                        } else {
                                            const uint8_t* bgr = pixels + 3 * size_t(X);
                                            Target[0] = bgr[2] / 255.0;
                                            Target[1] = bgr[1] / 255.0;
                                            Target[2] = bgr[0] / 255.0;
                                        }
                                        if (alpha)
                                            Target[components - 1] = 1.0;
                                    });
    }
    // The shadow's tiles have to reach GIMP before the merge, so the buffer is flushed and its
    // reference dropped first.
    gegl_buffer_flush(shadow.get());
    shadow.reset();
    // TRUE records the merge for undo, inside the group opened above.
    gimp_drawable_merge_shadow(Drawable, TRUE);
    gimp_drawable_update(Drawable, left, top, right - left + 1, bottom - top + 1);
    return true;
}

std::string ImageName(gint32 Image) {
    // The name comes in the file system's encoding. The display name is valid UTF-8 but may have
    // bytes replaced, so it suits a caption and not opening the file.
    std::unique_ptr<gchar, decltype(&g_free)> fileName(gimp_image_get_filename(Image), g_free);
    if (!fileName) {
        // GIMP's own word, in the user's language.
        setlocale(LC_MESSAGES, "");
        return dgettext("gimp20", "Untitled");
    }
    std::unique_ptr<gchar, decltype(&g_free)> utf8(g_filename_display_name(fileName.get()), g_free);
    return utf8.get();
}

uint32_t OwnerWindow() {
    // A negative ID means there is no default display, as in a run without a user interface.
    const gint32 display = gimp_default_display();
    if (display < 0 || !gimp_display_is_valid(display))
        return 0;
    return static_cast<uint32_t>(gimp_display_get_window_handle(display));
}

} // namespace markplate::gimp
