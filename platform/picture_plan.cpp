/*
 * Turns a look and a target size into a plan using only integer arithmetic: divisions round halves
 * up, and shape ratios are compared by cross-multiplying. planPicture sends pixel-perfect to a
 * search over whole factor pairs when the frame fits the target, and otherwise fits a rectangle of
 * the frame's shape, from which sharp derives its block factors. pictureInFrame then maps a
 * destination to its inner picture.
 */
#include "platform/picture_plan.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

// In the order F10 goes through them.
constexpr std::array<Look, 3> looks = {Look::sharp, Look::pixelPerfect, Look::smooth};

// Rounded position of part/whole of a length.
int scaled(int length, int part, int whole) {
    // Adding whole before dividing by 2*whole rounds halves up: scaled(1640, 4, 328) gives 13448 /
    // 656 = 20.
    return static_cast<int>((static_cast<int64_t>(length) * part * 2 + whole) / (2 * whole));
}

// The largest rectangle of the frame's shape on the monitor, centred.
PixelRect fitted(int width, int height, const FrameShape& frame) {
    const int64_t shapeWidth = int64_t{frame.width} * frame.pixelWidth;
    const int64_t shapeHeight = int64_t{frame.height} * frame.pixelHeight;
    PixelRect rect;
    // Cross-multiplied shape test: for 1920x1080 against the 1640x1248 mode 13h shape, the height
    // fills and the width rounds to 1419, centred at x = 250.
    if (width * shapeHeight <= height * shapeWidth) {
        rect.width = width;
        rect.height = static_cast<int>((width * shapeHeight * 2 + shapeWidth) / (2 * shapeWidth));
    } else {
        rect.height = height;
        rect.width = static_cast<int>((height * shapeWidth * 2 + shapeHeight) / (2 * shapeHeight));
    }
    rect.x = (width - rect.width) / 2;
    rect.y = (height - rect.height) / 2;
    return rect;
}

int ceilDiv(int value, int divisor) {
    return (value + divisor - 1) / divisor;
}

// How far a factor pair's pixel shape is from the frame's, as the fraction
// larger / smaller of the two shapes (compared without dividing).
struct ShapeError {
    int64_t larger = 1;
    int64_t smaller = 1;
};

ShapeError shapeError(int across, int down, const FrameShape& frame) {
    // Shown shape down/across against pixelHeight/pixelWidth.
    const int64_t shown = int64_t{down} * frame.pixelWidth;
    const int64_t wanted = int64_t{across} * frame.pixelHeight;
    return {std::max(shown, wanted), std::min(shown, wanted)};
}

bool closer(const ShapeError& a, const ShapeError& b) {
    // a is closer when its larger/smaller ratio is the lower one, compared as a.larger*b.smaller
    // against b.larger*a.smaller.
    return a.larger * b.smaller < b.larger * a.smaller;
}

bool sameShapeError(const ShapeError& a, const ShapeError& b) {
    return a.larger * b.smaller == b.larger * a.smaller;
}

bool withinTolerance(const ShapeError& error) {
    // Holds when larger/smaller is at most (8 + aspectToleranceEighths)/8: with 1, 4x5 gives 25
    // against 24 and passes, 5x5 gives 30 against 25 and fails.
    return error.larger * 8 <= error.smaller * (8 + aspectToleranceEighths);
}

void wholeFactors(PicturePlan& plan, int width, int height, const FrameShape& frame) {
    // planPicture calls this only when the frame fits once, so both limits are at least 1 and a
    // pair is always chosen.
    const int mostAcross = width / frame.width;
    const int mostDown = height / frame.height;
    int bestAcross = 0;
    int bestDown = 0;
    bool bestWithin = false;
    ShapeError bestError;
    for (int across = 1; across <= mostAcross; ++across) {
        for (int down = 1; down <= mostDown; ++down) {
            const ShapeError error = shapeError(across, down, frame);
            const bool within = withinTolerance(error);
            const int64_t area = int64_t{across} * down;
            const int64_t bestArea = int64_t{bestAcross} * bestDown;
            bool better = false;
            // The first pair is taken; after that a pair within tolerance always beats one outside
            // it.
            if (bestAcross == 0 || within != bestWithin) {
                better = bestAcross == 0 || within;
            } else if (within) {
                // Both within: larger area, then closer shape; on 1920x1080 this ends at 4x5, an
                // intermediate of 1312x1040 placed at (304, 20).
                better = area > bestArea || (area == bestArea && closer(error, bestError));
            } else {
                better = closer(error, bestError) || (sameShapeError(error, bestError) && area > bestArea);
            }
            if (better) {
                bestAcross = across;
                bestDown = down;
                bestWithin = within;
                bestError = error;
            }
        }
    }
    plan.factorAcross = bestAcross;
    plan.factorDown = bestDown;
    plan.intermediateWidth = frame.width * bestAcross;
    plan.intermediateHeight = frame.height * bestDown;
    plan.destination = {(width - plan.intermediateWidth) / 2, (height - plan.intermediateHeight) / 2,
                        plan.intermediateWidth, plan.intermediateHeight};
    plan.linear = false;
}

}  // namespace

const char* lookName(Look look) {
    switch (look) {
    case Look::sharp:
        return "sharp";
    case Look::pixelPerfect:
        return "pixel-perfect";
    case Look::smooth:
        return "smooth";
    }
    return "";
}

std::optional<Look> lookNamed(std::string_view name) {
    for (const Look look : looks) {
        if (name == lookName(look)) {
            return look;
        }
    }
    return std::nullopt;
}

Look nextLook(Look look) {
    return looks[(static_cast<size_t>(look) + 1) % looks.size()];
}

PicturePlan planPicture(Look look, int targetWidth, int targetHeight, const FrameShape& frame) {
    const int width = std::max(targetWidth, 1);
    const int height = std::max(targetHeight, 1);
    PicturePlan plan;
    plan.look = look;
    // A target smaller than the frame falls through to the fitted path with factors 1, as smooth
    // would plan it.
    if (look == Look::pixelPerfect && width >= frame.width && height >= frame.height) {
        wholeFactors(plan, width, height, frame);
        return plan;
    }
    plan.destination = fitted(width, height, frame);
    if (look == Look::sharp) {
        // The smallest factors whose blocks reach the destination: for 1419x1080 they are 5 and 6,
        // a 1640x1248 intermediate shrunk linearly.
        plan.factorAcross = std::max(1, ceilDiv(plan.destination.width, frame.width));
        plan.factorDown = std::max(1, ceilDiv(plan.destination.height, frame.height));
    }
    plan.intermediateWidth = frame.width * plan.factorAcross;
    plan.intermediateHeight = frame.height * plan.factorDown;
    // smooth keeps factors 1, so it filters unless the destination is exactly the frame's size.
    plan.linear = plan.intermediateWidth != plan.destination.width || plan.intermediateHeight != plan.destination.height;
    return plan;
}

PixelRect pictureInFrame(const PixelRect& destination) {
    // For a 1640-wide destination the band edges fall at 20 and 1620, leaving a picture 1600
    // pixels wide.
    const int left = scaled(destination.width, borderBandColumns, nativeWidth);
    const int right = scaled(destination.width, nativeWidth - borderBandColumns, nativeWidth);
    const int top = scaled(destination.height, borderBandRows, nativeHeight);
    const int bottom = scaled(destination.height, nativeHeight - borderBandRows, nativeHeight);
    return {destination.x + left, destination.y + top, right - left, bottom - top};
}
