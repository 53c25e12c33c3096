#include "objects/curve_line_object.h"

#include "model/draw_view.h"
#include "model/polygon_object.h"
#include "model/record_fields.h"
#include "model/units.h"
#include "persistence/stream.h"
#include "platform/canvas.h"
#include "platform/rounding.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace markplate {

namespace {

const char* const NotClosedMessage = "Curve must be closed Catmull-Rom spline or line segments";

// The cubic Lagrange basis through the nodes 0, 1, 2, 3, sampled at s = Base + i / 32 for i = 1 .. 32:
// tables 1, 2 and 3 of the legacy curve type. Computed once and shared.
using LegacyTable = std::array<std::array<double, 4>, 32>;
const std::array<LegacyTable, 3>& LegacyTables() {
    static const std::array<LegacyTable, 3> tables = [] {
        std::array<LegacyTable, 3> t{};
        for (int table = 0; table < 3; ++table)
            for (int i = 1; i <= 32; ++i) {
                double s = table + i / 32.0;
                t[table][i - 1] = {-(s - 1) * (s - 2) * (s - 3) / 6, s * (s - 2) * (s - 3) / 2,
                                   -s * (s - 1) * (s - 3) / 2, s * (s - 1) * (s - 2) / 6};
            }
        return t;
    }();
    return tables;
}

TFloatPoint Midpoint(TPoint A, TPoint B) {
    return TFloatPoint{(static_cast<double>(A.X) + B.X) / 2, (static_cast<double>(A.Y) + B.Y) / 2};
}

// A span of more than 1,300 inches (only damaged files have one) is not split finer than this, so that
// drawing it cannot take millions of lines.
constexpr double kMaxSpanSteps = 65536;

// Steps of a Catmull-Rom span: 50 per inch of chord, whatever the zoom.
int SpanSteps(const TFloatPoint& B, const TFloatPoint& C) {
    return static_cast<int>(std::min(std::floor(FloatDistance(B, C) / UnitsPerInch * 50), kMaxSpanSteps));
}

// The four points of Catmull-Rom span K (from P[K] to P[K + 1]).
std::array<TFloatPoint, 4> SpanPoints(const std::vector<TPoint>& P, size_t K, bool Closed) {
    const size_t n = P.size();
    size_t a, d;
    if (Closed) {
        const size_t m = n - 1;
        a = (K + m - 1) % m;
        d = (K + 2) % m;
    } else {
        a = K == 0 ? 0 : K - 1;
        d = K + 2 < n ? K + 2 : n - 1;
    }
    return {IntToFloatPoint(P[a]), IntToFloatPoint(P[K]), IntToFloatPoint(P[K + 1]), IntToFloatPoint(P[d])};
}

// The device box where lines can show on the canvases given, widened by their pens; nothing when one of
// them shows everything (a recording without a clip, a turned surface).
std::optional<TRect> SeenBounds(const Canvas* Main, const Canvas* Hit) {
    std::optional<TRect> seen;
    int margin = 0;
    for (const Canvas* target : {Main, Hit}) {
        if (target == nullptr)
            continue;
        const std::optional<TRect> bounds = target->VisibleBounds();
        if (!bounds)
            return std::nullopt;
        seen = seen ? TRect{std::min(seen->Left, bounds->Left), std::min(seen->Top, bounds->Top),
                            std::max(seen->Right, bounds->Right), std::max(seen->Bottom, bounds->Bottom)}
                    : *bounds;
        margin = std::max(margin, target->GetPen().Width);
    }
    if (seen) {
        const int grow = margin + 2;
        seen = TRect{Saturate(int64_t{seen->Left} - grow), Saturate(int64_t{seen->Top} - grow),
                     Saturate(int64_t{seen->Right} + grow), Saturate(int64_t{seen->Bottom} + grow)};
    }
    return seen;
}

bool BoxMisses(double Left, double Top, double Right, double Bottom, const TRect& Seen) {
    return Right < Seen.Left || Left > Seen.Right || Bottom < Seen.Top || Top > Seen.Bottom;
}

// Moves and lines that go to the canvas (unless only the hit area is drawn) and to the hit canvas.
//
// Every line is stroked on its own, so two kinds of lines can be left out without changing a pixel:
//   - a line that misses Seen (the surfaces' box widened by the pens): the pen moves past it instead;
//   - a line to the point the pen stands on, right after that same dot was drawn (the pens are opaque).
// A curve far larger than the surface puts thousands of its steps outside it, or, seen from far away,
// onto one device point; each would otherwise cost a stroke.
struct CurveSink {
    Canvas* Main;
    Canvas* Hit;
    std::optional<TRect> Seen;
    TPoint Pen{};
    bool StandsOnDot = false;
    bool MovePending = false;

    void MoveTo(TPoint P) {
        Pen = P;
        StandsOnDot = false;
        MovePending = true;
    }
    void LineTo(TPoint P) {
        if (Seen && BoxMisses(std::min(Pen.X, P.X), std::min(Pen.Y, P.Y), std::max(Pen.X, P.X),
                              std::max(Pen.Y, P.Y), *Seen)) {
            MoveTo(P);
            return;
        }
        const bool dot = P == Pen;
        if (dot && StandsOnDot)
            return;
        Flush();
        if (Main)
            Main->LineTo(P.X, P.Y);
        if (Hit)
            Hit->LineTo(P.X, P.Y);
        Pen = P;
        StandsOnDot = dot;
    }
    // Leaves the canvases' pens where this one's stands.
    void Flush() {
        if (!MovePending)
            return;
        if (Main)
            Main->MoveTo(Pen.X, Pen.Y);
        if (Hit)
            Hit->MoveTo(Pen.X, Pen.Y);
        MovePending = false;
    }
};

// Moves and lines that go to both canvases as they are.
struct BothCanvases {
    Canvas* Main;
    Canvas* Hit;
    void MoveTo(TPoint P) const {
        if (Main)
            Main->MoveTo(P.X, P.Y);
        if (Hit)
            Hit->MoveTo(P.X, P.Y);
    }
    void LineTo(TPoint P) const {
        if (Main)
            Main->LineTo(P.X, P.Y);
        if (Hit)
            Hit->LineTo(P.X, P.Y);
    }
};

// The steps of one Catmull-Rom span, fed to a sink as if each were computed and drawn in turn, without
// computing most of them when the span is far larger than what shows of it.
//
// The span from B to C is the cubic Bezier curve with control points B, B + (C - A) / 6, C - (D - B) / 6
// and C; any stretch of it lies in the convex hull of its own four control points. For a stretch of steps
// i0..i1 (t = i / Steps) whose hull's device box
//   - misses the seen box: every line between its steps misses too and the sink would only move its pen,
//     so only the first step (the line from outside may reach in) and the last are given;
//   - lies inside one device pixel: every step rounds to that pixel, and the sink keeps at most two of
//     a run of lines to one point, so that point is given at most twice;
//   - otherwise the stretch is halved, down to a few steps that are computed one by one.
// The sink receives the very calls it would from all the steps, so the pixels do not change.
struct SpanWalker {
    const TDrawView& View;
    CurveSink& Sink;
    std::array<TFloatPoint, 4> Span; // A, B, C, D
    std::array<TFloatPoint, 4> Bezier;
    int Steps;
    double Slack; // device pixels of rounding error allowed for when a stretch is judged

    SpanWalker(const TDrawView& V, CurveSink& S, const std::array<TFloatPoint, 4>& P, int N)
        : View(V), Sink(S), Span(P), Steps(N) {
        const auto [a, b, c, d] = P;
        Bezier = {b, TFloatPoint{b.X + (c.X - a.X) / 6, b.Y + (c.Y - a.Y) / 6},
                  TFloatPoint{c.X - (d.X - b.X) / 6, c.Y - (d.Y - b.Y) / 6}, c};
        double largest = 1;
        for (const TFloatPoint& p : P)
            largest = std::max({largest, std::abs(p.X), std::abs(p.Y)});
        Slack = 1e-6 + 1e-9 * largest * std::max(std::abs(View.ScaleX), std::abs(View.ScaleY));
    }

    TPoint StepPoint(int I) const {
        const TFloatPoint q = CatmullRom(Span[0], Span[1], Span[2], Span[3], static_cast<double>(I) / Steps);
        return FloatToDevice(View, q.X, q.Y);
    }

    TFloatPoint BezierAt(double T) const {
        const double u = 1 - T;
        const double w0 = u * u * u, w1 = 3 * u * u * T, w2 = 3 * u * T * T, w3 = T * T * T;
        return {w0 * Bezier[0].X + w1 * Bezier[1].X + w2 * Bezier[2].X + w3 * Bezier[3].X,
                w0 * Bezier[0].Y + w1 * Bezier[1].Y + w2 * Bezier[2].Y + w3 * Bezier[3].Y};
    }

    TFloatPoint SlopeAt(double T) const {
        const double u = 1 - T;
        const double w0 = 3 * u * u, w1 = 6 * u * T, w2 = 3 * T * T;
        return {w0 * (Bezier[1].X - Bezier[0].X) + w1 * (Bezier[2].X - Bezier[1].X) +
                    w2 * (Bezier[3].X - Bezier[2].X),
                w0 * (Bezier[1].Y - Bezier[0].Y) + w1 * (Bezier[2].Y - Bezier[1].Y) +
                    w2 * (Bezier[3].Y - Bezier[2].Y)};
    }

    // Steps First..Last, in order.
    void Walk(int First, int Last) {
        if (Last - First < 4) {
            for (int i = First; i <= Last; ++i)
                Sink.LineTo(StepPoint(i));
            return;
        }
        // The stretch's own control points, in device pixels before the offset.
        const double t0 = static_cast<double>(First) / Steps, t1 = static_cast<double>(Last) / Steps;
        const TFloatPoint p0 = BezierAt(t0), p3 = BezierAt(t1), s0 = SlopeAt(t0), s3 = SlopeAt(t1);
        const double third = (t1 - t0) / 3;
        const std::array<TFloatPoint, 4> hull{p0, TFloatPoint{p0.X + s0.X * third, p0.Y + s0.Y * third},
                                              TFloatPoint{p3.X - s3.X * third, p3.Y - s3.Y * third}, p3};
        double left = std::numeric_limits<double>::infinity(), top = left, right = -left, bottom = -left;
        for (const TFloatPoint& p : hull) {
            left = std::min(left, p.X * View.ScaleX);
            right = std::max(right, p.X * View.ScaleX);
            top = std::min(top, p.Y * View.ScaleY);
            bottom = std::max(bottom, p.Y * View.ScaleY);
        }
        if (!(left <= right) || !(top <= bottom)) { // a scale that is not a number: step by step
            for (int i = First; i <= Last; ++i)
                Sink.LineTo(StepPoint(i));
            return;
        }
        if (Sink.Seen && BoxMisses(left + View.OffsetX - 1, top + View.OffsetY - 1, right + View.OffsetX + 1,
                                   bottom + View.OffsetY + 1, *Sink.Seen)) {
            Sink.LineTo(StepPoint(First));
            Sink.LineTo(StepPoint(Last));
            return;
        }
        // Rounding sends a value to the pixel whose cell [k - 0.5, k + 0.5] holds it.
        auto oneCell = [&](double Low, double High) {
            return std::floor(Low - Slack + 0.5) == std::floor(High + Slack + 0.5) && std::abs(Low) < 1e9 &&
                   std::abs(High) < 1e9;
        };
        if (oneCell(left, right) && oneCell(top, bottom)) {
            const TPoint point = StepPoint(First);
            Sink.LineTo(point);
            Sink.LineTo(point);
            return;
        }
        const int middle = First + (Last - First) / 2;
        Walk(First, middle);
        Walk(middle + 1, Last);
    }
};

} // namespace

TCurveLineObject::TCurveLineObject() {
    FLinkPoints.clear();
}

void TCurveLineObject::InitNew(const TBaseObject* Template) {
    FLineWidth = DefaultLineWidth;
    FName = DefaultName();
    FCurveType = ctCatmullRom;
    FPoints.clear();
    FLinkPoints.clear();
    if (Template != nullptr)
        Assign(*Template);
}

std::unique_ptr<TBaseObject> TCurveLineObject::CreateBlank() const {
    return std::make_unique<TCurveLineObject>();
}

void TCurveLineObject::Assign(const TAssignObject& Source) {
    TBaseLineObject::Assign(Source);
    if (const auto* curve = dynamic_cast<const TCurveLineObject*>(&Source); curve != nullptr && curve != this)
        FPoints = curve->FPoints;
}

// ---- Records and properties ----

void TCurveLineObject::VisitRecord(TRecordFields& F) {
    TBaseLineObject::VisitRecord(F);
    if (F.Version() >= 16)
        F.UInt8("FCurveType", FCurveType);
    else
        FCurveType = ctLegacy;
    if (F.Fills()) {
        F.Points("FPoints", FPoints);
        return;
    }
    // A record holds at most 65535 points; any beyond are not stored.
    std::vector<TPoint> stored(FPoints.begin(),
                               FPoints.begin() + std::min<ptrdiff_t>(std::ssize(FPoints), 65535));
    F.Points("FPoints", stored);
}

TPropertyValue TCurveLineObject::GetProperty(int Id) const {
    switch (Id) {
    case propNoSideAnchors:
        return int32_t{0};
    case propCurveType:
        return int32_t{FCurveType};
    default:
        return TBaseLineObject::GetProperty(Id);
    }
}

void TCurveLineObject::SetProperty(int Id, const TPropertyValue& Value) {
    switch (Id) {
    case propCurveType:
        FCurveType = static_cast<uint8_t>(Value.AsInt());
        break;
    case propNoSideAnchors:
    case propLinkPoints:
        // Nothing glues to a curve.
        break;
    default:
        TBaseLineObject::SetProperty(Id, Value);
        break;
    }
}

TPropertyMask TCurveLineObject::GetPropertyMask() const {
    return 0x1046A0F1;
}

// ---- Geometry ----

void TCurveLineObject::UpdateBounds() {
    FRect = PointsBounds(FPoints);
}

bool TCurveLineObject::IsClosed() const {
    return !FPoints.empty() && FPoints.front() == FPoints.back();
}

void TCurveLineObject::MoveHandle(int32_t DX, int32_t DY, TPoint& Moved, uint8_t, TPoint Grid, int Handle) {
    if (FPoints.size() < 2)
        FPoints = {FRect.TopLeft(), FRect.BottomRight()};
    if (Handle <= 0) {
        Moved = Handle == 0 ? TPoint{SnapToGrid(DX, Grid.X), SnapToGrid(DY, Grid.Y)} : TPoint{DX, DY};
        FRect.Left = Saturate(int64_t{FRect.Left} + Moved.X);
        FRect.Right = Saturate(int64_t{FRect.Right} + Moved.X);
        FRect.Top = Saturate(int64_t{FRect.Top} + Moved.Y);
        FRect.Bottom = Saturate(int64_t{FRect.Bottom} + Moved.Y);
        for (TPoint& p : FPoints) {
            p.X = Saturate(int64_t{p.X} + Moved.X);
            p.Y = Saturate(int64_t{p.Y} + Moved.Y);
        }
    } else {
        Moved = TPoint{0, 0};
        if (static_cast<size_t>(Handle) > FPoints.size())
            return;
        TPoint& p = FPoints[static_cast<size_t>(Handle) - 1];
        TPoint np{SnapToGrid(Saturate(int64_t{p.X} + DX), Grid.X),
                  SnapToGrid(Saturate(int64_t{p.Y} + DY), Grid.Y)};
        Moved = TPoint{np.X - p.X, np.Y - p.Y};
        p = np;
        UpdateBounds();
    }
    NotifyLinkedConnectors();
}

int TCurveLineObject::InsertPoint(int Handle) {
    if (FPoints.size() >= kMaxCurvePoints)
        throw Exception("No more points allowed");
    if (Handle < 1 || static_cast<size_t>(Handle) > FPoints.size())
        return Handle;
    const int k = Handle == 1 ? 1 : Handle + 1;
    const TPoint copy = FPoints[static_cast<size_t>(Handle) - 1];
    FPoints.insert(FPoints.begin() + (k - 1), copy);
    return k;
}

void TCurveLineObject::ScaleBy(TPoint Origin, double FX, double FY) {
    for (TPoint& p : FPoints) {
        p.X = Round(FX * (static_cast<double>(p.X) - Origin.X) + Origin.X);
        p.Y = Round(FY * (static_cast<double>(p.Y) - Origin.Y) + Origin.Y);
    }
    TBaseLineObject::ScaleBy(Origin, FX, FY);
}

void TCurveLineObject::RotateFlip(bool MirrorX, bool MirrorY, TPoint Center, double Angle) {
    const TFloatPoint center = IntToFloatPoint(Center);
    for (TPoint& p : FPoints) {
        if (Angle != 0)
            p = RoundFloatPoint(RotatePoint(IntToFloatPoint(p), center, Angle));
        if (MirrorX)
            p.X = 2 * Center.X - p.X;
        if (MirrorY)
            p.Y = 2 * Center.Y - p.Y;
    }
    UpdateBounds();
    NotifyLinkedConnectors();
}

// ---- Drawing ----

void TCurveLineObject::Draw(Canvas& C, const TDrawView& View, int Index) {
    TTextObject::Draw(C, View, Index);
    if (FLineColor == clNone)
        C.SetPenStyle(PenStyle::Clear);
    else
        C.SetPen(Pen{PenStyle::Solid, FLineColor, Round(static_cast<long double>(FLineWidth) * View.ScaleX)});
    Canvas* hit = View.HitCanvas;
    if (hit != nullptr)
        hit->SetPen(Pen{PenStyle::Solid, HitColor(Index, 0),
                        FLineColor == clNone ? 0 : std::max(C.GetPen().Width, 3)});
    if (FPoints.size() >= 2)
        DrawCurve(C, View, hit);
    if (!FText.empty()) {
        C.SetBrush(Brush::SolidBrush(clWhite));
        C.FillRect(FTextRect);
        TTextObject::Draw(C, View, Index);
    }
    FNeedsFinePass = true;
}

void TCurveLineObject::DrawCurve(Canvas& C, const TDrawView& View, Canvas* Hit) {
    Canvas* const main = View.Mode == dmAntialiasBase ? nullptr : &C;
    const std::vector<TPoint>& P = FPoints;
    const size_t n = P.size();
    auto device = [&](const TPoint& p) { return UnitsToDevice(View, p); };

    if ((FCurveType == ctCatmullRom || FCurveType == ctLegacy) && n < 3) {
        const BothCanvases both{main, Hit};
        both.MoveTo(device(P[0]));
        both.LineTo(device(P[1]));
        return;
    }
    if (FCurveType == ctCatmullRom) {
        // A span is split by its length in units, whatever the zoom, so one span can take tens of thousands
        // of steps: the walker computes only those that can make a difference.
        const bool closed = IsClosed();
        CurveSink sink{main, Hit, SeenBounds(main, Hit)};
        sink.MoveTo(device(P[0]));
        for (size_t k = 0; k + 1 < n; ++k) {
            const std::array<TFloatPoint, 4> span = SpanPoints(P, k, closed);
            const int steps = SpanSteps(span[1], span[2]);
            if (steps > 1)
                SpanWalker(View, sink, span, steps).Walk(1, steps - 1);
            sink.LineTo(device(P[k + 1]));
        }
        sink.Flush();
        return;
    }
    if (FCurveType == ctLegacy) {
        std::vector<TFloatPoint> v;
        if (n == 3)
            v = {IntToFloatPoint(P[0]), Midpoint(P[0], P[1]), IntToFloatPoint(P[1]), Midpoint(P[1], P[2]),
                 IntToFloatPoint(P[2])};
        else if (n == 4)
            v = {IntToFloatPoint(P[0]), IntToFloatPoint(P[1]), Midpoint(P[1], P[2]), IntToFloatPoint(P[2]),
                 IntToFloatPoint(P[3])};
        else
            for (const TPoint& p : P)
                v.push_back(IntToFloatPoint(p));
        for (TFloatPoint& p : v)
            p = TFloatPoint{p.X * View.ScaleX + View.OffsetX, p.Y * View.ScaleY + View.OffsetY};
        const auto& tables = LegacyTables();
        const BothCanvases both{main, Hit};
        std::array<TFloatPoint, 4> w{v[0], v[1], v[2], v[3]};
        auto span = [&](int table) {
            for (const auto& basis : tables[table]) {
                double x = 0, y = 0;
                for (int k = 0; k < 4; ++k) {
                    x += w[k].X * basis[k];
                    y += w[k].Y * basis[k];
                }
                both.LineTo(TPoint{Round(x), Round(y)});
            }
        };
        auto shift = [&] { w = {w[1], w[2], w[3], w[3]}; };
        both.MoveTo(TPoint{Round(w[0].X), Round(w[0].Y)});
        span(0);
        span(1);
        shift();
        const size_t m = v.size();
        for (size_t i = 4; i + 1 < m; ++i) {
            w[3] = v[i];
            span(1);
            shift();
        }
        w[3] = v[m - 1];
        span(1);
        span(2);
        return;
    }
    // Bezier chains and line segments: the point array padded with the last point to 1 + 3k entries.
    const size_t length = static_cast<size_t>(RoundUpToMultiple(static_cast<int32_t>(n - 1), 3)) + 1;
    std::vector<TPoint> points;
    points.reserve(length);
    for (size_t i = 0; i < length; ++i)
        points.push_back(device(P[std::min(i, n - 1)]));
    for (Canvas* target : {main, Hit}) {
        if (target == nullptr)
            continue;
        if (FCurveType == ctBezier)
            target->PolyBezier(points);
        else
            target->Polyline(points);
    }
}

void TCurveLineObject::DrawHandles(Canvas& C, const TDrawView& View, int Index) {
    if (!FSelected)
        return;
    std::vector<THandleSpot> handles;
    handles.reserve(FPoints.size());
    for (const TPoint& p : FPoints)
        handles.push_back({static_cast<int>(handles.size()) + 1, UnitsToDevice(View, p)});
    DrawHandleSquares(C, View, Index, handles);
}

// ---- Conversion ----

std::unique_ptr<TPolygonObject> TCurveLineObject::ConvertToPolygon() const {
    const size_t n = FPoints.size();
    if ((FCurveType != ctCatmullRom && FCurveType != ctLineSegments) || n <= 3 || !IsClosed())
        throw Exception(NotClosedMessage);
    auto polygon = TBaseObject::CreateNew<TPolygonObject>(this);

    std::vector<TFloatPoint> v;
    if (FCurveType == ctLineSegments) {
        for (size_t i = 0; i + 1 < n; ++i)
            v.push_back(IntToFloatPoint(FPoints[i]));
    } else {
        for (size_t k = 0; k + 1 < n; ++k) {
            const auto [a, b, c, d] = SpanPoints(FPoints, k, true);
            const int steps = SpanSteps(b, c);
            if (steps == 0)
                continue;
            for (int i = 1; i < steps; ++i)
                v.push_back(CatmullRom(a, b, c, d, static_cast<double>(i) / steps));
            v.push_back(c);
        }
    }

    for (size_t i = v.size(); i-- > 0;) {
        if (v.size() < 3)
            break;
        const size_t prev = (i + v.size() - 1) % v.size();
        const size_t next = (i + 1) % v.size();
        if (DistanceToSegment(v[i], v[prev], v[next]) < 4)
            v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
    }
    while (v.size() > 65535) {
        std::vector<TFloatPoint> even;
        even.reserve(v.size() / 2 + 1);
        for (size_t i = 0; i < v.size(); i += 2)
            even.push_back(v[i]);
        v = std::move(even);
    }

    double minX = std::numeric_limits<double>::infinity(), minY = minX;
    double maxX = -minX, maxY = -minX;
    for (const TFloatPoint& p : v) {
        minX = std::min(minX, p.X);
        minY = std::min(minY, p.Y);
        maxX = std::max(maxX, p.X);
        maxY = std::max(maxY, p.Y);
    }
    // A curve whose points share one x or one y encloses nothing.
    if (v.size() < 3 || !(maxX > minX) || !(maxY > minY))
        throw Exception(NotClosedMessage);
    polygon->FRect = RoundFloatRect(TFloatRect{minX, minY, maxX, maxY});
    TFloatPointArray vertices;
    vertices.reserve(v.size());
    for (const TFloatPoint& p : v)
        vertices.push_back(TFloatPoint{(p.X - minX) / (maxX - minX), (p.Y - minY) / (maxY - minY)});
    polygon->FLinkPoints = std::move(vertices);
    return polygon;
}

TCanvasCursor TCurveLineObject::HandleCursor(int Handle) const {
    return Handle > 0 ? ccMove : TBaseLineObject::HandleCursor(Handle);
}

std::string TCurveLineObject::DragHint(int /*Unit*/) const {
    return FName + ". Left+right click to add point";
}

void TCurveLineObject::BeginCreate(TPoint At) {
    TBaseLineObject::BeginCreate(At);
    FPoints = {At, At};
    UpdateBounds();
}

int TCurveLineObject::InsertPointAfter(int Handle) {
    return InsertPoint(Handle);
}

} // namespace markplate
