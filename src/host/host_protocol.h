/* The records and codes exchanged between the host image editor and the plug-in.
 *
 * A public C header: a host written in C or C++ includes it to load the plug-in. On a 32-bit build the
 * layouts are byte for byte those the host family uses (32-bit pointers, little-endian int32); on a 64-bit
 * build the same fields keep their order with natural alignment. The static assertions at the end hold
 * both promises. */
#ifndef MARKPLATE_HOST_PROTOCOL_H
#define MARKPLATE_HOST_PROTOCOL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The host family calls with the callee-cleans convention on 32-bit x86; elsewhere there is only one. */
#if defined(__i386__) || defined(_M_IX86)
#if defined(_MSC_VER)
#define MARKPLATE_HOST_CALL __stdcall
#else
#define MARKPLATE_HOST_CALL __attribute__((stdcall))
#endif
#else
#define MARKPLATE_HOST_CALL
#endif

/* Callback codes the plug-in passes to the host. No other code is ever passed. */
enum {
    HostRegister = 1,   /* Data: TPluginInfo*; the result is handed back by RegisterPlugin */
    HostEnumImages = 3, /* Data: TPluginImageEntry*; non-zero while an image with that index exists */
    HostMainWindow = 4  /* Data: pointer to a 32-bit window handle that the host fills */
};

/* The one action number the plug-in registers and answers to. */
enum { PluginActionProcess = 1 };

/* Status values of the plug-in protocol (image-file plug-ins return them). */
enum {
    PluginStatusOk = 0,
    PluginStatusFailed = 1,
    PluginStatusCannotOpen = 2,
    PluginStatusBadData = 3,
    PluginStatusUnsupportedFormat = 4,
    PluginStatusCannotClose = 5,
    PluginStatusNotSupported = 6
};

/* Host pixel formats. The low four bits count the bytes per pixel. */
enum { HostFormatIndexed8 = 1, HostFormatBgr24 = 3, HostFormatBgrx32 = 4 };

typedef int32_t(MARKPLATE_HOST_CALL* TPluginCallback)(int32_t Code, void* Data);

/* Describes the plug-in's menu entry (code HostRegister). */
typedef struct TPluginInfo {
    const char* Category;    /* "Plugins" */
    const char* Caption;     /* "Text and vector graphics" */
    const char* Description; /* "Add text and vector grahics to the bitmap" */
    int32_t Action;          /* 1 */
} TPluginInfo;

/* The host's image, read in place. The plug-in reads the first six fields and writes none of them. */
typedef struct TPluginImage {
    int32_t Width;        /* pixels per row, at least 1 */
    int32_t Height;       /* rows, at least 1 */
    int32_t BytesPerLine; /* distance between row starts; row 0 is the top row */
    int32_t PixelFormat;  /* 1 = palette index, 3 = blue, green, red, 4 = blue, green, red, fourth byte */
    void* Pixels;         /* the host's pixel memory, never null */
    void* Palette;        /* format 1: 256 entries of blue, green, red; null means the grey ramp */
    const char* ColorSpace;
} TPluginImage;

/* One of the host's open images (code HostEnumImages). Only Index is set by the plug-in, and only Name
 * and Pixels are read back; the reserved fields belong to the host. */
typedef struct TPluginImageEntry {
    int32_t Index; /* in: which image, counting from 0 */
    int32_t Reserved0;
    const char* Name; /* out: file name or path of the image */
    int32_t Reserved1[4];
    void* Pixels; /* out: the image's pixel memory */
    int32_t Reserved2[6];
} TPluginImageEntry;

/* The two exported entry points (with the calling convention above). */
typedef int32_t(MARKPLATE_HOST_CALL* TRegisterPluginFunction)(TPluginCallback Callback);
typedef int32_t(MARKPLATE_HOST_CALL* TProcessImageFunction)(int32_t Action, TPluginImage* Image);

#ifdef __cplusplus
#define MARKPLATE_STATIC_ASSERT(condition, text) static_assert(condition, text)
#else
#define MARKPLATE_STATIC_ASSERT(condition, text) _Static_assert(condition, text)
#endif

MARKPLATE_STATIC_ASSERT(sizeof(int32_t) == 4, "int32 is four bytes");

#if UINTPTR_MAX == 0xFFFFFFFFu
/* 32-bit: exactly the host's layouts. */
MARKPLATE_STATIC_ASSERT(sizeof(TPluginInfo) == 16, "TPluginInfo is 16 bytes");
MARKPLATE_STATIC_ASSERT(offsetof(TPluginInfo, Category) == 0, "Category at 0");
MARKPLATE_STATIC_ASSERT(offsetof(TPluginInfo, Caption) == 4, "Caption at 4");
MARKPLATE_STATIC_ASSERT(offsetof(TPluginInfo, Description) == 8, "Description at 8");
MARKPLATE_STATIC_ASSERT(offsetof(TPluginInfo, Action) == 12, "Action at 12");

MARKPLATE_STATIC_ASSERT(sizeof(TPluginImage) == 28, "TPluginImage is 28 bytes");
MARKPLATE_STATIC_ASSERT(offsetof(TPluginImage, Width) == 0, "Width at 0");
MARKPLATE_STATIC_ASSERT(offsetof(TPluginImage, Height) == 4, "Height at 4");
MARKPLATE_STATIC_ASSERT(offsetof(TPluginImage, BytesPerLine) == 8, "BytesPerLine at 8");
MARKPLATE_STATIC_ASSERT(offsetof(TPluginImage, PixelFormat) == 12, "PixelFormat at 12");
MARKPLATE_STATIC_ASSERT(offsetof(TPluginImage, Pixels) == 16, "Pixels at 16");
MARKPLATE_STATIC_ASSERT(offsetof(TPluginImage, Palette) == 20, "Palette at 20");
MARKPLATE_STATIC_ASSERT(offsetof(TPluginImage, ColorSpace) == 24, "ColorSpace at 24");

MARKPLATE_STATIC_ASSERT(sizeof(TPluginImageEntry) == 56, "TPluginImageEntry is 56 bytes");
MARKPLATE_STATIC_ASSERT(offsetof(TPluginImageEntry, Index) == 0, "Index at 0");
MARKPLATE_STATIC_ASSERT(offsetof(TPluginImageEntry, Name) == 8, "Name at 8");
MARKPLATE_STATIC_ASSERT(offsetof(TPluginImageEntry, Pixels) == 28, "Pixels at 28");
#elif UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
/* 64-bit: the same fields in the same order, each on its natural boundary. */
MARKPLATE_STATIC_ASSERT(sizeof(TPluginInfo) == 32, "TPluginInfo: three pointers and an int32");
MARKPLATE_STATIC_ASSERT(offsetof(TPluginInfo, Action) == 24, "Action after the three pointers");

MARKPLATE_STATIC_ASSERT(sizeof(TPluginImage) == 40, "TPluginImage: four int32 and three pointers");
MARKPLATE_STATIC_ASSERT(offsetof(TPluginImage, Pixels) == 16, "Pixels after the four int32");
MARKPLATE_STATIC_ASSERT(offsetof(TPluginImage, Palette) == 24, "Palette after Pixels");
MARKPLATE_STATIC_ASSERT(offsetof(TPluginImage, ColorSpace) == 32, "ColorSpace after Palette");

MARKPLATE_STATIC_ASSERT(sizeof(TPluginImageEntry) == 64, "TPluginImageEntry, naturally aligned");
MARKPLATE_STATIC_ASSERT(offsetof(TPluginImageEntry, Name) == 8, "Name at 8");
MARKPLATE_STATIC_ASSERT(offsetof(TPluginImageEntry, Pixels) == 32, "Pixels on an 8-byte boundary");
#else
#error "host_protocol.h expects 32-bit or 64-bit pointers"
#endif

#undef MARKPLATE_STATIC_ASSERT

#ifdef __cplusplus
} /* extern "C" */

namespace markplate {
using ::TPluginCallback;
using ::TPluginImage;
using ::TPluginImageEntry;
using ::TPluginInfo;
} // namespace markplate
#endif

#endif /* MARKPLATE_HOST_PROTOCOL_H */
