// Drives the Qt canvas with arbitrary drawing calls (far-away and degenerate coordinates, any pen width,
// rotated and scaled transforms) on a small surface. Every call paints in one colour, and since nothing
// is antialiased, every pixel afterwards must be that colour or the white background.
#include "platform/qt_canvas.h"
#include "platform/recording_canvas.h"

#include <QImage>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Turns the input bytes into at most 64 drawing calls on a 32 by 32 image, then reads every pixel
// back. A cursor over the bytes supplies opcode, coordinates, pen and brush in that order, and
// gives zeros once the input has run out, so a call that was begun can still be completed.
// Transforms and clips set by one call stay in force for later ones until a reset opcode arrives.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Done() const { return pos_ >= size_; }
    uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    // Mostly small coordinates around the surface, sometimes any 32-bit value.
    int32_t Coordinate() {
        // Kinds 0 to 199 use one more byte and give -64 to 191; kinds 200 to 255 use four more.
        uint8_t kind = Byte();
        if (kind < 200)
            return static_cast<int32_t>(Byte()) - 64;
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = (value << 8) | Byte();
        int32_t result;
        // Copies the bit pattern instead of converting the number: bytes FF FF FF FE become -2.
        std::memcpy(&result, &value, sizeof result);
        return result;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace markplate;
    // The three colour bytes differ, so ink with two channels swapped would fail the final check
    // too.
    constexpr TColor kInk = 0x00030201;
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(0xFFFFFFFFu);
    Reader in(data, size);
    {
        // The inner block destroys the canvas before the pixels are read below.
        QtCanvas canvas(image);
        RecordingCanvas recorder;
        canvas.SetBrush(Brush::SolidBrush(kInk));
        for (int calls = 0; calls < 64 && !in.Done(); ++calls) {
            uint8_t op = in.Byte();
            // Commas between declarators fix the evaluation order, so a, b, c and d take their
            // bytes in sequence.
            int32_t a = in.Coordinate(), b = in.Coordinate(), c = in.Coordinate(), d = in.Coordinate();
            // Braces evaluate left to right: the style byte is read before the width byte. Style
            // bytes divisible by 5 give a clear pen, and widths run from 0 to 8.
            Pen pen{in.Byte() % 5 == 0 ? PenStyle::Clear : PenStyle::Solid, kInk, in.Byte() % 9};
            canvas.SetPen(pen);
            recorder.SetPen(pen);
            canvas.SetBrush(in.Byte() % 3 == 0 ? Brush::ClearBrush() : Brush::SolidBrush(kInk));
            std::vector<TPoint> points;
            switch (op % 16) {
            case 0:
                canvas.MoveTo(a, b);
                canvas.LineTo(c, d);
                break;
            case 1:
                canvas.Rectangle(a, b, c, d);
                break;
            case 2:
                canvas.Ellipse(a, b, c, d);
                break;
            case 3:
                canvas.RoundRect(a, b, c, d, in.Coordinate(), in.Coordinate());
                break;
            case 4:
                canvas.Arc(a, b, c, d, in.Coordinate(), in.Coordinate(), in.Coordinate(), in.Coordinate());
                break;
            case 5:
            case 6:
            case 7: {
                int n = in.Byte() % 12;
                // With the first two points always present, the list holds 2 to 13 points, so
                // PolyBezier also gets counts that do not form whole curves.
                points.push_back({a, b});
                points.push_back({c, d});
                for (int i = 0; i < n; ++i)
                    points.push_back({in.Coordinate(), in.Coordinate()});
                if (op % 16 == 5)
                    canvas.Polygon(points);
                else if (op % 16 == 6)
                    canvas.Polyline(points);
                else
                    canvas.PolyBezier(points);
                recorder.Polygon(points);
                break;
            }
            case 8:
                canvas.FillRect({a, b, c, d});
                break;
            case 9:
                canvas.FrameRect({a, b, c, d});
                break;
            case 10:
                canvas.SetPixel(a, b, kInk);
                break;
            case 11:
                canvas.SetWorldTransform(
                    XForm::Rotation(static_cast<int8_t>(in.Byte()) / 16.0, in.Byte() % 40, in.Byte() % 40));
                break;
            case 12: {
                // Eighths from -16 to 15.875: a negative scale mirrors and a zero byte collapses
                // an axis. The coordinates a and b become the translation.
                double sx = (static_cast<int8_t>(in.Byte())) / 8.0,
                       sy = (static_cast<int8_t>(in.Byte())) / 8.0;
                canvas.SetWorldTransform(XForm{sx, 0, 0, sy, static_cast<double>(a), static_cast<double>(b)});
                break;
            }
            case 13:
                canvas.ResetWorldTransform();
                break;
            case 14:
                canvas.SetClipRect({a, b, c, d});
                break;
            case 15:
                canvas.ResetClip();
                // The colour read is dropped; only the call itself is exercised, with positions
                // that may lie outside the image.
                canvas.GetPixel(a, b);
                break;
            }
        }
    }
    for (int y = 0; y < image.height(); ++y) {
        // RGB32 keeps one 32-bit value per pixel, which is what allows the row to be read as
        // uint32_t.
        const uint32_t* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            TColor seen = PixelToColor(row[x]);
            if (seen != kInk && seen != clWhite)
                std::abort(); // a blended pixel: the surface no longer reads back exact colours
        }
    }
    return 0;
}
