/*
 * Paints the toolbar icons and cursors with QPainter instead of loading pictures. CommandIcon
 * looks a command up in a table built on first use, and EditorCursor asks CursorDrawing for a
 * paint function and a hot spot; both hand the paint function to Draw, which runs it on a
 * transparent pixmap. The larger shape helpers take their size as a parameter, so one magnifier or
 * hand serves the 16 pixel icons and the 32 pixel cursors. A drawing that is not found ends in a
 * null icon or the arrow cursor.
 */
#include "editor_ui/icons.h"

#include "editor/command_table.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>
#include <map>
#include <string>

namespace markplate {

namespace {

using Drawing = std::function<void(QPainter&)>;

constexpr int kIconSize = 16;
constexpr int kCursorSize = 32;

QPixmap Draw(int Size, const Drawing& Paint, bool Smooth = true) {
    QPixmap pixmap(Size, Size);
    // A new QPixmap has undefined contents, so it is cleared before painting; the parts a drawing
    // leaves out stay see-through.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, Smooth);
    Paint(painter);
    return pixmap;
}

QPen Outline(const QColor& Color = Qt::black, qreal Width = 1.2) {
    return QPen(Color, Width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A magnifying glass over the square (0, 0, S, S).
void Magnifier(QPainter& p, qreal S) {
    p.setPen(Outline(Qt::black, S / 10));
    p.setBrush(QColor(220, 235, 255));
    p.drawEllipse(QRectF(S * 0.08, S * 0.08, S * 0.56, S * 0.56));
    p.setPen(Outline(QColor(90, 60, 30), S / 6));
    p.drawLine(QPointF(S * 0.60, S * 0.60), QPointF(S * 0.92, S * 0.92));
}

// An open hand, palm towards the viewer.
void Hand(QPainter& p, qreal S) {
    p.setPen(Outline(Qt::black, S / 16));
    p.setBrush(QColor(255, 224, 189));
    QPainterPath palm;
    palm.addRoundedRect(QRectF(S * 0.22, S * 0.45, S * 0.56, S * 0.45), S * 0.15, S * 0.15);
    // Four fingers of 0.14 start at 0.22 and end at 0.78, which is just the palm's width; the two
    // middle ones begin higher, at 0.06 instead of 0.14.
    for (int finger = 0; finger < 4; ++finger) {
        qreal x = S * (0.22 + finger * 0.14);
        qreal top = S * (finger == 1 || finger == 2 ? 0.06 : 0.14);
        palm.addRoundedRect(QRectF(x, top, S * 0.14, S * 0.5), S * 0.07, S * 0.07);
    }
    palm.addRoundedRect(QRectF(S * 0.04, S * 0.42, S * 0.3, S * 0.13), S * 0.06, S * 0.06);
    p.drawPath(palm.simplified());
}

// The arrow pointer with its tip at (0, 0).
void Pointer(QPainter& p, qreal S) {
    QPolygonF arrow{{0, 0},
                    {0, S * 0.8},
                    {S * 0.22, S * 0.6},
                    {S * 0.38, S * 0.95},
                    {S * 0.5, S * 0.9},
                    {S * 0.35, S * 0.56},
                    {S * 0.62, S * 0.56}};
    p.setPen(Outline(Qt::white, S / 12));
    p.setBrush(Qt::black);
    p.drawPolygon(arrow);
}

void Crosshair(QPainter& p, qreal Center, qreal Arm) {
    // Wide white lines go first and thin black ones on top, so a white edge of one pixel remains
    // on both sides and the cross shows on light and dark drawings.
    p.setPen(QPen(Qt::white, 3));
    p.drawLine(QPointF(Center - Arm, Center), QPointF(Center + Arm, Center));
    p.drawLine(QPointF(Center, Center - Arm), QPointF(Center, Center + Arm));
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(QPointF(Center - Arm, Center), QPointF(Center + Arm, Center));
    p.drawLine(QPointF(Center, Center - Arm), QPointF(Center, Center + Arm));
}

// A pen nib writing towards the bottom left, its tip at (0, S).
void PenNib(QPainter& p, qreal S) {
    QPolygonF body{
        {0, S}, {S * 0.1, S * 0.7}, {S * 0.75, S * 0.05}, {S * 0.95, S * 0.25}, {S * 0.3, S * 0.9}};
    p.setPen(Outline(Qt::black, S / 14));
    p.setBrush(QColor(250, 210, 90));
    p.drawPolygon(body);
    p.setBrush(Qt::black);
    p.drawPolygon(QPolygonF{{0, S}, {S * 0.05, S * 0.82}, {S * 0.18, S * 0.95}});
}

// Built once, on the first call, and shared after that. std::less<> lets CommandIcon search with a
// string_view without making a std::string.
const std::map<std::string, Drawing, std::less<>>& IconDrawings() {
    static const std::map<std::string, Drawing, std::less<>> drawings = [] {
        // The emplace below does not replace existing keys, so a picture listed here wins over a
        // tool row with the same command.
        std::map<std::string, Drawing, std::less<>> all = {
            {cmd::DefaultFont,
             [](QPainter& p) {
                 QFont font("Liberation Serif");
                 font.setPixelSize(15);
                 font.setBold(true);
                 p.setFont(font);
                 p.setPen(Qt::black);
                 p.drawText(QRectF(0, 0, 11, 16), Qt::AlignCenter, "A");
                 p.setPen(QColor(200, 0, 0));
                 font.setPixelSize(10);
                 // QPainter holds its own copy of the font, so the changed size takes effect only
                 // when it is set again.
                 p.setFont(font);
                 p.drawText(QRectF(8, 5, 8, 11), Qt::AlignCenter, "a");
             }},
            {cmd::EditTool,
             [](QPainter& p) {
                 p.translate(4, 1);
                 Pointer(p, 14);
             }},
            {cmd::ZoomTool, [](QPainter& p) { Magnifier(p, kIconSize); }},
            {cmd::MoveCanvas, [](QPainter& p) { Hand(p, kIconSize); }},
        };
        // The draw commands' icons come with their rows of the drawing tool table.
        for (const TDrawingTool& tool : DrawingTools())
            all.emplace(tool.Command, tool.Icon);
        return all;
    }();
    return drawings;
}

// An empty Paint means that the number has no picture; EditorCursor tests for it. HotSpot is the
// pixel of the 32 by 32 picture that counts as the mouse position.
struct CursorPicture {
    Drawing Paint;
    QPoint HotSpot;
};

CursorPicture CursorDrawing(int Number) {
    // The lambdas that need s capture it by value, since Draw runs them after this function has
    // returned.
    const qreal s = kCursorSize;
    switch (Number) {
    case crBoxSelect:
        return {[](QPainter& p) {
                    Pointer(p, 20);
                    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
                    p.setBrush(Qt::NoBrush);
                    // The half pixel offset centres the one pixel pen on pixel rows and columns,
                    // so smoothing does not blur the line.
                    p.drawRect(QRectF(14.5, 16.5, 14, 11));
                },
                {0, 0}};
    case crMove:
        return {[s](QPainter& p) {
                    p.setPen(Outline(Qt::white, 4));
                    p.drawLine(QPointF(s / 2, 4), QPointF(s / 2, s - 4));
                    p.drawLine(QPointF(4, s / 2), QPointF(s - 4, s / 2));
                    p.setPen(Outline(Qt::black, 1.5));
                    p.drawLine(QPointF(s / 2, 4), QPointF(s / 2, s - 4));
                    p.drawLine(QPointF(4, s / 2), QPointF(s - 4, s / 2));
                    p.setBrush(Qt::black);
                    const qreal c = s / 2;
                    p.drawPolygon(QPolygonF{{c, 1}, {c - 4, 6}, {c + 4, 6}});
                    p.drawPolygon(QPolygonF{{c, s - 1}, {c - 4, s - 6}, {c + 4, s - 6}});
                    p.drawPolygon(QPolygonF{{1, c}, {6, c - 4}, {6, c + 4}});
                    p.drawPolygon(QPolygonF{{s - 1, c}, {s - 6, c - 4}, {s - 6, c + 4}});
                },
                {kCursorSize / 2, kCursorSize / 2}};
    case crDrawRectangle:
        return {[](QPainter& p) {
                    // Centre 8 and arm 7 make the cross run from 1 to 15, and the hot spot {8, 8}
                    // sits on its crossing; the sample rectangle begins at 14.5, to the lower
                    // right.
                    Crosshair(p, 8, 7);
                    p.setPen(QPen(Qt::black, 1));
                    p.setBrush(QColor(255, 240, 170));
                    p.drawRect(QRectF(14.5, 14.5, 14, 10));
                },
                {8, 8}};
    case crHand:
        return {[s](QPainter& p) { Hand(p, s * 0.75); }, {12, 8}};
    case crZoom:
        return {[s](QPainter& p) {
                    Magnifier(p, s * 0.75);
                    p.setPen(QPen(Qt::black, 1.6));
                    p.drawLine(QPointF(8, 13.5), QPointF(19, 13.5));
                    p.drawLine(QPointF(13.5, 8), QPointF(13.5, 19));
                },
                {13, 13}};
    case crColorSelect:
        return {[](QPainter& p) {
                    Crosshair(p, 8, 7);
                    p.setPen(QPen(Qt::black, 1));
                    p.setBrush(QColor(220, 60, 60));
                    p.drawRect(QRectF(15.5, 15.5, 6, 6));
                    p.setBrush(QColor(60, 160, 60));
                    p.drawRect(QRectF(21.5, 15.5, 6, 6));
                    p.setBrush(QColor(60, 90, 220));
                    p.drawRect(QRectF(15.5, 21.5, 6, 6));
                    p.setBrush(QColor(240, 210, 60));
                    p.drawRect(QRectF(21.5, 21.5, 6, 6));
                },
                {8, 8}};
    case crPen:
        // The nib's tip is at (0, 22), the lower edge of pixel row 21, hence the hot spot {0, 21}.
        return {[](QPainter& p) { PenNib(p, 22); }, {0, 21}};
    case crRotate:
        return {
            [s](QPainter& p) {
                QPainterPath arc;
                // Qt measures arc angles counter-clockwise from three o'clock. Starting at 120 and
                // sweeping 270 degrees ends at 390, the same as 30, so the gap lies between 30 and
                // 120 and the arrow head sits at about (24.7, 11).
                arc.arcMoveTo(QRectF(6, 6, s - 12, s - 12), 120);
                arc.arcTo(QRectF(6, 6, s - 12, s - 12), 120, 270);
                p.setBrush(Qt::NoBrush);
                p.setPen(Outline(Qt::white, 5));
                p.drawPath(arc);
                p.setPen(Outline(Qt::black, 2));
                p.drawPath(arc);
                QPointF end = arc.currentPosition();
                p.setBrush(Qt::black);
                p.drawPolygon(QPolygonF{end + QPointF(-6, -3), end + QPointF(4, -5), end + QPointF(1, 5)});
            },
            {kCursorSize / 2, kCursorSize / 2}};
    default:
        return {};
    }
}

} // namespace

QIcon CommandIcon(std::string_view CommandName) {
    const auto& drawings = IconDrawings();
    if (auto drawing = drawings.find(CommandName); drawing != drawings.end())
        return QIcon(Draw(kIconSize, drawing->second));
    return QIcon();
}

QCursor EditorCursor(int Number) {
    CursorPicture picture = CursorDrawing(Number);
    // Calling an empty std::function would throw, so numbers without a picture leave here with the
    // arrow.
    if (!picture.Paint)
        return QCursor(Qt::ArrowCursor);
    return QCursor(Draw(kCursorSize, picture.Paint), picture.HotSpot.x(), picture.HotSpot.y());
}

} // namespace markplate
