/*
 * Checks which installed font a name leads to, how text is measured, and where its pixels land.
 * Expected results come from the font's own metrics, from the same text drawn by a plain QPainter
 * with the converted font, or from a canvas that starts with nothing kept. The later tests hold
 * the time-saving paths (converted fonts, long texts in pieces, kept shapes, a painter left set
 * up) to the same widths and pixels as the plain way. The cache of shaped texts is reached through
 * static functions, so its content and limit outlive a canvas and carry over between tests.
 */
#include "platform/metafile.h"
#include "platform/qt_canvas.h"
#include "platform/qt_font.h"

#include "gui_application.h"
#include "pixel_helpers.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace markplate {
namespace {

using test::ColorAt;
using test::InkOf;
using test::WhiteImage;

// Fonts need a running GUI application, so each test makes sure of one before it asks for any.
class QtCanvasText : public ::testing::Test {
protected:
    void SetUp() override { test::EnsureGuiApplication(); }

    // A negative height is the height of the characters, and a positive one that of the whole
    // cell. Smoothing is off unless asked for, so that ink has only the text colour and can be
    // counted.
    static Font Arial(int32_t height, bool noAntialias = true) {
        Font font;
        font.Name = "Arial";
        font.Height = height;
        font.NoAntialias = noAntialias;
        return font;
    }
};

// Needs the Liberation fonts on the machine. Names are matched without regard to case.
TEST_F(QtCanvasText, FontNamesResolveToTheInstalledMetricCompatibleFamilies) {
    struct Case {
        const char* name;
        const char* family;
    } cases[] = {{"Arial", "Liberation Sans"},
                 {"arial", "Liberation Sans"},
                 {"Times New Roman", "Liberation Serif"},
                 {"Courier New", "Liberation Mono"},
                 {"", "Liberation Sans"}};
    for (const Case& c : cases) {
        Font font;
        font.Name = c.name;
        EXPECT_EQ(ResolveFontFamily(c.name).toStdString(), c.family) << c.name;
        // The line above checks only the name that was chosen. QFontInfo tells which font Qt
        // really uses, so a family that is not installed fails here.
        EXPECT_EQ(QFontInfo(ToQFont(font)).family().toStdString(), c.family) << c.name;
    }
    // An unknown name still gives a usable font.
    Font unknown;
    unknown.Name = "No Such Font 123";
    EXPECT_FALSE(QFontInfo(ToQFont(unknown)).family().isEmpty());
}

// A name the font system has no font of costs it a fallback search each time a font is made with it; the
// name stands for the installed family that search finds, so text in it looks as before.
TEST_F(QtCanvasText, UnknownFontNamesStandForTheInstalledFamilyTheyFallBackOn) {
    // Qt may list a family as "Name [Foundry]" when several makers offer it. The part from the
    // bracket on is cut off before names are compared.
    const QStringList installed = QFontDatabase::families();
    const auto isInstalled = [&](const QString& Family) {
        return std::any_of(installed.begin(), installed.end(), [&](const QString& Name) {
            return Name.section(QStringLiteral(" ["), 0, 0).compare(Family, Qt::CaseInsensitive) == 0;
        });
    };
    // An installed family keeps its own name. This needs DejaVu Sans on the machine.
    EXPECT_EQ(ResolveFontFamily("DejaVu Sans"), "DejaVu Sans");
    for (const char* name :
         {"No Such Font 123", "No Such Mono", "No Such Serif", "Helvetica Neue", "Palatino"}) {
        SCOPED_TRACE(name);
        const QString family = ResolveFontFamily(name);
        EXPECT_TRUE(isInstalled(family)) << family.toStdString();
        // Asking again must give the same family, whether it is searched anew or remembered.
        EXPECT_EQ(ResolveFontFamily(name), family);
        for (bool bold : {false, true}) {
            Font font;
            font.Name = name;
            font.Height = -17;
            font.Style = bold ? uint8_t{fsBold} : uint8_t{0};
            QFont asNamed = ToQFont(font);
            // Puts the unknown name back in place of the resolved family, so Qt does its own
            // fallback search. Size and style stay equal, so only the choice of family can make a
            // difference.
            asNamed.setFamilies({QString::fromLatin1(name)});
            const auto draw = [](const QFont& Chosen) {
                QImage image(220, 30, QImage::Format_RGB32);
                image.fill(Qt::white);
                QPainter painter(&image);
                painter.setFont(Chosen);
                painter.drawText(2, 22, QStringLiteral("Quarterly figures 123"));
                return image;
            };
            // The images are compared inside EXPECT_TRUE, so a failure reports the name and
            // weight.
            EXPECT_TRUE(draw(ToQFont(font)) == draw(asNamed)) << "bold " << bold;
        }
    }
}

TEST_F(QtCanvasText, MetricsFollowTheCharacterHeight) {
    QImage image = WhiteImage(10, 10);
    QtCanvas canvas(image);
    canvas.SetFont(Arial(-20));
    TextMetrics small = canvas.GetTextMetrics();
    EXPECT_EQ(small.Height, small.Ascent + small.Descent);
    EXPECT_EQ(canvas.TextHeight("A"), small.Height);
    // An empty text still has the height of a line, though its width is 0.
    EXPECT_EQ(canvas.TextHeight(""), small.Height);
    EXPECT_GE(small.Height, 20);
    // The asked height of 20 leaves out the internal leading, so the full height is 20 plus that
    // leading.
    EXPECT_EQ(small.InternalLeading, small.Height - 20);
    EXPECT_EQ(canvas.TextWidth(""), 0);
    EXPECT_GT(canvas.TextWidth("WWW"), canvas.TextWidth("iii"));

    canvas.SetFont(Arial(-40));
    EXPECT_GT(canvas.GetTextMetrics().Ascent, small.Ascent);

    // A positive height is the whole cell.
    canvas.SetFont(Arial(30));
    // Fonts come in steps, so the cell may miss the asked height by a pixel.
    EXPECT_NEAR(canvas.GetTextMetrics().Height, 30, 1);
}

TEST_F(QtCanvasText, TextSitsOnTheBaselinePoint) {
    QImage image = WhiteImage(100, 60);
    int ascent = 0;
    {
        QtCanvas canvas(image);
        canvas.SetFont(Arial(-30));
        canvas.SetBrush(Brush::ClearBrush());
        // Kept outside the block, as the canvas is gone when the ink is examined.
        ascent = canvas.GetTextMetrics().Ascent;
        canvas.TextOut(10, 40, "H");
    }
    test::Ink ink = InkOf(image);
    ASSERT_GT(ink.count, 0);
    // The letter has no part below the baseline. Its lowest row is 39, and the exclusive bottom
    // edge is therefore 40.
    EXPECT_EQ(ink.bounds.Bottom, 40); // the capital stands on the baseline row above y
    EXPECT_GE(ink.bounds.Top, 40 - ascent);
    EXPECT_GE(ink.bounds.Left, 10);

    QImage top = WhiteImage(100, 60);
    {
        QtCanvas canvas(top);
        canvas.SetFont(Arial(-30));
        canvas.SetBrush(Brush::ClearBrush());
        canvas.SetTextAlign(TextAlign::Top);
        canvas.TextOut(10, 5, "H");
    }
    // With alignment to the top, y names the top of the cell, so the baseline lies one ascent
    // lower, at 5 + ascent.
    EXPECT_EQ(InkOf(top).bounds.Bottom, 5 + ascent);
}

TEST_F(QtCanvasText, SolidBrushFillsTheTextCell) {
    QImage image = WhiteImage(100, 60);
    int width = 0;
    TextMetrics metrics;
    {
        QtCanvas canvas(image);
        canvas.SetFont(Arial(-20));
        canvas.SetBrush(Brush::SolidBrush(clYellow));
        metrics = canvas.GetTextMetrics();
        width = canvas.TextWidth("ab");
        canvas.TextOut(10, 30, "ab");
    }
    test::Ink ink = InkOf(image);
    // Width and metrics come from the same canvas, so measuring and drawing must agree to the
    // pixel. Equal bounds also show that neither letter sticks out of its cell.
    EXPECT_EQ(ink.bounds, (TRect{10, 30 - metrics.Ascent, 10 + width, 30 + metrics.Descent}));
}

TEST_F(QtCanvasText, WithoutSmoothingOnlyTheTextColourAppears) {
    QImage image = WhiteImage(120, 40);
    {
        QtCanvas canvas(image);
        Font font = Arial(-24, true);
        font.Color = clRed;
        canvas.SetFont(font);
        canvas.SetBrush(Brush::ClearBrush());
        canvas.TextOut(2, 30, "Sample@%");
    }
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            TColor c = ColorAt(image, x, y);
            // Smoothing would leave shades between red and white along the edges of the letters.
            ASSERT_TRUE(c == clWhite || c == clRed) << x << "," << y;
            red += c == clRed;
        }
    // An empty image would pass the check above, so a fair amount of red is required.
    EXPECT_GT(red, 50);
}

TEST_F(QtCanvasText, RotatedTextLandsWhereTheTransformPutsIt) {
    const char* text = "HHHH";
    QImage plain = WhiteImage(200, 200);
    {
        QtCanvas canvas(plain);
        canvas.SetFont(Arial(-20));
        canvas.SetBrush(Brush::ClearBrush());
        canvas.TextOut(100, 100, text);
    }
    test::Ink upright = InkOf(plain);
    ASSERT_GT(upright.count, 0);

    // A quarter turn about (100, 100), text drawn at the origin: (x, y) -> (100 - y, 100 + x).
    QImage turned = WhiteImage(200, 200);
    {
        QtCanvas canvas(turned);
        canvas.SetFont(Arial(-20));
        canvas.SetBrush(Brush::ClearBrush());
        canvas.SetWorldTransform(XForm::Rotation(std::numbers::pi / 2, 100, 100));
        canvas.TextOut(0, 0, text);
        canvas.ResetWorldTransform();
    }
    test::Ink rotated = InkOf(turned);
    // Glyphs may be rasterised a little differently when turned.
    EXPECT_NEAR(rotated.count, upright.count, upright.count / 10);
    // The upright box, relative to the drawing point, turned by a quarter.
    int dxLeft = upright.bounds.Left - 100, dxRight = upright.bounds.Right - 100;
    int dyTop = upright.bounds.Top - 100, dyBottom = upright.bounds.Bottom - 100;
    // Since x becomes 100 - y, the bottom of the upright box turns into the left edge and its top
    // into the right one. A top 15 pixels above the baseline, for example, gives a right edge at
    // 100 + 15 = 115.
    EXPECT_NEAR(rotated.bounds.Left, 100 - dyBottom, 1);
    EXPECT_NEAR(rotated.bounds.Right, 100 - dyTop, 1);
    EXPECT_NEAR(rotated.bounds.Top, 100 + dxLeft, 1);
    EXPECT_NEAR(rotated.bounds.Bottom, 100 + dxRight, 1);
}

TEST_F(QtCanvasText, TransformMovesShapesToo) {
    QImage image = WhiteImage(50, 50);
    {
        QtCanvas canvas(image);
        // The origin moves to (30, 30) and both axes turn round, so (x, y) goes to (30 - x, 30 -
        // y).
        canvas.SetWorldTransform(XForm::Rotation(std::numbers::pi, 30, 30));
        canvas.SetBrush(Brush::SolidBrush(clBlack));
        canvas.FillRect({0, 0, 10, 5}); // half a turn: lands on (20, 25)-(30, 30)
        canvas.SetPixel(2, 3, clRed);   // -> (28, 27)
    }
    EXPECT_EQ(InkOf(image).bounds, (TRect{20, 25, 30, 30}));
    // The point itself is turned, to (30 - 2, 30 - 3), and the pixel there is coloured. It lies
    // within the filled rectangle, so the bounds above do not change.
    EXPECT_EQ(ColorAt(image, 28, 27), clRed);

    // Under a slanted rotation the hit-map fills keep their exact colour, without blended edges.
    QImage slanted = WhiteImage(60, 60);
    {
        QtCanvas canvas(slanted);
        canvas.SetWorldTransform(XForm::Rotation(0.5, 30, 30));
        canvas.SetBrush(Brush::SolidBrush(0x000005));
        canvas.SetPen(Pen{PenStyle::Solid, 0x000005, 3});
        canvas.FillRect({-20, -10, 20, 10});
        canvas.Ellipse(-25, -25, 0, 0);
    }
    test::Ink ink = InkOf(slanted);
    // The 40 by 20 rectangle alone covers about 800 pixels and lies wholly on the surface. The
    // part of the ellipse outside it adds more.
    EXPECT_GT(ink.count, 800);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            ASSERT_TRUE(ColorAt(slanted, x, y) == 0x000005 || ColorAt(slanted, x, y) == clWhite)
                << x << "," << y;
}

TEST_F(QtCanvasText, SymbolFontBytesDrawTheirGlyphs) {
    QImage symbol = WhiteImage(60, 40);
    QImage latin = WhiteImage(60, 40);
    for (QImage* image : {&symbol, &latin}) {
        QtCanvas canvas(*image);
        Font font = Arial(-24);
        // Only the font name differs between the two images, so the byte has to be read by the
        // rules of each font.
        font.Name = image == &symbol ? "Symbol" : "Arial";
        canvas.SetFont(font);
        canvas.SetBrush(Brush::ClearBrush());
        canvas.TextOut(5, 30, "\xA5"); // infinity in the Symbol font, a yen sign otherwise
    }
    // Without this check, an image left blank would count as different from the yen sign and pass.
    EXPECT_GT(InkOf(symbol).count, 0);
    EXPECT_NE(symbol, latin);
}

TEST_F(QtCanvasText, StyleBitsChangeTheGlyphs) {
    auto draw = [](uint8_t style) {
        QImage image = WhiteImage(120, 40);
        QtCanvas canvas(image);
        Font font = Arial(-20);
        font.Style = style;
        canvas.SetFont(font);
        canvas.SetBrush(Brush::ClearBrush());
        canvas.TextOut(2, 25, "Text");
        // The canvas is still alive when the image is read in the next line, so painting has to be
        // ended first.
        canvas.End();
        return InkOf(image);
    };
    test::Ink plain = draw(0);
    EXPECT_GT(draw(fsBold).count, plain.count);
    // The underline lies below the letters, which have no descenders here, so the ink reaches
    // further down.
    EXPECT_GT(draw(fsUnderline).bounds.Bottom, plain.bounds.Bottom);
    EXPECT_GT(draw(fsStrikeOut).count, plain.count);
    EXPECT_NE(draw(fsItalic).bounds, plain.bounds);
}

TEST_F(QtCanvasText, FontsAreConvertedOncePerDistinctFont) {
    // Markup switches size, style and colour all the time: 16,000 switches over 40 sizes, two styles and
    // many colours leave 80 converted fonts, and each measures as a font converted afresh does.
    QImage image = WhiteImage(10, 10);
    QtCanvas canvas(image);
    std::map<std::pair<int, int>, int32_t> widths;
    for (int i = 0; i < 16000; ++i) {
        // Heights run from -8 to -47 and start over every 40 switches. The style changes each time
        // they do, so a font comes back after 80 switches.
        Font font = Arial(-(8 + i % 40), false);
        font.Style = (i / 40) % 2 ? fsBold : 0;
        // The colour is new at every switch. It must not make a font count as a new one, or the
        // number below would be 16,000.
        font.Color = static_cast<TColor>(i);
        canvas.SetFont(font);
        const int32_t width = canvas.TextWidth("Wide text");
        const auto key = std::make_pair(font.Height, int{font.Style});
        // The first sight of a height and style records its width, and the 199 later ones must
        // repeat it.
        if (auto known = widths.find(key); known != widths.end())
            ASSERT_EQ(width, known->second) << i;
        else
            widths[key] = width;
    }
    EXPECT_EQ(canvas.ResolvedFontCount(), 80u);
    for (const auto& [key, width] : widths) {
        // A canvas of its own, so the width does not come from the fonts the first canvas has
        // used.
        QImage fresh = WhiteImage(10, 10);
        QtCanvas other(fresh);
        Font font = Arial(key.first, false);
        font.Style = static_cast<uint8_t>(key.second);
        other.SetFont(font);
        EXPECT_EQ(other.TextWidth("Wide text"), width) << key.first << " " << key.second;
    }
    // Shows that the style matters for the width. If bold were left out when fonts are looked up,
    // both would measure the same.
    EXPECT_NE(widths.at({-20, 0}), widths.at({-20, fsBold}));

    // Far more distinct fonts than any text uses: the cache stays bounded.
    for (int height = 5; height < 75; ++height) {
        for (uint8_t style = 0; style < 16; ++style) {
            Font font = Arial(-height);
            font.Style = style;
            canvas.SetFont(font);
            canvas.TextHeight("A");
        }
    }
    EXPECT_LE(canvas.ResolvedFontCount(), 1024u);
}

// A text of many thousands of characters, with or without spaces to cut it at.
std::string LongText(bool spaces) {
    std::string text;
    // The running numbers make the text differ from place to place, so a piece that is dropped,
    // repeated or shifted changes the picture.
    for (int i = 0; text.size() < 20000; ++i)
        text += spaces ? "Lorem ipsum dolor sit amet, " + std::to_string(i) + " " : "Wx" + std::to_string(i);
    return text;
}

TEST_F(QtCanvasText, LongTextsMeasureAndDrawAsOneWholeText) {
    // Long texts are shaped in pieces; widths and pixels are those of the whole text in one piece.
    for (bool spaces : {true, false}) {
        const std::string text = LongText(spaces);
        const Font font = Arial(-16);
        // The text is plain ASCII, one byte for each character, so positions in the string and in
        // the QString agree.
        const QString whole = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
        QImage image = WhiteImage(300, 40);
        QtCanvas canvas(image);
        canvas.SetFont(font);
        const int32_t width = canvas.TextWidth(text);
        EXPECT_EQ(width, QFontMetrics(ToQFont(font)).horizontalAdvance(whole)) << spaces;

        // Placed so that the surface shows the text around its first cuts.
        const QFontMetricsF metrics(ToQFont(font));
        for (qsizetype at : {4000, 8190}) {
            // Puts character number at in the middle of the 300 pixels. If the text before it were
            // 28,000 pixels wide, x would be 150 - 28000 = -27850.
            const int x = 150 - static_cast<int>(metrics.horizontalAdvance(whole.left(at)));
            QImage pieces = WhiteImage(300, 40);
            {
                QtCanvas piecewise(pieces);
                piecewise.SetFont(font);
                piecewise.SetBrush(Brush::ClearBrush());
                piecewise.TextOut(x, 30, text);
            }
            QImage reference = WhiteImage(300, 40);
            {
                QPainter painter(&reference);
                painter.setFont(ToQFont(font));
                painter.setPen(Qt::black);
                painter.drawText(QPointF(x, 30), whole);
            }
            // Makes sure that text is visible there, as two blank images would be equal too.
            EXPECT_GT(InkOf(pieces).count, 100) << spaces << " " << at;
            EXPECT_EQ(pieces, reference) << spaces << " " << at;
        }
    }
}

TEST_F(QtCanvasText, TextThatReachesTheSurfaceFromOutsideIsDrawn) {
    // Texts that start left of, above, below or right of a 100 x 60 surface, or are turned into it from
    // outside, leave exactly the pixels Qt draws for them; texts that cannot reach it leave none.
    struct Case {
        int x, y;
        double degrees;
        bool reaches;
    };
    // Position and turn work together: (50, -60) turned by 90 degrees starts at (60, 50) and runs
    // down from there, while (40, 200) starts at (-200, 40) and stays outside. The text at y = 70
    // has its baseline below the surface but its upper parts on it.
    const Case cases[] = {{-40, 30, 0, true},  {5, 4, 0, true},      {5, 70, 0, true},     {95, 30, 0, true},
                          {-110, 40, 0, true}, {50, -60, 90, true},  {-60, 30, -30, true}, {5, 100, 0, false},
                          {110, 30, 0, false}, {-400, 30, 0, false}, {40, 200, 90, false}};
    for (const Case& c : cases) {
        Font font = Arial(-20, false);
        // Slanted letters lean out of their cells and the underline lies below them, so a test for
        // visibility that looked only at the plain letters could drop ink that shows.
        font.Style = fsItalic | fsUnderline;
        const XForm turn = XForm::Rotation(c.degrees * std::numbers::pi / 180, 0, 0);
        const char* const text = "Long words Ag";
        QImage drawn = WhiteImage(100, 60);
        {
            QtCanvas canvas(drawn);
            canvas.SetFont(font);
            canvas.SetBrush(Brush::ClearBrush());
            canvas.SetWorldTransform(turn);
            canvas.TextOut(c.x, c.y, text);
        }
        QImage reference = WhiteImage(100, 60);
        {
            QPainter painter(&reference);
            // The six numbers go over in the same order, so Qt applies exactly the transform the
            // canvas was given.
            painter.setWorldTransform(QTransform(turn.M11, turn.M12, turn.M21, turn.M22, turn.Dx, turn.Dy));
            painter.setFont(ToQFont(font));
            painter.setPen(Qt::black);
            painter.drawText(QPointF(c.x, c.y), text);
        }
        // The expected flag is checked apart from the picture, so a case that has lost its purpose
        // fails even when both images are blank.
        EXPECT_EQ(InkOf(drawn).count > 0, c.reaches) << c.x << "," << c.y << " " << c.degrees;
        EXPECT_EQ(drawn, reference) << c.x << "," << c.y << " " << c.degrees;
    }
}

TEST_F(QtCanvasText, LongTextMovedOntoTheSurfaceByTheTransformIsDrawn) {
    // Starting 50 pixels in, moved 1000 pixels left: the surface shows the text from about its 1000th
    // pixel on, as Qt draws it.
    const std::string text = LongText(true);
    const Font font = Arial(-16, false);
    // The text starts at 50 - 1000 = -950, so the 200 columns show its pixels 950 to 1149.
    // Deciding what is visible from the position before the transform would pick the wrong part.
    const XForm moved{1, 0, 0, 1, -1000, 0};
    QImage drawn = WhiteImage(200, 40);
    {
        QtCanvas canvas(drawn);
        canvas.SetFont(font);
        canvas.SetBrush(Brush::ClearBrush());
        canvas.SetWorldTransform(moved);
        canvas.TextOut(50, 30, text);
    }
    QImage reference = WhiteImage(200, 40);
    {
        QPainter painter(&reference);
        painter.setWorldTransform(QTransform::fromTranslate(moved.Dx, moved.Dy));
        painter.setFont(ToQFont(font));
        painter.setPen(Qt::black);
        painter.drawText(QPointF(50, 30),
                         QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
    }
    EXPECT_GT(InkOf(drawn).count, 100);
    EXPECT_EQ(drawn, reference);
}

// Sets the limit of the shaped-text cache for one test and puts the default back afterwards.
class ShapedTextLimit {
public:
    // The limit is shared by all canvases, so it holds for those made while this object lives,
    // whoever makes them.
    explicit ShapedTextLimit(size_t bytes) { QtCanvas::SetShapedTextCacheLimit(bytes); }
    // Puts back the default and not the value found before, so these objects must not be nested.
    ~ShapedTextLimit() { QtCanvas::SetShapedTextCacheLimit(QtCanvas::kDefaultShapedTextBytes); }
    // A copy would restore the default when it dies, while the original is still in use.
    ShapedTextLimit(const ShapedTextLimit&) = delete;
    ShapedTextLimit& operator=(const ShapedTextLimit&) = delete;
};

TEST_F(QtCanvasText, KeptShapesDrawAndMeasureAsFreshShaping) {
    // Each text drawn and measured with nothing kept, then twice with the cache (the second time from
    // what the first kept): widths and every pixel agree.
    struct Case {
        std::string text;
        int32_t height;
        uint8_t style;
        bool noAntialias;
        bool solidBrush;
        XForm transform;
    };
    // The cases vary what could make a kept shape unfit for use again: size, style, smoothing, a
    // filled cell, shifts, turns, control characters, and texts long enough to be cut into pieces.
    const Case cases[] = {
        {"Plain words Ag", -16, 0, false, false, {}},
        {"Bold underlined", -20, fsBold | fsUnderline, false, false, {}},
        {"Italic struck", -13, fsItalic | fsStrikeOut, true, false, {}},
        {"Unsmoothed italic", -14, fsItalic, true, false, {}},
        {"Huge", -90, fsBold, false, false, XForm{1, 0, 0, 1, -10, 30}},
        {"Tiny letters", -6, 0, false, false, {}},
        {"On a cell \xB0\xD7\xB1", -18, 0, false, true, {}},
        {"Moved by the transform", -15, fsItalic, false, false, XForm{1, 0, 0, 1, -17, 9}},
        {"Turned text", -16, fsUnderline, false, false, XForm::Rotation(0.4, 40, 10)},
        {"Turned plain text", -16, 0, false, false, XForm::Rotation(0.4, 40, 10)},
        {"Turned plain text aliased", -16, 0, true, false, XForm::Rotation(0.5, 40, 10)},
        {"Quarter", -13, 0, false, false, XForm::Rotation(std::numbers::pi / 2, 120, -4)},
        {"Huge turned", -60, fsItalic, false, false, XForm::Rotation(0.2, 0, 10)},
        {"Under turned", -13, fsUnderline | fsStrikeOut, true, false, XForm::Rotation(-0.7, 10, 30)},
        {"Big under", -40, fsUnderline | fsBold, false, true, XForm{1, 0, 0, 1, 3, 7}},
        {"Small struck", -9, fsStrikeOut, false, false, {}},
        {"Struck italic", -27, fsStrikeOut | fsItalic, false, false, XForm::Rotation(2.5, 100, 40)},
        {"Turned bold", -11, fsBold, false, false, XForm::Rotation(-0.3, 40, 10)},
        {"Tab\tand line\nend", -16, 0, false, false, {}},
        {LongText(true), -12, 0, false, false, XForm{1, 0, 0, 1, -4500, 0}},
        {LongText(true) + "\tand a tab", -12, fsUnderline, false, false, XForm{1, 0, 0, 1, -4470, 0}},
    };
    auto render = [](const Case& c, int32_t& width) {
        QImage image = WhiteImage(160, 50);
        QtCanvas canvas(image);
        Font font = Arial(c.height, c.noAntialias);
        font.Style = c.style;
        font.Color = RGB(20, 40, 200);
        canvas.SetFont(font);
        canvas.SetBrush(c.solidBrush ? Brush::SolidBrush(RGB(250, 240, 100)) : Brush::ClearBrush());
        canvas.SetWorldTransform(c.transform);
        // Measuring comes before drawing, so with the cache on, the drawing can already use the
        // shape that the measuring left behind.
        width = canvas.TextWidth(c.text);
        canvas.TextOut(4, 34, c.text);
        canvas.End();
        return image;
    };
    for (const Case& c : cases) {
        // The long texts have over 20,000 characters, far too many for a failure message.
        const std::string label = c.text.substr(0, 24);
        int32_t freshWidth = 0, firstWidth = 0, keptWidth = 0;
        QImage fresh;
        {
            // The block ends before the next drawing, so the default limit is back by then. With a
            // limit of 0, what earlier cases had kept must be gone as well, which the entry count
            // confirms.
            ShapedTextLimit nothingKept(0);
            fresh = render(c, freshWidth);
            EXPECT_EQ(QtCanvas::ShapedTextCacheEntries(), 0u) << label;
        }
        const QImage first = render(c, firstWidth);
        // Same case again without any change in between, so everything it needs may come from the
        // cache.
        const QImage kept = render(c, keptWidth);
        // Rules out that all three images agree only because they are blank.
        EXPECT_GT(InkOf(fresh).count, 20) << label;
        EXPECT_EQ(first, fresh) << label;
        EXPECT_EQ(kept, fresh) << label;
        EXPECT_EQ(firstWidth, freshWidth) << label;
        EXPECT_EQ(keptWidth, freshWidth) << label;
    }
    // Proves that shapes were really kept. Otherwise the comparisons would only set fresh shaping
    // against fresh shaping.
    EXPECT_GT(QtCanvas::ShapedTextCacheEntries(), 0u);
}

TEST_F(QtCanvasText, TextsInARowDrawAsEachOnAFreshCanvas) {
    // One canvas keeps the painter set up from one text to the next; every change between them (font,
    // colour, smoothing, clipping, transform, brush, a figure, underlined text) must show as it does on
    // a canvas that sets everything up afresh for each text.
    struct Step {
        int32_t height;
        uint8_t style;
        TColor color;
        bool noAntialias;
        // Without a value there is no clip for this step.
        std::optional<TRect> clip;
        XForm transform;
        bool solidBrush;
        bool figureFirst;
        TPoint at;
        std::string text;
    };
    const XForm none;
    const XForm turn = XForm::Rotation(-0.3, 150, 120);
    // Neighbouring steps are made to differ in few things, and several steps go back to an earlier
    // setting, so a setting left over from the step before would show.
    const std::vector<Step> steps = {
        {-16, 0, RGB(200, 0, 0), false, {}, none, false, false, {4, 20}, "Red words"},
        {-16, 0, RGB(200, 0, 0), false, {}, none, false, true, {90, 20}, "after a figure"},
        {-14, fsBold, RGB(0, 0, 200), true, {}, none, false, false, {4, 40}, "unsmoothed bold"},
        {-14, 0, RGB(0, 120, 0), false, {}, none, false, false, {120, 40}, "smooth again"},
        {-15, fsUnderline, RGB(100, 0, 100), false, {}, none, false, true, {70, 64}, "underlined"},
        {-15, 0, RGB(100, 0, 100), false, {}, none, false, false, {160, 64}, "plain after"},
        {-18, fsItalic, 0, false, TRect{0, 70, 100, 90}, none, false, false, {4, 86}, "clipped on the right"},
        {-18, fsItalic, 0, false, {}, none, false, false, {4, 106}, "unclipped again"},
        {-13, 0, RGB(0, 90, 160), false, {}, turn, false, false, {0, 0}, "turned"},
        {-13, 0, RGB(0, 90, 160), false, {}, turn, false, true, {0, 16}, "turned below"},
        {-13, 0, RGB(0, 90, 160), false, {}, none, false, false, {4, 124}, "straight"},
        {-13, fsStrikeOut, 0, false, {}, none, true, false, {120, 140}, "on a cell"},
        {-13, 0, 0, false, {}, none, true, false, {20, 140}, "cell"},
    };
    auto draw = [](QtCanvas& canvas, const Step& step) {
        // The figure changes pen and brush between two texts, so the text after it cannot rely on
        // what the painter was set to before.
        if (step.figureFirst) {
            canvas.SetPen(Pen{PenStyle::Solid, RGB(90, 90, 90), 3});
            canvas.SetBrush(Brush::SolidBrush(RGB(240, 200, 100)));
            canvas.Rectangle(100, 50, 140, 70);
            canvas.SetPixel(0, 0, RGB(0, 0, 0)); // set in device pixels, whatever the transform
        }
        // Set in every step, since the figure may have left its own brush behind and the brush
        // decides whether the cell is filled.
        canvas.SetBrush(step.solidBrush ? Brush::SolidBrush(RGB(180, 240, 255)) : Brush::ClearBrush());
        Font font = Arial(step.height, step.noAntialias);
        font.Style = step.style;
        font.Color = step.color;
        canvas.SetFont(font);
        canvas.TextOut(step.at.X, step.at.Y, step.text);
    };
    QImage kept = WhiteImage(240, 150);
    {
        QtCanvas canvas(kept);
        for (size_t i = 0; i < steps.size(); ++i) {
            const Step& step = steps[i];
            // The clip is touched only when it changes. Setting it in each step could renew the
            // painter's setup every time and hide a leftover that this test is to find.
            if (i == 0 || step.clip != steps[i - 1].clip) {
                if (step.clip)
                    canvas.SetClipRect(*step.clip);
                else
                    canvas.ResetClip();
            }
            canvas.SetWorldTransform(step.transform);
            draw(canvas, step);
        }
    }
    QImage fresh = WhiteImage(240, 150);
    for (const Step& step : steps) {
        // Each canvas goes out of scope before the next one opens the same image. The texts pile
        // up in the same order as above, so overlaps come out alike.
        QtCanvas canvas(fresh);
        if (step.clip)
            canvas.SetClipRect(*step.clip);
        canvas.SetWorldTransform(step.transform);
        draw(canvas, step);
    }
    EXPECT_GT(InkOf(kept).count, 500);
    EXPECT_EQ(kept, fresh);
}

TEST_F(QtCanvasText, RecordedTextKeepsItsCharactersWhenShapesAreKept) {
    // A picture recorded after the same text was drawn on pixels (and its shape kept) still holds the
    // characters, not bare glyphs.
    QImage image = WhiteImage(200, 40);
    {
        QtCanvas canvas(image);
        canvas.SetFont(Arial(-16, false));
        canvas.TextOut(2, 30, "Kept characters");
    }
    // The second pass records the text after a recorder has already drawn it once, so a shape kept
    // by that drawing is covered too.
    for (int pass = 0; pass < 2; ++pass) {
        MetafileRecorder recorder(200, 40);
        // The canvas belongs to the recorder, so it is used only until the recording is finished.
        Canvas& canvas = recorder.GetCanvas();
        canvas.SetFont(Arial(-16, false));
        canvas.TextOut(2, 30, "Kept characters");
        const Metafile metafile = recorder.Finish();
        // The characters must stand in the bytes one after another, as a picture made of glyph
        // numbers or outlines would not contain them.
        EXPECT_NE(metafile.Bytes().find("Kept characters"), std::string::npos) << pass;
    }
}

TEST_F(QtCanvasText, ShapedTextCacheStaysWithinItsLimit) {
    constexpr size_t kLimit = 256 * 1024;
    ShapedTextLimit limit(kLimit);
    QImage image = WhiteImage(200, 40);
    QtCanvas canvas(image);
    canvas.SetBrush(Brush::ClearBrush());
    canvas.SetFont(Arial(-16, false));
    // Remembered for the end of the test, after thousands of other texts have pushed through the
    // cache.
    const int32_t firstWidth = canvas.TextWidth("Label number 0 of many");

    // A drawing with 10,000 distinct labels.
    size_t mostBytes = 0;
    for (int i = 0; i < 10000; ++i) {
        const std::string label = "Label number " + std::to_string(i) + " of many";
        canvas.TextWidth(label);
        canvas.TextOut(2, 30, label);
        // Measured after every label, so the cache may not pass its limit for a while and shrink
        // later.
        mostBytes = std::max(mostBytes, QtCanvas::ShapedTextCacheBytes());
    }
    EXPECT_LE(mostBytes, kLimit);
    // A cache that kept next to nothing would also stay within the limit, so it has to use more
    // than half of it.
    EXPECT_GT(mostBytes, kLimit / 2) << "the cache fills up to its limit";
    // Some of the 10,000 labels must have been dropped again.
    EXPECT_LT(QtCanvas::ShapedTextCacheEntries(), 10000u);

    // Zooming in and out again and again: every zoom step is a new font height for the same texts.
    for (int round = 0; round < 5; ++round) {
        // 43 heights with three texts make 129 shapes, and each round asks for the same ones
        // again.
        for (int height = 6; height <= 90; height += 2) {
            canvas.SetFont(Arial(-height, false));
            for (const char* text : {"Title", "A label with some words", "x\xB2 + y\xB2"}) {
                canvas.TextWidth(text);
                canvas.TextOut(2, 30, text);
            }
            mostBytes = std::max(mostBytes, QtCanvas::ShapedTextCacheBytes());
        }
    }
    EXPECT_LE(mostBytes, kLimit);

    // What was dropped is shaped again when needed, to the same result.
    canvas.SetFont(Arial(-16, false));
    EXPECT_EQ(canvas.TextWidth("Label number 0 of many"), firstWidth);
}

TEST_F(QtCanvasText, VisibleBoundsAreTheSurfaceWithinTheClip) {
    QImage image = WhiteImage(50, 40);
    QtCanvas canvas(image);
    EXPECT_EQ(canvas.VisibleBounds(), (TRect{0, 0, 50, 40}));
    canvas.SetClipRect(TRect{10, -5, 80, 20});
    // The clip reaches over the top and right edges, so those sides come from the surface (0 and
    // 50), while the left and bottom sides come from the clip (10 and 20).
    EXPECT_EQ(canvas.VisibleBounds(), (TRect{10, 0, 50, 20}));
    canvas.SetWorldTransform(XForm::Rotation(0.5, 10, 10));
    // Callers have to handle the missing value. They must not take it for an empty area, or they
    // would skip drawing that is visible.
    EXPECT_EQ(canvas.VisibleBounds(), std::nullopt) << "unknown where transformed drawing lands";
}

} // namespace
} // namespace markplate
