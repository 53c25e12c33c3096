/*
 * Holds the fixed table of drawing tools and gives it out as a whole, in toolbar order, or one row
 * by command name. A row ties a command to the function that creates its object, the canvas
 * pointer, the icon painter and the extra hint lines. Creators and painters are plain function
 * pointers, so a reader of the table needs none of the object classes included here.
 */
#include "editor/drawing_tools.h"

#include "model/ellipse_object.h"
#include "model/rectangle_object.h"
#include "model/text_object.h"
#include "objects/axis_line_object.h"
#include "objects/curve_line_object.h"
#include "objects/straight_line_object.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

namespace markplate {

namespace {

// The instances for the different classes share one signature, TDrawClass, which lets a row store
// a pointer to any of them.
template <class T> std::unique_ptr<TBaseObject> CreateOf(const TBaseObject* Template) {
    return TBaseObject::CreateNew<T>(Template);
}

// A round-capped pen for the line icons.
QPen Outline(const QColor& Color, qreal Width) {
    QPen pen(Color, Width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Has to live as long as the table: the rows hold spans that refer to this array and don't copy
// it.
constexpr const char* kLineHint[] = {"Left+right click to add point"};

// Values stand in the field order of TDrawingTool. The lambdas must capture nothing, or they
// wouldn't convert to TIconPainter.
const TDrawingTool kDrawingTools[] = {
    {cmd::DrawLine, &CreateOf<TStraightLineObject>, crColorSelect,
     [](QPainter& p) {
         p.setPen(Outline(Qt::black, 1.5));
         p.drawLine(QPointF(2, 14), QPointF(14, 2));
     },
     kLineHint},
    {cmd::DrawArrow, &CreateOf<TArrowObject>, crColorSelect,
     [](QPainter& p) {
         p.setPen(Outline(Qt::black, 1.5));
         // The shaft stops at (12, 4), short of the tip at (14.5, 1.5), so its round end stays
         // hidden under the filled head.
         p.drawLine(QPointF(2, 14), QPointF(12, 4));
         p.setBrush(Qt::black);
         p.drawPolygon(QPolygonF{{14.5, 1.5}, {13.5, 8}, {8, 2.5}});
     },
     kLineHint},
    {cmd::DrawConnector, &CreateOf<TConnectorObject>, crColorSelect,
     [](QPainter& p) {
         p.setPen(QPen(QColor(40, 40, 160), 1));
         p.setBrush(QColor(200, 210, 255));
         // The half offsets centre the 1 wide pen on whole pixels: the left edge at 0.5 covers 0
         // to 1.
         p.drawRect(QRectF(0.5, 0.5, 5, 5));
         p.drawRect(QRectF(10.5, 10.5, 5, 5));
         p.setPen(Outline(Qt::black, 1.3));
         p.setBrush(Qt::NoBrush);
         p.drawPolyline(QPolygonF{{6, 3}, {9, 3}, {9, 13}, {10, 13}});
     },
     kLineHint},
    {cmd::DrawCurve, &CreateOf<TCurveLineObject>, crColorSelect,
     [](QPainter& p) {
         QPainterPath path(QPointF(1, 13));
         // The control points at y = -2 and y = 18 lie outside the icon square, but the curve
         // itself stays between y = 13 and y = 3.
         path.cubicTo(QPointF(5, -2), QPointF(10, 18), QPointF(15, 3));
         p.setPen(Outline(Qt::black, 1.5));
         p.drawPath(path);
     },
     kLineHint},
    {cmd::InsertText,
     &CreateOf<TTextObject>,
     crColorSelect,
     [](QPainter& p) {
         QFont font("Liberation Sans");
         font.setPixelSize(15);
         font.setBold(true);
         p.setFont(font);
         p.setPen(QColor(0, 0, 120));
         p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, "T");
     },
     {}},
    {cmd::DrawRectangle,
     &CreateOf<TRectangleObject>,
     crColorSelect,
     [](QPainter& p) {
         p.setPen(Outline(Qt::black, 1));
         p.setBrush(QColor(255, 240, 170));
         p.drawRect(QRectF(1.5, 3.5, 13, 9));
     },
     {}},
    {cmd::DrawEllipse,
     &CreateOf<TEllipseObject>,
     crColorSelect,
     [](QPainter& p) {
         p.setPen(Outline(Qt::black, 1));
         p.setBrush(QColor(190, 230, 190));
         p.drawEllipse(QRectF(1.5, 3.5, 13, 9));
     },
     {}},
};

} // namespace

std::span<const TDrawingTool> DrawingTools() {
    return kDrawingTools;
}

const TDrawingTool* FindDrawingTool(std::string_view Command) {
    // Compares characters, not addresses, since one side is a string_view. The row belongs to the
    // static table, so callers may keep the pointer.
    for (const TDrawingTool& tool : kDrawingTools)
        if (Command == tool.Command)
            return &tool;
    return nullptr;
}

} // namespace markplate
