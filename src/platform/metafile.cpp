#include "platform/metafile.h"

#include "platform/qt_canvas.h"
#include "platform/rounding.h"

#include <QBuffer>
#include <QByteArray>
#include <QPainter>
#include <QSvgGenerator>
#include <QSvgRenderer>

#include <algorithm>

namespace markplate {

Metafile Metafile::FromBytes(std::string bytes) {
    Metafile result;
    result.bytes_ = std::move(bytes);
    if (result.bytes_.empty())
        return result;
    auto renderer = std::make_shared<QSvgRenderer>(
        QByteArray(result.bytes_.data(), static_cast<qsizetype>(result.bytes_.size())));
    if (!renderer->isValid())
        return result;
    // The view box is the picture's own coordinate space (the width and height when it has none).
    QSizeF size = renderer->viewBoxF().size();
    if (size.isEmpty())
        size = renderer->defaultSize();
    result.width_ = std::clamp(Round(size.width()), 0, INT32_MAX);
    result.height_ = std::clamp(Round(size.height()), 0, INT32_MAX);
    result.renderer_ = std::move(renderer);
    return result;
}

bool Metafile::IsValid() const {
    return renderer_ != nullptr;
}

void Metafile::Draw(Canvas& canvas, const TRect& dest) const {
    canvas.DrawMetafile(dest, *this);
}

void Metafile::Render(QPainter& painter, const QRectF& target) const {
    if (!renderer_)
        return;
    QRectF box = target.normalized();
    if (box.isEmpty())
        return;
    painter.save();
    if (target.width() < 0 || target.height() < 0) {
        QPointF centre = box.center();
        painter.translate(centre);
        painter.scale(target.width() < 0 ? -1 : 1, target.height() < 0 ? -1 : 1);
        painter.translate(-centre);
    }
    renderer_->render(&painter, box);
    painter.restore();
}

struct MetafileRecorder::State {
    QBuffer buffer;
    QSvgGenerator generator;
    std::unique_ptr<QtCanvas> canvas;
    bool finished = false;
};

MetafileRecorder::MetafileRecorder(int32_t width, int32_t height) : state_(std::make_unique<State>()) {
    QSize size(std::max(1, width), std::max(1, height));
    state_->buffer.open(QIODevice::WriteOnly);
    state_->generator.setOutputDevice(&state_->buffer);
    state_->generator.setSize(size);
    state_->generator.setViewBox(QRect(QPoint(0, 0), size));
    state_->canvas = std::make_unique<QtCanvas>(&state_->generator);
}

MetafileRecorder::~MetafileRecorder() = default;

Canvas& MetafileRecorder::GetCanvas() {
    return *state_->canvas;
}

Metafile MetafileRecorder::Finish() {
    if (state_->finished)
        return Metafile();
    state_->finished = true;
    state_->canvas->End();
    const QByteArray& data = state_->buffer.data();
    return Metafile::FromBytes(std::string(data.constData(), static_cast<size_t>(data.size())));
}

Metafile MirrorMetafile(const Metafile& source, bool mirrorX, bool mirrorY) {
    if (!source.IsValid() || (!mirrorX && !mirrorY))
        return source;
    int32_t w = source.Width();
    int32_t h = source.Height();
    MetafileRecorder recorder(w, h);
    TRect dest{mirrorX ? w : 0, mirrorY ? h : 0, mirrorX ? 0 : w, mirrorY ? 0 : h};
    recorder.GetCanvas().DrawMetafile(dest, source);
    return recorder.Finish();
}

} // namespace markplate
