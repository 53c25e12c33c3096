// markplate-gimp: the GIMP 2.10 plug-in that hosts the Markplate plug-in library. GIMP starts it once to
// learn its procedure and then once per call. Interactive calls open the plug-in's editor over the
// current layer; non-interactive calls draw a diagram file onto it without any window.
#include "gimp/batch_apply.h"
#include "gimp/gimp_drawable.h"
#include "gimp/plugin_host.h"

#include <libgimp/gimp.h>

#include <exception>
#include <optional>
#include <string>

namespace {

using namespace markplate::gimp;

// Query installs and registers the procedure under this name. The error texts below and in
// MissingWindowSystem spell it out by hand, so a rename has to reach them too.
constexpr const char* kProcedureName = "plug-in-markplate";
// Where in GIMP's menus the plug-in's category goes.
constexpr const char* kMenuRoot = "<Image>/Filters/";

// What a call reports to GIMP when it fails.
struct CallError {
    // Thrown by RunCall to choose the exact status GIMP sees. It does not derive from
    // std::exception, so Run needs a handler of its own for it. An empty Message means that the
    // status is returned alone.
    GimpPDBStatusType Status;
    std::string Message;
};

// Installs the procedure whether or not the plug-in library loads. The library supplies just the
// description and the menu entry, so a failed Register costs the menu item and not the scripting
// interface.
void Query() {
    // RunCall reads its parameters by position, 0 to 4 in this order, so a change here has to be
    // matched there.
    static const GimpParamDef arguments[] = {
        {GIMP_PDB_INT32, const_cast<gchar*>("run-mode"),
         const_cast<gchar*>("The run mode { RUN-INTERACTIVE (0), RUN-NONINTERACTIVE (1) }")},
        {GIMP_PDB_IMAGE, const_cast<gchar*>("image"), const_cast<gchar*>("Input image")},
        {GIMP_PDB_DRAWABLE, const_cast<gchar*>("drawable"), const_cast<gchar*>("Input drawable")},
        {GIMP_PDB_STRING, const_cast<gchar*>("diagram"),
         const_cast<gchar*>("Diagram file whose first page is drawn (non-interactive runs only)")},
        {GIMP_PDB_INT32, const_cast<gchar*>("antialias"),
         const_cast<gchar*>("0 = standard, 1 = antialiased rendering (non-interactive runs only)")},
    };
    std::optional<PluginMenuEntry> entry;
    const std::string library = PluginLibraryPath(ExecutableFolder());
    try {
        PluginHost host(library);
        entry = host.Register();
    } catch (const std::exception& error) {
        // The procedure still serves scripts; the editor reports the same error when it is called.
        g_printerr("markplate-gimp: %s; the menu entry is left out\n", error.what());
    }
    const std::string blurb = entry && !entry->Description.empty()
                                  ? entry->Description
                                  : std::string("Draws text and vector graphics onto the layer");
    const std::string help =
        "Interactive: opens the Markplate editor over the layer; when the drawing is applied it becomes "
        "one undo step. Non-interactive: draws page 1 of the diagram file onto the layer at 96 pixels per "
        "inch, standard or antialiased, exactly as 'markplate render' does. Pixels the drawing changes "
        "become opaque; all others keep their values.";
    // A null menu label installs the procedure without a menu item. The asterisks in the image
    // types accept layers with and without an alpha channel.
    gimp_install_procedure(kProcedureName, blurb.c_str(), help.c_str(), "Markplate", "Markplate", "2026",
                           entry ? (entry->Caption + "...").c_str() : nullptr, "RGB*, GRAY*, INDEXED*",
                           GIMP_PLUGIN, G_N_ELEMENTS(arguments), 0, arguments, nullptr);
    if (entry) {
        // An empty category falls back to "Plugins", which puts the entry under Filters/Plugins.
        const std::string menu =
            kMenuRoot + (entry->Category.empty() ? std::string("Plugins") : entry->Category);
        gimp_plugin_menu_register(kProcedureName, menu.c_str());
    }
}

// One call. Any run mode other than non-interactive (a repeat from the Filters menu too) opens the editor.
void RunCall(gint Count, const GimpParam* Params) {
    // Three parameters are enough for an interactive call; the diagram and antialias values are
    // looked at in non-interactive runs alone.
    if (Count < 3)
        throw CallError{GIMP_PDB_CALLING_ERROR, "plug-in-markplate needs run mode, image and drawable"};
    const auto mode = static_cast<GimpRunMode>(Params[0].data.d_int32);
    const gint32 image = Params[1].data.d_image, drawable = Params[2].data.d_drawable;

    std::string diagram;
    bool antialias = false;
    if (mode == GIMP_RUN_NONINTERACTIVE) {
        // Count is tested first, so neither this condition nor the antialias check below reads
        // past the end of Params.
        if (Count < 5 || Params[3].data.d_string == nullptr || Params[3].data.d_string[0] == '\0')
            throw CallError{GIMP_PDB_CALLING_ERROR,
                            "plug-in-markplate run non-interactively needs a diagram file name"};
        if (Params[4].data.d_int32 != 0 && Params[4].data.d_int32 != 1)
            throw CallError{GIMP_PDB_CALLING_ERROR, "plug-in-markplate: antialias is 0 or 1"};
        diagram = Params[3].data.d_string;
        antialias = Params[4].data.d_int32 == 1;
    }

    // Both checks come before the pixels are read, so a call that cannot succeed ends without
    // touching the layer.
    if (mode == GIMP_RUN_NONINTERACTIVE)
        CheckLayerSizeForDrawing(gimp_drawable_width(drawable), gimp_drawable_height(drawable));
    else if (const auto problem = MissingWindowSystem())
        throw CallError{GIMP_PDB_EXECUTION_ERROR, *problem};
    HostImage host = ReadDrawable(image, drawable);
    // Has to run before either branch draws, while the pixels are still as they were read.
    host.KeepOriginal();
    if (mode == GIMP_RUN_NONINTERACTIVE) {
        ApplyDiagramFile(host, diagram, antialias);
    } else {
        PluginHost plugin(PluginLibraryPath(ExecutableFolder()));
        plugin.Register();
        // False means the user's session ended without an applied drawing. The throw skips the
        // write-back, so the layer stays as it was, and the empty message makes GIMP see a plain
        // cancel.
        if (!plugin.Process(host.Record(), ImageName(image), OwnerWindow()))
            throw CallError{GIMP_PDB_CANCEL, ""};
    }
    // The write-back stands first in the condition so that it runs in both modes; the flush
    // follows for interactive calls that changed something.
    if (WriteBackChanges(image, drawable, host) && mode != GIMP_RUN_NONINTERACTIVE)
        gimp_displays_flush();
}

// Turns every outcome of RunCall into return values. GIMP calls this through a C function pointer,
// so no exception may leave it.
void Run(const gchar*, gint Count, const GimpParam* Params, gint* ResultCount, GimpParam** Results) {
    // GIMP reads the results after Run has returned, so the array and the message text must
    // outlive the call.
    static GimpParam results[2];
    static std::string message;
    results[0].type = GIMP_PDB_STATUS;
    results[0].data.d_status = GIMP_PDB_SUCCESS;
    *ResultCount = 1;
    *Results = results;
    gegl_init(nullptr, nullptr);

    std::optional<CallError> failure;
    try {
        RunCall(Count, Params);
    } catch (const CallError& error) {
        failure = error;
    } catch (const std::exception& error) {
        failure = CallError{GIMP_PDB_EXECUTION_ERROR, error.what()};
    } catch (...) {
        failure = CallError{GIMP_PDB_EXECUTION_ERROR, "Markplate failed with an unknown error"};
    }
    if (!failure)
        return;
    results[0].data.d_status = failure->Status;
    if (!failure->Message.empty()) {
        // The text is copied into the static string because failure, which owns the original, is
        // destroyed when Run returns.
        message = failure->Message;
        results[1].type = GIMP_PDB_STRING;
        results[1].data.d_string = message.data();
        *ResultCount = 2;
    }
}

} // namespace

// The fields are the init, quit, query and run handlers; the first two are not needed. MAIN()
// refers to the structure by this name.
const GimpPlugInInfo PLUG_IN_INFO = {nullptr, nullptr, Query, Run};

MAIN()
