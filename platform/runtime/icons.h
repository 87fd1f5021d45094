// Named icon resources: a picture a module registers under a name (such as
// "APP_ICO"), as an image file's path or the image's bytes, and that lower layers
// (platform/winapi's LoadImageA) find by that name. Registered like window
// structures (resources.h): names match in any case, registering a name twice
// throws std::logic_error, and the registration ends with the object. What the
// bytes hold (ICO, PNG, ...) is the display's business; nothing here reads them.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rt {

struct IconResource {
    std::string name;                  // as registered
    std::string path;                  // the image file, or "" when the bytes are given
    std::vector<unsigned char> bytes;  // the image itself, or empty when a path is given
};

class IconRegistration {
public:
    // An image file; it is read by whoever shows it, not here.
    static IconRegistration fromFile(std::string name, std::string path);
    static IconRegistration fromBytes(std::string name, std::vector<unsigned char> bytes);
    ~IconRegistration();
    IconRegistration(IconRegistration&& other) noexcept;
    IconRegistration(const IconRegistration&) = delete;
    IconRegistration& operator=(const IconRegistration&) = delete;
    IconRegistration& operator=(IconRegistration&&) = delete;

private:
    explicit IconRegistration(IconResource icon);
    std::string key_;  // "" once moved from
};

// The icon, or null when no icon of that name is registered.
std::shared_ptr<const IconResource> findIcon(std::string_view name);

}  // namespace rt
