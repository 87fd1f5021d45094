// Special folders through the public header: the default folder in a fake
// temporary home (nothing is made outside it), and SpecialFolder's forwarding and
// joining through a recording folder of the host's.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/system_properties.h"
#include "platform/winapi/fake_home.h"
#include "tolvane/utility/utility.h"

namespace {

namespace fs = std::filesystem;
using winapi::testing::FakeHome;

constexpr rt::LONG kDocuments = 0x05, kAppData = 0x1A, kLocalAppData = 0x1C;
constexpr rt::LONG kCreate = 0x8000;
constexpr rt::LONG kInvalidArg = rt::LONG(0x80070057u);

// A fake home with XDG_CONFIG_HOME and XDG_DATA_HOME in it; the home, its
// documents and the config folder exist, the data folder does not.
class DefaultFolder : public ::testing::Test {
protected:
    void SetUp() override {
        home_.setEnvironment({{"HOME", home_.home()},
                              {"XDG_CONFIG_HOME", home_.at("cfg")},
                              {"XDG_DATA_HOME", home_.at("data")}});
        fs::create_directories(home_.at("home/Documents"));
        fs::create_directories(home_.at("cfg"));
    }
    std::string cfg(const std::string& sub) const { return home_.at("cfg/" + sub); }
    // Everything below the fake root, so that a test can say nothing else was made.
    std::vector<std::string> everything() const {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(home_.root()))
            out.push_back(fs::relative(e.path(), home_.root()).string());
        std::sort(out.begin(), out.end());
        return out;
    }

    FakeHome home_;
};

TEST_F(DefaultFolder, FindsAndCreatesInTheFakeHome) {
    SpecialFolder sf;
    EXPECT_EQ(sf.GetDir(kDocuments), home_.at("home/Documents"));
    EXPECT_EQ(sf.GetError(), 0);

    EXPECT_EQ(sf.CreateDirIn(kAppData, "a\\b\\c"), 0);
    EXPECT_TRUE(fs::is_directory(cfg("a/b/c")));
    EXPECT_EQ(sf.CreateDirIn(kAppData, "a\\b\\c"), 183);
    EXPECT_EQ(sf.GetError(), 183);

    const auto before = everything();
    EXPECT_EQ(sf.CreateDirIn(kAppData, "../out"), 161);
    EXPECT_EQ(sf.GetError(), 161);
    EXPECT_EQ(everything(), before) << "nothing is made outside the special folder";

    EXPECT_EQ(sf.GetDir(0xFF), "");
    EXPECT_EQ(sf.GetError(), kInvalidArg);
}

TEST_F(DefaultFolder, CreateDirInShapesTheSubPath) {
    struct Case {
        const char* name;
        std::string sub;
        rt::LONG want;
        const char* made;  // below cfg/, must exist afterwards; nullptr: nothing new
    };
    const Case cases[] = {
        {"only a backslash: the folder itself", "\\", 183, nullptr},
        {"a leading backslash goes, then trailing spaces", "\\x  ", 0, "x"},
        {"a leading slash is the same", "/y", 0, "y"},
        {"without one, trailing spaces stay", "z  ", 0, "z  "},
        {"only the first of several backslashes goes", "\\\\\\deep\\er", 0, "deep/er"},
        {"an empty sub-path: the folder itself", "", 183, nullptr},
        {"three dots are a name", "...", 0, "..."},
        {"a .. part in the middle", "p\\..\\..\\q", 161, nullptr},
        {"only ..", "..", 161, nullptr},
        {"a sub-path of 260 characters", std::string(260, 's'), 206, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSIDLFolder folder;
        const auto before = everything();
        EXPECT_EQ(folder.CreateDirIn(kAppData, c.sub.c_str()), c.want);
        EXPECT_EQ(folder.GetError(), c.want);
        if (c.made) {
            EXPECT_TRUE(fs::is_directory(cfg(c.made)));
        } else {
            EXPECT_EQ(everything(), before);
        }
    }
    EXPECT_FALSE(fs::exists(cfg("x  "))) << "the clipped name was made, not the padded one";
}

// The joined path "<cfg>/<sub>" at 259 characters is made; at 260 it is refused,
// never cut to 259.
TEST_F(DefaultFolder, AJoinedPathThatDoesNotFitIsRefusedNotCut) {
    const std::size_t base = cfg("").size();  // with its '/'
    for (std::size_t length : {std::size_t(259), std::size_t(260)}) {
        SCOPED_TRACE(length);
        const std::string sub(length - base, 'j');
        SpecialFolder sf;
        const auto before = everything();
        if (length == 259) {
            EXPECT_EQ(sf.CreateDirIn(kAppData, sub), 0);
            EXPECT_TRUE(fs::is_directory(cfg(sub)));
        } else {
            EXPECT_EQ(sf.CreateDirIn(kAppData, sub), 206);
            EXPECT_EQ(everything(), before) << "not even the 259-character cut";
        }
    }
}

TEST_F(DefaultFolder, CreateDirInStopsAtTheLookup) {
    CSIDLFolder folder;
    EXPECT_EQ(folder.CreateDirIn(0xFF, "x"), kInvalidArg);
    EXPECT_EQ(folder.CreateDirIn(kLocalAppData, "x"), 1) << "the folder is missing (S_FALSE)";
    EXPECT_FALSE(fs::exists(home_.at("data")));
    EXPECT_EQ(folder.CreateDirIn(kLocalAppData | kCreate, "x"), 0)
        << "the shell's create flag passes through";
    EXPECT_TRUE(fs::is_directory(home_.at("data/x")));
}

// CreateDir resolves against the working folder, which is the fake root here.
TEST_F(DefaultFolder, CreateDirTakesAFullPath) {
    const fs::path previous = fs::current_path();
    fs::current_path(home_.root());
    const std::string root = fs::current_path().string();
    struct Case {
        const char* name;
        std::string path;
        rt::LONG want;
        const char* made;  // below the root
    };
    const std::string fits = std::string(258 - root.size(), 'f');  // "/" + it: 259
    const Case cases[] = {
        {"relative, both separators", "rel\\a/b", 0, "rel/a/b"},
        {"the same again", "rel/a/b", 183, nullptr},
        {"absolute, resolved lexically", root + "/x/../y", 0, "y"},
        {"a file in the way", "file/sub", 3, nullptr},
        {"an empty path", "", 123, nullptr},
        {"a full path of 259 characters", fits, 0, nullptr},
        {"a full path of 260 characters: the size needed", fits + "g",
         rt::LONG(root.size() + 1 + fits.size() + 1 + 1), nullptr},
        {"a path of 260 characters", std::string(260, 'p'), 206, nullptr},
    };
    std::ofstream(home_.at("file")) << "x";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpecialFolder sf;
        EXPECT_EQ(sf.CreateDir(c.path), c.want);
        EXPECT_EQ(sf.GetError(), c.want);
        if (c.made) {
            EXPECT_TRUE(fs::is_directory(home_.at(c.made)));
        }
    }
    EXPECT_TRUE(fs::is_directory(home_.at(fits)));
    EXPECT_FALSE(fs::exists(home_.at(fits + "g")));
    CSIDLFolder folder;
    EXPECT_EQ(folder.CreateDir(nullptr), 123);
    fs::current_path(previous);
}

TEST_F(DefaultFolder, LastResultStartsAt0AndGetErrorKeepsIt) {
    CSIDLFolder folder;
    EXPECT_EQ(folder.LASTRESULT, 0);
    folder.GetDir(0xFF);
    EXPECT_EQ(folder.GetError(), kInvalidArg);
    EXPECT_EQ(folder.GetError(), kInvalidArg) << "reading does not clear it";
    folder.GetDir(kDocuments);
    EXPECT_EQ(folder.LASTRESULT, 0);
}

// ---- SpecialFolder over a host's folder -----------------------------------------

// Records every call with what it was handed, and answers from its settings.
class RecordingFolder : public ISystemFolder {
public:
    struct Call {
        std::string op;
        rt::LONG csidl = 0;
        std::string text;
        const char* pointer = nullptr;
    };
    std::string GetDir(rt::LONG csidl) override {
        calls.push_back({"GetDir", csidl, {}, nullptr});
        return path;
    }
    rt::LONG CreateDirIn(rt::LONG csidl, const char* sub) override {
        calls.push_back({"CreateDirIn", csidl, sub, sub});
        return result;
    }
    rt::LONG CreateDir(const char* p) override {
        calls.push_back({"CreateDir", 0, p, p});
        return result;
    }
    rt::LONG GetError() override {
        calls.push_back({"GetError", 0, {}, nullptr});
        return error;
    }
    ~RecordingFolder() override { *destroyed = true; }

    std::string path = "/base";
    rt::LONG result = 0;
    rt::LONG error = 0;
    std::vector<Call> calls;
    std::shared_ptr<bool> destroyed = std::make_shared<bool>(false);
};

TEST(SpecialFolderJoin, GetDirWithASubFolder) {
    struct Case {
        const char* path;  // what the folder in use gives
        std::string sub;
        const char* want;
    };
    const Case cases[] = {
        {"/base", "sub  ", "/base/sub"},
        {"/base", "\\sub  ", "/base/sub  "},
        {"/base", "/sub", "/base/sub"},
        {"/base", "a\\b", "/base/a/b"},
        {"/base", "", "/base/"},
        {"/base", "   ", "/base/"},
        {"/base/", "sub", "/base//sub"},
        {"\\host\\base", "sub", "/host/base/sub"},
        {"", "sub", ""},
        {"", "\\sub", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " + '" + c.sub + "'");
        RecordingFolder host;
        host.path = c.path;
        SpecialFolder sf;
        sf.SetISystemFolder(&host);
        EXPECT_EQ(sf.GetDir(0x801A, c.sub), c.want);
        ASSERT_EQ(host.calls.size(), 1u);
        EXPECT_EQ(host.calls[0].csidl, 0x801A) << "the value goes on unchanged";
    }
}

TEST(SpecialFolderForwarding, EachOperationReachesTheFolderInUseWithItsArgumentWhole) {
    RecordingFolder host;
    host.path = "C:\\kept\\as it is  ";
    host.result = 42;
    host.error = 7;
    SpecialFolder sf;
    sf.SetISystemFolder(&host);

    EXPECT_EQ(sf.GetDir(0x28), "C:\\kept\\as it is  ") << "the plain form is the folder's text";
    const std::string longPath = std::string(300, 'l') + "  ";
    EXPECT_EQ(sf.CreateDir(longPath), 42);
    const char* cs = "cs\\path  ";
    EXPECT_EQ(sf.CreateDirCS(cs), 42);
    EXPECT_EQ(sf.CreateDirIn(0x1A, longPath), 42);
    EXPECT_EQ(sf.CreateDirInCS(0x801A, cs), 42);
    EXPECT_EQ(sf.GetError(), 7);

    ASSERT_EQ(host.calls.size(), 6u);
    EXPECT_EQ(host.calls[1].op, "CreateDir");
    EXPECT_EQ(host.calls[1].text, longPath) << "copied whole, never cut at 259";
    EXPECT_EQ(host.calls[2].pointer, cs) << "the CS form hands the reference on";
    EXPECT_EQ(host.calls[3].op, "CreateDirIn");
    EXPECT_EQ(host.calls[3].csidl, 0x1A);
    EXPECT_EQ(host.calls[3].text, longPath);
    EXPECT_EQ(host.calls[4].csidl, 0x801A);
    EXPECT_EQ(host.calls[4].pointer, cs);
    EXPECT_EQ(host.calls[5].op, "GetError");
}

TEST(SpecialFolderForwarding, TheStringFormsOfTheDefaultRefuseTextThatDoesNotFit) {
    FakeHome home;
    home.setEnvironment({{"HOME", home.home()}, {"XDG_CONFIG_HOME", home.at("cfg")}});
    fs::create_directories(home.at("cfg"));
    SpecialFolder sf;
    const std::string tooLong(300, 'n');
    EXPECT_EQ(sf.CreateDir(home.at("cfg/") + tooLong), 206);
    EXPECT_EQ(sf.CreateDirIn(kAppData, tooLong), 206);
    EXPECT_TRUE(fs::is_empty(home.at("cfg"))) << "nothing made, not even a cut name";
}

TEST(SpecialFolderOwnership, SetISystemFolderAndDestruction) {
    FakeHome home;
    auto host = std::make_unique<RecordingFolder>();
    host->error = 7;
    auto destroyed = host->destroyed;
    {
        SpecialFolder sf;
        ASSERT_NE(sf.DEFAULTISYSTEMFOLDER, nullptr);
        EXPECT_EQ(sf.REFISYSTEMFOLDER, sf.DEFAULTISYSTEMFOLDER.get());
        sf.GetDir(0xFF);
        EXPECT_EQ(sf.GetError(), kInvalidArg);

        sf.SetISystemFolder(host.get());
        EXPECT_EQ(sf.GetError(), 7) << "the folder in use's result, not the default's";
        EXPECT_EQ(sf.REFISYSTEMFOLDER, host.get());

        sf.SetISystemFolder(nullptr);
        EXPECT_EQ(sf.REFISYSTEMFOLDER, sf.DEFAULTISYSTEMFOLDER.get()) << "back to the default";
        EXPECT_EQ(sf.GetError(), kInvalidArg) << "which kept its own result";
        sf.SetISystemFolder(host.get());
    }
    EXPECT_FALSE(*destroyed) << "the host's folder stays the host's";
    EXPECT_EQ(host->GetError(), 7);
}

TEST(SpecialFolderDataPath, SetsTheRuntimesDataPathUnchanged) {
    SpecialFolder sf;
    for (const std::string text : {"C:\\Data\\  ", "relative", ""}) {
        sf.SetPropDataPath(text);
        EXPECT_EQ(rt::systemProperty(rt::sysprop::kDataPath), text);
    }
}

}  // namespace
