// Full path names: lexical resolution against the working folder, the two
// separators, the size protocol at the buffer's edge, and the empty path.
#include "platform/winapi/file_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/winapi/fake_home.h"
#include "platform/winapi/last_error.h"

namespace {

namespace fs = std::filesystem;
using namespace winapi;

// The working folder is the fake root while the test runs.
class FullPath : public ::testing::Test {
protected:
    // home_ is built with the fixture, so its root exists by now. The folder is read back after
    // the change because the system may report it with symbolic links resolved, and that is the
    // form GetFullPathNameA sees.
    void SetUp() override {
        previous_ = fs::current_path();
        fs::current_path(home_.root());
        cwd_ = fs::current_path().string();
    }
    // This runs before home_ is destroyed, so the process has left the temporary folder by the
    // time it is removed.
    void TearDown() override { fs::current_path(previous_); }

    winapi::testing::FakeHome home_;
    fs::path previous_;
    std::string cwd_;
};

// A failure or a result that does not fit comes back as "<n>", which cannot equal an expected path
// because those start with '/'. The string is built from n characters, so a wrong returned length
// shows up as a mismatch too.
std::string full(const char* path) {
    char buf[MAX_PATH];
    const DWORD n = GetFullPathNameA(path, MAX_PATH, buf, nullptr);
    return n == 0 || n >= MAX_PATH ? "<" + std::to_string(n) + ">" : std::string(buf, n);
}

// In "/x/../../y" the first ".." removes "x", the second finds nothing left to remove, and "y"
// alone remains, giving "/y".
TEST_F(FullPath, ResolvesLexicallyAgainstTheWorkingFolder) {
    const std::string parent = fs::path(cwd_).parent_path().string();
    struct Case {
        const char* path;
        std::string want;
    };
    const Case cases[] = {
        {"a\\b/c", cwd_ + "/a/b/c"},
        {"./a/../b", cwd_ + "/b"},
        {"a//b\\\\c", cwd_ + "/a/b/c"},
        {"a/", cwd_ + "/a/"},
        {"a\\", cwd_ + "/a/"},
        {".", cwd_},
        {"..", parent},
        {"missing/not/on/disk", cwd_ + "/missing/not/on/disk"},
        {"/x/../../y", "/y"},
        {"\\abs\\p", "/abs/p"},
        {"/", "/"},
        {"/..", "/"},
        {"\\", "/"},
    };
    for (const Case& c : cases) EXPECT_EQ(full(c.path), c.want) << c.path;
}

// On Linux a '\' in the working folder's own name is a character, not a separator.
TEST_F(FullPath, ABackslashInTheWorkingFolderNameIsKept) {
    // The literal's "\\" is a single '\' in the folder's name. The same character in the argument
    // "x\y" does separate, so one call shows both treatments.
    const std::string odd = cwd_ + "/back\\slash";
    fs::create_directory(odd);
    fs::current_path(odd);
    EXPECT_EQ(full("x\\y"), odd + "/x/y");
}

// `size` counts the NUL: with len bytes the call asks for len + 1, and with len + 1 bytes it
// succeeds and returns len.
TEST_F(FullPath, ReturnsTheLengthWhenItFitsElseTheSizeNeeded) {
    const std::string want = cwd_ + "/file.txt";
    const DWORD len = DWORD(want.size());
    char buf[MAX_PATH];
    char* part = nullptr;

    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(GetFullPathNameA("file.txt", len, buf, &part), len + 1) << "no room for the NUL";
    EXPECT_EQ(buf[0], '#') << "the buffer is untouched";
    EXPECT_EQ(part, nullptr);

    EXPECT_EQ(GetFullPathNameA("file.txt", len + 1, buf, &part), len);
    EXPECT_EQ(std::string(buf), want);
    ASSERT_NE(part, nullptr);
    EXPECT_STREQ(part, "file.txt");

    // The 5 is the length of "/dir/". `part` still points into the buffer from the call before, so
    // a null here shows that it was written and not merely left alone.
    EXPECT_EQ(GetFullPathNameA("dir/", MAX_PATH, buf, &part), DWORD(cwd_.size() + 5));
    EXPECT_EQ(part, nullptr) << "a result ending in '/' has no file part";

    EXPECT_EQ(GetFullPathNameA("file.txt", 0, nullptr, nullptr), len + 1);
}

// 259 characters fit a MAX_PATH buffer with the NUL; 260 need 261 bytes.
TEST_F(FullPath, AtTheEdgeOfMaxPath) {
    for (DWORD length : {DWORD(259), DWORD(260)}) {
        // The path is absolute, so its length does not depend on the working folder: one '/' and
        // length - 1 letters.
        const std::string path = "/" + std::string(length - 1, 'p');
        char buf[MAX_PATH];
        std::memset(buf, '#', sizeof buf);
        const DWORD n = GetFullPathNameA(path.c_str(), MAX_PATH, buf, nullptr);
        if (length == 259) {
            EXPECT_EQ(n, 259u);
            EXPECT_EQ(std::string(buf), path);
        } else {
            EXPECT_EQ(n, 261u);
            EXPECT_EQ(buf[0], '#');
        }
    }
}

TEST_F(FullPath, AnEmptyPathIsAnInvalidName) {
    for (const char* path : {"", static_cast<const char*>(nullptr)}) {
        // Clearing the code first keeps the second round from passing on the error the first one
        // left.
        SetLastError(0);
        char buf[MAX_PATH] = "untouched";
        EXPECT_EQ(GetFullPathNameA(path, MAX_PATH, buf, nullptr), 0u);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
        EXPECT_STREQ(buf, "untouched");
    }
}

}  // namespace
