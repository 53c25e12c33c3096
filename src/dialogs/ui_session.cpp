#include "dialogs/ui_session.h"

namespace markplate {

namespace {

// Dialogs run on the UI thread only, so the chain of sessions needs no lock.
UiSession* gInnermost = nullptr;

} // namespace

UiSession::UiSession(std::unique_ptr<DialogProvider> Provider)
    : FOwnProvider(std::move(Provider)), FTitle(gInnermost != nullptr ? gInnermost->FTitle : std::string()),
      FEnclosing(gInnermost) {
    if (FOwnProvider == nullptr && FEnclosing == nullptr)
        FOwnProvider = std::make_unique<QtDialogProvider>();
    FProvider = FOwnProvider != nullptr ? FOwnProvider.get() : FEnclosing->FProvider;
    gInnermost = this;
}

UiSession::~UiSession() {
    // Normally the innermost session ends first. One that ends out of order is taken out of the chain, and
    // the session inside it that borrowed its dialogs takes them over, so that nothing is left pointing at
    // what ends here.
    if (gInnermost == this) {
        gInnermost = FEnclosing;
        return;
    }
    for (UiSession* inner = gInnermost; inner != nullptr; inner = inner->FEnclosing)
        if (inner->FEnclosing == this) {
            inner->FEnclosing = FEnclosing;
            if (inner->FOwnProvider == nullptr)
                inner->FOwnProvider = std::move(FOwnProvider);
            return;
        }
}

UiSession* UiSession::Current() {
    return gInnermost;
}

} // namespace markplate
