/* A stand-in plug-in for testing the host side of `markplate edit` without a person at the screen. It
 * registers like the real one, writes what the host told it into the file FAKE_PLUGIN_REPORT, and, when
 * FAKE_PLUGIN_MODE is "apply", paints pixel (1, 1) (in a colour image red, or the colour FAKE_PLUGIN_PAINT
 * gives as "R G B"; index 2 in an 8-bit one) and answers that the drawing was applied; otherwise it answers
 * 1 and leaves the image alone. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef int32_t (*HostCallback)(int32_t Code, void* Data);

typedef struct {
    const char* Category;
    const char* Caption;
    const char* Description;
    int32_t Action;
} PluginInfo;

typedef struct {
    int32_t Width, Height, BytesPerLine, PixelFormat;
    void* Pixels;
    void* Palette;
    const char* ColorSpace;
} PluginImage;

typedef struct {
    int32_t Index;
    int32_t Unused0;
    const char* Name;
    int32_t Unused1[4];
    void* Pixels;
    int32_t Unused2[6];
} PluginImageEntry;

static HostCallback host;

__attribute__((visibility("default"))) int32_t RegisterPlugin(HostCallback Callback) {
    host = Callback;
    PluginInfo info = {"Plugins", "Fake", "A stand-in for tests", 1};
    return Callback != NULL ? Callback(1, &info) : 0;
}

__attribute__((visibility("default"))) int32_t ProcessImage(int32_t Action, PluginImage* Image) {
    uint32_t owner = 0xFFFFFFFFu;
    host(4, &owner);
    const char* name = "";
    for (int32_t index = 0; index < 100; ++index) {
        PluginImageEntry entry;
        memset(&entry, 0, sizeof entry);
        entry.Index = index;
        if (host(3, &entry) == 0)
            break;
        if (entry.Pixels == Image->Pixels) {
            name = entry.Name;
            break;
        }
    }
    const char* report = getenv("FAKE_PLUGIN_REPORT");
    FILE* file = report != NULL ? fopen(report, "w") : NULL;
    if (file != NULL) {
        fprintf(file, "action=%d format=%d size=%dx%d palette=%s owner=%u name=%s\n", Action,
                Image->PixelFormat, Image->Width, Image->Height, Image->Palette != NULL ? "yes" : "null",
                owner, name);
        fclose(file);
    }
    const char* mode = getenv("FAKE_PLUGIN_MODE");
    if (mode == NULL || strcmp(mode, "apply") != 0)
        return 1;
    unsigned char* pixel = (unsigned char*)Image->Pixels + Image->BytesPerLine + (Image->PixelFormat & 15);
    if (Image->PixelFormat == 1) {
        pixel[0] = 2;
    } else {
        int red = 255, green = 0, blue = 0;
        const char* paint = getenv("FAKE_PLUGIN_PAINT");
        if (paint != NULL && sscanf(paint, "%d %d %d", &red, &green, &blue) != 3)
            red = 255, green = 0, blue = 0;
        pixel[0] = (unsigned char)blue;
        pixel[1] = (unsigned char)green;
        pixel[2] = (unsigned char)red;
    }
    return 0;
}
