// Real renders of text objects through QtCanvas: the text lands inside its box in the default font, a
// quarter turn puts it where the transform says, and the hit map is filled where the text is.
#include "model/draw_view.h"
#include "model/text_layout_cache.h"
#include "model/text_object.h"
#include "model/units.h"
#include "platform/gui_application.h"
#include "platform/qt_canvas.h"
#include "platform/qt_font.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numbers>
#include <optional>
#include <string>

namespace markplate {
namespace {

using test::EnsureGuiApplication;

// Bounds of the pixels that are not white (empty when there are none).
TRect InkBounds(const QImage& image) {
    TRect r{image.width(), image.height(), 0, 0};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) {
                r.Left = std::min(r.Left, x);
                r.Top = std::min(r.Top, y);
                r.Right = std::max(r.Right, x + 1);
                r.Bottom = std::max(r.Bottom, y + 1);
            }
    return r;
}

bool Contains(const TRect& outer, const TRect& inner) {
    return inner.Left >= outer.Left && inner.Top >= outer.Top && inner.Right <= outer.Right &&
           inner.Bottom <= outer.Bottom;
}

class TextRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureGuiApplication();
        font.SetSize(10);                                    // Arial, 10 points
        view.ScaleX = view.ScaleY = 96.0 / UnitsPerInch * 2; // 200 % at 96 pixels per inch
        view.Mode = dmOutput;
        view.Font = &font;
    }

    // Device rectangle to units under the view (the scale maps 333.375 units to one pixel).
    TRect UnitsFor(int left, int top, int right, int bottom) const {
        auto u = [this](int v) { return static_cast<int32_t>(v / view.ScaleX + 0.5); };
        return TRect{u(left), u(top), u(right), u(bottom)};
    }

    QImage Render(TTextObject& text, QImage* hitMap = nullptr) {
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(Qt::white);
        QtCanvas canvas(image);
        std::optional<QtCanvas> hitCanvas;
        if (hitMap) {
            *hitMap = QImage(400, 300, QImage::Format_RGB32);
            hitMap->fill(Qt::white);
            hitCanvas.emplace(*hitMap);
            view.HitCanvas = &*hitCanvas;
        }
        text.Draw(canvas, view, 9);
        view.HitCanvas = nullptr;
        return image;
    }

    Font font;
    TDrawView view;
};

TEST_F(TextRenderTest, DefaultFontResolvesToLiberationSans) {
    EXPECT_EQ(ResolveFontFamily("Arial"), "Liberation Sans");
}

TEST_F(TextRenderTest, TextLandsInsideItsBox) {
    const TRect box{40, 40, 360, 140};
    for (int8_t xAlign : {taLeft, taBlockLeft, taRight, taCenter, taBlockRight}) {
        for (int8_t yAlign : {tvTop, tvCenter, tvBottom}) {
            auto text = TTextObject::CreateWithText("Markplate \\Bbold\\b\\n\\Iitalic\\i x\\H2\\h");
            text->FRect = UnitsFor(box.Left, box.Top, box.Right, box.Bottom);
            text->FTextXAlign = xAlign;
            text->FTextYAlign = yAlign;
            const QImage image = Render(*text);
            const TRect ink = InkBounds(image);
            ASSERT_FALSE(ink.IsEmpty()) << int(xAlign) << "," << int(yAlign);
            EXPECT_TRUE(Contains(box, ink)) << int(xAlign) << "," << int(yAlign) << ": ink " << ink.Left
                                            << "," << ink.Top << "," << ink.Right << "," << ink.Bottom;
            // The ink lies inside the rectangle the hit map gets.
            TRect hitRect = text->FTextRect;
            hitRect = TRect{hitRect.Left - 1, hitRect.Top - 1, hitRect.Right + 1, hitRect.Bottom + 1};
            EXPECT_TRUE(Contains(hitRect, ink)) << int(xAlign) << "," << int(yAlign);
        }
    }
}

TEST_F(TextRenderTest, QuarterTurnStandsTheTextUp) {
    const TRect box{150, 40, 250, 260}; // taller than wide
    auto text = TTextObject::CreateWithText("Rotated text");
    text->FRect = UnitsFor(box.Left, box.Top, box.Right, box.Bottom);
    text->FTextXAlign = taCenter;
    text->FTextYAlign = tvCenter;
    QImage flatImage;
    {
        text->FAngle = 0;
        flatImage = Render(*text);
    }
    const TRect flat = InkBounds(flatImage);
    text->FAngle = static_cast<float>(std::numbers::pi / 2);
    QImage hitMap;
    const QImage image = Render(*text, &hitMap);
    const TRect ink = InkBounds(image);
    ASSERT_FALSE(ink.IsEmpty());
    // Turned clockwise about the centre (200, 150): the run of text becomes a column as tall as the
    // flat run was wide.
    EXPECT_GT(ink.Height(), 2 * ink.Width());
    EXPECT_NEAR(ink.Height(), flat.Width(), 3);
    EXPECT_NEAR((ink.Left + ink.Right) / 2.0, 200, 4);
    EXPECT_NEAR((ink.Top + ink.Bottom) / 2.0, 150, 4);
    EXPECT_TRUE(Contains(box, ink));
    // The hit map holds the turned text rectangle in the object's colour.
    const TRect hit = InkBounds(hitMap);
    EXPECT_TRUE(Contains(TRect{hit.Left - 1, hit.Top - 1, hit.Right + 1, hit.Bottom + 1}, ink));
    EXPECT_EQ(hitMap.pixel(200, 150) & 0xFFFFFF, ColorToPixel(9) & 0xFFFFFF);
}

TEST_F(TextRenderTest, HitMapMarksTheTextRectangle) {
    auto text = TTextObject::CreateWithText("Hit me");
    text->FRect = UnitsFor(40, 40, 360, 140);
    QImage hitMap;
    Render(*text, &hitMap);
    const TRect r = text->FTextRect;
    EXPECT_EQ(InkBounds(hitMap), r);
    EXPECT_EQ(PixelToColor(hitMap.pixel((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2)), 9u);
}

// Keeps neither shaped texts nor text layouts for one scope and puts the defaults back afterwards.
class NothingKept {
public:
    NothingKept() {
        QtCanvas::SetShapedTextCacheLimit(0);
        TextLayoutCache::SetLimit(0);
    }
    ~NothingKept() {
        QtCanvas::SetShapedTextCacheLimit(QtCanvas::kDefaultShapedTextBytes);
        TextLayoutCache::SetLimit(TextLayoutCache::kDefaultLimitBytes);
    }
    NothingKept(const NothingKept&) = delete;
    NothingKept& operator=(const NothingKept&) = delete;
};

TEST_F(TextRenderTest, KeptShapesAndLayoutsGiveTheSamePixelsAsFreshDrawing) {
    // Marked-up texts at several zooms and turns: drawn with nothing kept, and twice with shaped texts
    // and layouts kept, text and hit map come out the same.
    const char* const texts[] = {
        "a\\Bb\\bc \\Iitalic\\i \\Uunder\\u \\Tstruck\\t",
        "x\\H2\\L3\\h y and \\Oover\\o \\o bullet",
        "\\14Big\\n\\8small \\C0000FFblue\\C000000 20\\' \\#\\<\\>",
        "Line one\\_Line two\\nPage \\p of \\c",
        "\\\"Courier New\"mono \\\"Times New Roman\"serif \\sback \\@\\B\\@",
    };
    const double scales[] = {96.0 / UnitsPerInch, 96.0 / UnitsPerInch * 2, 96.0 / UnitsPerInch * 0.7};
    const float angles[] = {0.0f, 0.5f, static_cast<float>(std::numbers::pi / 2)};
    for (const char* source : texts) {
        for (double scale : scales) {
            for (float angle : angles) {
                view.ScaleX = view.ScaleY = scale;
                auto text = TTextObject::CreateWithText(source);
                text->FRect = UnitsFor(60, 40, 340, 260);
                text->FTextXAlign = taCenter;
                text->FAngle = angle;
                QImage freshHits, firstHits, keptHits;
                QImage fresh;
                {
                    const NothingKept nothingKept;
                    fresh = Render(*text, &freshHits);
                }
                const QImage first = Render(*text, &firstHits);
                const QImage kept = Render(*text, &keptHits);
                const std::string label = std::string(source) + " scale " + std::to_string(scale) +
                                          " angle " + std::to_string(angle);
                ASSERT_FALSE(InkBounds(fresh).IsEmpty()) << label;
                EXPECT_EQ(first, fresh) << label;
                EXPECT_EQ(kept, fresh) << label;
                EXPECT_EQ(keptHits, freshHits) << label;
            }
        }
    }
}

TEST_F(TextRenderTest, EditsShowOnTheNextDrawWithShapesAndLayoutsKept) {
    // After a draw has filled the caches, a change of the text, the rectangle, the default font or the
    // zoom draws exactly what a fresh object draws with nothing kept.
    auto original = [this] {
        auto text = TTextObject::CreateWithText("Edit \\Bme\\b please");
        text->FRect = UnitsFor(40, 40, 360, 140);
        return text;
    };
    struct Edit {
        const char* name;
        std::function<void(TTextObject&, Font&, TDrawView&)> apply;
    };
    const Edit edits[] = {
        {"text", [](TTextObject& t, Font&, TDrawView&) { t.SetText("Edit \\Bhim\\b please"); }},
        {"rectangle", [this](TTextObject& t, Font&, TDrawView&) { t.FRect = UnitsFor(10, 80, 330, 180); }},
        {"narrower", [this](TTextObject& t, Font&, TDrawView&) { t.FRect = UnitsFor(40, 40, 200, 140); }},
        {"angle", [](TTextObject& t, Font&, TDrawView&) { t.FAngle = 0.4f; }},
        {"alignment", [](TTextObject& t, Font&, TDrawView&) { t.FTextXAlign = taRight; }},
        {"font size", [](TTextObject&, Font& f, TDrawView&) { f.SetSize(14); }},
        {"font name", [](TTextObject&, Font& f, TDrawView&) { f.Name = "Times New Roman"; }},
        {"zoom", [](TTextObject&, Font&, TDrawView& v) { v.ScaleX = v.ScaleY = v.ScaleX * 1.5; }},
    };
    const Font savedFont = font;
    const TDrawView savedView = view;
    for (const Edit& edit : edits) {
        font = savedFont;
        view = savedView;
        auto text = original();
        const QImage before = Render(*text);
        Render(*text);
        edit.apply(*text, font, view);
        const QImage after = Render(*text);
        QImage expected;
        {
            const NothingKept nothingKept;
            font = savedFont;
            view = savedView;
            auto fresh = original();
            edit.apply(*fresh, font, view);
            expected = Render(*fresh);
        }
        EXPECT_NE(after, before) << edit.name;
        EXPECT_EQ(after, expected) << edit.name;
    }
    font = savedFont;
    view = savedView;
}

} // namespace
} // namespace markplate
