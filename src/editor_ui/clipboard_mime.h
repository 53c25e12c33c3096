// What a copy puts on the clipboard: the diagram block taken at copy time, with the SVG drawing and the
// picture of the copied objects rendered only when a program asks for them.
#pragma once

#include "editor/clipboard.h"

#include <QByteArray>
#include <QImage>
#include <QMimeData>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace markplate {

class TEditorCore;

class TDiagramMimeData : public QMimeData {
    Q_OBJECT
public:
    // Block is the diagram block; Form the window whose document and settings the pictures are drawn
    // with (once it is gone, only the block is offered).
    TDiagramMimeData(QByteArray Block, QWidget* Form, TEditorCore* Core);

    const QByteArray& Block() const { return FBlock; }
    // The window that copied; null once it is gone.
    const QWidget* Form() const { return FForm.data(); }

    QStringList formats() const override;
    bool hasFormat(const QString& MimeType) const override;

    // A plain copy holding every format rendered now, which needs nothing of the editor any more. The
    // formats that fail to render are left out.
    QMimeData* RenderAll() const;

protected:
    QVariant retrieveData(const QString& MimeType, QMetaType Type) const override;

private:
    // Renders on first use; nothing when the window is gone or the drawing cannot be rendered.
    const QByteArray* Svg() const;
    const QImage* Picture() const;
    const QByteArray* Png() const;

    QByteArray FBlock;
    QPointer<QWidget> FForm;
    // The window's core, used only while the window lives.
    TEditorCore* FCore = nullptr;
    // What was rendered, kept for further requests. An empty value means rendering failed.
    mutable std::optional<QByteArray> FSvg;
    mutable std::optional<QImage> FPicture;
    mutable std::optional<QByteArray> FPng;
};

} // namespace markplate
