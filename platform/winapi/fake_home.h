// Test helper: a temporary folder with a home inside it and the stand-ins'
// environment (environment.h) pointing there, so that special folders resolve
// and get created inside it and nowhere else. The folder and everything in it go
// when the object ends. Tests only; nothing of the product includes this.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "platform/winapi/environment.h"

namespace winapi::testing {

class FakeHome {
public:
    // The environment holds HOME = <root>/home and nothing else. The temporary
    // root is readable by every user, so that a test may act in it without root's
    // rights.
    FakeHome() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "winapi-test-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) ADD_FAILURE() << "mkdtemp failed";
        root_ = tmpl;
        std::filesystem::permissions(root_, std::filesystem::perms(0755));
        env_.emplace(Variables{{"HOME", home()}});
    }
    ~FakeHome() {
        env_.reset();
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(root_, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->is_directory(ec) && !it->is_symlink(ec))
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(root_, ec);
    }
    FakeHome(const FakeHome&) = delete;
    FakeHome& operator=(const FakeHome&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::string home() const { return (root_ / "home").string(); }
    std::string at(const std::string& relative) const { return (root_ / relative).string(); }

    // Puts another environment in place of this one's; HOME is set only when
    // `vars` has it.
    void setEnvironment(Variables vars) {
        env_.reset();
        env_.emplace(std::move(vars));
    }

private:
    std::filesystem::path root_;
    std::optional<ScopedEnvironment> env_;
};

}  // namespace winapi::testing
