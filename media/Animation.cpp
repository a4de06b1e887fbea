#include "media/Animation.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "platform/Clock.h"

int32_t animationFrameRate = 25;
SAnimationServices animationServices;

namespace
{

int32_t SampleCount(float duration)
{
    return static_cast<int32_t>(static_cast<float>(animationFrameRate) * duration);
}

bool IsEventType(int32_t type)
{
    return (type >= 9 && type <= 13) || (type >= 15 && type <= 18) || (type >= 20 && type <= 22) ||
           (type >= 24 && type <= 26) || type == 28;
}

} // namespace

// After any generator: the cursor at the first sample, the value at the first sample (or at the
// end value when there is none), the step interval and the first step due now.
void CAnimation::Finish(size_t count)
{
    cursor = 0;
    index = 0;
    const float* first = count ? samples[direction < 0 ? count - 1 : 0].v : to;
    std::copy(first, first + 3, current);
    float milliseconds = duration * 1000.0f;
    interval = static_cast<uint32_t>(count ? milliseconds / static_cast<float>(count) : milliseconds);
    nextTick = Clock::TickCount();
}

// Straight line from `from` to `to`, paced by the axis that moves furthest.
void CAnimation::GenerateDominantAxis()
{
    samples.clear();
    float delta[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
    float longest = std::max({std::fabs(delta[0]), std::fabs(delta[1]), std::fabs(delta[2])});
    int32_t count = SampleCount(duration);
    if (longest > 0 && count > 0)
    {
        float step = longest / static_cast<float>(count);
        float stepsNeeded = longest / step;
        float increment[3] = {delta[0] / stepsNeeded, delta[1] / stepsNeeded, delta[2] / stepsNeeded};
        SSample value{{from[0], from[1], from[2]}};
        for (float covered = 0; covered < longest - step; covered += step)
        {
            samples.push_back(value);
            for (int axis = 0; axis < 3; ++axis)
                value.v[axis] += increment[axis];
        }
        if (!samples.empty())
            samples.back() = SSample{{to[0], to[1], to[2]}};
    }
    Finish(samples.size());
}

// Each axis moves at its own pace and stops at its target; samples run until all have arrived.
void CAnimation::GeneratePerAxis()
{
    samples.clear();
    int32_t count = SampleCount(duration);
    float distance[3], step[3], increment[3], covered[3] = {0, 0, 0};
    SSample value{{from[0], from[1], from[2]}};
    for (int axis = 0; axis < 3; ++axis)
    {
        distance[axis] = std::fabs(to[axis] - from[axis]);
        step[axis] = count > 0 ? distance[axis] / static_cast<float>(count) : distance[axis];
        increment[axis] = to[axis] >= from[axis] ? step[axis] : -step[axis];
    }
    // A bound well above any real sample count keeps a degenerate step from looping forever.
    const size_t limit = static_cast<size_t>(std::max(count, 1)) * 4 + 16;
    while (samples.size() < limit)
    {
        SSample sample;
        bool allArrived = true;
        for (int axis = 0; axis < 3; ++axis)
        {
            if (covered[axis] >= distance[axis] - step[axis])
                sample.v[axis] = to[axis];
            else
            {
                sample.v[axis] = value.v[axis];
                value.v[axis] += increment[axis];
                covered[axis] += step[axis];
                allArrived = false;
            }
        }
        samples.push_back(sample);
        if (allArrived)
            break;
    }
    samples.back() = SSample{{to[0], to[1], to[2]}};
    Finish(samples.size());
}

// Two quiet steps and a firing one, one interval apart: the event fires two intervals after the
// animation starts.
void CAnimation::GenerateEvent()
{
    samples.assign({SSample{{0, 0, 0}}, SSample{{0, 0, 0}}, SSample{{1, 1, 1}}});
    timed = true;
    Finish(samples.size());
    interval = static_cast<uint32_t>(duration * 1000.0f);
    if (type != ANIM_LOAD_PICTURE && type != ANIM_MARK && type != ANIM_REMOVE)
        blocking = true;
}

// There and back along the line from `from` to `to`, easing into each turn so that it pauses
// there and loops without a jump.
void CAnimation::GenerateBob()
{
    samples.clear();
    int32_t count = SampleCount(duration);
    for (int32_t i = 0; i < count; ++i)
    {
        float phase = static_cast<float>(i) / static_cast<float>(count);
        float share = (1.0f - std::cos(phase * 2.0f * 3.14159265f)) / 2.0f;
        samples.push_back(SSample{{from[0] + (to[0] - from[0]) * share, from[1] + (to[1] - from[1]) * share,
                                   from[2] + (to[2] - from[2]) * share}});
    }
    Finish(samples.size());
}

void CAnimation::TakeSample()
{
    size_t at = direction < 0 ? samples.size() - 1 - cursor : cursor;
    const float* sample = samples[at].v;
    if (angle != 0)
    {
        float radians = std::fmod(angle, 360.0f) * 3.14159265f / 180.0f;
        float cosine = std::cos(radians), sine = std::sin(radians);
        float dx = sample[0] - pivot[0], dy = sample[1] - pivot[1];
        current[0] = dx * cosine - dy * sine + offset[0];
        current[1] = dx * sine + dy * cosine + offset[1];
        current[2] = sample[2] - pivot[2] + offset[2];
    }
    else
        for (int axis = 0; axis < 3; ++axis)
            current[axis] = sample[axis] + offset[axis];
    ++cursor;
    ++index;
}

void CAnimation::Restart()
{
    cursor = 0;
    index = 0;
    TakeSample();
}

void CAnimation::Step()
{
    uint32_t now = Clock::TickCount();
    if (timed && static_cast<int32_t>(now - nextTick) < 0)
        return;
    // A single sample is applied once and then ends the animation; left to repeat itself forever
    // it would hold every later animation of a blocking queue (a fade over no time, then a hide).
    if (samples.size() <= 1)
    {
        if (samples.empty())
            current[0] = current[1] = current[2] = 1;
        else
        {
            std::copy(samples[0].v, samples[0].v + 3, current);
            cursor = samples.size();
            index = 1;
        }
        return;
    }
    if (!AtEnd())
        TakeSample();
    if (AtEnd())
    {
        if (loop)
        {
            if (pingPong)
                std::reverse(samples.begin(), samples.end());
            Restart();
        }
        else if (pingPong)
        {
            std::reverse(samples.begin(), samples.end());
            Restart();
            pingPong = false;
        }
        else if (repeats > 0)
        {
            Restart();
            --repeats;
        }
    }
    nextTick = now + interval;
}

void CAnimation::Skip(int32_t steps)
{
    if (steps >= 0)
    {
        for (int32_t i = 0; i < steps; ++i)
            Step();
        return;
    }
    size_t back = static_cast<size_t>(-static_cast<int64_t>(steps));
    cursor = back >= samples.size() ? 0 : samples.size() - back;
    index = static_cast<int32_t>(cursor);
}

void CAnimation::FinalValue(float value[3])
{
    // with no samples there is nothing to run: the value it ends on is its end value
    if (samples.empty())
    {
        std::copy(to, to + 3, value);
        return;
    }
    bool savedLoop = loop, savedTimed = timed;
    loop = false;
    timed = false;
    if (samples.size() == 1)
        Step();
    // Every step moves the cursor on; a ping-pong or repeat restart is bounded by the counts.
    while (!AtEnd() && samples.size() > 1)
        Step();
    loop = savedLoop;
    timed = savedTimed;
    std::copy(current, current + 3, value);
}

CAnimation* CreateAnimation(int32_t type, const float* from, const float* to, float duration,
                            const SAnimationPlay& play)
{
    CAnimation* animation = new (std::nothrow) CAnimation();
    if (!animation)
        return nullptr;
    animation->type = type;
    if (from)
        std::copy(from, from + 3, animation->from);
    if (to)
        std::copy(to, to + 3, animation->to);
    std::copy(animation->from, animation->from + 3, animation->pivot);
    animation->duration = duration;
    animation->blocking = play.blocking;
    animation->pingPong = play.pingPong;
    animation->loop = play.loop;
    animation->direction = play.direction < 0 ? -1 : 1;

    switch (type)
    {
        case ANIM_MOVE:
        case ANIM_SCALE:
        case ANIM_FRAME:
            animation->GenerateDominantAxis();
            break;
        // The path types 2, 19 and 27 are drawn as straight moves; 3 bobs there and back. All of them
        // then act as moves.
        case ANIM_PATH:
        case ANIM_PATH2:
        case ANIM_PATH3:
            animation->GenerateDominantAxis();
            animation->type = ANIM_MOVE;
            break;
        case ANIM_BOB:
            animation->GenerateBob();
            animation->type = ANIM_MOVE;
            break;
        case ANIM_FADE:
            // Opacity is one value.
            animation->from[1] = animation->from[2] = 0;
            animation->to[1] = animation->to[2] = 0;
            animation->GeneratePerAxis();
            break;
        case ANIM_ROTATE:
        case ANIM_TINT:
            animation->GeneratePerAxis();
            break;
        default:
            if (IsEventType(type))
                animation->GenerateEvent();
            else
                animation->GenerateDominantAxis(); // types 4 and 5: nothing to generate from
            break;
    }
    if (type == ANIM_NONE || type == ANIM_OWN)
    {
        animation->samples.clear();
        animation->cursor = 0;
    }
    return animation;
}

CAnimation* CreateAnimation(int32_t type, const float* from, const float* to, float duration, bool blocking,
                            bool pingPong, bool loop, int32_t direction)
{
    return CreateAnimation(type, from, to, duration, SAnimationPlay{blocking, pingPong, loop, direction});
}

CAnimation* CreateCallAnimation(AnimationCall function, intptr_t argument, float delay)
{
    CAnimation* animation = CreateAnimation(ANIM_CALL, nullptr, nullptr, delay, {.blocking = true});
    if (animation)
    {
        animation->function = function;
        animation->argument = argument;
    }
    return animation;
}

CAnimation* CreateCallbackAnimation(int32_t type, AnimationFunction function, float delay)
{
    CAnimation* animation = CreateAnimation(type, nullptr, nullptr, delay, {.blocking = true});
    if (!animation)
        return nullptr;
    if (type == ANIM_STORE_FUNCTION)
        animation->secondFunction = function;
    else
        animation->callbackFunction = function;
    return animation;
}

CAnimation* CreatePictureAnimation(const char* pictureName, float delay, bool blocking)
{
    CAnimation* animation =
        CreateAnimation(ANIM_LOAD_PICTURE, nullptr, nullptr, delay, {.blocking = blocking});
    if (animation)
        animation->pictureName = pictureName ? pictureName : "";
    return animation;
}

CAnimation* CreateRemoveAnimation(int32_t listIndex, float delay, bool blocking)
{
    CAnimation* animation = CreateAnimation(ANIM_REMOVE, nullptr, nullptr, delay, {.blocking = blocking});
    if (animation)
        animation->removeIndex = listIndex;
    return animation;
}
