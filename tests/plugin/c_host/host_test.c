/* A host written in C that loads the built plug-in library with dlopen, exactly as a host application
 * does, and checks what crosses the boundary: the registration record, the results, the callback codes,
 * the dialogs the person at the screen sees, and that the host's memory outside the image rows is never
 * written. The records below are this host's own copy of the protocol, not the project's header.
 *
 *   host_test LIBRARY none      no Qt application in the host: the library has to make its own
 *   host_test LIBRARY widgets   the host runs a QApplication, which the library must use
 *   host_test LIBRARY gui       the host runs only a QGuiApplication: refused with a text on stderr
 *   host_test LIBRARY exit      as "none", but the host ends without unloading the library
 *   host_test LIBRARY owner     (on an X server) the host's main window owns the library's windows
 */
#include "host_driver.h"

#include <dlfcn.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* ---- the host protocol, as this host knows it ---- */

typedef int32_t (*HostCallback)(int32_t Code, void* Data);

typedef struct {
    const char* Category;
    const char* Caption;
    const char* Description;
    int32_t Action;
} PluginInfo;

typedef struct {
    int32_t Width;
    int32_t Height;
    int32_t BytesPerLine;
    int32_t PixelFormat; /* 1 palette index, 3 blue green red, 4 blue green red and a fourth byte */
    void* Pixels;
    void* Palette; /* 256 x blue, green, red; null: grey ramp */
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

#if UINTPTR_MAX == 0xFFFFFFFFu
_Static_assert(sizeof(PluginImageEntry) == 56 && offsetof(PluginImageEntry, Pixels) == 28, "32-bit layout");
#else
_Static_assert(offsetof(PluginImageEntry, Name) == 8 && offsetof(PluginImageEntry, Pixels) == 32,
               "natural alignment");
#endif

typedef int32_t (*RegisterPluginFunction)(HostCallback Callback);
typedef int32_t (*ProcessImageFunction)(int32_t Action, PluginImage* Image);

/* ---- checks ---- */

static int failures = 0;
#define CHECK(condition, ...)                                                                                \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            ++failures;                                                                                      \
            fprintf(stderr, "%s:%d: check failed: %s: ", __FILE__, __LINE__, #condition);                    \
            fprintf(stderr, __VA_ARGS__);                                                                    \
            fputc('\n', stderr);                                                                             \
        }                                                                                                    \
    } while (0)

/* ---- the host's state ---- */

static int calls[8];
static PluginInfo registered;
static int32_t register_answer = 0x5A17;
static uint32_t main_window = 0;

typedef struct {
    const char* Name;
    void* Pixels;
} ListedImage;
static ListedImage listed[4];
static int listed_count = 0;

static int32_t Callback(int32_t Code, void* Data) {
    if (Code >= 0 && Code < 8)
        ++calls[Code];
    switch (Code) {
    case 1:
        registered = *(const PluginInfo*)Data;
        return register_answer;
    case 3: {
        PluginImageEntry* entry = (PluginImageEntry*)Data;
        if (entry->Index < 0 || entry->Index >= listed_count)
            return 0;
        entry->Name = listed[entry->Index].Name;
        entry->Pixels = listed[entry->Index].Pixels;
        return 1;
    }
    case 4:
        *(uint32_t*)Data = main_window;
        return 0;
    default:
        return 0;
    }
}

static void ForgetCalls(void) {
    memset(calls, 0, sizeof calls);
}

/* An image in a block with guard bytes before and after it and padding at the end of every row. */
enum { Guard = 64, Padding = 5 };
typedef struct {
    PluginImage Record;
    unsigned char* Block;
    size_t BlockSize;
    unsigned char* Original;
    unsigned char Palette[Guard + 768 + Guard];
    unsigned char OriginalPalette[Guard + 768 + Guard];
} HostImage;

static void MakeImage(HostImage* image, int32_t width, int32_t height, int32_t format, int with_palette) {
    memset(image, 0, sizeof *image);
    int32_t bytes_per_pixel = format & 15;
    int32_t bytes_per_line = width * bytes_per_pixel + Padding;
    image->BlockSize = Guard + (size_t)bytes_per_line * (size_t)height + Guard;
    image->Block = malloc(image->BlockSize);
    image->Original = malloc(image->BlockSize);
    for (size_t i = 0; i < image->BlockSize; ++i)
        image->Block[i] = (unsigned char)(i * 7 + 3);
    memset(image->Block, 0xA5, Guard);
    memset(image->Block + image->BlockSize - Guard, 0x5A, Guard);
    memcpy(image->Original, image->Block, image->BlockSize);
    for (int i = 0; i < (int)sizeof image->Palette; ++i)
        image->Palette[i] = (unsigned char)(i < Guard || i >= Guard + 768 ? 0xC3 : (i - Guard) / 3);
    memcpy(image->OriginalPalette, image->Palette, sizeof image->Palette);
    image->Record.Width = width;
    image->Record.Height = height;
    image->Record.BytesPerLine = bytes_per_line;
    image->Record.PixelFormat = format;
    image->Record.Pixels = image->Block + Guard;
    image->Record.Palette = with_palette ? image->Palette + Guard : NULL;
}

static void FreeImage(HostImage* image) {
    free(image->Block);
    free(image->Original);
}

static int Untouched(const HostImage* image) {
    return memcmp(image->Block, image->Original, image->BlockSize) == 0 &&
           memcmp(image->Palette, image->OriginalPalette, sizeof image->Palette) == 0;
}

static const char* LastRecorded(void) {
    int count = DriverRecordedCount();
    return count > 0 ? DriverRecordedText(count - 1) : "";
}

/* ---- the checks of each mode ---- */

static RegisterPluginFunction RegisterPlugin;
static ProcessImageFunction ProcessImage;

static void CheckRegistration(void) {
    ForgetCalls();
    CHECK(RegisterPlugin(NULL) == 0, "a null callback registers nothing");
    CHECK(calls[1] == 0, "nothing is called");

    ForgetCalls();
    int32_t result = RegisterPlugin(Callback);
    CHECK(result == register_answer, "RegisterPlugin hands back the callback's answer, got %d", result);
    CHECK(calls[1] == 1 && calls[3] == 0 && calls[4] == 0, "only code 1, once");
    CHECK(registered.Action == 1, "action %d", registered.Action);
    CHECK(registered.Category && strcmp(registered.Category, "Plugins") == 0, "category");
    CHECK(registered.Caption && strcmp(registered.Caption, "Text and vector graphics") == 0, "caption");
    CHECK(registered.Description &&
              strcmp(registered.Description, "Add text and vector grahics to the bitmap") == 0,
          "description");
}

static void CheckOtherActions(void) {
    HostImage image;
    MakeImage(&image, 7, 5, 3, 0);
    const int32_t actions[] = {0, 2, -1};
    for (size_t i = 0; i < sizeof actions / sizeof actions[0]; ++i) {
        ForgetCalls();
        int32_t result = ProcessImage(actions[i], &image.Record);
        CHECK(result == 1, "action %d answers 1, got %d", actions[i], result);
        CHECK(calls[4] == 1, "action %d still asks for the main window", actions[i]);
        CHECK(calls[1] == 0 && calls[3] == 0, "action %d asks nothing else", actions[i]);
    }
    CHECK(Untouched(&image), "the pixels stay as they were");
    FreeImage(&image);
}

static void CheckThirtyTwoBitsRefused(void) {
    HostImage image;
    MakeImage(&image, 9, 4, 4, 0);
    ForgetCalls();
    DriverForget();
    DriverAnswerDialog("OK");
    int32_t result = ProcessImage(1, &image.Record);
    CHECK(result == 1, "a 32-bit image answers 1, got %d", result);
    CHECK(DriverPendingSteps() == 0, "the information box was shown");
    CHECK(strcmp(LastRecorded(), "Only 8 or 24 bit images supported") == 0, "box text: %s", LastRecorded());
    CHECK(calls[4] == 1 && calls[3] == 0, "main window asked, no image looked up");
    CHECK(Untouched(&image), "the pixels stay as they were");
    FreeImage(&image);
}

/* Records the host must never be harmed by: a clear error box, result 1, memory as it was. */
static void CheckBadRecords(void) {
    struct {
        const char* What;
        int32_t Width, Height, Format, BytesPerLineChange;
        int NullPixels;
        const char* Text;
    } cases[] = {
        {"width 0", 0, 4, 3, 0, 0, "Invalid bitmap size."},
        {"height 0", 4, 0, 3, 0, 0, "Invalid bitmap size."},
        {"negative width", -3, 4, 1, 0, 0, "Invalid bitmap size."},
        {"null pixels", 4, 4, 3, 0, 1, "Invalid bitmap size."},
        {"row shorter than its pixels", 4, 4, 3, -(4 * 3 + Padding) + 11, 0, "Invalid bitmap size."},
        {"negative row length", 4, 4, 1, -(4 + Padding) - 4, 0, "Invalid bitmap size."},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        HostImage image;
        MakeImage(&image, cases[i].Width > 0 ? cases[i].Width : 4, cases[i].Height > 0 ? cases[i].Height : 4,
                  cases[i].Format, 1);
        image.Record.Width = cases[i].Width;
        image.Record.Height = cases[i].Height;
        image.Record.BytesPerLine += cases[i].BytesPerLineChange;
        if (cases[i].NullPixels)
            image.Record.Pixels = NULL;
        DriverForget();
        DriverAnswerDialog("OK");
        int32_t result = ProcessImage(1, &image.Record);
        CHECK(result == 1, "%s: answers 1, got %d", cases[i].What, result);
        CHECK(DriverPendingSteps() == 0, "%s: an error box was shown", cases[i].What);
        CHECK(strcmp(LastRecorded(), cases[i].Text) == 0, "%s: box text: %s", cases[i].What, LastRecorded());
        CHECK(Untouched(&image), "%s: the host's memory stays as it was", cases[i].What);
        CHECK(DriverWindowCount() == 0, "%s: no window is left", cases[i].What);
        FreeImage(&image);
    }

    DriverForget();
    DriverAnswerDialog("OK");
    CHECK(ProcessImage(1, NULL) == 1, "no image record answers 1");
    CHECK(DriverPendingSteps() == 0 && strlen(LastRecorded()) > 0, "and says so: %s", LastRecorded());
}

static void CheckUnregistered(void) {
    HostImage image;
    MakeImage(&image, 6, 6, 3, 0);
    RegisterPlugin(NULL);
    DriverForget();
    DriverAnswerDialog("OK");
    CHECK(ProcessImage(1, &image.Record) == 1, "without a callback: 1");
    CHECK(DriverPendingSteps() == 0 && strlen(LastRecorded()) > 0, "and an error box: %s", LastRecorded());
    CHECK(Untouched(&image), "the pixels stay as they were");
    RegisterPlugin(Callback);
    FreeImage(&image);
}

static HostImage* reentry_image;
static int32_t reentry_result;
static void ProcessAgain(void* context) {
    (void)context;
    reentry_result = ProcessImage(1, &reentry_image->Record);
}

/* The editor opens with a caption made from the image's name and closes without the question when
 * nothing was drawn; a second ProcessImage while it is open is refused. */
static void CheckSessionWithoutDrawing(int format, int reenter) {
    HostImage image, other;
    MakeImage(&image, 40, 30, format, format == 1);
    MakeImage(&other, 8, 8, 3, 0);
    listed_count = 3;
    listed[0].Name = "/pictures/other.png";
    listed[0].Pixels = other.Record.Pixels;
    listed[1].Name = NULL;
    listed[1].Pixels = NULL;
    listed[2].Name = "/home/anna/Z\xC3\xBCrich \xE2\x82\xAC.holiday.png";
    listed[2].Pixels = image.Record.Pixels;

    ForgetCalls();
    DriverForget();
    reentry_image = &other;
    reentry_result = -1;
    DriverCloseEditor(reenter ? ProcessAgain : NULL, NULL);
    if (reenter)
        DriverAnswerDialog("OK");
    int32_t result = ProcessImage(1, &image.Record);
    CHECK(result == 1, "closed without drawing: 1, got %d", result);
    CHECK(DriverPendingSteps() == 0, "the editor was shown and closed");
    CHECK(calls[4] == 1 && calls[3] == 3, "code 4 once, code 3 until the image was found (%d)", calls[3]);
    const char* caption = DriverRecordedCount() > 0 ? DriverRecordedText(0) : "";
    CHECK(strcmp(caption, "Z\xC3\xBCrich \xE2\x82\xAC.holiday - Vector graphics editor") == 0, "caption: %s",
          caption);
    CHECK(Untouched(&image), "the pixels stay as they were");
    CHECK(DriverWindowCount() == 0, "the editor and its dialogs are gone (%d windows left)",
          DriverWindowCount());
    if (reenter) {
        CHECK(reentry_result == 1, "a second ProcessImage while one runs is refused (%d)", reentry_result);
        CHECK(DriverRecordedCount() == 2 && strlen(DriverRecordedText(1)) > 0, "with an error box");
        CHECK(Untouched(&other), "and leaves its image alone");
    }
    listed_count = 0;
    FreeImage(&image);
    FreeImage(&other);
}

/* The pixel's three bytes (blue, green, red) all equal Value. */
static int PixelIs(const HostImage* image, int x, int y, unsigned char value) {
    const unsigned char* pixel =
        (const unsigned char*)image->Record.Pixels + y * image->Record.BytesPerLine + x * 3;
    return pixel[0] == value && pixel[1] == value && pixel[2] == value;
}

typedef struct {
    HostImage* Image;
    int Left, Top, Right, Bottom;
    int Result;
} DrawingPlan;

static void DrawPlannedRectangle(void* context) {
    DrawingPlan* plan = (DrawingPlan*)context;
    plan->Result = DriverDrawRectangle(plan->Image->Record.Pixels, plan->Image->Record.Width,
                                       plan->Image->Record.Height, plan->Image->Record.BytesPerLine,
                                       plan->Left, plan->Top, plan->Right, plan->Bottom);
}

/* A whole session: a rectangle drawn with the mouse, the window closed, the question answered "Standard".
 * The host's rows then hold a white rectangle with a black outline (its corners on the 1 mm grid, so within
 * a few pixels of where the mouse went), and not one byte outside it has changed: other pixels, row padding,
 * guard bytes, palette. */
static void CheckSessionWithDrawing(void) {
    HostImage image;
    MakeImage(&image, 120, 90, 3, 0);
    listed_count = 1;
    listed[0].Name = "/pictures/drawn on.png";
    listed[0].Pixels = image.Record.Pixels;
    DrawingPlan plan = {&image, 30, 20, 90, 70, -1};
    enum { Slack = 3 };

    ForgetCalls();
    DriverForget();
    DriverCloseEditor(DrawPlannedRectangle, &plan);
    DriverAnswerDialog("Standard");
    int32_t result = ProcessImage(1, &image.Record);
    CHECK(plan.Result == 0, "the rectangle was drawn with the mouse");
    CHECK(result == 0, "applied: 0, got %d", result);
    CHECK(DriverPendingSteps() == 0 && DriverRecordedCount() == 2, "the editor and the question were shown");
    CHECK(strncmp(LastRecorded(), "Apply changes to image?\n", 24) == 0, "question: %s", LastRecorded());
    CHECK(DriverWindowCount() == 0, "no window is left (%d)", DriverWindowCount());

    int inside_white = 1;
    for (int y = plan.Top + Slack; y <= plan.Bottom - Slack; ++y)
        for (int x = plan.Left + Slack; x <= plan.Right - Slack; ++x)
            inside_white = inside_white && PixelIs(&image, x, y, 255);
    CHECK(inside_white, "the rectangle is filled white");
    const int middle_x = (plan.Left + plan.Right) / 2, middle_y = (plan.Top + plan.Bottom) / 2;
    int outline[4] = {0, 0, 0, 0}; /* left, right, top, bottom */
    for (int d = -Slack; d <= Slack; ++d) {
        outline[0] |= PixelIs(&image, plan.Left + d, middle_y, 0);
        outline[1] |= PixelIs(&image, plan.Right + d, middle_y, 0);
        outline[2] |= PixelIs(&image, middle_x, plan.Top + d, 0);
        outline[3] |= PixelIs(&image, middle_x, plan.Bottom + d, 0);
    }
    CHECK(outline[0] && outline[1] && outline[2] && outline[3],
          "black outline: left %d right %d top %d bottom %d", outline[0], outline[1], outline[2], outline[3]);

    size_t changed_outside = 0;
    const unsigned char* rows = (const unsigned char*)image.Record.Pixels;
    for (size_t i = 0; i < image.BlockSize; ++i) {
        const unsigned char* byte = image.Block + i;
        int in_box = 0;
        if (byte >= rows) {
            size_t offset = (size_t)(byte - rows);
            long y = (long)(offset / (size_t)image.Record.BytesPerLine);
            long x = (long)(offset % (size_t)image.Record.BytesPerLine) / 3;
            in_box = y >= plan.Top - Slack && y <= plan.Bottom + Slack && x >= plan.Left - Slack &&
                     x <= plan.Right + Slack;
        }
        if (!in_box && image.Block[i] != image.Original[i])
            ++changed_outside;
    }
    CHECK(changed_outside == 0, "%zu bytes outside the rectangle were written (guards, padding or pixels)",
          changed_outside);
    CHECK(memcmp(image.Palette, image.OriginalPalette, sizeof image.Palette) == 0,
          "the palette is untouched");
    listed_count = 0;
    FreeImage(&image);
}

static void CheckGuiOnlyHost(void) {
    HostImage image;
    MakeImage(&image, 5, 5, 3, 0);
    char path[] = "/tmp/host_test_stderr_XXXXXX";
    int file = mkstemp(path);
    fflush(stderr);
    int saved = dup(2);
    dup2(file, 2);
    int32_t result = ProcessImage(1, &image.Record);
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    char text[1024] = {0};
    lseek(file, 0, SEEK_SET);
    ssize_t length = read(file, text, sizeof text - 1);
    close(file);
    unlink(path);
    CHECK(result == 1, "a host without widgets gets 1, got %d", result);
    CHECK(length > 0 && strstr(text, "without widgets") != NULL, "and the reason on stderr: %s", text);
    CHECK(Untouched(&image), "the pixels stay as they were");
    FreeImage(&image);
}

/* The host's main window (callback 4) owns the information box and the editor: their X windows name it
 * as the window they are transient for, and the window manager keeps the editor above it. */
static void CheckOwnedByHostWindow(void) {
    main_window = (uint32_t)DriverShowHostWindow();
    CHECK(main_window != 0, "the host window has an X window id");

    HostImage refused, image;
    MakeImage(&refused, 9, 4, 4, 0);
    MakeImage(&image, 30, 20, 3, 0);
    listed_count = 1;
    listed[0].Name = "owned.png";
    listed[0].Pixels = image.Record.Pixels;
    DriverForget();
    DriverAnswerDialog("OK");
    DriverCloseEditor(NULL, NULL);
    CHECK(ProcessImage(1, &refused.Record) == 1, "refused");
    CHECK(ProcessImage(1, &image.Record) == 1, "closed without drawing");
    CHECK(DriverPendingSteps() == 0 && DriverRecordedCount() == 2, "the box and the editor were shown");
    CHECK(DriverRecordedOwner(0) == main_window, "the box belongs to the host window (%lu, host %u)",
          DriverRecordedOwner(0), main_window);
    CHECK(DriverRecordedOwner(1) == main_window, "the editor belongs to the host window (%lu, host %u)",
          DriverRecordedOwner(1), main_window);
    CHECK(DriverRecordedAboveHost(1), "the window manager keeps the editor above the raised host window");
    listed_count = 0;
    main_window = 0;
    FreeImage(&refused);
    FreeImage(&image);
}

/* Loads the library and finds both entry points; NULL (and says why) when it cannot. */
static void* LoadLibrary(const char* path) {
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return NULL;
    }
    *(void**)&RegisterPlugin = dlsym(library, "RegisterPlugin");
    *(void**)&ProcessImage = dlsym(library, "ProcessImage");
    CHECK(RegisterPlugin != NULL && ProcessImage != NULL, "both entry points are exported");
    if (RegisterPlugin == NULL || ProcessImage == NULL) {
        dlclose(library);
        return NULL;
    }
    return library;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s LIBRARY none|widgets|gui|exit|owner\n", argv[0]);
        return 2;
    }
    /* A dialog nobody answers must not hold the test forever. */
    alarm(120);
    const char* mode = argv[2];
    const int owner_mode = strcmp(mode, "owner") == 0;
    int kind = strcmp(mode, "widgets") == 0 || owner_mode ? DriverWidgetsApplication
               : strcmp(mode, "gui") == 0                 ? DriverGuiApplication
                                                          : DriverNoApplication;
    DriverStart(kind);
    const void* host_application = DriverApplicationAddress();

    void* library = LoadLibrary(argv[1]);
    if (library == NULL)
        return 1;

    CheckRegistration();
    CheckOtherActions();
    if (kind == DriverNoApplication)
        CHECK(!DriverApplicationExists(), "other actions open no window and start no Qt application");

    if (owner_mode) {
        CheckOwnedByHostWindow();
    } else if (kind == DriverGuiApplication) {
        CheckGuiOnlyHost();
    } else {
        CheckThirtyTwoBitsRefused();
        CheckBadRecords();
        CheckUnregistered();
        CheckSessionWithoutDrawing(3, kind == DriverNoApplication);
        CheckSessionWithoutDrawing(1, 0);
        CheckSessionWithDrawing();
        if (kind == DriverWidgetsApplication)
            CHECK(DriverApplicationAddress() == host_application, "the library used the host's application");
    }

    /* A host may also just end; the application the library made must not take the exit down. */
    if (strcmp(mode, "exit") != 0) {
        CHECK(dlclose(library) == 0, "the library unloads: %s", dlerror());
        if (kind == DriverNoApplication) {
            CHECK(!DriverApplicationExists(), "unloading the library ends the application it made");
            /* Loaded again, it makes a new one and opens the editor as before. */
            library = LoadLibrary(argv[1]);
            CHECK(library != NULL && RegisterPlugin(Callback) == register_answer,
                  "loaded and registered again");
            if (library != NULL) {
                CheckSessionWithoutDrawing(3, 0);
                CHECK(dlclose(library) == 0, "the library unloads again: %s", dlerror());
            }
        }
    }
    if (failures == 0)
        printf("host_test %s: all checks passed\n", mode);
    return failures == 0 ? 0 : 1;
}
