// The test library's additions to the program frame: the references through which
// the library reports (its own managers, or a host's after Tolvane:INIT), the
// global-objects holder that does at load what a program's body does, and the
// frame's own exports.
#pragma once

#include "platform/classes/critical_section.h"
#include "platform/classes/error_class.h"
#include "platform/classes/ini_class.h"
#include "platform/runtime/types.h"

namespace tolvane {

app::ErrorClass* ProgramErrorsRef() noexcept;
app::IniClass* ProgramIniRef() noexcept;
bool InitCalled() noexcept;
bool KillCalled() noexcept;
// The one lock every MDISynchronization shares, made at module start-up and gone
// at shut-down; null outside that time.
app::CriticalSection* MdiLock() noexcept;

}  // namespace tolvane

extern "C" {
void TolvaneInit(app::ErrorClass* errors, app::IniClass* ini) noexcept __asm__("\"Tolvane:INIT\"");
void TolvaneKill() noexcept __asm__("\"Tolvane:KILL\"");
void MAIN() noexcept;
}
