#include "game/Engine.h"

#include "app/EngineCore.h"
#include "app/OptionStore.h"
#include "app/SavedVariables.h"
#include "app/UnsavedFiles.h"
#include "cabinet/GameSettings.h"
#include "cabinet/HighScoreTable.h"
#include "cabinet/Journal.h"
#include "cabinet/MoneyRecord.h"
#include "cabinet/PayoutMeters.h"
#include "cabinet/PlatformLink.h"
#include "game/GameLoop.h"
#include "game/RulesWiring.h"
#include "app/Inputs.h"
#include "app/VideoDevice.h"
#include "media/Animation.h"
#include "media/ArchiveAccess.h"
#include "media/AudioDevice.h"
#include "media/EngineFileReader.h"
#include "media/MediaLibrary.h"
#include "media/MediaSource.h"
#include "media/SceneObjects.h"
#include "media/Sound.h"
#include "media/StatusText.h"
#include "platform/IrrlichtHeaders.h"

#include <cstring>
#include <ctime>
#include <string>
#include <strings.h>

namespace
{

bool IsListSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string TrimListSpace(const std::string& text)
{
    size_t first = 0, last = text.size();
    while (first < last && IsListSpace(text[first]))
        ++first;
    while (last > first && IsListSpace(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

// The numbers of a price list are written in decimal: digits with at most one point, spaces around
// them allowed. Anything else ("0x28", "1e2", "+5") is no number of the list.
bool IsDecimalToken(const std::string& token)
{
    int points = 0;
    for (char c : TrimListSpace(token))
    {
        if (c == '.')
            ++points;
        else if (c < '0' || c > '9')
            return false;
    }
    return points <= 1;
}

// True when `value` is a case-insensitive prefix of `word` (an empty value is a prefix of all).
bool IsPrefixOf(const char* value, const char* word)
{
    size_t length = std::strlen(value);
    return length <= std::strlen(word) && strncasecmp(value, word, length) == 0;
}

void WriteRunningMarker()
{
    std::string path = engineCore.GetVariableFolder() + "//output//executing";
    MakeFolder(engineCore.GetOutputFolder());
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file)
        return;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::fprintf(file, "%d/%d/%04d %02d:%02d:%02d", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900,
                 local.tm_hour, local.tm_min, local.tm_sec);
    std::fclose(file);
}

void DeleteRunningMarker()
{
    std::string path = engineCore.GetVariableFolder() + "//output//executing";
    std::remove(path.c_str());
}

// The user file may set payout percentage, price of play and maximum prize per price group, each
// only while its cabinet option says 0.
void ApplyPriceOverrides()
{
    static const struct
    {
        const char* cabinetKey;
        const char* userKey;
        bool (*apply)(int group, const char* token);
    } overrides[] = {
        {"7", "PAYOUTPERCENTAGE", ApplyPayoutPercentageToken},
        {"8", "PRICEOFPLAY", ApplyPriceOfPlayToken},
        {"9", "MAXIMUMPRIZE", ApplyMaximumPrizeToken},
    };
    for (const auto& entry : overrides)
    {
        const uint8_t* allowed = optionStore.FindCabinet(entry.cabinetKey);
        const char* list = optionStore.FindUser(entry.userKey);
        if (allowed && allowed[0] == 0 && list)
            ApplyPriceList(list, payoutMeters.PriceGroupCount(), entry.apply);
    }
}

// Resource names for images and nodes: texture-pack entries become a region of the pack's picture;
// every other name resolves through the media library (a loose file or an archive member).
bool ResolveSceneMedia(const char* name, const char* password, SMediaSource& source)
{
    if (ContainsNoCase(name, ".tid>>"))
    {
        STexturePackRegion region;
        if (!FindPackRegion(name, mediaLibrary.DefaultArchive(), password, region))
            return false;
        source.fileName = mediaLibrary.ResolveForLoad(region.pictureName.c_str());
        source.isPackRegion = true;
        source.region = SPixelRect{region.left, region.top, region.right, region.bottom};
        source.turned = region.rotated;
        return true;
    }
    source.fileName = mediaLibrary.ResolveForLoad(name);
    return true;
}

// Attaches the platform link and hands the engine core the variable path it gave.
bool AttachPlatform(uint32_t protocol)
{
    bool attached = platformLink.Attach(protocol);
    engineCore.SetVariableFolder(platformLink.GetVariablePath());
    return attached;
}

void PlaySoundOfRow(const char* row, int32_t instance, bool looped)
{
    RunSoundAnimationEvent(mediaLibrary.GetSound(row, instance), looped ? 16 : 15);
}

void StopSoundOfRow(const char* row, int32_t instance)
{
    RunSoundAnimationEvent(mediaLibrary.GetSound(row, instance), 17);
}

} // namespace

// Connects the engine's services to each other once, before anything runs: object creation of
// the media library, name resolution of images and nodes, the archive reader of every 3D engine
// device, the video device's status text and the frame rate animations are sampled for, the sound
// listener, sound animations, what the input and the platform ask of the video device, and where
// prizes are paid.
void ConnectEngineServices()
{
    InstallMediaCreators(mediaLibrary);
    InstallSceneObjectCreators(mediaLibrary);
    mediaResolver = ResolveSceneMedia;
    videoDevice.SetOnDeviceCreated([](irr::IrrlichtDevice* device)
                                   { EngineFileReader::Attach(device->getFileSystem()); });
    videoDevice.SetStatusTextMaker(MakeStatusText);
    videoDevice.SetOnFrameRateSet([](int32_t framesPerSecond) { animationFrameRate = framesPerSecond; });
    videoDevice.SetListenerUpdate([](float x, float y, float z) { audioDevice.UpdateListener(x, y, z); });
    animationServices.playSound = PlaySoundOfRow;
    animationServices.stopSound = StopSoundOfRow;
    inputs.platformKindHook = []() { return static_cast<int32_t>(platformLink.GetKind()); };
    platformLink.showCursor = []() { videoDevice.ShowCursor(true); };
    // prizes go into the platform's bank; a prize counts as paid only when the platform confirms it
    // or the money shows it, and one whose outcome was open is counted when it is told
    payoutMeters.payIntoBank = [](int32_t pence)
    {
        platformLink.AddToBank(pence);
        return platformLink.LastOutcome();
    };
    moneyRecord.gamesCounted = []() { return int64_t(journal.Total("Total Game Plays")); };
    moneyRecord.onPrizeResolved = [](int32_t pence, bool paid) { payoutMeters.PrizeResolved(pence, paid); };
    ConnectRulesServices();
}

uint32_t PlatformProtocolForUserKey(const char* value)
{
    static const struct
    {
        const char* word;
        uint32_t protocol;
    } words[] = {{"open", 3}, {"itbox", 1}, {"gamestec", 2}, {"gamesnet", 2}};
    for (const auto& entry : words)
        if (strcasecmp(value, entry.word) == 0)
            return entry.protocol;
    return 0;
}

int FullscreenChoice(const char* value)
{
    if (!value)
        return -1;
    // the "off" words are tested first, so an empty value keeps the window
    for (const char* word : {"0", "no", "zero", "nil", "off"})
        if (IsPrefixOf(value, word))
            return 0;
    for (const char* word : {"1", "yes", "on"})
        if (IsPrefixOf(value, word))
            return 1;
    return -1;
}

void ApplyPriceList(const char* list, int groupCount,
                    const std::function<bool(int group, const char* token)>& apply)
{
    if (!list)
        return;
    std::string text = TrimListSpace(list);

    std::vector<std::string> tokens;
    size_t start = 0;
    for (;;)
    {
        size_t comma = text.find(',', start);
        std::string token =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        tokens.push_back(token.substr(0, 255));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    for (int group = 0; group < groupCount; ++group)
    {
        const std::string& token = tokens[std::min<size_t>(group, tokens.size() - 1)];
        if (IsDecimalToken(token))
            apply(group, token.c_str());
    }
}

namespace
{

// The cabinet and user options on the video configuration: driver, size, full screen and colour
// depth. True when cabinet option "1" forced the driver.
bool ApplyVideoOptions(SVideoConfig& engineConfig)
{
    bool forced = false;
    if (const uint8_t* driver = optionStore.FindCabinet("1"); driver && driver[0] != 0)
    {
        engineConfig.driver = driver[0];
        forced = true;
    }

    if (const uint8_t* resolution = optionStore.FindCabinet("2"))
    {
        static const int32_t sizes[][2] = {{160, 120},  {320, 240},  {640, 480},   {800, 600},
                                           {1024, 768}, {1280, 768}, {1280, 1024}, {1650, 1050}};
        if (resolution[0] >= 1 && resolution[0] <= 8)
        {
            engineConfig.width = sizes[resolution[0] - 1][0];
            engineConfig.height = sizes[resolution[0] - 1][1];
        }
    }

    if (!engineConfig.fullscreen)
    {
        int choice = FullscreenChoice(optionStore.FindUser("fullscreen"));
        if (choice >= 0)
            engineConfig.fullscreen = choice == 1;
    }
    if (const uint8_t* fullscreen = optionStore.FindCabinet("4"); fullscreen && fullscreen[0] != 0)
        engineConfig.fullscreen = fullscreen[0] == 1;
    if (engineConfig.fullscreen)
        engineConfig.reserved1 = 0;

    if (const uint8_t* depth = optionStore.FindCabinet("3"))
    {
        if (depth[0] == 1)
            engineConfig.bitsPerPixel = 32;
        else if (depth[0] == 2)
            engineConfig.bitsPerPixel = 16;
    }
    if (const char* bpp = optionStore.FindUser("bpp"))
    {
        if (std::strncmp(bpp, "16", 2) == 0)
            engineConfig.bitsPerPixel = 16;
        else if (std::strncmp(bpp, "32", 2) == 0)
            engineConfig.bitsPerPixel = 32;
    }
    if (engineConfig.bitsPerPixel == 0)
        engineConfig.bitsPerPixel = 32;
    return forced;
}

// Creates the video device the configuration asks for and gives it the design size; the
// automatic choice (10, not forced) takes the first 3D driver that works, else the 2D one. False,
// with a log line, when no device could be made.
bool CreateVideoDevice(const SVideoConfig& engineConfig, bool forced)
{
    bool automatic = engineConfig.driver == 10 && !forced;
    SDeviceOptions options;
    options.fullscreen = engineConfig.fullscreen;
    options.reserved = engineConfig.reserved1;
    options.antiAlias = engineConfig.antiAlias;
    options.stencilBuffer = engineConfig.stencilBuffer;
    options.placeWindow = !engineConfig.keepWindowPlacement;
    options.parentRect = engineConfig.parentRect;
    bool created = false;
    if (automatic)
    {
        // 3D without the parent rectangle, and no quit yet: a 2D device may still be had
        SDeviceOptions firstTry = options;
        firstTry.parentRect = nullptr;
        firstTry.quitOnFailure = false;
        created = videoDevice.Create(4, engineConfig.width, engineConfig.height, engineConfig.bitsPerPixel,
                                     firstTry);
        if (!created)
        {
            // 2D without stencil buffer, anti-alias or parent rectangle, the window placed
            SDeviceOptions secondTry;
            secondTry.fullscreen = engineConfig.fullscreen;
            secondTry.reserved = engineConfig.reserved1;
            created = videoDevice.Create(1, engineConfig.width, engineConfig.height,
                                         engineConfig.bitsPerPixel, secondTry);
        }
    }
    else
        created = videoDevice.Create(engineConfig.driver, engineConfig.width, engineConfig.height,
                                     engineConfig.bitsPerPixel, options);
    if (!created)
    {
        engineCore.LogError("Qorv", "Failed to create video device (%d)", engineConfig.driver);
        return false;
    }
    if (!automatic && videoDevice.Is3D())
        videoDevice.SetMipMaps(!engineConfig.noMipMaps);
    // the design size, or the device size when none is given
    int32_t designWidth = engineConfig.designWidth, designHeight = engineConfig.designHeight;
    if (designWidth == 0 || designHeight == 0)
    {
        designWidth = engineConfig.width;
        designHeight = engineConfig.height;
    }
    videoDevice.SetDesignSize(designWidth, designHeight);
    return true;
}

// The cursor: hidden on a full-screen cabinet with a platform, shown in a window. The user option
// "SHOWCURSOR" starting with the byte 1 counts as full screen here.
void ApplyCursorRule(const SVideoConfig& engineConfig)
{
    const char* showCursorOption = optionStore.FindUser("SHOWCURSOR");
    bool hideRule = engineConfig.fullscreen || (showCursorOption && showCursorOption[0] == 1);
    int32_t kind = static_cast<int32_t>(platformLink.GetKind());
    if (videoDevice.Driver() != 0)
    {
        if (hideRule && kind >= 1 && kind <= 6)
            videoDevice.ShowCursor(false);
        else if (!engineConfig.fullscreen)
            videoDevice.ShowCursor(true);
    }
}

} // namespace

bool CreateGameEnvironment(SVideoConfig& config)
{
    bool result = true;
    config.consoleEnabled = false;
    config.reserved2 = false;
    SVideoConfig engineConfig = config;
    bool forced = ApplyVideoOptions(engineConfig);

    if (engineConfig.frameRate != 0)
        videoDevice.SetFrameRate(engineConfig.frameRate);

    if (!CreateVideoDevice(engineConfig, forced))
        result = false;

    if (engineConfig.audioDevice >= 1 && engineConfig.audioDevice <= 3 &&
        !audioDevice.Create(engineConfig.audioDevice))
    {
        engineCore.LogError("Qorv", "Failed to create audio device (%d)", engineConfig.audioDevice);
        result = false;
    }

    ApplyPriceOverrides();
    ApplyCursorRule(engineConfig);

    if (!result)
        engineCore.LogError("Qorv", "Failed to create game environment!");
    return result;
}

bool ConnectPlatform(uint32_t protocol)
{
    if (AttachPlatform(protocol))
        return true;
    engineCore.LogError("CEng", "Failed to attach to a platform");
    return false;
}

bool ConnectConfiguredPlatform()
{
    const uint8_t* protocol = optionStore.FindCabinet("11");
    if (!protocol)
    {
        engineCore.LogError("CEng", "Failed to attach to a platform");
        return false;
    }
    if (!ConnectPlatform(protocol[0]))
        return false;
    // A cabinet without a platform may name one in the user file.
    if (const char* forced = optionStore.FindUser("PlatformCommunicationProtocols");
        forced && platformLink.GetKind() == PlatformKind::Local)
    {
        if (!AttachPlatform(PlatformProtocolForUserKey(forced)))
        {
            engineCore.LogError("CEng", "Failed to attach to a platform forced by user key");
            return false;
        }
    }
    return true;
}

void LoadKeptFiles()
{
    journal.Load();
    LoadSavedVariables();
    LoadGameSettings();
    // stakes and prizes left open by an earlier run stay open: no stake until they are told
    moneyRecord.Load();
    WriteRunningMarker();
}

void LoadHallOfFame()
{
    highScoreTable.Load();
    highScoreTable.SetCapacity(kHallOfFameCapacity);
}

void RunCountedLoop(const std::function<void()>& loop)
{
    journal.CountGameLaunch();
    loop();
    journal.CountGameExit();
}

void ShutDownEngine()
{
    DeleteRunningMarker();
    // a file whose save failed earlier (the hall of fame, lines of the money record or the hand
    // history) gets its last try now
    unsavedFiles.Retry(true);
    // The meters live in these two files: an operator must learn from the log when they were not kept.
    if (!SaveGameSettings())
        engineCore.LogError("CEng", "Failed to save GameSettings.dat");
    if (!journal.Save())
        engineCore.LogError("CEng", "Failed to save Journal.dat");
    // a save that failed just now gets one more try before the game ends
    unsavedFiles.Retry(true);
    if (unsavedFiles.Any())
        engineCore.LogError("CEng", "Ending with files not saved: %s", unsavedFiles.Names().c_str());
    platformLink.Detach();
    audioDevice.Stop();
    videoDevice.Shutdown();
    // a failure still being counted goes into the log with its count now, not at process end
    engineCore.FlushLog();
}

void StartGame()
{
    SVideoConfig config;
    if (!CreateGameEnvironment(config))
        return;
    LoadHallOfFame();
    mediaLibrary.SetDefaultArchive("data.qpk");
    mediaLibrary.SetArchivePassword(MediaArchivePassword().c_str());
    RunCountedLoop(RunGameLoop);
}

void RunEngine()
{
    ConnectEngineServices();
    mediaLibrary.SetDefaultArchive("");
    mediaLibrary.SetArchivePassword("");
    optionStore.Load();
    mediaLibrary.SetBaseFolder("");

    if (!ConnectConfiguredPlatform())
        return;
    LoadKeptFiles();
    StartGame();
    ShutDownEngine();
}

void EndProcess()
{
    SaveSavedVariables();
    optionStore.SaveUserFile();
}
