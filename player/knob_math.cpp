#include "knob_math.h"

#include <algorithm>
#include <cmath>

namespace {

// The bar's layout in pixels: the buttons' picture (143 wide) left of the track, the volume area
// (117 wide, its bar from 37) right of it, an 18-pixel progress knob and a 17-pixel volume knob.
constexpr std::int32_t progressOffset = 153;
constexpr std::int32_t progressRightReserve = 135;
constexpr std::int32_t seekReserve = 20;
constexpr std::int32_t volumeFirst = 196;
constexpr std::int32_t volumeLast = 249;
constexpr std::int32_t volumeOffset = 160;
constexpr std::int32_t volumeZeroLeft = 36;
constexpr std::int32_t volumeLastLeft = volumeLast - volumeOffset;
constexpr std::int32_t volumeMax = 99;

// Seconds truncated toward zero; anything not a positive finite number counts as 0.
std::int64_t wholeSeconds(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0)
        return 0;
    return static_cast<std::int64_t>(std::min(seconds, 9.0e15));
}

} // namespace

std::optional<std::int32_t> progressKnobLeft(std::int32_t x, std::int32_t trackWidth)
{
    const std::int64_t last = std::int64_t(trackWidth) + progressRightReserve;
    if (x > last || x < progressOffset)
        return std::nullopt;
    return x - progressOffset;
}

std::optional<std::int32_t> seekPosition(std::int32_t playedWidth, std::int32_t trackWidth,
                                         double duration)
{
    const std::int64_t scale = std::int64_t(trackWidth) - seekReserve;
    if (scale <= 0)
        return std::nullopt;
    // In whole numbers the truncation is exact: no floating-point step can make a whole result
    // come out one second short.
    const std::int64_t position = std::int64_t(playedWidth) * wholeSeconds(duration) / scale;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(position, INT32_MIN, INT32_MAX));
}

std::optional<std::int32_t> progressKnobForPosition(double position, double duration,
                                                    std::int32_t trackWidth)
{
    const std::int64_t d = wholeSeconds(duration);
    const std::int64_t p = wholeSeconds(position);
    if (d <= 0 || p <= 0)
        return std::nullopt;
    // A position past the duration (a stream's estimate) keeps the knob at the track's end.
    const double share = std::min(double(p) / double(d), 1.0);
    const double left = std::trunc(share * (double(trackWidth) - 18.0)) + 1.0;
    return static_cast<std::int32_t>(std::clamp(left, double(INT32_MIN), double(INT32_MAX)));
}

std::optional<VolumeKnob> volumeKnob(std::int32_t x, std::int32_t trackWidth)
{
    const std::int64_t v = std::int64_t(x) - trackWidth;
    if (v < volumeFirst || v > volumeLast)
        return std::nullopt;
    const auto left = static_cast<std::int32_t>(v - volumeOffset);
    return VolumeKnob{left, left - volumeZeroLeft, volumeForKnob(left)};
}

VolumeKnob volumeKnobAt(std::int32_t left)
{
    left = std::clamp(left, volumeZeroLeft, volumeLastLeft);
    return VolumeKnob{left, left - volumeZeroLeft, volumeForKnob(left)};
}

std::int32_t volumeForKnob(std::int32_t left)
{
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(2 * (std::int64_t(left) - volumeZeroLeft), volumeMax));
}
