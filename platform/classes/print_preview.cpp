// The print preview: the display's preview of a report's pages, with its settings
// kept in the INI file.
#include "platform/classes/print_preview.h"

#include <string>
#include <utility>

namespace app {

namespace {
// Runs the display's preview with settings that last from one preview to the next. Display stores
// the pages, has fetch load settings_ from the INI manager, hands both to rt::preview, then takes
// over the returned settings and has save write them. Without a manager, fetch and save return at
// once and settings_ carries over in memory.
constexpr std::string_view kKeyZoom = "Zoom";
}  // namespace

PrintPreviewClass::PrintPreviewClass() = default;
PrintPreviewClass::~PrintPreviewClass() = default;

void PrintPreviewClass::SetIniManager(IniClass& ini) {
    ini_ = &ini;
}

rt::BYTE PrintPreviewClass::Display(std::shared_ptr<const rt::ReportPages> pages) {
    pages_ = std::move(pages);
    // The pages are stored before this check, so Pages() reflects the latest call even when
    // nothing is shown. The settings are then neither read nor written.
    if (!pages_ || pages_->pages.empty()) return 0;
    fetch();
    const rt::PreviewResult result = rt::preview(pages_, settings_, ALLOWUSERZOOM != 0);
    // Taken over whatever the outcome, so leaving without printing also keeps the new zoom and
    // place.
    settings_ = result.settings;
    save();
    return result.outcome == rt::PreviewOutcome::Printed ? 1 : 0;
}

void PrintPreviewClass::fetch() {
    if (!ini_) return;
    const char* s = kPreviewSection;
    // Starts from the defaults and not from settings_, so a refused value does not revive the
    // previous preview's. A Zoom of 5 passes the range 0 to 400 but fails the test below.
    rt::PreviewSettings got;
    // Zoom 0 is "the whole page"; any other value must be a percent in bounds.
    if (auto z = ini_->FetchNumber(s, kKeyZoom, 0, kPreviewMaxZoom);
        z && (*z == 0 || *z >= kPreviewMinZoom))
        got.zoom = *z;
    got.place.x = ini_->FetchNumber(s, kIniKeyX, 0, kPreviewMaxPosition).value_or(rt::kDefault);
    got.place.y = ini_->FetchNumber(s, kIniKeyY, 0, kPreviewMaxPosition).value_or(rt::kDefault);
    got.place.width =
        ini_->FetchNumber(s, kIniKeyWidth, kPreviewMinSize, kPreviewMaxSize).value_or(rt::kDefault);
    got.place.height = ini_->FetchNumber(s, kIniKeyHeight, kPreviewMinSize, kPreviewMaxSize)
                           .value_or(rt::kDefault);
    got.maximised = ini_->FetchNumber(s, kIniKeyMaximized, 0, 1).value_or(0) == 1;
    settings_ = got;
}

void PrintPreviewClass::save() {
    if (!ini_) return;
    // An unset place is written as empty text. That is no number, so fetch turns it back into
    // kDefault.
    auto number = [](rt::LONG v) { return v == rt::kDefault ? std::string() : std::to_string(v); };
    const IniClass::Entry entries[] = {
        {kKeyZoom, std::to_string(settings_.zoom)},
        {kIniKeyX, number(settings_.place.x)},
        {kIniKeyY, number(settings_.place.y)},
        {kIniKeyWidth, number(settings_.place.width)},
        {kIniKeyHeight, number(settings_.place.height)},
        {kIniKeyMaximized, settings_.maximised ? "1" : "0"},
    };
    ini_->Update(kPreviewSection, entries);
}

}  // namespace app
