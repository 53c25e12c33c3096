// The window's clipboard commands: "Cut", "Copy", "Paste", "Paste special" and "Insert picture...", the
// "Paste special" dialog, and the formats a copy leaves on the clipboard when the window goes.
#pragma once

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

class QListWidget;
class QMimeData;
class QPushButton;

namespace markplate {

class TEditorCore;
class TEditorCore;

// Gives the five commands their handlers.
void ConnectClipboardCommands(QWidget& Window, TEditorCore& Core);
// When the window's copy is still on the clipboard, every format is rendered now and left there, so that
// it stays readable after the window and its document are gone.
void LeaveClipboardFormats(const QWidget& Window);

// The formats a paste reads, in the order "Paste" prefers them.
enum class TPasteFormat { Diagram, Picture, Svg, Text };
std::vector<TPasteFormat> AvailablePasteFormats(const QMimeData* Data);
// Reads Data in Format into the core; raises "Unsupported clipboard format" when Data does not hold it, and
// a clear error for a picture or drawing that cannot be read or is too large (nothing is pasted then).
void PasteFrom(TEditorCore& Core, const QMimeData* Data, TPasteFormat Format);

// "Paste special": the available formats by name; the first is preselected and a double click chooses.
class TPasteSpecialForm : public QDialog {
    Q_OBJECT
public:
    // Names in the list's order; AppTitle names the diagram format.
    TPasteSpecialForm(const std::vector<TPasteFormat>& Formats, const std::string& AppTitle,
                      QWidget* Parent = nullptr);

    QListWidget* List() const { return FList; }
    QPushButton* OkButton() const { return FOk; }
    QPushButton* CancelButton() const { return FCancel; }
    // The chosen format after "OK".
    std::optional<TPasteFormat> Chosen() const;

private:
    std::vector<TPasteFormat> FFormats;
    QListWidget* FList;
    QPushButton* FOk;
    QPushButton* FCancel;
};

// The name "Paste special" shows for a format.
std::string PasteFormatName(TPasteFormat Format, const std::string& AppTitle);

// The open-file filter of "Insert picture...": "Known image formats (...)" with every type Qt's image
// readers know and SVG drawings.
std::string PictureFileFilter();

} // namespace markplate
