#include "tools/part_two_pictures.h"

#include <algorithm>
#include <cmath>

#include "tools/gif_write.h"

namespace {

// Only +, -, *, / and sqrt, all rounded exactly the same everywhere: the
// pictures do not depend on the maths library.

struct Colour {
    double r, g, b;
};

double clamp01(double v) {
    return std::min(1.0, std::max(0.0, v));
}

double smoothStep(double edge0, double edge1, double x) {
    const double t = clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3.0 - 2.0 * t);
}

// x to the power 2^k.
double powerOfTwoPower(double x, int k) {
    for (int i = 0; i < k; ++i) {
        x *= x;
    }
    return x;
}

struct Stop {
    double at;
    Colour colour;
};

Colour gradient(const Stop* stops, int count, double t) {
    for (int i = 1; i < count; ++i) {
        if (t <= stops[i].at) {
            const double f = (t - stops[i - 1].at) / (stops[i].at - stops[i - 1].at);
            const Colour& a = stops[i - 1].colour;
            const Colour& b = stops[i].colour;
            return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f};
        }
    }
    return stops[count - 1].colour;
}

uint8_t byteOf(double v) {
    return static_cast<uint8_t>(std::lround(std::min(255.0, std::max(0.0, v))));
}

// Steel: deep navy through steel blue and ice to white.
constexpr Stop metalStops[] = {
    {0.00, {6, 8, 22}},       {0.30, {34, 54, 98}},    {0.55, {92, 124, 172}},
    {0.78, {168, 196, 228}},  {0.92, {226, 238, 250}}, {1.00, {255, 255, 255}},
};

// The backdrop: near black to a dusky plum, warm against the cold metal.
// Its ramp climbs one level of the display's 6-bit colour in one channel per
// entry, so that every entry is its own colour on screen and the dithered
// gradient shows no steps.
constexpr int backdropFirst[3] = {1, 0, 3};
constexpr int backdropLast[3] = {28, 13, 26};
static_assert(backdropLast[0] - backdropFirst[0] + backdropLast[1] - backdropFirst[1] + backdropLast[2] -
                  backdropFirst[2] ==
              backdropShades - 1);

// 4x4 ordered dither thresholds, 0..15.
constexpr int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

}  // namespace

std::array<uint8_t, 768> partTwoColours() {
    std::array<uint8_t, 768> colours{};
    for (int i = 0; i < metalShades; ++i) {
        const Colour c = gradient(metalStops, std::size(metalStops), i / double(metalShades - 1));
        colours[3 * i] = byteOf(c.r);
        colours[3 * i + 1] = byteOf(c.g);
        colours[3 * i + 2] = byteOf(c.b);
    }
    int level[3] = {backdropFirst[0], backdropFirst[1], backdropFirst[2]};
    for (int i = metalShades; i < 256; ++i) {
        for (int c = 0; c < 3; ++c) {
            colours[3 * i + c] = static_cast<uint8_t>((level[c] << 2) | (level[c] >> 4));  // 6-bit level exactly
        }
        // Next, the channel furthest behind on its way (compared without
        // division: progress p / q against p' / q').
        int behind = -1;
        for (int c = 0; c < 3; ++c) {
            const int span = backdropLast[c] - backdropFirst[c];
            if (level[c] == backdropLast[c]) {
                continue;
            }
            if (behind < 0 || (level[c] - backdropFirst[c]) * (backdropLast[behind] - backdropFirst[behind]) <
                                  (level[behind] - backdropFirst[behind]) * span) {
                behind = c;
            }
        }
        if (behind >= 0) {
            ++level[behind];
        }
    }
    return colours;
}

std::vector<uint8_t> partTwoEnvMap() {
    // Texel (u, v) is what a vertex shows whose turned normal has x = u - 128
    // and y = v - 128. The mesh's normals point into the solid, so the
    // outward normal is the opposite; a face turned to the viewer has it
    // pointing towards the viewer (negative z, y down the screen).
    const double light[3] = {-0.28, -0.42, -0.86};  // towards the light: up, left, in front
    const double lightLength = std::sqrt(light[0] * light[0] + light[1] * light[1] + light[2] * light[2]);
    std::vector<uint8_t> pixels(envMapSize * envMapSize);
    for (int v = 0; v < envMapSize; ++v) {
        for (int u = 0; u < envMapSize; ++u) {
            double a = (u - 128) / 127.0;
            double b = (v - 128) / 127.0;
            const double r2 = a * a + b * b;
            if (r2 > 1.0) {  // beyond the rim: the rim itself
                const double r = std::sqrt(r2);
                a /= r;
                b /= r;
            }
            const double nx = -a;
            const double ny = -b;
            const double nz = -std::sqrt(std::max(0.0, 1.0 - a * a - b * b));
            // The view ray (0, 0, 1) mirrored about the normal.
            const double rx = -2.0 * nz * nx;
            const double ry = -2.0 * nz * ny;
            const double rz = 1.0 - 2.0 * nz * nz;
            // A soft sky above, a darker floor below, a gentle seam between.
            const double sky = 0.58 + 0.22 * smoothStep(0.0, 1.0, -ry);
            const double floor = 0.16 + 0.22 * smoothStep(0.0, 1.0, ry);
            const double environment = floor + (sky - floor) * smoothStep(-0.18, 0.12, -ry);
            const double towardsLight = (rx * light[0] + ry * light[1] + rz * light[2]) / lightLength;
            const double diffuse = std::max(0.0, (nx * light[0] + ny * light[1] + nz * light[2]) / lightLength);
            const double highlight = powerOfTwoPower(std::max(0.0, towardsLight), 6);
            const double glint = powerOfTwoPower(std::max(0.0, towardsLight), 3);
            const double value = clamp01(0.70 * environment + 0.18 * diffuse + 0.22 * glint + 0.55 * highlight);
            pixels[v * envMapSize + u] = static_cast<uint8_t>(std::lround(value * (metalShades - 1)));
        }
    }
    return pixels;
}

std::vector<uint8_t> partTwoBackdrop() {
    std::vector<uint8_t> pixels(backdropWidth * backdropHeight);
    // A few dim stars from a fixed sequence.
    std::vector<double> starLight(pixels.size(), 0.0);
    uint32_t seed = 0x2545F491u;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int i = 0; i < 90; ++i) {
        const uint32_t x = next() % backdropWidth;
        const uint32_t y = next() % (backdropHeight * 3 / 4);
        starLight[y * backdropWidth + x] = 0.18 + 0.30 * (next() % 1000) / 1000.0;
    }
    for (int y = 0; y < backdropHeight; ++y) {
        for (int x = 0; x < backdropWidth; ++x) {
            // Dark at the top, a little lighter towards a low horizon, and a
            // soft glow behind the middle where the star turns.
            const double fall = y / double(backdropHeight - 1);
            const double sky = 0.10 + 0.30 * fall * fall;
            const double gx = (x - 160) / 150.0;
            const double gy = (y - 100) / 110.0;
            const double glow = 0.42 * powerOfTwoPower(std::max(0.0, 1.0 - (gx * gx + gy * gy)), 1);
            const double value = clamp01(sky + glow + starLight[y * backdropWidth + x]);
            const double scaled = value * (backdropShades - 1) + (bayer[y & 3][x & 3] + 0.5) / 16.0;
            const int shade = std::min(backdropShades - 1, static_cast<int>(scaled));
            pixels[y * backdropWidth + x] = static_cast<uint8_t>(metalShades + shade);
        }
    }
    return pixels;
}

std::string writePartTwoPictures(const std::string& directory) {
    const std::array<uint8_t, 768> colours = partTwoColours();
    std::string failure = writeGif(directory + "/plo1.gif", envMapSize, envMapSize, partTwoEnvMap(), colours);
    if (!failure.empty()) {
        return "plo1.gif: " + failure;
    }
    failure = writeGif(directory + "/plobak.gif", backdropWidth, backdropHeight, partTwoBackdrop(), colours);
    if (!failure.empty()) {
        return "plobak.gif: " + failure;
    }
    return {};
}
