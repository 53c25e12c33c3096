// The editor window of an editing session over one host image: the diagram editor set up for a single page
// that exactly covers the image, with the image as a locked background picture, lengths in pixels, the
// commands that make no sense inside the host hidden, and, on closing, the offer to draw the page into
// the image.
#pragma once

#include "editor_ui/main_form.h"

#include <cstdint>
#include <string>

namespace markplate {

class TBaseObject;
class TPluginLinearBitmap;

// The length and checksum of an object's stored record: equal prints mean an unchanged object.
struct TRecordFingerprint {
    uint32_t Crc = 0;
    int64_t Size = 0;
    bool operator==(const TRecordFingerprint&) const = default;
};
TRecordFingerprint RecordFingerprint(const TBaseObject& Object);

// The page of an image of Width x Height pixels at a screen resolution: it spans pixel 0 to pixel
// Width - 1 at the rendering scale ScreenDPI / 64008, so one pixel is 64008 / ScreenDPI units. Raises an
// error for an image whose page does not fit page coordinates.
TPoint PageSizeForImage(int32_t Width, int32_t Height, int32_t ScreenDPI);

class TDesignerForm : public TMainForm {
    Q_OBJECT
public:
    // HostBitmap is the adapter over the host's image; it must outlive the window.
    explicit TDesignerForm(TPluginLinearBitmap& HostBitmap, QWidget* Parent = nullptr);

    // The image's name as the host gave it (UTF-8): the document's file name (in the program's code
    // page), the window caption and the application title.
    void SetImageName(const std::string& ImageNameUtf8);

    // Screen pixels per inch used to convert between pixels and page units; set when the window is shown.
    int32_t ScreenDPI = 96;
    TPluginLinearBitmap& HostBitmap;

    // Sets the current UI session's application title, from which the window takes its base caption; the
    // editing session makes that UI session.
    void FormCreate() override;
    void FormShow() override;
    bool FormCloseQuery() override;

    // Whether closing asks to apply: the page holds objects, or the stencil holds anything but the
    // unchanged picture of the host image (which the session never lets the user edit; should it ever
    // happen, that is a drawing too, never dropped without a question).
    bool HoldsDrawing();

    // Draws the first page into the host image, plain or antialiased, with whatever the stencil holds
    // besides the unchanged background picture, which goes first. On an error the image is as it was,
    // the background is shown again and the error passes on.
    void ApplyToHostImage(bool Antialias);

protected:
    // The screen's logical resolution, 96 when the platform reports none.
    virtual int32_t ReadScreenDPI() const;
    // The first window fits the screen's available area.
    void PlaceFirstWindow() override { FitToScreen(); }

private:
    void AddBackgroundPicture();
    // The stencil index of the background picture as it was added, or -1 when it is gone or changed.
    int32_t BackgroundIndex();

    const TBaseObject* FBackground = nullptr;
    TRecordFingerprint FBackgroundRecord;
};

} // namespace markplate
