// Special folders and directory creation in a fake temporary home: each folder
// number with and without the XDG variables and user-dirs.dirs, each flag, each
// result code, and the per-thread last error.
#include "platform/winapi/shell.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <latch>
#include <string>
#include <thread>

#include "platform/winapi/fake_home.h"
#include "platform/winapi/file_names.h"
#include "platform/winapi/last_error.h"

namespace {

namespace fs = std::filesystem;
using winapi::testing::FakeHome;
using namespace winapi;

// What one SHGetFolderPathA call gave, the text copied out of the call's buffer so that it
// outlives folder().
struct FolderResult {
    HRESULT hr;
    std::string path;
};

// Takes the number and its flag bits together in csidl, as the function does. It leaves the last
// error as the call set it, so a test may read GetLastError() right after.
FolderResult folder(int csidl) {
    char buf[MAX_PATH];
    std::memset(buf, 'x', sizeof buf);  // a failure must leave the empty text
    // Should a call write nothing, the text then reads as 259 x's and fails the comparison,
    // instead of running past the end of the buffer.
    buf[MAX_PATH - 1] = '\0';
    const HRESULT hr = SHGetFolderPathA(0, csidl, nullptr, SHGFP_TYPE_CURRENT, buf);
    return {hr, buf};
}

// The temporary stream is closed at the end of the statement, so the text can be read back by the
// next call. The parent folder must exist: a stream that cannot open its file reports nothing
// here.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

// Runs `body` in a child process; when this process is root, the child gives up
// root's rights first, so that mode bits hold for it. The child's result is its
// exit status (0..255).
int inChildWithoutRoot(const std::function<int()>& body) {
    // The child starts with a copy of this process's memory, so the body sees the variables and
    // captured paths the test has set up; what it changes in memory is lost with it, and only the
    // disk and the exit status carry over.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The group goes first, because after setuid the process may no longer change it. 254
        // marks rights that could not be given up and matches no status the callers expect. _exit
        // keeps the child from running the parent's exit handlers and from flushing its copied
        // output buffers.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(254);
        ::_exit(body() & 0xFF);
    }
    int status = 0;
    // -1 stands for a failed fork or wait, or a child ended by a signal; no exit status can equal
    // it.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// ---- where each folder is ------------------------------------------------------

struct FolderCase {
    // The bare folder number; the tests add the flag bits.
    int csidl;
    const char* homeOnly;  // below the root, with HOME alone; nullptr: outside the fake home
    const char* withXdg;   // below the root, with the XDG variables set
};

// One row for each number folderPath knows, so a number added there needs a row here. The user
// directories have the same place in both columns: with no user-dirs.dirs in the config folder
// they fall back to HOME, whatever the XDG variables say.
const FolderCase kFolders[] = {
    {0x00, "home/Desktop", "home/Desktop"},
    {0x10, "home/Desktop", "home/Desktop"},
    {0x05, "home/Documents", "home/Documents"},
    {0x0D, "home/Music", "home/Music"},
    {0x0E, "home/Videos", "home/Videos"},
    {0x27, "home/Pictures", "home/Pictures"},
    {0x15, "home/Templates", "home/Templates"},
    {0x07, "home/.config/autostart", "cfg/autostart"},
    {0x14, "home/.local/share/fonts", "data/fonts"},
    {0x1A, "home/.config", "cfg"},
    {0x1C, "home/.local/share", "data"},
    {0x20, "home/.cache", "cache"},
    {0x23, nullptr, "share1"},
    {0x28, "home", "home"},
};

// Only names the places and creates none. The relative entry at the front of XDG_DATA_DIRS has to
// be skipped, and share1 must then win over share2.
Variables xdgVariables(const FakeHome& h) {
    return {{"HOME", h.home()},
            {"XDG_CONFIG_HOME", h.at("cfg")},
            {"XDG_DATA_HOME", h.at("data")},
            {"XDG_CACHE_HOME", h.at("cache")},
            {"XDG_DATA_DIRS", "relative/share:" + h.at("share1") + ":" + h.at("share2")}};
}

// Missing: S_FALSE, nothing made. 4000h: S_OK, nothing made. 8000h: made, S_OK.
// Then plain: S_OK.
void expectFlagsOn(int csidl, const std::string& want) {
    SCOPED_TRACE("folder " + std::to_string(csidl) + " at " + want);
    // The steps below depend on a missing folder, up to the one that creates it. A failure here
    // leaves only this helper; the caller's loop goes on with its next row.
    ASSERT_FALSE(fs::exists(want));
    EXPECT_EQ(folder(csidl).hr, S_FALSE);
    EXPECT_EQ(folder(csidl).path, want) << "a missing folder still gives its path";
    EXPECT_EQ(folder(csidl | CSIDL_FLAG_DONT_VERIFY).hr, S_OK);
    EXPECT_EQ(folder(csidl | CSIDL_FLAG_DONT_VERIFY).path, want);
    EXPECT_FALSE(fs::exists(want));
    // Parents are made too: for home/.config/autostart with only home on disk, .config comes
    // first.
    const FolderResult made = folder(csidl | CSIDL_FLAG_CREATE);
    EXPECT_EQ(made.hr, S_OK);
    EXPECT_EQ(made.path, want);
    EXPECT_TRUE(fs::is_directory(want));
    EXPECT_EQ(folder(csidl).hr, S_OK);
    EXPECT_EQ(folder(csidl | CSIDL_FLAG_CREATE | CSIDL_FLAG_DONT_VERIFY).hr, S_OK);
}

TEST(SHGetFolderPath, EachFolderWithHomeAloneIsBelowHome) {
    for (const FolderCase& c : kFolders) {
        FakeHome h;  // a fresh home each time, so that nothing is there yet
        if (!c.homeOnly) continue;
        fs::create_directory(h.home());
        const std::string want = h.at(c.homeOnly);
        // The profile folder is HOME itself, which was just created, so the missing-folder steps
        // of expectFlagsOn cannot apply to it.
        if (want == h.home()) {
            EXPECT_EQ(folder(c.csidl).hr, S_OK);
            EXPECT_EQ(folder(c.csidl).path, want);
            continue;
        }
        expectFlagsOn(c.csidl, want);
    }
}

TEST(SHGetFolderPath, EachFolderFollowsTheXdgVariables) {
    for (const FolderCase& c : kFolders) {
        FakeHome h;
        h.setEnvironment(xdgVariables(h));
        fs::create_directory(h.home());
        const std::string want = h.at(c.withXdg);
        // The profile already exists here too, and no XDG variable moves it; the test with HOME
        // alone checks it.
        if (want == h.home()) continue;
        expectFlagsOn(c.csidl, want);
    }
}

TEST(SHGetFolderPath, CommonAppDataDefaultsToUsrLocalShareWithoutCreatingIt) {
    FakeHome h;
    // In the relative list, firstDataDir cuts at the colon, finds that neither entry starts with
    // '/', and takes its default.
    for (const char* dirs : {"", "relative:also/relative"}) {
        Variables vars = {{"HOME", h.home()}};
        // An empty text adds no variable at all, which leaves XDG_DATA_DIRS unset.
        if (*dirs) vars.emplace("XDG_DATA_DIRS", dirs);
        h.setEnvironment(vars);
        SCOPED_TRACE(std::string("XDG_DATA_DIRS=") + dirs);
        // This folder lies outside the fake home, so the flag keeps the result independent of the
        // machine's disk, and only the path is compared.
        EXPECT_EQ(folder(0x23 | CSIDL_FLAG_DONT_VERIFY).path, "/usr/local/share");
    }
}

// Relative or empty values count as unset.
TEST(SHGetFolderPath, RelativeAndEmptyXdgValuesAreUnset) {
    FakeHome h;
    h.setEnvironment({{"HOME", h.home()},
                      {"XDG_CONFIG_HOME", "cfg"},
                      {"XDG_DATA_HOME", ""},
                      {"XDG_CACHE_HOME", "./cache"}});
    // None of these folders is created, so the calls ask for the path alone.
    const int dv = CSIDL_FLAG_DONT_VERIFY;
    EXPECT_EQ(folder(0x1A | dv).path, h.at("home/.config"));
    EXPECT_EQ(folder(0x1C | dv).path, h.at("home/.local/share"));
    EXPECT_EQ(folder(0x20 | dv).path, h.at("home/.cache"));
}

TEST(SHGetFolderPath, UserDirsFileNamesTheUserFolders) {
    FakeHome h;
    h.setEnvironment(xdgVariables(h));
    // The stream in writeFile makes no folders, and XDG_CONFIG_HOME points at cfg, where userDir
    // looks for the file.
    fs::create_directories(h.at("cfg"));
    // Each line tries one rule of the reader. Leading blanks are skipped, and \" inside the quotes
    // gives a plain quote, so documents become My "Docs". The relative videos value is dropped,
    // and so is $HOMEX/t, because $HOME must be followed by '/' or the end; both folders fall back
    // to their defaults. XDG_DESKTOP_DIRX is another key, since '=' does not follow
    // XDG_DESKTOP_DIR directly.
    writeFile(h.at("cfg/user-dirs.dirs"),
              "# written by the user's desktop\n"
              "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
              "  XDG_DOCUMENTS_DIR=\"$HOME/Old\"\n"
              "XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"\n"  // the last line wins
              "XDG_MUSIC_DIR=\"" +
                  h.at("media/music") +
                  "\"\n"
                  "XDG_VIDEOS_DIR=\"relative/videos\"\n"
                  "XDG_PICTURES_DIR=\"$HOME\"\n"
                  "XDG_TEMPLATES_DIR=\"$HOMEX/t\"\n"
                  "XDG_DESKTOP_DIRX=\"$HOME/wrong\"\n");
    struct Case {
        int csidl;
        std::string want;
    };
    const Case cases[] = {
        {0x00, h.at("home/Schreibtisch")}, {0x10, h.at("home/Schreibtisch")},
        {0x05, h.at("home/My \"Docs\"")},  {0x0D, h.at("media/music")},
        {0x0E, h.at("home/Videos")},       {0x27, h.home()},
        {0x15, h.at("home/Templates")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.csidl);
        const FolderResult r = folder(c.csidl | CSIDL_FLAG_DONT_VERIFY);
        EXPECT_EQ(r.hr, S_OK);
        EXPECT_EQ(r.path, c.want);
    }
}

TEST(SHGetFolderPath, FlagBitsBelowFFFFhOtherThanTheTwoAreIgnored) {
    FakeHome h;
    fs::create_directories(h.at("home/Documents"));
    // 3F00h is every bit of the flag byte except 4000h and 8000h. The number looked up is csidl &
    // 0xFF, still 05h, and the existing folder gives S_OK.
    for (int bits : {0x0100, 0x0200, 0x1000, 0x2000, 0x3F00}) {
        const FolderResult r = folder(0x05 | bits);
        EXPECT_EQ(r.hr, S_OK) << std::hex << bits;
        EXPECT_EQ(r.path, h.at("home/Documents"));
    }
}

// ---- failures ------------------------------------------------------------------

TEST(SHGetFolderPath, FailuresGiveTheirHresultTheEmptyTextAndTheLastError) {
    FakeHome h;
    struct Case {
        const char* name;
        Variables vars;
        int csidl;
        HRESULT want;
    };
    const std::string cfg = h.at("cfg");
    // 10005h has the valid number 05h in its low byte, so only the range check can refuse it; -1
    // fails the same check, being FFFFFFFFh as unsigned. In the last row the config folder is
    // known but holds no user-dirs.dirs, so documents still need HOME.
    const Case cases[] = {
        {"a number not listed", {{"HOME", h.home()}}, 0xFF, E_INVALIDARG},
        {"another number not listed", {{"HOME", h.home()}}, 0x01, E_INVALIDARG},
        {"a bit above FFFFh", {{"HOME", h.home()}}, 0x10005, E_INVALIDARG},
        {"a negative number", {{"HOME", h.home()}}, -1, E_INVALIDARG},
        {"no HOME", {}, 0x05 | CSIDL_FLAG_DONT_VERIFY, HRESULT(0x80070003u)},
        {"a relative HOME",
         {{"HOME", "home"}},
         0x28 | CSIDL_FLAG_DONT_VERIFY,
         HRESULT(0x80070003u)},
        {"an empty HOME", {{"HOME", ""}}, 0x1A | CSIDL_FLAG_DONT_VERIFY, HRESULT(0x80070003u)},
        {"user dirs need HOME",
         {{"XDG_CONFIG_HOME", cfg}},
         0x05 | CSIDL_FLAG_DONT_VERIFY,
         HRESULT(0x80070003u)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.setEnvironment(c.vars);
        // Clears the code left by the row before, which could otherwise satisfy the check below.
        SetLastError(0);
        const FolderResult r = folder(c.csidl);
        EXPECT_EQ(r.hr, c.want);
        EXPECT_EQ(r.path, "");
        // The low 16 bits of the HRESULT are the Win32 code: 80070057h gives 57h, which is 87.
        EXPECT_EQ(GetLastError(), DWORD(c.want) & 0xFFFF);
    }
}

TEST(SHGetFolderPath, FoldersThatNeedNoHomeWorkWithoutOne) {
    FakeHome h;
    // Each of these folders is settled by its own variable, before home() is asked.
    h.setEnvironment({{"XDG_CONFIG_HOME", h.at("cfg")}, {"XDG_DATA_DIRS", h.at("share")}});
    EXPECT_EQ(folder(0x1A | CSIDL_FLAG_DONT_VERIFY).path, h.at("cfg"));
    EXPECT_EQ(folder(0x07 | CSIDL_FLAG_DONT_VERIFY).path, h.at("cfg/autostart"));
    EXPECT_EQ(folder(0x23 | CSIDL_FLAG_DONT_VERIFY).path, h.at("share"));
}

// A path of 259 characters fits the 260-byte buffer with its NUL; 260 does not.
TEST(SHGetFolderPath, APathThatDoesNotFitMaxPathFails) {
    FakeHome h;
    for (std::size_t length : {std::size_t(259), std::size_t(260)}) {
        const std::string prefix = h.root().string() + "/";
        // Fills the path up to exactly the wanted length, prefix included. The folder is never
        // created; the flag below keeps the call off the disk.
        const std::string home = prefix + std::string(length - prefix.size(), 'h');
        h.setEnvironment({{"HOME", home}});
        const FolderResult r = folder(0x28 | CSIDL_FLAG_DONT_VERIFY);
        if (length == 259) {
            EXPECT_EQ(r.hr, S_OK);
            EXPECT_EQ(r.path, home);
        } else {
            // CEh is 206, ERROR_FILENAME_EXCED_RANGE.
            EXPECT_EQ(r.hr, HRESULT(0x800700CEu));
            EXPECT_EQ(r.path, "");
        }
    }
}

TEST(SHGetFolderPath, CreateThatFailsGivesTheDirectoryCode) {
    FakeHome h;
    fs::create_directories(h.home());
    writeFile(h.at("home/.config"), "a file where the folder should be");
    // isDirectory rejects the file, so creation is tried and finds the name taken: 183, or B7h.
    EXPECT_EQ(folder(0x1A | CSIDL_FLAG_CREATE).hr, HRESULT(0x800700B7u)) << "it exists";
    EXPECT_EQ(folder(0x1A).hr, S_FALSE) << "a file is no folder";
    const FolderResult r = folder(0x07 | CSIDL_FLAG_CREATE);
    EXPECT_EQ(r.hr, HRESULT(0x80070003u)) << "a part of the path is not a folder";
    EXPECT_EQ(r.path, "");
    EXPECT_EQ(GetLastError(), 3u);

    // This comes last because the steps above still write below home.
    fs::permissions(h.home(), fs::perms(0555));
    // An HRESULT does not fit the 8 bits of an exit status, so the child compares it and returns
    // only 0 or 1.
    const int code = inChildWithoutRoot(
        [] { return folder(0x05 | CSIDL_FLAG_CREATE).hr == HRESULT(0x80070005u) ? 0 : 1; });
    EXPECT_EQ(code, 0) << "a read-only home gives access denied";
    EXPECT_FALSE(fs::exists(h.at("home/Documents")));
}

// ---- SHCreateDirectoryExA ---------------------------------------------------------

TEST(SHCreateDirectoryEx, EachCodeInAFakeRoot) {
    FakeHome h;
    fs::create_directories(h.at("ro"));
    writeFile(h.at("file"), "x");
    // The link's target does not exist, yet the name is taken: createDirectories asks lstat, which
    // sees the link itself.
    fs::create_symlink(h.at("nowhere"), h.at("dangling"));
    struct Case {
        const char* name;
        std::string path;
        int want;
        const char* made;  // a folder that must then exist; nullptr: none
    };
    const std::string r = h.root().string();
    // The order matters: the second and third rows need the folders made by the first. The lengths
    // count the root and its '/', so 259 - r.size() letters make 260 characters in all, one too
    // many with the NUL, and 258 - r.size() make 259, which fit.
    const Case cases[] = {
        {"a new folder and its parents", r + "/a/b/c", 0, "a/b/c"},
        {"the same again", r + "/a/b/c", 183, nullptr},
        {"a parent that exists", r + "/a/b", 183, nullptr},
        {"a file of that name", r + "/file", 183, nullptr},
        {"a dangling link of that name", r + "/dangling", 183, nullptr},
        {"a trailing separator and doubled ones", r + "//d1///d2/", 0, "d1/d2"},
        {"the root", "/", 183, nullptr},
        {"a file in the way", r + "/file/sub", 3, nullptr},
        {"a relative path", "a/b", 161, nullptr},
        {"an empty path", "", 161, nullptr},
        {"a 300-byte name", r + "/" + std::string(300, 'n'), 206, nullptr},
        {"a path of 260 characters", r + "/" + std::string(259 - r.size(), 'p'), 206, nullptr},
        {"a path of 259 characters", r + "/" + std::string(258 - r.size(), 'q'), 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 77 is none of the expected codes, so it shows whether the call touched the last error.
        SetLastError(77);
        EXPECT_EQ(SHCreateDirectoryExA(0, c.path.c_str(), nullptr), c.want);
        EXPECT_EQ(GetLastError(), c.want ? DWORD(c.want) : 77u)
            << "a failure sets the last error, a success leaves it";
        if (c.made) {
            EXPECT_TRUE(fs::is_directory(h.at(c.made)));
        }
    }
    // The name is too long for common file systems, and exists() without an error code would throw
    // on that.
    std::error_code ec;
    EXPECT_FALSE(fs::exists(h.at(std::string(300, 'n')), ec));
    // A null path is taken as an empty one.
    EXPECT_EQ(SHCreateDirectoryExA(0, nullptr, nullptr), 161);
}

// Root ignores mode bits, so the folder is tried by a child without root's rights.
TEST(SHCreateDirectoryEx, AReadOnlyFolderGivesAccessDenied) {
    FakeHome h;
    const std::string ro = h.at("ro");
    fs::create_directories(ro);
    fs::permissions(ro, fs::perms(0555));
    // Two missing levels: the first, x, is already refused, so y is never tried.
    const std::string target = ro + "/x/y";
    // The code itself is the exit status here, as 5 fits in it; 254 or -1 from the helper would
    // fail the comparison.
    const int code =
        inChildWithoutRoot([&] { return SHCreateDirectoryExA(0, target.c_str(), nullptr); });
    EXPECT_EQ(code, 5);
    EXPECT_FALSE(fs::exists(ro + "/x"));
}

// ---- the last error, per thread -------------------------------------------------

TEST(LastError, EachThreadHasItsOwn) {
    // Neither thread reads its code until both have failed, so with one shared variable at least
    // one of them would read the other's code.
    std::latch bothFailed(2);
    // fresh starts at 99, so the 0 expected below must come from the new thread.
    DWORD seenA = 0, seenB = 0, fresh = 99;
    SetLastError(42);
    std::thread a([&] {
        GetFullPathNameA("", 0, nullptr, nullptr);
        bothFailed.arrive_and_wait();
        seenA = GetLastError();
    });
    std::thread b([&] {
        SHCreateDirectoryExA(0, "relative", nullptr);
        bothFailed.arrive_and_wait();
        seenB = GetLastError();
    });
    // The threads write seenA and seenB by reference, so both must have ended before these are
    // read.
    a.join();
    b.join();
    // Started while this thread's last error is 42, which a new thread must not inherit.
    std::thread([&] { fresh = GetLastError(); }).join();
    EXPECT_EQ(seenA, ERROR_INVALID_NAME);
    EXPECT_EQ(seenB, ERROR_BAD_PATHNAME);
    EXPECT_EQ(fresh, 0u) << "a new thread starts with 0";
    EXPECT_EQ(GetLastError(), 42u) << "the other threads' failures leave this one's";
}

}  // namespace
