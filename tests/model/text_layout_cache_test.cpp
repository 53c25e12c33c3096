// Kept text layouts: a text object drawn from its kept layout makes exactly the canvas calls a fresh
// layout makes, any change of what the layout depends on shows on the next draw, and the layouts of all
// objects stay within their budget in bytes.
#include "model/diagram.h"
#include "model/draw_view.h"
#include "model/text_layout_cache.h"
#include "model/text_object.h"
#include "model/units.h"
#include "platform/gui_application.h"
#include "platform/qt_canvas.h"
#include "platform/recording_canvas.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace markplate {
namespace {

constexpr int32_t kPixel = 889; // units per device pixel at 100 %

// Sets the budget of kept layouts for one scope and puts the default back afterwards.
class LayoutLimit {
public:
    explicit LayoutLimit(size_t bytes) { TextLayoutCache::SetLimit(bytes); }
    ~LayoutLimit() { TextLayoutCache::SetLimit(TextLayoutCache::kDefaultLimitBytes); }
    LayoutLimit(const LayoutLimit&) = delete;
    LayoutLimit& operator=(const LayoutLimit&) = delete;
};

// A label with an outline, whose separators take its line width and colour.
class OutlinedLabel : public TTextObject {
public:
    int32_t lineWidth = 2 * kPixel;
    TColor lineColor = clBlue;
    TPropertyMask GetPropertyMask() const override {
        return TTextObject::GetPropertyMask() | PropertyBit(propLineWidth) | PropertyBit(propLineColor);
    }
    TPropertyValue GetProperty(int Id) const override {
        if (Id == propLineWidth)
            return lineWidth;
        if (Id == propLineColor)
            return lineColor;
        return TTextObject::GetProperty(Id);
    }
};

struct Scene {
    Font font;
    TDiagramContainer document;
    TDrawView view;

    Scene() {
        font.Name = "Arial";
        font.PixelsPerInch = 72;
        font.Height = -12;
        document.New(); // automatic line breaks on
        InitPage(*document.AppendPage(), nullptr);
        document.Page(0)->FTitle = document.Page(1)->FTitle = "Notes"; // pages told apart by number only
        view.ScaleX = view.ScaleY = 1.0 / kPixel;
        view.Mode = dmOutput;
        view.Font = &font;
        view.Container = &document;
    }
};

void Move(TRect& r, int32_t dx, int32_t dy) {
    r = TRect{r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
}

std::unique_ptr<OutlinedLabel> MakeLabel(const std::string& text) {
    auto label = std::make_unique<OutlinedLabel>();
    label->FTextMargin = DefaultTextMargin;
    label->SetText(text);
    label->FRect = TRect{100 * kPixel, 50 * kPixel, 220 * kPixel, 150 * kPixel};
    return label;
}

// Every call a draw makes on the canvas and on the hit map, with the state it was made in, and where the
// text landed.
struct Recording {
    std::vector<std::string> canvas;
    std::vector<std::string> hitMap;
    TRect textRect;
    int64_t measured = 0; // TextWidth calls

    friend bool operator==(const Recording& a, const Recording& b) {
        return a.canvas == b.canvas && a.hitMap == b.hitMap && a.textRect == b.textRect;
    }
};

// The recorded calls with their state, and whether the font was smoothed.
std::vector<std::string> Lines(const RecordingCanvas& canvas) {
    std::vector<std::string> lines;
    for (const RecordedCall& call : canvas.Calls())
        lines.push_back(call.TextWithState() + (call.FontState.NoAntialias ? " unsmoothed" : ""));
    return lines;
}

Recording Record(TTextObject& text, const TDrawView& view) {
    RecordingCanvas canvas;
    RecordingCanvas hit;
    TDrawView withHits = view;
    withHits.HitCanvas = &hit;
    text.Draw(canvas, withHits, 7);
    return Recording{Lines(canvas), Lines(hit), text.FTextRect, canvas.TextWidthCalls()};
}

const char* const kMarkupTexts[] = {
    "a\\Bb\\bc \\Iitalic\\i \\Uunder\\u \\Tstruck\\t",
    "x\\H2\\L3\\h y and \\Oover\\o \\o bullet \\Oopen overline",
    "\\14Big\\n\\8small \\C0000FFblue\\C000000 20\\' \\#\\<\\>",
    "Line one\\_Line two\\nPage \\p of \\c: \\P",
    "\\\"Courier New\"mono \\sback \\@\\B\\@ and a long run that the box breaks into lines",
    "Follow\\Ahttp://example.org/",
};

TEST(TextLayoutCacheTest, KeptLayoutsRecordWhatFreshLayoutsRecord) {
    // Each text at several alignments, zooms and turns: drawn with nothing kept, then twice with kept
    // layouts. The second draw measures nothing (it comes from the kept layout) and records the same
    // calls, states, hit map and text rectangle.
    Scene scene;
    const double scales[] = {1.0 / kPixel, 2.5 / kPixel, 0.6 / kPixel};
    const float angles[] = {0.0f, 0.5f, static_cast<float>(std::numbers::pi / 2), -2.0f};
    for (const char* source : kMarkupTexts) {
        for (int align = -1; align <= 3; ++align) {
            for (double scale : scales) {
                for (float angle : angles) {
                    scene.view.ScaleX = scene.view.ScaleY = scale;
                    auto label = MakeLabel(source);
                    label->FTextXAlign = static_cast<int8_t>(align);
                    label->FTextYAlign = static_cast<int8_t>(align % 2);
                    label->FAngle = angle;
                    Recording fresh;
                    {
                        LayoutLimit nothingKept(0);
                        fresh = Record(*label, scene.view);
                    }
                    const Recording first = Record(*label, scene.view);
                    const Recording kept = Record(*label, scene.view);
                    const std::string name = std::string(source) + " align " + std::to_string(align) +
                                             " scale " + std::to_string(scale) + " angle " +
                                             std::to_string(angle);
                    ASSERT_FALSE(fresh.canvas.empty()) << name;
                    EXPECT_EQ(first, fresh) << name;
                    EXPECT_EQ(kept, fresh) << name;
                    EXPECT_EQ(kept.measured, 0) << name;
                }
            }
        }
    }
}

TEST(TextLayoutCacheTest, EveryChangeOfTheInputsShowsOnTheNextDraw) {
    // Drawn twice (the layout kept), changed, drawn again: exactly what a fresh object with the change
    // draws with nothing kept, and different from before the change.
    struct Edit {
        const char* name;
        std::function<void(OutlinedLabel&, Scene&)> apply;
    };
    const Edit edits[] = {
        {"text", [](OutlinedLabel& t, Scene&) { t.SetText("Edit \\Bhim\\b \\pplease"); }},
        {"text in place", [](OutlinedLabel& t, Scene&) { t.FText[0] = 'Q'; }},
        {"moved", [](OutlinedLabel& t, Scene&) { Move(t.FRect, 37 * kPixel, -21 * kPixel); }},
        {"moved far", [](OutlinedLabel& t, Scene&) { Move(t.FRect, -2000000000, 2000000000); }},
        {"narrower", [](OutlinedLabel& t, Scene&) { t.FRect.Right -= 50 * kPixel; }},
        {"lower", [](OutlinedLabel& t, Scene&) { t.FRect.Bottom -= 30 * kPixel; }},
        {"horizontal alignment", [](OutlinedLabel& t, Scene&) { t.FTextXAlign = taRight; }},
        {"vertical alignment", [](OutlinedLabel& t, Scene&) { t.FTextYAlign = tvBottom; }},
        {"margin", [](OutlinedLabel& t, Scene&) { t.FTextMargin = 30 * kPixel; }},
        {"colour", [](OutlinedLabel& t, Scene&) { t.FTextColor = clRed; }},
        {"angle", [](OutlinedLabel& t, Scene&) { t.FAngle = 0.3f; }},
        {"quarter turn",
         [](OutlinedLabel& t, Scene&) { t.FAngle = static_cast<float>(std::numbers::pi / 2); }},
        {"pen extent", [](OutlinedLabel& t, Scene&) { t.FPenExtent = 30; }},
        {"line width", [](OutlinedLabel& t, Scene&) { t.lineWidth = 5 * kPixel; }},
        {"line colour", [](OutlinedLabel& t, Scene&) { t.lineColor = clGreen; }},
        {"font size", [](OutlinedLabel&, Scene& s) { s.font.Height = -15; }},
        {"font name", [](OutlinedLabel&, Scene& s) { s.font.Name = "Times New Roman"; }},
        {"font style", [](OutlinedLabel&, Scene& s) { s.font.Style = fsBold; }},
        {"zoom", [](OutlinedLabel&, Scene& s) { s.view.ScaleX = s.view.ScaleY = 1.5 / kPixel; }},
        {"no smoothing", [](OutlinedLabel&, Scene& s) { s.view.NoFontSmoothing = true; }},
        {"no line breaks", [](OutlinedLabel&, Scene& s) { s.document.FAutoLineBreak = false; }},
        {"page number", [](OutlinedLabel&, Scene& s) { s.view.PageIndex = 1; }},
        {"page count", [](OutlinedLabel&, Scene& s) { InitPage(*s.document.AppendPage(), nullptr); }},
        {"page title", [](OutlinedLabel&, Scene& s) { s.document.Page(0)->FTitle = "Renamed"; }},
        {"no document", [](OutlinedLabel&, Scene& s) { s.view.Container = nullptr; }},
    };
    const char* const source = "Edit \\Bme\\b and \\Ofields\\o \\p/\\c \\P\\_then a longer line to break";
    for (const Edit& edit : edits) {
        Scene scene;
        auto label = MakeLabel(source);
        const Recording before = Record(*label, scene.view);
        Record(*label, scene.view);
        edit.apply(*label, scene);
        const Recording after = Record(*label, scene.view);

        Scene freshScene;
        auto fresh = MakeLabel(source);
        edit.apply(*fresh, freshScene);
        Recording expected;
        {
            LayoutLimit nothingKept(0);
            expected = Record(*fresh, freshScene.view);
        }
        EXPECT_FALSE(after == before) << edit.name;
        EXPECT_EQ(after, expected) << edit.name;
    }
}

TEST(TextLayoutCacheTest, LayoutsAreKeptPerClassOfCanvas) {
    // The recording canvas measures with fixed metrics, the Qt canvas with the fonts' own: a layout
    // measured on one must not be drawn on the other.
    test::EnsureGuiApplication();
    Scene scene;
    auto render = [&scene](TTextObject& text) {
        QImage image(300, 200, QImage::Format_RGB32);
        image.fill(Qt::white);
        QtCanvas canvas(image);
        text.Draw(canvas, scene.view, 1);
        canvas.End();
        return image;
    };
    auto label = MakeLabel("Wide \\Bbold\\b words on several lines");
    label->FTextXAlign = taCenter;
    Record(*label, scene.view);
    const QImage afterRecording = render(*label);
    const TRect rectAfterRecording = label->FTextRect;

    auto fresh = MakeLabel("Wide \\Bbold\\b words on several lines");
    fresh->FTextXAlign = taCenter;
    LayoutLimit nothingKept(0);
    EXPECT_EQ(afterRecording, render(*fresh));
    EXPECT_EQ(rectAfterRecording, fresh->FTextRect);
}

TEST(TextLayoutCacheTest, KeptLayoutsStayWithinTheirBudget) {
    constexpr size_t kLimit = 512 * 1024;
    LayoutLimit limit(kLimit);
    Scene scene;
    const size_t entriesBefore = TextLayoutCache::KeptEntries();
    RecordingCanvas canvas;

    // A drawing with 10,000 distinct texts.
    std::vector<std::unique_ptr<OutlinedLabel>> labels;
    size_t mostBytes = 0;
    for (int i = 0; i < 10000; ++i) {
        labels.push_back(MakeLabel("Label \\B" + std::to_string(i) + "\\b with \\Isome\\i words"));
        labels.back()->Draw(canvas, scene.view, i);
        mostBytes = std::max(mostBytes, TextLayoutCache::KeptBytes());
    }
    EXPECT_LE(mostBytes, kLimit);
    EXPECT_GT(mostBytes, kLimit / 2) << "the budget is used";
    EXPECT_LT(TextLayoutCache::KeptEntries(), 10000u);

    // Zooming in and out again and again: every step is a new layout for every text, and an object
    // holds one layout at most.
    labels.resize(100);
    for (int round = 0; round < 5; ++round) {
        for (int percent = 25; percent <= 400; percent += 25) {
            scene.view.ScaleX = scene.view.ScaleY = percent / 100.0 / kPixel;
            for (auto& label : labels)
                label->Draw(canvas, scene.view, 0);
            mostBytes = std::max(mostBytes, TextLayoutCache::KeptBytes());
            EXPECT_LE(TextLayoutCache::KeptEntries(), entriesBefore + labels.size());
        }
    }
    EXPECT_LE(mostBytes, kLimit);

    // What the objects kept goes with them.
    labels.clear();
    EXPECT_EQ(TextLayoutCache::KeptEntries(), entriesBefore);
}

TEST(TextLayoutCacheTest, AHugeTextIsDrawnButNotKept) {
    // A layout larger than the whole budget is drawn from a fresh layout every time and pushes out
    // nothing that other objects keep.
    LayoutLimit limit(64 * 1024);
    Scene scene;
    auto small = MakeLabel("small");
    RecordingCanvas canvas;
    small->Draw(canvas, scene.view, 0);
    const size_t keptBefore = TextLayoutCache::KeptEntries();

    std::string words;
    for (int i = 0; i < 20000; ++i)
        words += "wd\\B" + std::to_string(i % 10) + "\\b ";
    auto huge = MakeLabel(words);
    const Recording first = Record(*huge, scene.view);
    const Recording second = Record(*huge, scene.view);
    EXPECT_EQ(second, first);
    EXPECT_GT(second.measured, 0);
    EXPECT_EQ(TextLayoutCache::KeptEntries(), keptBefore);
}

} // namespace
} // namespace markplate
