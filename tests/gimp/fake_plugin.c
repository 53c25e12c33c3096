/* A stand-in plug-in library for the bridge's tests. It registers like the real one and, when asked to
 * process an image, notes what the host told it and paints a small block the tests can recognise:
 * pure blue (blue, green, red = 255, 0, 0) into a 24-bit image, index 1 into an 8-bit image with a
 * palette, grey level 200 into one without. Built three ways:
 *   default                 a working plug-in;
 *   FAKE_SILENT             RegisterPlugin describes no menu entry and returns 0;
 *   FAKE_NO_ENTRY_POINTS    the entry points are missing.
 * MARKPLATE_FAKE_LOG names a file that receives the notes. An image whose name contains "decline" is
 * left alone and ProcessImage returns 1, as when the user does not apply the drawing. */
#include "host/host_protocol.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define FAKE_EXPORT __attribute__((visibility("default")))

typedef struct FakeNotes {
    int32_t Calls;
    int32_t Action;
    int32_t OwnerWindow;
    int32_t Format;
    int32_t Width;
    int32_t Height;
    int32_t PaletteGiven;
    char Name[1024];
} FakeNotes;

static TPluginCallback gCallback;
static FakeNotes gNotes;

FAKE_EXPORT const FakeNotes* FakeLastNotes(void) {
    return &gNotes;
}

static void WriteLog(void) {
    const char* path = getenv("MARKPLATE_FAKE_LOG");
    FILE* file;
    if (path == NULL || path[0] == '\0')
        return;
    file = fopen(path, "a");
    if (file == NULL)
        return;
    fprintf(file, "name=%s\nowner=%d\nformat=%d\nsize=%dx%d\npalette=%d\n", gNotes.Name, gNotes.OwnerWindow,
            gNotes.Format, gNotes.Width, gNotes.Height, gNotes.PaletteGiven);
    fclose(file);
}

static void Paint(TPluginImage* Image) {
    int32_t x, y;
    for (y = 2; y < 6 && y < Image->Height; ++y) {
        unsigned char* row = (unsigned char*)Image->Pixels + (size_t)y * (size_t)Image->BytesPerLine;
        for (x = 3; x < 10 && x < Image->Width; ++x) {
            if (Image->PixelFormat == HostFormatBgr24) {
                row[3 * x] = 255;
                row[3 * x + 1] = 0;
                row[3 * x + 2] = 0;
            } else {
                row[x] = Image->Palette != NULL ? 1 : 200;
            }
        }
    }
}

#ifdef FAKE_NO_ENTRY_POINTS
#define REGISTER_NAME FakeRegister
#define PROCESS_NAME FakeProcess
#else
#define REGISTER_NAME RegisterPlugin
#define PROCESS_NAME ProcessImage
#endif

FAKE_EXPORT int32_t MARKPLATE_HOST_CALL REGISTER_NAME(TPluginCallback Callback) {
    gCallback = Callback;
    if (Callback == NULL)
        return 0;
#ifdef FAKE_SILENT
    return 0;
#else
    TPluginInfo info;
    memset(&info, 0, sizeof info);
    info.Action = PluginActionProcess;
    info.Category = "Plugins";
    /* "Text and vector graphics" with an e-acute in the code page, to see the text arrive as UTF-8. */
    info.Caption = "Text and vector graphics \xE9";
    info.Description = "Add text and vector grahics to the bitmap";
    return Callback(HostRegister, &info);
#endif
}

FAKE_EXPORT int32_t MARKPLATE_HOST_CALL PROCESS_NAME(int32_t Action, TPluginImage* Image) {
    TPluginImageEntry entry;
    memset(&gNotes, 0, sizeof gNotes);
    gNotes.Calls = 1;
    gNotes.Action = Action;
    gNotes.OwnerWindow = -1;
    gCallback(HostMainWindow, &gNotes.OwnerWindow);
    gNotes.Format = Image->PixelFormat;
    gNotes.Width = Image->Width;
    gNotes.Height = Image->Height;
    gNotes.PaletteGiven = Image->Palette != NULL;
    memset(&entry, 0, sizeof entry);
    while (gCallback(HostEnumImages, &entry) != 0) {
        if (entry.Pixels == Image->Pixels) {
            snprintf(gNotes.Name, sizeof gNotes.Name, "%s", entry.Name);
            break;
        }
        ++entry.Index;
    }
    WriteLog();
    if (Action != PluginActionProcess || strstr(gNotes.Name, "decline") != NULL)
        return 1;
    Paint(Image);
    return 0;
}
