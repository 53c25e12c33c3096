// Saving and restoring the placement of Qt windows in the settings store.
#pragma once

#include "settings/program_setup.h"

class QWidget;

namespace markplate {

// The process-wide store's versions do nothing (restore: return false) when there is no store.
void SaveWindowPlacement(const QWidget& Form);
bool RestoreWindowPlacement(QWidget& Form);
void SaveWindowPlacement(TProgramSetup& Store, const QWidget& Form);
bool RestoreWindowPlacement(TProgramSetup& Store, QWidget& Form);

} // namespace markplate
