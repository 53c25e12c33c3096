// The QActions of the command list: one per command, kept in step with it (caption, hint as status tip and
// multi-line tooltip, shortcuts, enabled, checked, visible), and the menus built from the commands' places.
#pragma once

#include "editor/commands.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QObject>

#include <map>
#include <string>
#include <string_view>

namespace markplate {

class TCommandActions : public QObject {
    Q_OBJECT
public:
    // Creates the actions as children of Window and adds them to it, so that their shortcuts work while
    // they are visible whether or not a menu shows them.
    TCommandActions(TCommandList& Commands, QWidget* Window);
    ~TCommandActions() override;

    QAction* Action(std::string_view Name) const;

    // Fills the menu bar and the popup menus from the commands' places with the commands that have a
    // handler; menus left empty are dropped. Run again, it builds everything anew.
    void BuildMenus(QMenuBar& MenuBar);
    // A popup menu by place ("#object", "#layer"); null when no command with a handler is in it.
    QMenu* PopupMenu(std::string_view Place) const;

    // The action takes the command's current state.
    void Sync(TCommand& Command);

private:
    void Trigger(TCommand& Command);
    // A menu whose entries are all hidden is hidden too.
    void UpdateMenuVisibility();
    QMenu* MenuFor(const std::string& Path, QMenuBar& MenuBar);

    TCommandList& FCommands;
    QWidget* FWindow;
    std::map<std::string, QAction*, std::less<>> FActions;
    std::map<std::string, QMenu*, std::less<>> FMenus;
};

// A hint with its carriage returns turned into line breaks, for tooltips.
QString TooltipText(const std::string& Hint);

} // namespace markplate
