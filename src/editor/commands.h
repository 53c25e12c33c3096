// User commands as data: one object per command with its caption, shortcuts, hint, menu places and shown
// state, and an execute handler that the window or a later feature fills in. The widget layer mirrors each
// command in a QAction and follows every change through the list's change notification.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace markplate {

class TCommandList;

class TCommand {
public:
    TCommand(std::string Name, std::string Caption);

    // The stable name other code finds the command by (see command_table.h).
    const std::string& Name() const { return FName; }
    // Texts are in the program's code page. The caption may hold "&" accelerator markers; a hint may hold
    // carriage returns that start extra lines.
    const std::string& Caption() const { return FCaption; }
    const std::string& Hint() const { return FHint; }
    // Key sequences in Qt's portable text form ("Ctrl+Z", "Shift+Alt+Backspace"); the first is the main one.
    const std::vector<std::string>& Shortcuts() const { return FShortcuts; }
    // Where the command appears: main menu paths such as "&Object/&Rotate", popup menus named with a leading
    // "#" ("#object", "#object/&Rotate", "#layer") and "#toolbar".
    const std::vector<std::string>& Places() const { return FPlaces; }
    bool IsIn(std::string_view Place) const;
    bool Checkable() const { return FCheckable; }
    // Enabled only while there is an active object.
    bool NeedsActiveObject() const { return FNeedsActiveObject; }

    bool Enabled() const { return FEnabled; }
    bool Checked() const { return FChecked; }
    bool Visible() const { return FVisible; }
    bool HasHandler() const { return static_cast<bool>(FExecute); }

    void SetCaption(const std::string& Caption);
    void SetHint(const std::string& Hint);
    void SetShortcuts(std::vector<std::string> Shortcuts);
    void SetEnabled(bool Enabled);
    void SetChecked(bool Checked);
    void SetVisible(bool Visible);
    // An empty handler makes the command one that does nothing; menus leave such commands out.
    void SetHandler(std::function<void()> Execute);

    // Runs the handler when the command has one and is enabled and visible; true when it ran.
    bool Execute();

    // Construction-time settings used by the command table.
    TCommand& WithHint(std::string Hint);
    TCommand& WithShortcuts(std::vector<std::string> Shortcuts);
    TCommand& WithPlaces(std::vector<std::string> Places);
    TCommand& AsCheckItem();
    TCommand& ForActiveObject();

private:
    friend class TCommandList;
    void Changed();

    std::string FName;
    std::string FCaption;
    std::string FHint;
    std::vector<std::string> FShortcuts;
    std::vector<std::string> FPlaces;
    bool FCheckable = false;
    bool FNeedsActiveObject = false;
    bool FEnabled = true;
    bool FChecked = false;
    bool FVisible = true;
    std::function<void()> FExecute;
    TCommandList* FOwner = nullptr;
};

class TCommandList {
public:
    TCommandList() = default;
    TCommandList(const TCommandList&) = delete;
    TCommandList& operator=(const TCommandList&) = delete;

    // Appends a command; raises when the name is taken.
    TCommand& Add(std::string Name, std::string Caption);
    // Null when there is no command of that name.
    TCommand* Find(std::string_view Name) const;
    // Raises when there is no command of that name: a misspelt name is a fault of the program.
    TCommand& Get(std::string_view Name) const;
    const std::vector<std::unique_ptr<TCommand>>& Items() const { return FItems; }

    // Heard after any change of a command's texts, shortcuts, state or handler.
    std::function<void(TCommand&)> OnChange;

private:
    friend class TCommand;
    std::vector<std::unique_ptr<TCommand>> FItems;
};

// The caption without accelerator markers ("&&" stays a single "&").
std::string StripAccelerator(std::string_view Caption);

} // namespace markplate
