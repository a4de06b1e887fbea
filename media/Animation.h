// Animations: precomputed lists of samples (one value of up to three floats per step) plus a type
// that says what the value drives — position, scale, opacity, rotation, tint, frame — or an event
// (show, hide, blink, sound, delete, call) that fires two intervals after it starts. Images and
// nodes keep ordered lists of them; the runners below advance them once per frame as the objects'
// per-frame callbacks, so short scripts (move, wait, play a sound, hide) are queued animations.
//
// Created by the game and the scene set-up through CreateAnimation; owned by the image or node
// they are queued on. Main thread only. Timed animations read the millisecond tick of the process
// clock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CImage2D;
class CNode3D;

// Functions carried by call and callback animations.
using AnimationCall = void (*)(intptr_t argument); // type 20
using AnimationFunction = void (*)();              // stored for types 21 and 22 (cast to the
                                                   // image or node callback type for 22)

enum EAnimationType : int32_t
{
    ANIM_MOVE = 1,
    ANIM_PATH = 2,
    ANIM_BOB = 3,
    ANIM_NONE = 4,
    ANIM_OWN = 5,
    ANIM_SCALE = 6,
    ANIM_FADE = 7,
    ANIM_ROTATE = 8,
    ANIM_WAIT = 9,
    ANIM_SHOW = 10,
    ANIM_HIDE = 11,
    ANIM_BLINK = 12,
    ANIM_TOGGLE = 13,
    ANIM_TINT = 14,
    ANIM_SOUND = 15,
    ANIM_SOUND_LOOP = 16,
    ANIM_SOUND_STOP = 17,
    ANIM_DELETE = 18,
    ANIM_PATH2 = 19,
    ANIM_CALL = 20,
    ANIM_STORE_FUNCTION = 21,
    ANIM_SET_CALLBACK = 22,
    ANIM_FRAME = 23,
    ANIM_LOAD_PICTURE = 24,
    ANIM_MARK = 25,
    ANIM_REMOVE = 26,
    ANIM_PATH3 = 27,
    ANIM_EVENT = 28,
};

struct SSample
{
    float v[3]; // x, y, z
};

class CAnimation
{
public:
    // Takes one step: the next sample becomes `current` (see the stepping rules in Animation.cpp).
    void Step();
    // The cursor has passed the last sample.
    bool AtEnd() const { return cursor >= samples.size(); }
    // Takes n steps at once under the usual rules; negative n puts the cursor n samples before
    // the end.
    void Skip(int32_t steps);
    // Runs to the end with loop and timing off for the moment and returns the value reached.
    void FinalValue(float value[3]);
    // An event fires in the step whose value is non-zero.
    bool Fired() const { return current[0] != 0 || current[1] != 0 || current[2] != 0; }

    bool loop = false;                // restart after the last sample, forever
    bool pingPong = false;            // at the end reverse and play back (every time with loop, else once)
    float angle = 0;                  // degrees about the pivot applied to every sample; 0 = none
    float offset[3] = {0, 0, 0};      // added to every sample (after rotation, relative to the pivot)
    bool timed = false;               // one sample per interval instead of one per frame
    int32_t direction = 1;            // -1 plays the samples from the end
    int32_t repeats = 0;              // further plays after the first
    bool blocking = false;            // later animations in the list wait while this one runs
    int32_t type = 0;                 // EAnimationType (types 2, 3, 19, 27 read as 1 once generated)
    float from[3] = {0, 0, 0};        // start value as given
    float to[3] = {0, 0, 0};          // end value as given
    float duration = 0;               // seconds
    AnimationCall function = nullptr; // type 20
    AnimationFunction callbackFunction = nullptr; // type 22
    intptr_t argument = 0;                        // type 20
    AnimationFunction secondFunction = nullptr;   // type 21
    std::vector<SSample> samples;
    size_t cursor = 0;            // next sample
    int32_t index = 0;            // number of the next sample
    float current[3] = {0, 0, 0}; // value most recently taken
    float pivot[3] = {0, 0, 0};   // start value, centre of `angle`
    uint32_t nextTick = 0;        // tick (ms) of the next step of a timed animation
    uint32_t interval = 0;        // ms per step
    std::string pictureName;      // type 24
    int32_t removeIndex = 0;      // type 26: list position to remove
    bool setAside = false;        // the runner removes it after this frame's walk

    // Generators (each discards earlier samples).
    void GenerateDominantAxis();
    void GeneratePerAxis();
    void GenerateEvent();
    void GenerateBob();

private:
    void TakeSample();
    void Restart();
    void Finish(size_t count);
};

// Frames per second that generated animations are sampled for (the configured frame rate).
extern int32_t animationFrameRate;

// How an animation plays, beside its values and its length.
struct SAnimationPlay
{
    bool blocking = false; // later animations in the list wait while this one runs
    bool pingPong = false; // at the end reverse and play back
    bool loop = false;     // restart after the last sample, forever
    int32_t direction = 1; // -1 plays the samples from the end
};

// The factory. `from` and `to` point at three floats (or are null: zeros). Returns null when the
// animation cannot be made.
CAnimation* CreateAnimation(int32_t type, const float* from, const float* to, float duration,
                            const SAnimationPlay& play = {});
// The same with the play options in a row.
CAnimation* CreateAnimation(int32_t type, const float* from, const float* to, float duration, bool blocking,
                            bool pingPong, bool loop, int32_t direction);
// Event animations that carry more than a delay.
CAnimation* CreateCallAnimation(AnimationCall function, intptr_t argument, float delay);
CAnimation* CreateCallbackAnimation(int32_t type, AnimationFunction function, float delay);
CAnimation* CreatePictureAnimation(const char* pictureName, float delay, bool blocking);
CAnimation* CreateRemoveAnimation(int32_t listIndex, float delay, bool blocking);

// What sound animations use; the engine fills it (audio device and media library). Left empty,
// sound events fire and do nothing.
struct SAnimationServices
{
    // Plays the sound of media row `row`, instance `instance`, once or looping.
    void (*playSound)(const char* row, int32_t instance, bool looped) = nullptr;
    void (*stopSound)(const char* row, int32_t instance) = nullptr;
};
extern SAnimationServices animationServices;

// The runners: advance an object's animations one step and apply them; always true. An image
// runner uninstalls itself when nothing is left to advance and deletes the image after a delete
// event. The node runner does the same unless `keep` is set.
bool RunImageAnimations(CImage2D* image);
bool RunNodeAnimations(CNode3D* node, bool keep);
// The per-frame callback installed on nodes: the node runner with keep set.
bool RunNodeAnimationsKeeping(CNode3D* node);
