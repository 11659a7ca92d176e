#pragma once
#include <cstdint>
#include <optional>

// The arithmetic of the control bar's two knobs. x is the cursor's screen position less the
// player window's outer left edge; trackWidth is the progress track's current width (the
// window's client width less the 260 pixels of the buttons and the volume area).

// The progress knob's new left edge within the track for a cursor at x, nothing when x lies
// outside the stretch the knob accepts (153 to trackWidth + 135).
std::optional<std::int32_t> progressKnobLeft(std::int32_t x, std::int32_t trackWidth);

// The whole second to seek to for a played part playedWidth wide: playedWidth / (trackWidth - 20)
// of the duration truncated to whole seconds, itself truncated. A duration that is unknown (0)
// or unreadable seeks to 0. Nothing for a track of 20 pixels or narrower, which has no scale.
std::optional<std::int32_t> seekPosition(std::int32_t playedWidth, std::int32_t trackWidth,
                                         double duration);

// The progress knob's left edge for a playing position, nothing while the position or the
// duration (both truncated to whole seconds) is not yet positive. A position past the duration
// counts as the end.
std::optional<std::int32_t> progressKnobForPosition(double position, double duration,
                                                    std::int32_t trackWidth);

struct VolumeKnob
{
    std::int32_t left;   // the knob's left edge within the volume area, 36 to 89
    std::int32_t filled; // the filled part's width, 0 to 53
    std::int32_t volume; // the control's volume, 0 to 99
};

// The volume knob for a cursor at x, nothing when x - trackWidth lies outside 196 to 249.
std::optional<VolumeKnob> volumeKnob(std::int32_t x, std::int32_t trackWidth);

// The volume knob placed at a stored left edge, which is kept within the knob's range 36 to 89: a
// settings file may hold any whole number, and one far outside would overflow the arithmetic.
VolumeKnob volumeKnobAt(std::int32_t left);

// The volume for a volume knob whose left edge is left: two steps a pixel from 36, at most 99.
std::int32_t volumeForKnob(std::int32_t left);
