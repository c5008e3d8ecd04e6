// The picture plan for the page: where the native frame goes on the page's
// canvas and how each look scales it there, the same plan as the window's
// (platform/picture_plan.h). Looks are numbered in the order the look key
// goes through them.
#include <emscripten/emscripten.h>

#include <array>
#include <cstdint>

#include "platform/picture_plan.h"

namespace {

constexpr int lookCount = 3;

std::array<int32_t, 9> planned{};

Look lookNumbered(int number) {
    return static_cast<Look>(number >= 0 && number < lookCount ? number : static_cast<int>(defaultLook));
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE int webDefaultLook() {
    return static_cast<int>(defaultLook);
}

EMSCRIPTEN_KEEPALIVE int webNextLook(int look) {
    return static_cast<int>(nextLook(lookNumbered(look)));
}

// The look's name ("sharp", "pixel-perfect", "smooth").
EMSCRIPTEN_KEEPALIVE const char* webLookName(int look) {
    return lookName(lookNumbered(look));
}

// The plan for a canvas of width x height device pixels, nine numbers: the
// destination's x, y, width and height, the whole-number factors across and
// down, the intermediate width and height, and 1 when the last step filters
// linearly.
EMSCRIPTEN_KEEPALIVE const int32_t* webPlanPicture(int look, int width, int height) {
    const PicturePlan plan = planPicture(lookNumbered(look), width, height);
    planned = {plan.destination.x, plan.destination.y, plan.destination.width, plan.destination.height,
               plan.factorAcross, plan.factorDown, plan.intermediateWidth, plan.intermediateHeight,
               plan.linear ? 1 : 0};
    return planned.data();
}

}  // extern "C"
