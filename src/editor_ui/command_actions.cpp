/*
 * Mirrors each command of the list in a QAction and builds menus from those actions. Changes flow
 * from the command to its action through the list's change callback, and a triggered action flows
 * back by executing the command and then syncing again. Menus are kept in a map by their
 * slash-separated path, which building, pruning and hiding all share. Handlers should be in place
 * before the menus are built, since commands without one are left out.
 */
#include "editor_ui/command_actions.h"

#include "dialogs/error_handler.h"
#include "editor/command_table.h"
#include "editor_ui/icons.h"
#include "platform/codepage.h"

#include <QKeySequence>

#include <algorithm>
#include <vector>

namespace markplate {

QString TooltipText(const std::string& Hint) {
    QString text = Cp1252ToQString(Hint);
    text.replace('\r', '\n');
    return text;
}

TCommandActions::TCommandActions(TCommandList& Commands, QWidget* Window)
    : QObject(Window), FCommands(Commands), FWindow(Window) {
    for (const auto& command : FCommands.Items()) {
        auto* action = new QAction(Window);
        action->setObjectName(QString::fromStdString(command->Name()));
        action->setCheckable(command->Checkable());
        action->setIcon(CommandIcon(command->Name()));
        action->setShortcutContext(Qt::WindowShortcut);
        // The lambda keeps this raw pointer, so the command must live as long as its action can be
        // triggered.
        TCommand* target = command.get();
        connect(action, &QAction::triggered, this, [this, target] { Trigger(*target); });
        // The action has to be in the map before Sync runs, because Sync finds it there by name
        // and would otherwise return without doing anything.
        FActions.emplace(command->Name(), action);
        Window->addAction(action);
        Sync(*command);
    }
    FCommands.OnChange = [this](TCommand& command) { Sync(command); };
}

// The callback captures this object, so it is cleared before the list can call into a destroyed
// one.
TCommandActions::~TCommandActions() {
    FCommands.OnChange = nullptr;
}

QAction* TCommandActions::Action(std::string_view Name) const {
    auto found = FActions.find(Name);
    return found == FActions.end() ? nullptr : found->second;
}

// A command with no action, such as one added after construction, is passed over.
void TCommandActions::Sync(TCommand& Command) {
    QAction* action = Action(Command.Name());
    if (action == nullptr)
        return;
    action->setText(Cp1252ToQString(Command.Caption()));
    action->setStatusTip(Cp1252ToQString(Command.Hint()));
    action->setToolTip(Command.Hint().empty() ? Cp1252ToQString(StripAccelerator(Command.Caption()))
                                              : TooltipText(Command.Hint()));
    QList<QKeySequence> keys;
    for (const std::string& key : Command.Shortcuts())
        keys.append(QKeySequence::fromString(QString::fromStdString(key), QKeySequence::PortableText));
    action->setShortcuts(keys);
    action->setChecked(Command.Checked());
    // The old visibility is compared before it is overwritten, so the walk over all menus happens
    // only when an entry really appeared or vanished.
    const bool visibilityChanged = action->isVisible() != Command.Visible();
    action->setVisible(Command.Visible());
    if (visibilityChanged)
        UpdateMenuVisibility();
    // A command without a handler does nothing; its shortcut must not pretend otherwise.
    action->setEnabled(Command.Enabled() && Command.HasHandler());
}

void TCommandActions::Trigger(TCommand& Command) {
    RunReportingErrors([&] { Command.Execute(); });
    // A check item that Qt toggled on its own shows the command's state again.
    Sync(Command);
}

// Missing parents are created first through recursion: "A/B/C" asks for "A/B", which asks for "A".
// A path starting with "#" makes a popup owned by the window, off the menu bar. Known paths come
// straight from the map.
QMenu* TCommandActions::MenuFor(const std::string& Path, QMenuBar& MenuBar) {
    if (auto found = FMenus.find(Path); found != FMenus.end())
        return found->second;
    size_t slash = Path.rfind('/');
    QMenu* menu = nullptr;
    if (slash == std::string::npos) {
        if (Path.starts_with('#')) {
            menu = new QMenu(FWindow);
        } else {
            menu = MenuBar.addMenu(Cp1252ToQString(Path));
        }
    } else {
        QMenu* parent = MenuFor(Path.substr(0, slash), MenuBar);
        menu = parent->addMenu(Cp1252ToQString(Path.substr(slash + 1)));
    }
    // The object name holds the full path, and UpdateMenuVisibility counts its slashes to find the
    // depth.
    menu->setObjectName(QString::fromStdString(Path));
    FMenus.emplace(Path, menu);
    return menu;
}

void TCommandActions::BuildMenus(QMenuBar& MenuBar) {
    MenuBar.clear();
    // Popups are not on the bar, so clearing it does not reach them. Only their top level is
    // deleted here, since submenus are children of their parent menu and go with it.
    for (auto& [path, menu] : FMenus)
        if (path.starts_with('#') && path.find('/') == std::string::npos)
            menu->deleteLater();
    FMenus.clear();
    // The top-level menus keep their order on the bar even when their first command comes late.
    for (const char* top : kMainMenus)
        MenuFor(top, MenuBar);
    // The object popup lists the object's own commands first and the clipboard commands last.
    const auto isClipboardCommand = [](const std::string& Name) {
        return Name == cmd::Cut || Name == cmd::Copy || Name == cmd::Paste || Name == cmd::Delete;
    };
    std::vector<QAction*> popupClipboard;
    for (const auto& command : FCommands.Items()) {
        if (!command->HasHandler())
            continue;
        // One command can name several places, and the same QAction is then shared by all those
        // menus, so one Sync updates every entry.
        for (const std::string& place : command->Places()) {
            if (place == place::Toolbar)
                continue;
            if (place == place::ObjectMenu && isClipboardCommand(command->Name()))
                popupClipboard.push_back(Action(command->Name()));
            else
                MenuFor(place, MenuBar)->addAction(Action(command->Name()));
        }
    }
    if (!popupClipboard.empty()) {
        QMenu* popup = MenuFor(place::ObjectMenu, MenuBar);
        // The separator is added only when the object's own commands precede it, so the popup
        // never opens with one.
        if (!popup->actions().isEmpty())
            popup->addSeparator();
        for (QAction* action : popupClipboard)
            popup->addAction(action);
    }
    // Drop menus left without entries, deepest first, so that a parent emptied by the removal goes too.
    std::vector<std::string> paths;
    // The paths are copied because the loop below erases from FMenus while it runs.
    for (const auto& entry : FMenus)
        paths.push_back(entry.first);
    // Depth is the number of slashes: "A/B" has 1 and goes before "A" with 0.
    auto depth = [](const std::string& path) { return std::count(path.begin(), path.end(), '/'); };
    std::stable_sort(paths.begin(), paths.end(),
                     [&](const std::string& a, const std::string& b) { return depth(a) > depth(b); });
    for (const std::string& path : paths) {
        QMenu* menu = FMenus.at(path);
        if (!menu->actions().isEmpty())
            continue;
        size_t slash = path.rfind('/');
        // The parent is still in the map at this point, as deeper paths are handled first. For an
        // empty popup the bar has no such action and nothing is removed from it.
        if (slash != std::string::npos)
            FMenus.at(path.substr(0, slash))->removeAction(menu->menuAction());
        else
            MenuBar.removeAction(menu->menuAction());
        menu->deleteLater();
        FMenus.erase(path);
    }
    UpdateMenuVisibility();
}

void TCommandActions::UpdateMenuVisibility() {
    // Deepest first, so that a parent sees the state of its submenus.
    std::vector<QMenu*> menus;
    for (const auto& entry : FMenus)
        menus.push_back(entry.second);
    auto depth = [this](QMenu* menu) {
        const std::string path = menu->objectName().toStdString();
        return std::count(path.begin(), path.end(), '/');
    };
    std::stable_sort(menus.begin(), menus.end(), [&](QMenu* a, QMenu* b) { return depth(a) > depth(b); });
    for (QMenu* menu : menus) {
        const QList<QAction*> entries = menu->actions();
        const bool any =
            std::any_of(entries.begin(), entries.end(), [](QAction* a) { return a->isVisible(); });
        // A submenu's menu action is itself an entry of its parent, so hiding it here is what the
        // parent's own check sees later in this loop.
        menu->menuAction()->setVisible(any);
    }
}

// BuildMenus deletes the popups and makes new ones, so the pointer should be fetched again after
// each build and not stored.
QMenu* TCommandActions::PopupMenu(std::string_view Place) const {
    auto found = FMenus.find(Place);
    return found == FMenus.end() ? nullptr : found->second;
}

} // namespace markplate
