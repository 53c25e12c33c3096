/*
 * Keeps the state of user commands and reports changes to the listener of the owning list. A
 * setter stores the new value and then calls Changed, which hands the command to the list's
 * OnChange; the chained calls such as WithHint store silently, as they serve to build the table
 * right after Add. Execute checks handler and state itself, so a caller such as the edit tool can
 * run a command without asking first.
 */
#include "editor/commands.h"

#include "platform/errors.h"

#include <algorithm>

namespace markplate {

TCommand::TCommand(std::string Name, std::string Caption)
    : FName(std::move(Name)), FCaption(std::move(Caption)) {}

bool TCommand::IsIn(std::string_view Place) const {
    return std::find(FPlaces.begin(), FPlaces.end(), Place) != FPlaces.end();
}

void TCommand::Changed() {
    // A command has no owner until Add sets one, and the list may have no listener; the change is
    // then stored without notice.
    if (FOwner != nullptr && FOwner->OnChange)
        FOwner->OnChange(*this);
}

void TCommand::SetCaption(const std::string& Caption) {
    // An equal caption ends here, so a listener that sets the same value again from OnChange can't
    // start an endless round. The setters below follow the same pattern, except SetHandler.
    if (Caption == FCaption)
        return;
    FCaption = Caption;
    Changed();
}

void TCommand::SetHint(const std::string& Hint) {
    if (Hint == FHint)
        return;
    FHint = Hint;
    Changed();
}

void TCommand::SetShortcuts(std::vector<std::string> Shortcuts) {
    if (Shortcuts == FShortcuts)
        return;
    FShortcuts = std::move(Shortcuts);
    Changed();
}

void TCommand::SetEnabled(bool Enabled) {
    if (Enabled == FEnabled)
        return;
    FEnabled = Enabled;
    Changed();
}

void TCommand::SetChecked(bool Checked) {
    if (Checked == FChecked)
        return;
    FChecked = Checked;
    Changed();
}

void TCommand::SetVisible(bool Visible) {
    if (Visible == FVisible)
        return;
    FVisible = Visible;
    Changed();
}

// Two std::function objects can't be compared, so this setter notifies on each call.
void TCommand::SetHandler(std::function<void()> Execute) {
    FExecute = std::move(Execute);
    Changed();
}

bool TCommand::Execute() {
    if (!FExecute || !FEnabled || !FVisible)
        return false;
    // A copy: the handler may replace itself while it runs.
    std::function<void()> run = FExecute;
    run();
    return true;
}

TCommand& TCommand::WithHint(std::string Hint) {
    FHint = std::move(Hint);
    return *this;
}

TCommand& TCommand::WithShortcuts(std::vector<std::string> Shortcuts) {
    FShortcuts = std::move(Shortcuts);
    return *this;
}

TCommand& TCommand::WithPlaces(std::vector<std::string> Places) {
    FPlaces = std::move(Places);
    return *this;
}

TCommand& TCommand::AsCheckItem() {
    FCheckable = true;
    return *this;
}

TCommand& TCommand::ForActiveObject() {
    FNeedsActiveObject = true;
    return *this;
}

TCommand& TCommandList::Add(std::string Name, std::string Caption) {
    if (Find(Name) != nullptr)
        throw Exception("Command registered twice: " + Name);
    // The list holds pointers, so the reference returned stays valid when later additions make the
    // vector grow.
    FItems.push_back(std::make_unique<TCommand>(std::move(Name), std::move(Caption)));
    FItems.back()->FOwner = this;
    return *FItems.back();
}

TCommand* TCommandList::Find(std::string_view Name) const {
    for (const auto& command : FItems)
        if (command->Name() == Name)
            return command.get();
    return nullptr;
}

TCommand& TCommandList::Get(std::string_view Name) const {
    if (TCommand* command = Find(Name))
        return *command;
    throw Exception("Unknown command: " + std::string(Name));
}

std::string StripAccelerator(std::string_view Caption) {
    std::string result;
    result.reserve(Caption.size());
    for (size_t i = 0; i < Caption.size(); ++i) {
        if (Caption[i] == '&') {
            // A pair gives one "&" and both characters are used up; a lone marker is dropped, also
            // at the end: "&Cut && paste" becomes "Cut & paste".
            if (i + 1 < Caption.size() && Caption[i + 1] == '&')
                result += '&', ++i;
            continue;
        }
        result += Caption[i];
    }
    return result;
}

} // namespace markplate
