#include "platform/metafile.h"

#include "platform/qt_canvas.h"
#include "platform/rasterising_canvas.h"
#include "platform/rounding.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPainter>
#include <QSvgGenerator>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <vector>

namespace markplate {

namespace {

QStringView LocalName(QStringView qualifiedName) {
    qsizetype colon = qualifiedName.lastIndexOf(u':');
    return colon < 0 ? qualifiedName : qualifiedName.mid(colon + 1);
}

// The embedded image formats the renderer may decode. Anything else in a data address (another SVG
// document, above all, which could name files of its own) is refused. The address must have exactly the
// form the renderer takes as data, "data:TYPE;base64,DIGITS": whatever it does not take as data, it
// opens as a file name.
// The most pixels the raster pictures inside one drawing may have together (8192 x 4096). A picture beyond
// what is left of it is not drawn.
constexpr int64_t kMaxEmbeddedImagePixels = int64_t{1} << 25;

// The picture's size must show in its header and fit into what the document's pictures have left of
// their budget, which it then takes: the renderer decodes every picture when it reads the document, and
// a few bytes of PNG can claim gigabytes.
bool IsEmbeddedRasterImage(QStringView address, int64_t& budget) {
    if (!address.startsWith(u"data:"))
        return false;
    qsizetype comma = address.indexOf(u',');
    if (comma < 0 || !address.left(comma + 1).endsWith(u";base64,"))
        return false;
    QStringView digits = address.mid(comma + 1);
    for (QChar c : digits)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'+' ||
              c == u'/' || c == u'=' || c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'))
            return false;
    QByteArray bytes = QByteArray::fromBase64(digits.toLatin1());
    auto startsWith = [&](const char* magic, qsizetype size) {
        return bytes.size() >= size && std::equal(magic, magic + size, bytes.constData());
    };
    if (!(startsWith("\x89PNG\r\n\x1a\n", 8) || startsWith("\xFF\xD8\xFF", 3) || startsWith("GIF87a", 6) ||
          startsWith("GIF89a", 6) || startsWith("BM", 2)))
        return false;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const QSize size = QImageReader(&buffer).size();
    if (!size.isValid())
        return false;
    const int64_t pixels = int64_t{size.width()} * size.height();
    if (pixels > budget)
        return false;
    budget -= pixels;
    return true;
}

bool IsReferenceAllowed(QStringView element, QStringView address, int64_t& imageBudget) {
    // The renderer reads an image's address as a file name even when it starts with "#".
    if (element == u"image")
        return IsEmbeddedRasterImage(address, imageBudget);
    return address.trimmed().startsWith(u'#');
}

// Replaces url(...) values that do not name an element of the document with "none".
QString WithoutOutsideUrls(const QString& text) {
    QString result;
    qsizetype done = 0;
    for (;;) {
        qsizetype start = text.indexOf(QLatin1String("url("), done, Qt::CaseInsensitive);
        if (start < 0)
            break;
        qsizetype close = text.indexOf(u')', start + 4);
        qsizetype end = close < 0 ? text.size() : close + 1;
        QStringView inside = QStringView(text).mid(start + 4, (close < 0 ? text.size() : close) - start - 4);
        inside = inside.trimmed();
        if (inside.startsWith(u'"') || inside.startsWith(u'\''))
            inside = inside.mid(1).trimmed();
        result += QStringView(text).mid(done, start - done);
        if (inside.startsWith(u'#'))
            result += QStringView(text).mid(start, end - start);
        else
            result += QLatin1String("none");
        done = end;
    }
    if (done == 0)
        return text;
    result += QStringView(text).mid(done);
    return result;
}

// A style sheet without imports and without addresses outside the document.
QString SelfContainedCss(const QString& css) {
    QString text = css;
    for (qsizetype at = text.indexOf(QLatin1String("@import"), 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(QLatin1String("@import"), at, Qt::CaseInsensitive)) {
        qsizetype end = text.indexOf(u';', at);
        text.remove(at, end < 0 ? text.size() - at : end + 1 - at);
    }
    return WithoutOutsideUrls(text);
}

} // namespace

std::optional<std::string> SelfContainedSvg(std::string_view Svg) {
    QXmlStreamReader reader(QByteArray::fromRawData(Svg.data(), static_cast<qsizetype>(Svg.size())));
    // As the renderer reads it: prefixes such as xlink need no declaration.
    reader.setNamespaceProcessing(false);
    QByteArray output;
    QXmlStreamWriter writer(&output);
    std::vector<bool> inStyle;
    int64_t imageBudget = kMaxEmbeddedImagePixels;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartDocument:
            writer.writeStartDocument();
            break;
        case QXmlStreamReader::EndDocument:
            writer.writeEndDocument();
            break;
        case QXmlStreamReader::StartElement: {
            QStringView element = LocalName(reader.qualifiedName());
            writer.writeStartElement(reader.qualifiedName().toString());
            for (const QXmlStreamAttribute& attribute : reader.attributes()) {
                QStringView name = attribute.qualifiedName();
                if (name == u"xml:base")
                    continue;
                if (LocalName(name) == u"href") {
                    if (IsReferenceAllowed(element, attribute.value(), imageBudget))
                        writer.writeAttribute(name.toString(), attribute.value().toString());
                    continue;
                }
                writer.writeAttribute(name.toString(), WithoutOutsideUrls(attribute.value().toString()));
            }
            inStyle.push_back(element == u"style");
            break;
        }
        case QXmlStreamReader::EndElement:
            writer.writeEndElement();
            if (!inStyle.empty())
                inStyle.pop_back();
            break;
        case QXmlStreamReader::Characters: {
            QString text = reader.text().toString();
            if (!inStyle.empty() && inStyle.back())
                text = SelfContainedCss(text);
            if (text.isEmpty())
                break; // a style sheet that held only imports
            if (reader.isCDATA())
                writer.writeCDATA(text);
            else
                writer.writeCharacters(text);
            break;
        }
        default:
            // Document type declarations, comments, processing instructions and entity references that
            // were not expanded carry nothing the picture needs.
            break;
        }
    }
    if (reader.hasError())
        return std::nullopt;
    return std::string(output.constData(), static_cast<size_t>(output.size()));
}

Metafile Metafile::FromBytes(std::string bytes) {
    Metafile result;
    result.bytes_ = std::move(bytes);
    if (result.bytes_.empty())
        return result;
    std::optional<std::string> drawable = SelfContainedSvg(result.bytes_);
    if (!drawable)
        return result;
    auto renderer = std::make_shared<QSvgRenderer>(
        QByteArray(drawable->data(), static_cast<qsizetype>(drawable->size())));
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
    // What was drawn can be read back, drawn again onto an image (a recording has no pixels).
    std::unique_ptr<RasterisingCanvas> canvas;
    bool finished = false;
};

MetafileRecorder::MetafileRecorder(int32_t width, int32_t height) : state_(std::make_unique<State>()) {
    QSize size(std::max(1, width), std::max(1, height));
    state_->buffer.open(QIODevice::WriteOnly);
    state_->generator.setOutputDevice(&state_->buffer);
    state_->generator.setSize(size);
    state_->generator.setViewBox(QRect(QPoint(0, 0), size));
    state_->canvas = std::make_unique<RasterisingCanvas>(std::make_unique<QtCanvas>(&state_->generator));
}

MetafileRecorder::~MetafileRecorder() = default;

Canvas& MetafileRecorder::GetCanvas() {
    return *state_->canvas;
}

Metafile MetafileRecorder::Finish() {
    if (state_->finished)
        return Metafile();
    state_->finished = true;
    static_cast<QtCanvas&>(state_->canvas->Target()).End();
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
