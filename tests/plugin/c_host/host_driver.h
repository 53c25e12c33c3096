/* The Qt side of the C test host: it plays the person at the screen. It answers the library's modal
 * dialogs and closes its editor window with real events, on whatever Qt application runs in the process
 * (the host's own, or the one the library creates). */
#ifndef MARKPLATE_TEST_HOST_DRIVER_H
#define MARKPLATE_TEST_HOST_DRIVER_H

#ifdef __cplusplus
extern "C" {
#endif

enum DriverApplicationKind {
    DriverNoApplication = 0,
    DriverWidgetsApplication = 1,
    DriverGuiApplication = 2
};

/* Creates the host's own Qt application of that kind (none: the library has to make one) and makes the
 * driver act on every Qt application that comes up. */
void DriverStart(int Kind);
/* Non-zero while any Qt application object exists in the process. */
int DriverApplicationExists(void);
/* The address of the running Qt application, to see that the library kept using the host's. */
const void* DriverApplicationAddress(void);

/* The top-level widgets that exist now, shown or not (0 without a widgets application). */
int DriverWindowCount(void);

/* Steps, done in order as the windows appear. */
/* The next modal dialog: its text is recorded and the button with this caption is clicked. */
void DriverAnswerDialog(const char* ButtonCaption);
/* The next time the editor window is shown: its caption is recorded, Action (if not null) is called
 * with Context while the window is open, and then the window is closed as a person closes it. */
void DriverCloseEditor(void (*Action)(void* Context), void* Context);

/* Call while the editor is open (from a DriverCloseEditor action): draws a rectangle on its canvas as a
 * person does, with the "Draw rectangle" command and a press, drag and release of the left button from (Left,
 * Top) to (Right, Bottom) in pixels of the host image. The image (3 bytes per pixel: blue, green, red) is
 * found on the canvas by its content. 0 when it went as planned; -1, and the reason on stderr, when it could
 * not. */
int DriverDrawRectangle(const void* Pixels, int Width, int Height, int BytesPerLine, int Left, int Top,
                        int Right, int Bottom);

/* Steps not yet done; the recorded texts (UTF-8, valid until DriverForget) in the order they were seen. */
int DriverPendingSteps(void);
int DriverRecordedCount(void);
const char* DriverRecordedText(int Index);
/* The X window at the root of the recorded window's chain of transient parents (its owner) as the X
 * server holds them (WM_TRANSIENT_FOR, read with xprop), 0 for none. */
unsigned long DriverRecordedOwner(int Index);
/* For a recorded editor: non-zero when the window manager kept it above the host's window after the host's
 * window was raised (needs a window manager and a host window). */
int DriverRecordedAboveHost(int Index);
/* Shows a main window of the host (needs the host's QApplication); its X window id. */
unsigned long DriverShowHostWindow(void);
/* Drops the pending steps and the recorded texts. */
void DriverForget(void);

#ifdef __cplusplus
}
#endif

#endif
