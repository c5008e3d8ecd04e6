// Where a frame goes on a screen of any size, and how it is scaled there:
// one plan for every platform (the window, the video file, the web page).
//
// A frame is shown as a PC monitor shows it: 4:3, each pixel as tall as the
// frame's pixel shape says (1.2 times as tall as wide in mode 13h). Three
// looks:
// - sharp: each frame pixel becomes a block of whole screen pixels (nearest
//   neighbour), the same block for every pixel, and the blocks are then
//   scaled linearly to the destination. Every pixel keeps its size to within
//   one blended screen pixel and the picture stays exactly 4:3.
// - pixel-perfect: whole-number factors only, centred with black around:
//   exact blocks, never a blend; the picture is as near 4:3 as whole numbers
//   allow (see planPicture).
// - smooth: the frame scaled linearly to the destination.
#pragma once

#include <optional>
#include <string_view>

#include "platform/native_frame.h"

enum class Look { sharp, pixelPerfect, smooth };

inline constexpr Look defaultLook = Look::sharp;

// "sharp", "pixel-perfect", "smooth".
const char* lookName(Look look);
// The look of that name; none for any other text.
std::optional<Look> lookNamed(std::string_view name);
// sharp, pixel-perfect, smooth, then sharp again.
Look nextLook(Look look);

// A frame's size in pixels and the shape of one of its pixels on the
// monitor: pixelWidth across for pixelHeight down.
struct FrameShape {
    int width = 0;
    int height = 0;
    int pixelWidth = 1;
    int pixelHeight = 1;
};

// Mode 13h: the 328x208 native frame, pixels 5 across for 6 down
// (1640x1248 at 5x6 is 4:3 for the 320x200 picture).
inline constexpr FrameShape graphicsFrameShape{nativeWidth, nativeHeight, 5, 6};

struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PixelRect&) const = default;
};

// pixel-perfect takes the largest factors whose pixel shape is within this
// much of the true one (the larger of shown/true and true/shown, minus 1).
// 1/8 admits 4x5 (4.2% off, the best a 1080-line screen can do), 3x4 (11%,
// a 1024-line screen) and 5x6 (exact) but not square pixels (20% off, the
// picture 1.2 times too wide), which are taken only when nothing closer fits.
inline constexpr int aspectToleranceEighths = 1;

struct PicturePlan {
    Look look = defaultLook;
    // Where the frame lands in the target, centred; the rest of the target
    // is black.
    PixelRect destination;
    // sharp and pixel-perfect: each frame pixel first becomes a block of
    // factorAcross x factorDown (nearest neighbour), an intermediate picture
    // of intermediateWidth x intermediateHeight. pixel-perfect shows that
    // picture as it is (it is the destination's size); sharp scales it
    // linearly to the destination. smooth: factors 1, the frame's own size.
    int factorAcross = 1;
    int factorDown = 1;
    int intermediateWidth = 0;
    int intermediateHeight = 0;
    // Whether the last step (intermediate to destination) filters linearly;
    // false when it is an exact copy or nearest neighbour.
    bool linear = false;
};

// The plan for a target of targetWidth x targetHeight screen pixels (sizes
// below 1 count as 1).
//
// sharp and smooth fill the target as far as 4:3 allows. sharp's factors
// are the smallest whole numbers whose blocks reach the destination's size
// (its linear step then only shrinks, by less than one block: two blocks
// never blend over more than one screen pixel); when the destination is a
// whole multiple of the frame, the blocks are the destination and nothing
// is blended.
//
// pixel-perfect: of the factor pairs that fit, those whose pixel shape is
// within aspectToleranceEighths/8 of the frame's; of those the largest
// picture (the larger product, then the closer shape). When no pair is
// within the tolerance, the pair closest in shape, the larger when two are
// as close. On a target smaller than the frame itself no whole factor fits:
// the frame is then shrunk as smooth does, since cutting it would lose part
// of the picture.
PicturePlan planPicture(Look look, int targetWidth, int targetHeight,
                        const FrameShape& frame = graphicsFrameShape);

// The 320x200 picture inside a destination of the native frame (the frame
// less its border band, the band's edges rounded to whole screen pixels the
// same way on opposite sides).
PixelRect pictureInFrame(const PixelRect& destination);
