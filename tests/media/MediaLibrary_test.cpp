/*
 * Checks how the media library sorts names into kinds, loads a table of rows, answers lookups by
 * name and index, and resolves a file name to a loose file or an archive member. The fixture hands
 * the library creator functions that record each request in a fake world and return plain
 * addresses, so no picture, model or sound is really opened. Those functions find the fake world
 * through a file-level pointer, which has to be set before a load and stay set until the library
 * is cleared. The resolve test uses neither and works with a scratch folder and the reader's
 * archive state.
 */
#include "screens/MediaTable.h"
#include "media/EngineFileReader.h"
#include "media/MediaLibrary.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Stand-in objects: the library only stores and hands back pointers, so tests give it distinct
// addresses and record what it asked for.
struct SFakeWorld
{
    std::vector<std::string> made;    // "kind:name" in creation order
    std::vector<std::string> missing; // names whose load fails
    int placed = 0;
    int destroyed = 0;
    // Only the addresses of these bytes are used, cast to the engine's pointer types; nothing may
    // be called or read through them.
    char storage[4096];
    int next = 0;

    void* Make(const std::string& what)
    {
        // The model and sound creators test Missing first, so a failed load leaves no entry here.
        // That lets a test tell a name that loaded from one that was merely tried.
        made.push_back(what);
        // Each call gives the next byte, so two objects compare unequal until 4096 have been made;
        // the next one would wrap to the first address again.
        return storage + (next++ % int(sizeof(storage)));
    }
    bool Missing(const char* name) const
    {
        for (const std::string& m : missing)
            if (m == name)
                return true;
        return false;
    }
};
SFakeWorld* world = nullptr;

// The lambdas capture nothing and read the world pointer when called, not when this function runs.
// A creator called while the pointer is null would crash.
SMediaCreators FakeCreators()
{
    SMediaCreators c;
    c.createImage = [](const char* name, const char*)
    { return static_cast<CImage2D*>(world->Make(std::string("image:") + name)); };
    c.createModel = [](const char* name) -> CNode3D*
    {
        if (world->Missing(name))
            return nullptr;
        return static_cast<CNode3D*>(world->Make(std::string("model:") + name));
    };
    c.createRectangle = [](const char* name)
    { return static_cast<CNode3D*>(world->Make(std::string("rectangle:") + name)); };
    c.createSound = [](const char* name) -> CSound*
    {
        if (world->Missing(name))
            return nullptr;
        return static_cast<CSound*>(world->Make(std::string("sound:") + name));
    };
    c.createText = [](const char* name, int32_t size)
    { return static_cast<CText2D*>(world->Make(std::string("text:") + name + "@" + std::to_string(size))); };
    c.placeImage = [](CImage2D*, float, float, int32_t) { ++world->placed; };
    c.destroy = [](SMediaObject&) { ++world->destroyed; };
    return c;
}

class MediaLibraryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        world = &fakes;
        library.creators = FakeCreators();
    }
    void TearDown() override
    {
        // Clear has to come before the pointer is reset, because the destroy creator counts
        // through it.
        library.Clear();
        world = nullptr;
    }
    SFakeWorld fakes;
    CMediaLibrary library;
};

} // namespace

// The cases pin down which part of a name decides. In "card glow.tga.rectangle3d" the last suffix
// wins over the picture's, and a font is still recognised with "::" and a face name after it. An
// unknown suffix gives MEDIA_OTHER, while a name without a dot gives MEDIA_NONE.
TEST(MediaKinds, SuffixTable)
{
    struct SCase
    {
        const char* name;
        int32_t kind;
    } cases[] = {
        {"Texpack.tid>>Timer.tga", MEDIA_IMAGE},
        {".image", MEDIA_IMAGE},
        {"a.JPG", MEDIA_IMAGE},
        {"card.3ds", MEDIA_MODEL},
        {"seabed.x", MEDIA_MODEL},
        {"odd.xyz", MEDIA_MODEL},
        {"card glow.tga.rectangle3d", MEDIA_RECTANGLE3D},
        {"coinin.wav", MEDIA_SOUND},
        {"x.audio", MEDIA_SOUND},
        {"clip.avi", MEDIA_VIDEO},
        {"BOINKN.TTF::Boink LET", MEDIA_TEXT},
        {"f.bitmaptext2d", MEDIA_TEXT},
        {"notes.txt", MEDIA_OTHER},
        {"", MEDIA_NONE},
        {"noDot", MEDIA_NONE},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(CMediaLibrary::KindOf(c.name), c.kind) << c.name;
}

TEST_F(MediaLibraryTest, GameTableLoadsEveryRow)
{
    // Static, so that the callback can reach it without a capture; it is cleared because a static
    // outlives a repeated run of the test.
    static std::vector<int32_t> progress;
    progress.clear();
    library.SetProgressCallback([](int32_t percent) { progress.push_back(percent); });
    int32_t created = library.Load(gameMediaTable, false);

    // A row with a count below 1 still makes one object: counts of 0, 1 and 52 add up to 1 + 1 +
    // 52 = 54. No name is marked missing here, so the created total and the instance total must
    // both match.
    int32_t expected = 0;
    for (int i = 0; i < gameMediaTableRows; ++i)
        expected += gameMediaTable[i].count < 1 ? 1 : gameMediaTable[i].count;
    EXPECT_EQ(created, expected);
    EXPECT_EQ(int32_t(library.Instances().size()), expected);

    // progress: 0 first, 100 last, never going back
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress.back(), 100);
    for (size_t i = 1; i < progress.size(); ++i)
        EXPECT_GE(progress[i], progress[i - 1]);

    // groups of same-named rows, counts, and the end of a row
    EXPECT_EQ(library.Count("Bubble#Sounds"), 1);
    EXPECT_EQ(library.Count("Card"), 52);
    EXPECT_EQ(library.Count("card"), 0); // names are compared exactly
    EXPECT_NE(library.GetNode("Card", 51), nullptr);
    EXPECT_EQ(library.GetNode("Card", 52), nullptr);
    EXPECT_EQ(library.GetNode("card", 0), nullptr);
    // the four same-named sound rows are instances 0..3 in table order
    size_t previous = 0;
    // Each name's position in the creation record may not lie before the previous one's, which
    // shows that the rows were loaded in table order.
    for (int i = 0; i < 4; ++i)
    {
        auto made =
            std::find(fakes.made.begin(), fakes.made.end(), "sound:bubble" + std::to_string(i + 1) + ".wav");
        ASSERT_NE(made, fakes.made.end());
        EXPECT_GE(size_t(made - fakes.made.begin()), previous);
        previous = size_t(made - fakes.made.begin());
    }
    EXPECT_NE(library.GetSound("Bubble#Sounds", 0), library.GetSound("Bubble#Sounds", 3));
    EXPECT_EQ(library.GetSound("Bubble#Sounds", 4), nullptr);

    // rectangles take the lower-case picture name; fonts are made at size 32
    EXPECT_NE(std::find(fakes.made.begin(), fakes.made.end(), "rectangle:card glow.tga"), fakes.made.end());
    EXPECT_NE(std::find(fakes.made.begin(), fakes.made.end(), "text:BOINKN.TTF::Boink LET@32"),
              fakes.made.end());
    EXPECT_GT(fakes.placed, 0);
}

TEST_F(MediaLibraryTest, FailedLoadsAndLookupRules)
{
    // Names are matched as the creator receives them, so "music.wav" fails only the first try of
    // the "music.audio" row.
    fakes.missing = {"gone.3ds", "music.wav"};
    // The third field is the count, and the row with empty strings ends the table.
    static const SMediaEntry table[] = {
        {"Model", "gone.3ds", 2, 0, 0, 0, 0, {}},
        {"Music", "music.audio", 0, 0, 0, 0, 0, {}},
        {"Glow", "CARD GLOW.TGA.rectangle3d", 1, 0, 0, 0, 0, {"glows", "all"}},
        {"Other", "readme.txt", 0, 0, 0, 0, 0, {}},
        {"", "", 0, 0, 0, 0, 0, {}},
    };
    // failed models are not counted; every other instance is
    EXPECT_EQ(library.Load(table, false), 3);
    // Failed models keep their places: two for Model and one each for Music, Glow and Other make
    // 5, of which 3 were created. Index 4 is therefore the Other row.
    EXPECT_EQ(library.Instances().size(), 5u);
    EXPECT_TRUE(library.Get("Model", 1).Empty());
    // the ".audio" row falls back from ".wav" to ".mp3"
    EXPECT_NE(std::find(fakes.made.begin(), fakes.made.end(), "sound:music.mp3"), fakes.made.end());
    EXPECT_NE(std::find(fakes.made.begin(), fakes.made.end(), "rectangle:card glow.tga"), fakes.made.end());
    ASSERT_NE(library.Group("glows"), nullptr);
    EXPECT_EQ(library.Group("all")->size(), 1u);
    EXPECT_EQ(library.Instances()[4].kind, MEDIA_OTHER);

    // an empty name repeats the previous name; a negative index gives the current object
    const char* glow = "Glow";
    // This lookup makes Glow both the previous name and the current object, and the two lookups
    // after it depend on that. With index -1 the name "Music" is ignored and the Glow node comes
    // back.
    CNode3D* node = library.GetNode(glow, 0);
    EXPECT_EQ(library.GetNode("", 0), node);
    EXPECT_EQ(library.GetNode("Music", -1), node);
    EXPECT_EQ(library.Load(nullptr, false), -1);
}

// There is no loader thread: a threaded request makes every object on the caller's thread, and
// they are all there when Load returns.
TEST_F(MediaLibraryTest, ThreadedRequestLoadsOnTheCallingThread)
{
    static const SMediaEntry table[] = {
        {"A", ".image", 5, 1, 2, 0, 1, {}},
        {"B", "b.wav", 0, 0, 0, 0, 0, {}},
        {"", "", 0, 0, 0, 0, 0, {}},
    };
    static std::vector<std::thread::id> madeOn;
    madeOn.clear();
    SMediaCreators recording = FakeCreators();
    // Only the image creator is replaced, so the five A images record a thread and the B sound
    // does not: 6 objects, 5 thread ids.
    recording.createImage = [](const char* name, const char*)
    {
        madeOn.push_back(std::this_thread::get_id());
        return static_cast<CImage2D*>(world->Make(std::string("image:") + name));
    };
    library.creators = recording;
    EXPECT_EQ(library.Load(table, true), 6);
    EXPECT_FALSE(library.IsLoading());
    EXPECT_EQ(library.Instances().size(), 6u);
    ASSERT_EQ(madeOn.size(), 5u);
    for (const std::thread::id& id : madeOn)
        EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_NE(library.GetSound("B", 0), nullptr);
}

TEST(MediaResolve, LooseFilesArchivesAndBaseFolder)
{
    CScratchFolder scratch;
    CMediaLibrary library;
    library.SetDefaultArchive("data.qpk");
    library.SetArchivePassword("secret");
    WriteTextFile(scratch.File("card.3ds"), "x");

    EXPECT_STREQ(library.ResolveForLoad("card.3ds"), "card.3ds");
    EXPECT_FALSE(EngineFileReader::ArchiveMode()); // loose file wins over the archive
    // No such file was written to the scratch folder, so the name falls through to the default
    // archive and archive mode goes on.
    EXPECT_STREQ(library.ResolveForLoad("table.3ds"), "table.3ds");
    EXPECT_TRUE(EngineFileReader::ArchiveMode());
    EXPECT_STREQ(EngineFileReader::ArchiveName(), "data.qpk");
    // An archive named before "::" takes the place of the default one, and only the member name is
    // returned.
    EXPECT_STREQ(library.ResolveForLoad("other.QPK::Card-1.png"), "Card-1.png");
    EXPECT_STREQ(EngineFileReader::ArchiveName(), "other.QPK");

    library.SetBaseFolder("media");
    EXPECT_EQ(library.UnderBaseFolder("x.png"), "media/x.png");
    // A path already under the base folder is left as it is, and the comparison ignores case.
    EXPECT_EQ(library.UnderBaseFolder("MEDIA/x.png"), "MEDIA/x.png");
    EXPECT_STREQ(library.ResolveForLoad("data.qpk::a.wav"), "a.wav");
    EXPECT_STREQ(EngineFileReader::ArchiveName(), "media/data.qpk");
    // The archive state belongs to the reader and not to this library object, so it is emptied
    // here to keep it from reaching later tests in the same process.
    CReadFile_SetRARArchiveFilenameAndPassword("", "");
    EXPECT_FALSE(EngineFileReader::ArchiveMode());
}
