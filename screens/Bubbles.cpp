/*
 * Keeps a fixed set of bubble images rising by giving each one that has become hidden a new
 * picture, place and set of animations. UpdateBubbles looks at the images every frame, and the
 * last animation Respawn queues hides the bubble, which is the signal for its next respawn. The
 * screens steer it through bubbleSwitches, whose burst settings UpdateBubbles also writes back.
 * Resolved pictures and the burst timer live in file-level variables until ResetBubbles clears
 * them.
 */
#include "screens/Bubbles.h"

#include <cstring>

#include "app/EngineCore.h"
#include "app/Timer.h"
#include "media/Animation.h"
#include "media/Image2D.h"
#include "media/MediaLibrary.h"
#include "media/MediaSource.h"
#include "media/SceneState.h"

namespace
{

constexpr int kBubbleCount = 64;
constexpr int kSteadyCount = 16;
constexpr const char* kBubbleRow = "Bubbles";
constexpr const char* kSoundRow = "Bubble#Sounds";

// Opacity by x: the first row whose limit is at least x.
constexpr struct
{
    float limit;
    float alpha;
} kDepthFade[] = {{50, 0.9f},  {100.07f, 0}, {200, 0.5f}, {300, 0.3f}, {500, 0.2f},
                  {600, 0.4f}, {700, 0.5f},  {750, 0.7f}, {800, 0.9f}};

// The two bubble pictures, resolved once. Both are regions of the texture pack's one picture, so a
// bubble changes picture by changing its region; anything else is loaded the ordinary way.
struct SBubblePicture
{
    const char* name;
    SMediaSource source;
    // Means that resolving was tried, while usable tells whether it worked. A failed picture is
    // therefore not tried again until ResetBubbles.
    bool resolved = false;
    bool usable = false;
};
SBubblePicture pictures[2] = {{"Texpack.tid>>bubble_1.tga", {}}, {"Texpack.tid>>bubble_2.tga", {}}};

CTimer burstTimer;
bool burstTimerStarted = false;

SBubblePicture& Resolved(int which)
{
    SBubblePicture& picture = pictures[which];
    if (!picture.resolved)
    {
        picture.resolved = true;
        picture.usable = ResolveMedia(picture.name, mediaLibrary.ArchivePassword(), picture.source);
    }
    return picture;
}

void GivePicture(CImage2D& bubble, int which)
{
    // The image's own name tells which picture it shows, so a bubble that draws the same one again
    // needs no work.
    if (std::strcmp(bubble.Name(), pictures[which].name) == 0)
        return;
    SBubblePicture& wanted = Resolved(which);
    if (!wanted.usable)
        return;
    // The bubble shows the other picture: when both are regions of one pack picture, only the
    // region changes.
    SBubblePicture& other = Resolved(1 - which);
    // The cheap region change is valid only if the bubble now shows the other picture and both
    // regions come from the same file. A bubble that has had neither picture yet fails the name
    // test and is loaded in full.
    bool sameSheet = other.usable && wanted.source.isPackRegion && other.source.isPackRegion &&
                     wanted.source.fileName == other.source.fileName &&
                     std::strcmp(bubble.Name(), other.name) == 0;
    if (!sameSheet || !bubble.ChangePackRegion(wanted.name, wanted.source))
        bubble.LoadPicture(wanted.name, wanted.source, nullptr);
}

void QueueAnimation(CImage2D& bubble, int32_t type, const float* from, const float* to, float duration,
                    bool blocking, bool loop)
{
    bubble.Queue(CreateAnimation(type, from, to, duration, blocking, false, loop, 1));
}

void Respawn(CImage2D& bubble, bool burst, bool depthFade)
{
    GivePicture(bubble, static_cast<int>(engineCore.Random(2)));
    bubble.Show();
    // The spin loops without end, so the old animations have to go before new ones are queued.
    bubble.RemoveAllAnimations();

    float x = static_cast<float>(engineCore.Random(800));
    bubble.SetAlpha(depthFade ? BubbleDepthAlpha(x) : 1.0f);
    // A burst makes the sizes, growth times and rise times 1.25 times as large; the smallest
    // scale, for example, goes from 0.25 to 0.3125.
    float size = burst ? 1.25f : 1.0f;

    const float spinFrom[3] = {0, 0, 0}, spinTo[3] = {359, 0, 0};
    float turn = 0.5f + engineCore.RandomFloat(2.5f, 1000);
    QueueAnimation(bubble, ANIM_ROTATE, spinFrom, spinTo, turn, false, true);

    float smallest = 0.25f * size;
    float largest = smallest + engineCore.RandomFloat(0.5f * size, 1000);
    float growth = 0.25f * size + engineCore.RandomFloat(0.75f * size, 1000);
    const float growFrom[3] = {smallest, smallest, smallest}, growTo[3] = {largest, largest, largest};
    QueueAnimation(bubble, ANIM_SCALE, growFrom, growTo, growth, false, false);

    float bottom = 600.0f + static_cast<float>(engineCore.Random(256));
    float top = -16.0f - static_cast<float>(engineCore.Random(32));
    float rise = size + engineCore.RandomFloat(3.0f * size, 1000);
    const float riseFrom[3] = {x, bottom, 0}, riseTo[3] = {x, top, 0};
    // Position, scale and rotation are set to the animations' starting values, so the bubble does
    // not show at its old place before they first run.
    bubble.SetPosition(x, bottom);
    bubble.SetScale(smallest);
    bubble.SetRotation(0);
    QueueAnimation(bubble, ANIM_MOVE, riseFrom, riseTo, rise, true, false);
    // hidden when the rise is over, so that a later frame respawns it
    QueueAnimation(bubble, ANIM_HIDE, nullptr, nullptr, 0, true, false);
}

} // namespace

// The first match wins, so the rows must stay in ascending order of limit. An x of 60 passes the
// 50 row and takes 0 from the 100.07 row; 150 gives 0.5. Beyond 800 the result is 1.
float BubbleDepthAlpha(float x)
{
    for (const auto& row : kDepthFade)
        if (row.limit >= x)
            return row.alpha;
    return 1.0f;
}

bool UpdateBubbles()
{
    if (!bubbleSwitches.on)
        return true;
    bool burst = bubbleSwitches.burst;
    int count = burst ? kBubbleCount : kSteadyCount;
    // Counts the visible bubbles met so far in this pass, not the total.
    int seen = 0;
    for (int i = 0; i < count; ++i)
    {
        CImage2D* bubble = mediaLibrary.GetImage(kBubbleRow, i);
        if (!bubble)
            continue;
        // A visible bubble is still rising and is left alone. When a burst ends, bubbles 16 to 63
        // finish their rise in the same way and are then no longer respawned.
        if (bubble->IsVisible())
        {
            ++seen;
            continue;
        }
        Respawn(*bubble, burst, bubbleSwitches.depthFade);
        // In a burst about one respawn in four makes a sound. Otherwise it sounds only if no
        // bubble before it in the row was visible.
        if ((burst && engineCore.Random(4) == 0) || seen == 0)
            if (animationServices.playSound)
                animationServices.playSound(kSoundRow, static_cast<int32_t>(engineCore.Random(4)), false);
    }

    if (!burstTimerStarted)
    {
        burstTimerStarted = true;
        burstTimer.SetCountdown(0, 0, true);
    }
    if (bubbleSwitches.burst)
    {
        // burstSeconds is a request that is taken once and zeroed, so setting it again during a
        // burst restarts the timer at the new length. Once it is 0, the burst lasts until the
        // timer expires.
        if (bubbleSwitches.burstSeconds != 0)
        {
            burstTimer.SetCountdown(bubbleSwitches.burstSeconds, 0, true);
            bubbleSwitches.burstSeconds = 0;
        }
        else if (burstTimer.Expired())
            bubbleSwitches.burst = false;
    }
    return true;
}

void ResetBubbles()
{
    for (SBubblePicture& picture : pictures)
    {
        // The names stay, so the next respawn resolves the pictures afresh. bubbleSwitches is not
        // touched here.
        picture.source = SMediaSource();
        picture.resolved = picture.usable = false;
    }
    burstTimer = CTimer();
    burstTimerStarted = false;
}
