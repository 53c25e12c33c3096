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

// Moves and lines that go to the canvas (unless only the hit area is drawn) and to the hit canvas.
struct CurveSink {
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
    const CurveSink sink{View.Mode == dmAntialiasBase ? nullptr : &C, Hit};
    const std::vector<TPoint>& P = FPoints;
    const size_t n = P.size();
    auto device = [&](const TPoint& p) { return UnitsToDevice(View, p); };

    if ((FCurveType == ctCatmullRom || FCurveType == ctLegacy) && n < 3) {
        sink.MoveTo(device(P[0]));
        sink.LineTo(device(P[1]));
        return;
    }
    if (FCurveType == ctCatmullRom) {
        const bool closed = IsClosed();
        sink.MoveTo(device(P[0]));
        for (size_t k = 0; k + 1 < n; ++k) {
            const auto [a, b, c, d] = SpanPoints(P, k, closed);
            const int steps = SpanSteps(b, c);
            for (int i = 1; i < steps; ++i) {
                const double t = static_cast<double>(i) / steps;
                const TFloatPoint q = CatmullRom(a, b, c, d, t);
                sink.LineTo(FloatToDevice(View, q.X, q.Y));
            }
            sink.LineTo(device(P[k + 1]));
        }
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
        std::array<TFloatPoint, 4> w{v[0], v[1], v[2], v[3]};
        auto span = [&](int table) {
            for (const auto& basis : tables[table]) {
                double x = 0, y = 0;
                for (int k = 0; k < 4; ++k) {
                    x += w[k].X * basis[k];
                    y += w[k].Y * basis[k];
                }
                sink.LineTo(TPoint{Round(x), Round(y)});
            }
        };
        auto shift = [&] { w = {w[1], w[2], w[3], w[3]}; };
        sink.MoveTo(TPoint{Round(w[0].X), Round(w[0].Y)});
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
    for (Canvas* target : {sink.Main, sink.Hit}) {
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

} // namespace markplate
