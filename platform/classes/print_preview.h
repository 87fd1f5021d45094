// The print preview (PrintPreviewClass): shows a finished report's pages in the
// display's preview window, from which the user prints them, saves them as PDF or
// leaves; and keeps the preview's settings in the program's INI file.
//
// Decisions:
// - The settings (zoom and the preview window's place in pixels) live under the
//   section "PrintPreview" of the INI manager given to SetIniManager: read before
//   each preview, written (in one atomic save) after it. Values that are not whole
//   numbers or lie outside their bounds give way to the display's own choice; a
//   zoom the user may not change is still read and kept.
// - Without an INI manager the settings live as long as the object.
// - Display returns 1 when the user printed from the preview, else 0.
#pragma once

#include <memory>

#include "platform/classes/ini_class.h"
#include "platform/runtime/display.h"
#include "platform/runtime/report.h"
#include "platform/runtime/types.h"

namespace app {

inline constexpr const char* kPreviewSection = "PrintPreview";

// Bounds of the stored settings: a zoom in percent, a place in pixels.
inline constexpr int kPreviewMinZoom = 10;
inline constexpr int kPreviewMaxZoom = 400;
inline constexpr rt::LONG kPreviewMaxPosition = 20000;
inline constexpr rt::LONG kPreviewMinSize = 100;
inline constexpr rt::LONG kPreviewMaxSize = 20000;

class PrintPreviewClass {
public:
    PrintPreviewClass();
    virtual ~PrintPreviewClass();
    PrintPreviewClass(const PrintPreviewClass&) = delete;
    PrintPreviewClass& operator=(const PrintPreviewClass&) = delete;

    // The INI manager must outlive this object's last Display.
    void SetIniManager(IniClass& ini);

    // Shows `pages` until the user leaves the preview; 1 when they were printed.
    virtual rt::BYTE Display(std::shared_ptr<const rt::ReportPages> pages);

    // The pages shown last; null before.
    std::shared_ptr<const rt::ReportPages> Pages() const { return pages_; }
    const rt::PreviewSettings& Settings() const noexcept { return settings_; }

    rt::BYTE ALLOWUSERZOOM = 0;

private:
    void fetch();
    void save();

    IniClass* ini_ = nullptr;
    rt::PreviewSettings settings_;
    std::shared_ptr<const rt::ReportPages> pages_;
};

}  // namespace app
