// Runs a sequence of raster operations chosen by the input over an image laid on host memory of exactly
// the host's size, so that the sanitizers see every access outside it and any attempt to free it.
#include "raster/alpha_drawing.h"
#include "raster/grey_conversion.h"
#include "raster/palette_mapping.h"
#include "raster/plugin_linear_bitmap.h"
#include "raster/rotation.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Decodes the input into a host image layout and then up to 12 operations on an adapter attached
// to that image. One cursor feeds everything, first the layout and then each step's opcode and
// arguments, and it gives zeros after the end. The adapter may stop using the host's pixels during
// a step, so several paths attach it again to the same record. An operation that refuses its
// arguments ends only its own step.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Empty() const { return position_ >= size_; }
    uint8_t Byte() { return position_ < size_ ? data_[position_++] : 0; }
    // Both ends are included and one byte is used: Small(-5, 20) with byte 30 gives -5 + 30 % 26 =
    // -1. The low bound must not exceed the high one, and a range wider than 256 values would not
    // be covered.
    int32_t Small(int32_t low, int32_t high) { return low + Byte() % (high - low + 1); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

markplate::TLinearBitmap SmallImage(Input& input, int32_t width, int32_t height, int32_t format) {
    using namespace markplate;
    TLinearBitmap image(width, height, format);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width * image.PixelSize(); ++x)
            image.ScanLine(y)[x] = input.Byte();
    // The i * 7 term keeps palette entries different even when the input is used up; the cast
    // wraps it, so i = 40 with a zero byte gives 280 - 256 = 24.
    if (format == pf8bit)
        for (int32_t i = 0; i < PaletteBytes; ++i)
            image.Palette()[i] = static_cast<uint8_t>(i * 7 + input.Byte());
    return image;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace markplate;
    Input input(data, size);
    const int32_t hostFormats[] = {1, 3, 4};
    const int32_t width = input.Small(1, 40);
    const int32_t height = input.Small(1, 40);
    const int32_t hostFormat = hostFormats[input.Byte() % 3];
    // Up to five padding bytes follow each row, so row lengths need not be aligned: width 10 in
    // format 3 with padding 2 gives 32.
    const int32_t bytesPerLine = width * hostFormat + input.Small(0, 5);
    const bool withPalette = (input.Byte() & 1) != 0;
    std::vector<uint8_t> pixels(static_cast<size_t>(bytesPerLine) * height, 0x55);
    std::vector<uint8_t> palette(PaletteBytes, 0x33);
    // The record only points into the two vectors. They are declared before the adapter and
    // therefore destroyed after it; resizing either one would leave these pointers dangling.
    TPluginImage record{width,      height,        bytesPerLine,
                        hostFormat, pixels.data(), withPalette ? palette.data() : nullptr,
                        nullptr};

    TPluginLinearBitmap adapter;
    adapter.AttachToHost(record);
    // Indexing with % 4 stays within the first four formats, while % 6 also offers pfCustom and
    // the bare 4 to calls that may refuse them.
    const int32_t formats[] = {pf8bit, pf16bit, pf24bit, pf32bit, pfCustom, 4};
    for (int step = 0; step < 12 && !input.Empty(); ++step) {
        try {
            // Only remainder 15 reaches the default branch.
            switch (input.Byte() % 16) {
            case 0: // a same-sized result written back, or another size
                // One time in four the width is drawn anew from 1 to 8; otherwise the adapter's
                // own width is kept.
                adapter.Assign(SmallImage(input, input.Small(0, 3) == 0 ? input.Small(1, 8) : adapter.Width(),
                                          adapter.Present() ? adapter.Height() : 1,
                                          formats[input.Byte() % 4]));
                break;
            case 1:
                adapter.SetPixelFormat(formats[input.Byte() % 6]);
                break;
            case 2:
                adapter.PackRows();
                break;
            case 3:
                ConvertToGreyInPlace(adapter, input.Byte() % 2 ? 2.2f : 1.0f);
                break;
            case 4:
                MapToPalette(adapter, input.Byte() % 2 ? palette.data() : nullptr);
                break;
            case 5:
                Mirror(adapter);
                Flip(adapter);
                break;
            case 6:
                (input.Byte() % 2 ? Rotate90 : Rotate270)(adapter);
                break;
            case 7:
                // The angle argument runs from -6.4 (byte 0) to 6.35 (byte 255) in steps of 0.05.
                RotateImage(adapter, input.Byte() % 2 ? -1 : 0xFFFFFF, (input.Byte() - 128) / 20.0,
                            input.Byte() % 2 ? 2.2f : 1.0f);
                break;
            case 8: {
                TLinearBitmap source =
                    SmallImage(input, input.Small(1, 8), input.Small(1, 8), adapter.PixelFormat());
                // The ranges start below zero and end past the host's largest side of 40, so a
                // paste can fall partly or wholly outside the image.
                adapter.PasteImage(source, input.Small(-10, 50), input.Small(-10, 50), input.Small(-5, 20),
                                   input.Small(-5, 20));
                break;
            }
            case 9:
                adapter.SetPixel(input.Small(-2, 45), input.Small(-2, 45), input.Byte() * 0x010101u);
                adapter.GetPixel(input.Small(-2, 45), input.Small(-2, 45));
                break;
            case 10: {
                TLinearBitmap owner;
                // The owner is destroyed at the end of this block, so releasing host memory it had
                // taken over would show up here.
                owner.TakeOver(adapter);
                adapter.AttachToHost(record);
                break;
            }
            case 11:
                adapter.ClearToColour(input.Byte() * 0x010203u);
                break;
            case 12:
                // The last argument is a sign of -1, 0 or 1 times 0 to 130, so negative, zero and
                // too short values occur along with usable ones.
                adapter.New(input.Small(-1, 30), input.Small(-1, 30), formats[input.Byte() % 6],
                            input.Small(-1, 1) * input.Small(0, 130));
                break;
            case 13: {
                TLinearBitmap colour = SmallImage(input, adapter.Width(), adapter.Height(), pf24bit);
                ConvertToGrey(colour, adapter, 2.2f);
                break;
            }
            case 14: {
                // The alpha image is made in the adapter's current size, so each pixel has its own
                // alpha value.
                TLinearBitmap alpha = SmallImage(input, adapter.Width(), adapter.Height(), pf8bit);
                PremultiplyAlpha(adapter, alpha);
                break;
            }
            default:
                adapter.AttachToHost(record);
                break;
            }
        } catch (const ELinearBitmap&) {
            // Refused input is an expected outcome; the image stays usable.
        }
        // A step can leave the adapter without an image; attaching it again gives the next step
        // something to work on.
        if (!adapter.Present())
            adapter.AttachToHost(record);
    }
    return 0;
}
