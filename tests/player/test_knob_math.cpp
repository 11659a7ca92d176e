/*
 * Checks the arithmetic behind the progress and volume knobs: which cursor columns each knob
 * accepts, where the knob is placed, and which seek second or volume a place stands for. Each
 * table row pairs one input with its expected result. An empty optional means the input is
 * refused.
 */
#include "knob_math.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

struct Progress
{
    int x;
    int track;
    std::optional<int> left;
};

TEST(ProgressKnobLeft, AcceptsTheStretchFrom153ToTheTrackPlus135)
{
    // With track 179 the stretch runs from 153 to 314 and left is x − 153, so 230 gives 77. With
    // track 18, only 153 itself is accepted.
    const Progress cases[] = {
        {153, 179, 0}, {152, 179, {}},  {314, 179, 161}, {315, 179, {}}, {230, 179, 77},
        {-5, 179, {}}, {335, 200, 182}, {336, 200, {}},  {153, 18, 0},   {154, 18, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(progressKnobLeft(c.x, c.track), c.left) << c.x << " on " << c.track;
}

struct Seek
{
    int played;
    int track;
    double duration;
    std::optional<int> position;
};

TEST(SeekPosition, DividesThePlayedPartByTheTrackLess20)
{
    // The rows match whole seconds of the duration: 160 × 600 / 159 = 603.8 is cut to 603, whereas
    // 600.4 would give 604. A duration that is zero, negative, under one second, NaN or infinite
    // gives 0. A track of 20 or less gives no position.
    const Seek cases[] = {
        {0, 179, 600.4, 0},
        {77, 179, 600.4, 290},
        {159, 179, 600.4, 600},
        {160, 179, 600.4, 603},
        {161, 179, 600.4, 607},
        {79, 179, 600.4, 298},
        {100, 179, 0, 0},
        {100, 179, -3, 0},
        {50, 120, 0.9, 0},
        // exactly whole: no second lost to rounding
        {53, 179, 9.0, 3},
        {1, 21, 7200.7, 7200},
        {100, 179, std::numeric_limits<double>::quiet_NaN(), 0},
        {100, 179, std::numeric_limits<double>::infinity(), 0},
        // a narrowed window seeks past the end
        {161, 100, 600.4, 1207},
        // no scale at all
        {5, 20, 600, {}},
        {5, 3, 600, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(seekPosition(c.played, c.track, c.duration), c.position)
            << c.played << " of " << c.track << " for " << c.duration;
}

TEST(ProgressKnobForPosition, PlacesTheKnobByThePlayingPosition)
{
    // The place stops at 162, so 150 s of 100 gives the same as 100 s. A position of 0.5 s or a
    // duration of 0.7 s or 0 gives no place.
    EXPECT_EQ(progressKnobForPosition(291, 600.4, 179), 79);
    EXPECT_EQ(progressKnobForPosition(50.9, 100, 179), 81);
    EXPECT_EQ(progressKnobForPosition(100, 100, 179), 162);
    EXPECT_EQ(progressKnobForPosition(150, 100, 179), 162);
    EXPECT_EQ(progressKnobForPosition(0.5, 100, 179), std::nullopt);
    EXPECT_EQ(progressKnobForPosition(5, 0.7, 179), std::nullopt);
    EXPECT_EQ(progressKnobForPosition(5, 0, 179), std::nullopt);
}

struct Volume
{
    int x;
    int track;
    std::optional<VolumeKnob> knob;
};

TEST(VolumeKnobPlace, AcceptsTheStretchFrom196To249PastTheTrack)
{
    // For track 179 the accepted columns are 375 to 428. Left is x − 179 − 160, filled is left −
    // 36, and volume is twice filled but held at 99, so 425 gives 86, 50, 99.
    const Volume cases[] = {
        {375, 179, VolumeKnob{36, 0, 0}},
        {428, 179, VolumeKnob{89, 53, 99}},
        {420, 179, VolumeKnob{81, 45, 90}},
        {426, 179, VolumeKnob{87, 51, 99}},
        {424, 179, VolumeKnob{85, 49, 98}},
        {425, 179, VolumeKnob{86, 50, 99}},
        {374, 179, {}},
        {429, 179, {}},
        {396, 200, VolumeKnob{36, 0, 0}},
        {375, 200, {}},
    };
    for (const auto& c : cases) {
        const auto k = volumeKnob(c.x, c.track);
        ASSERT_EQ(k.has_value(), c.knob.has_value()) << c.x;
        if (k) {
            EXPECT_EQ(k->left, c.knob->left) << c.x;
            EXPECT_EQ(k->filled, c.knob->filled) << c.x;
            EXPECT_EQ(k->volume, c.knob->volume) << c.x;
        }
    }
}

TEST(VolumeKnobAt, KeepsAStoredEdgeOfAnySizeWithinTheKnobsRange)
{
    const struct
    {
        std::int32_t stored;
        VolumeKnob knob;
    } cases[] = {
        {INT32_MIN, {36, 0, 0}},   {-36, {36, 0, 0}},  {0, {36, 0, 0}},
        {35, {36, 0, 0}},          {36, {36, 0, 0}},   {60, {60, 24, 48}},
        {89, {89, 53, 99}},        {90, {89, 53, 99}}, {INT32_MAX - 35, {89, 53, 99}},
        {INT32_MAX, {89, 53, 99}},
    };
    for (const auto& c : cases) {
        const VolumeKnob k = volumeKnobAt(c.stored);
        EXPECT_EQ(k.left, c.knob.left) << c.stored;
        EXPECT_EQ(k.filled, c.knob.filled) << c.stored;
        EXPECT_EQ(k.volume, c.knob.volume) << c.stored;
    }
}

TEST(VolumeForKnob, NeverReaches100)
{
    // The volume is twice the distance past 36, so 85 gives 98, and 86 would give 100 but stops at
    // 99.
    EXPECT_EQ(volumeForKnob(36), 0);
    EXPECT_EQ(volumeForKnob(37), 2);
    EXPECT_EQ(volumeForKnob(85), 98);
    EXPECT_EQ(volumeForKnob(86), 99);
    EXPECT_EQ(volumeForKnob(89), 99);
}

} // namespace
