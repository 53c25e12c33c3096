// The toolbar's eight drawing attribute buttons: their clicks (dialogs and the line-end menu), right
// clicks on the colour buttons, and the glyphs that show the current values.
#include "dialogs/error_handler.h"
#include "editor/command_table.h"
#include "editor_ui/main_form.h"
#include "expressions_ui/numeric_queries.h"
#include "model/units.h"
#include "object_dialogs/property_color_panel.h"
#include "objects/line_styles.h"
#include "objects/straight_line_object.h"
#include "platform/codepage.h"
#include "platform/qt_canvas.h"
#include "platform/qt_font.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace markplate {

namespace {

// The top bit of a gradient value holds its direction and the remaining bits its colour, so both
// travel in one attribute. Code that needs the colour has to mask this bit off first.
constexpr int32_t kGradientVertical = static_cast<int32_t>(0x80000000u);
constexpr int kGlyphSize = 16;
constexpr int kCornerGlyphSize = 12;
// Stands for "nothing set" in the glyphs: a line width of 0, or no colour.
const QColor kGrey(0xA0, 0xA0, 0xA0);

QPixmap TransparentGlyph(int Size) {
    QPixmap pixmap(Size, Size);
    // A new pixmap has undefined contents until it is filled.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QIcon LineWidthGlyph(int32_t Width) {
    QPixmap pixmap = TransparentGlyph(kGlyphSize);
    QPainter painter(&pixmap);
    // The bar is one pixel thick for each quarter point, from 1 to 15. Four quarter points fill
    // rows 6 to 9 of the 16; a width that rounds to 0 still shows one row, in grey, so the button
    // is never blank.
    const int quarter = static_cast<int>(std::lround(Width / UnitsPerQuarterPoint));
    const int thickness = std::clamp(quarter, 1, 15);
    painter.fillRect(QRect(0, (kGlyphSize - thickness) / 2, kGlyphSize, thickness),
                     quarter == 0 ? kGrey : QColor(Qt::black));
    return QIcon(pixmap);
}

// A swatch of the colour, or a grey cross for no colour; Base draws what the button is about above it.
QIcon ColorGlyph(TColor Color, const std::function<void(QPainter&)>& Base) {
    QPixmap pixmap = TransparentGlyph(kGlyphSize);
    QPainter painter(&pixmap);
    Base(painter);
    // The swatch takes rows 9 to 14, so a Base picture has to stay within rows 0 to 8.
    const QRect swatch(1, 9, 14, 6);
    // The test uses the whole value, before the mask below drops the top byte.
    if (Color == clNone) {
        painter.setPen(kGrey);
        painter.drawLine(swatch.topLeft(), swatch.bottomRight());
        painter.drawLine(swatch.bottomLeft(), swatch.topRight());
    } else {
        // Pure magenta is the transparent key of such glyphs elsewhere: keep it visible.
        QColor color = ToQColor(Color & 0xFFFFFF);
        if (color == QColor(255, 0, 255))
            color = QColor(255, 0, 254);
        painter.fillRect(swatch, color);
    }
    return QIcon(pixmap);
}

QIcon CornerGlyph(int32_t Radius) {
    QPixmap pixmap = TransparentGlyph(kCornerGlyphSize);
    QPainter painter(&pixmap);
    // One pixel of curve stands for 250 units, up to 16 pixels. A radius of 1000 gives r = 4: the
    // line rises to (1, 5) and curves to (5, 1). With r = 0 the two straight lines meet at (1, 1)
    // and no curve is added.
    const double r = std::min(16.0, Radius / 250.0);
    QPainterPath path;
    path.moveTo(1, kCornerGlyphSize);
    path.lineTo(1, 1 + r);
    if (r > 0)
        path.quadTo(1, 1, 1 + r, 1);
    path.lineTo(kCornerGlyphSize, 1);
    painter.setPen(QPen(Qt::black, 2));
    painter.drawPath(path);
    return QIcon(pixmap);
}

// A line with the symbol of Value at its far end, drawn by a real line object at 96 pixels per inch.
QIcon LineEndGlyph(int32_t Value, bool Start) {
    QImage image(kGlyphSize, kGlyphSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Only the code is taken from Value; the symbol is then built with a fixed second argument of
    // 3, so line ends that differ in nothing but the rest of the value get the same glyph.
    const uint8_t code = LineEndCode(Value);
    const bool fromMiddle = code == 17 || code == 33 || code == 34;
    const double unitsPerPixel = UnitsPerInch / 96.0;
    // With Start the line runs to the right and ends just past the right edge, otherwise to the
    // left and just past the left edge. The three codes above begin at the middle, x = 8, instead
    // of at the opposite side.
    const int from = Start ? (fromMiddle ? 8 : 1) : (fromMiddle ? 8 : 15);
    const int to = Start ? 17 : -1;
    auto line = TBaseObject::CreateNew<TStraightLineObject>();
    line->FFillColor = clWhite;
    line->FLineColor = clBlack;
    line->FLineWidth = 999;
    line->FLineStart = 0;
    line->FLineEnd = MakeLineEnd(code, 3);
    // The rectangle serves as the two end points: equal top and bottom make the line horizontal,
    // and Left is greater than Right when it runs to the left. Pixels are turned into units here,
    // and the view's scale below turns them back.
    line->FRect = TRect{static_cast<int32_t>(from * unitsPerPixel), static_cast<int32_t>(8 * unitsPerPixel),
                        static_cast<int32_t>(to * unitsPerPixel), static_cast<int32_t>(8 * unitsPerPixel)};
    {
        // The inner block ends the canvas's life before the image is converted to a pixmap.
        QtCanvas canvas(image);
        TDrawView view;
        view.ScaleX = view.ScaleY = 1 / unitsPerPixel;
        view.Mode = dmOutput;
        Font font;
        view.Font = &font;
        line->Draw(canvas, view, 0);
    }
    return QIcon(QPixmap::fromImage(image));
}

void DrawPenBase(QPainter& Painter) {
    Painter.setPen(QPen(Qt::black, 1));
    Painter.drawLine(2, 7, 13, 1);
}

void DrawBucketBase(QPainter& Painter) {
    Painter.setPen(Qt::black);
    Painter.drawRect(3, 1, 9, 6);
}

void DrawLetterBase(QPainter& Painter) {
    QFont font = Painter.font();
    font.setPixelSize(9);
    font.setBold(true);
    Painter.setFont(font);
    Painter.setPen(Qt::black);
    Painter.drawText(QRect(0, 0, kGlyphSize, 9), Qt::AlignCenter, "A");
}

} // namespace

// Gives each attribute command its click handler. The dialog handlers read the current value when
// clicked, let the user edit it and write it back only when the dialog returns a result, so
// cancelling changes nothing.
void TMainForm::ConnectAttributeCommands() {
    Command(cmd::LineWidth).SetHandler([this] {
        // The attribute is stored in units but edited in quarter points, so it is divided here and
        // SetLineWidthQuarterPoints takes the edited number. \xBC is the one-quarter sign in code
        // page 1252.
        long double value = FCore->CurrentAttribute(propLineWidth).AsInt() / UnitsPerQuarterPoint;
        if (FloatQuery("Line width", "Line width: (\xBC points)", value, 0, 100, 180, 1))
            FCore->SetLineWidthQuarterPoints(static_cast<double>(value));
    });
    Command(cmd::CornerRadius).SetHandler([this] {
        // A unit index beyond the table falls back to entry 0, so that the table lookup for the
        // prompt stays in range.
        const int unit = FCore->Setup().DisplayUnits < DisplayUnitCount ? FCore->Setup().DisplayUnits : 0;
        long double value = LengthToDisplay(FCore->CurrentAttribute(propCornerRadius).AsInt(), unit);
        if (FloatQuery("Corner radius", "Corner radius: (" + DisplayUnits[unit].ShortName + ")", value, 0,
                       1e100L, 180, 1))
            FCore->SetCornerRadiusDisplay(static_cast<double>(value));
    });
    // The three plain colours differ only in their attribute, so they share one handler. Each
    // handler keeps its own copy of id, because the loop variable is gone by the time of a click.
    for (auto [name, id] :
         {std::pair{cmd::LineColor, int{propLineColor}}, std::pair{cmd::FillColor, int{propFillColor}},
          std::pair{cmd::TextColor, int{propTextColor}}})
        Command(name).SetHandler([this, id = id] {
            if (std::optional<TColor> color = ChooseColor(FCore->CurrentAttribute(id).AsColor(), this))
                FCore->WriteAttribute(id, *color);
        });
    Command(cmd::GradientColor).SetHandler([this] {
        // The dialog gets the colour without the direction bit, and the old bit is put back on the
        // result. From 0x800000FF the dialog receives 0x0000FF; choosing 0x00FF00 stores
        // 0x8000FF00, so picking a colour never turns the gradient.
        const int32_t gradient = FCore->CurrentAttribute(propGradientColor).AsInt();
        if (std::optional<TColor> color =
                ChooseColor(static_cast<TColor>(gradient & ~kGradientVertical), this))
            FCore->WriteAttribute(propGradientColor,
                                  static_cast<int32_t>(*color & ~static_cast<TColor>(kGradientVertical)) |
                                      (gradient & kGradientVertical));
    });
    for (bool start : {true, false})
        Command(start ? cmd::LineStart : cmd::LineEnd).SetHandler([this, start] {
            QMenu* menu = LineEndMenu(start);
            // The toolbar has no widget for an action it does not hold; the menu then opens at the
            // pointer instead of under the button.
            QWidget* button = FToolBar->widgetForAction(Action(start ? cmd::LineStart : cmd::LineEnd));
            const QPoint at = button != nullptr ? button->mapToGlobal(QPoint(0, 20)) : QCursor::pos();
            // popup returns at once, unlike exec; the choice arrives later through the entry's
            // triggered signal.
            menu->popup(at);
        });
}

QMenu* TMainForm::LineEndMenu(bool Start) {
    // A reference to the member pointer, so the assignment below fills the member and the menu is
    // built only on first use. The window is the menu's parent and deletes it.
    QMenu*& menu = Start ? FLineStartMenu : FLineEndMenu;
    if (menu == nullptr) {
        menu = new QMenu(this);
        menu->setObjectName(Start ? "LineStartMenu" : "LineEndMenu");
        for (const TLineEndStyle& style : LineEndStyles) {
            const int code = style.Code;
            QAction* entry =
                menu->addAction(LineEndGlyph(MakeLineEnd(style.Code, 3), true), Cp1252ToQString(style.Name));
            // Start and code are captured by value, since the entry outlives this call. Each end
            // needs its own menu because its entries carry Start with them.
            connect(entry, &QAction::triggered, this, [this, Start, code] {
                RunReportingErrors([&] { FCore->SetLineEndStyle(Start, code); });
            });
        }
    }
    return menu;
}

// Returns true when the click was used. A right click clears the line, fill or gradient colour;
// the text colour is not in the list, so a right click on its button returns false like one on an
// unrelated widget.
bool TMainForm::AttributeButtonPressed(QWidget* Button, Qt::MouseButton Which) {
    if (Which != Qt::RightButton)
        return false;
    for (const char* name : {cmd::LineColor, cmd::FillColor, cmd::GradientColor})
        if (Action(name) != nullptr && FToolBar->widgetForAction(Action(name)) == Button) {
            RunReportingErrors([&] { FCore->ClearAttributeColor(name); });
            return true;
        }
    return false;
}

// Brings the button icons in line with the core's current attributes. It is cheap to call often,
// because show compares each value with the one last drawn and builds a glyph only on a
// difference.
void TMainForm::UpdateAttributeButtons() {
    if (FActions == nullptr)
        return;
    TEditorCore& core = *FCore;
    // Colours are read as integers too, so that one kind of remembered value serves all eight
    // buttons; the glyph calls cast them back.
    auto value = [&](int id) { return core.CurrentAttribute(id).AsInt(); };
    auto show = [&](const char* name, int32_t shown, const std::function<QIcon()>& glyph) {
        // The first lookup of a name creates an empty entry, which equals no value, so each glyph
        // is drawn at least once.
        auto& last = FShownAttributes[name];
        // A glyph is drawn again only when its value changed.
        if (last.has_value() && *last == shown)
            return;
        last = shown;
        if (QAction* action = Action(name))
            action->setIcon(glyph());
    };
    show(cmd::LineWidth, value(propLineWidth), [&] { return LineWidthGlyph(value(propLineWidth)); });
    show(cmd::CornerRadius, value(propCornerRadius), [&] { return CornerGlyph(value(propCornerRadius)); });
    show(cmd::LineColor, value(propLineColor),
         [&] { return ColorGlyph(static_cast<TColor>(value(propLineColor)), DrawPenBase); });
    show(cmd::FillColor, value(propFillColor),
         [&] { return ColorGlyph(static_cast<TColor>(value(propFillColor)), DrawBucketBase); });
    const int32_t gradient = value(propGradientColor);
    // The value is compared with its direction bit included, so turning the gradient redraws the
    // glyph even when the colour stays the same.
    show(cmd::GradientColor, gradient, [&] {
        const bool vertical = (gradient & kGradientVertical) != 0;
        const TColor color = static_cast<TColor>(gradient & ~kGradientVertical);
        return ColorGlyph(color, [&](QPainter& painter) {
            // Two base pictures: the direction of the gradient, when there is one.
            QLinearGradient ramp(0, 0, vertical ? 0 : 14, vertical ? 7 : 0);
            ramp.setColorAt(0, Qt::white);
            // Without a colour the ramp fades to grey instead of black, matching the grey cross of
            // the swatch below it.
            ramp.setColorAt(1, color == clNone ? kGrey : QColor(Qt::black));
            painter.fillRect(QRect(1, 1, 14, 7), ramp);
        });
    });
    show(cmd::TextColor, value(propTextColor),
         [&] { return ColorGlyph(static_cast<TColor>(value(propTextColor)), DrawLetterBase); });
    show(cmd::LineStart, value(propLineStart), [&] { return LineEndGlyph(value(propLineStart), true); });
    show(cmd::LineEnd, value(propLineEnd), [&] { return LineEndGlyph(value(propLineEnd), false); });
}

} // namespace markplate
