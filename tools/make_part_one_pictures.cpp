// Makes part one's pictures, which share one palette of 256 colours:
//
// - klumm2.gif, 100 x 250: row i textures wave line i. Along a line the
//   texels shade a lit ribbon (dark rim, body, highlight); from line to line
//   the hue flows from indigo through magenta and red to gold.
// - bg.gif, 320 x 1000: the backdrop, seen from its top down while it
//   scrolls: stars and a ringed planet, a moon, a comet, a night sky that
//   brightens into dusk, and at the end of part one a city skyline with lit
//   windows above dark water.
//
//     make_part_one_pictures OUTPUT_DIRECTORY
//
// The output is the same bytes on every run and with every compiler: the
// pictures come from integer arithmetic and the basic floating-point
// operations (no library sines or powers), and the stars and windows from a
// fixed pseudo-random sequence.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "control/run_sequence.h"
#include "display/screen.h"
#include "effects/partone/part_one.h"
#include "platform/hardware.h"
#include "tools/gif_write.h"
#include "tools/intern2.h"

namespace {

struct Rgb {
    double r, g, b;
};

Rgb mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb scale(Rgb a, double f) {
    return {a.r * f, a.g * f, a.b * f};
}

// Colour at t (0..1) along evenly spaced stops.
template <std::size_t n>
Rgb gradient(const std::array<Rgb, n>& stops, double t) {
    const double at = std::clamp(t, 0.0, 1.0) * static_cast<double>(n - 1);
    const auto index = std::min(static_cast<std::size_t>(at), n - 2);
    return mix(stops[index], stops[index + 1], at - static_cast<double>(index));
}

// The palette, as 8-bit red, green, blue triples.
//
//   0        black: the border, and the background of part one's set-up
//   1..6     stars
//   7..14    the moon, dark to light
//   15       white: the border flash, and the brightest stars
//   16..47   the sky from deep space to the glow above the horizon
//   48..63   the planet: two band colours in eight shades each
//   64..239  the ribbon: eleven hues in sixteen shades each (0 the rim)
//   240..247 the planet's rings
//   248..254 the city: two silhouettes, a facade edge, windows, beacons
//   255      the dark water, and every backdrop row below the picture
constexpr int starColours = 1;
constexpr int moonColours = 7;
constexpr int white = 15;
constexpr int skyColours = 16;
constexpr int skyLevels = 32;
constexpr int planetColours = 48;
constexpr int ribbonColours = 64;
constexpr int ribbonHues = 11;
constexpr int ribbonShades = 16;
constexpr int ringColours = 240;
constexpr int farBuildings = 248;
constexpr int nearBuildings = 249;
constexpr int facadeEdge = 250;
constexpr int warmWindow = 251;
constexpr int amberWindow = 252;
constexpr int coolWindow = 253;
constexpr int beacon = 254;
constexpr int water = 255;
static_assert(ribbonColours + ribbonHues * ribbonShades == ringColours);

const std::array<Rgb, 6> skyStops = {{
    {3, 3, 14},       // deep space
    {8, 12, 44},      // night blue
    {30, 24, 86},     // indigo
    {92, 40, 110},    // plum
    {196, 78, 86},    // dusk red
    {255, 176, 92},   // glow
}};

const std::array<Rgb, 6> ribbonStops = {{
    {52, 44, 190},    // indigo
    {130, 48, 200},   // violet
    {206, 52, 168},   // magenta
    {246, 66, 100},   // rose red
    {255, 126, 52},   // orange
    {255, 206, 64},   // gold
}};

const std::array<Rgb, 6> starTints = {{
    {84, 88, 116}, {140, 144, 170}, {200, 204, 226}, {160, 196, 255}, {255, 228, 168}, {255, 170, 150},
}};

Rgb ribbonShade(int hue, int shade) {
    const Rgb base = gradient(ribbonStops, static_cast<double>(hue) / (ribbonHues - 1));
    if (shade == 0) {
        return scale(base, 0.30);
    }
    // Shades 1..15 brighten linearly; the top four add a white highlight.
    const double light = 0.22 + 0.78 * static_cast<double>(shade - 1) / 14.0;
    const double shine = std::max(0, shade - 11) * 0.14;
    return mix(scale(base, light), {255, 255, 255}, shine);
}

std::vector<uint8_t> makePalette() {
    std::array<Rgb, 256> colours{};
    for (int i = 0; i < 6; ++i) {
        colours[starColours + i] = starTints[i];
    }
    for (int i = 0; i < 8; ++i) {
        colours[moonColours + i] = mix({26, 28, 44}, {236, 232, 214}, static_cast<double>(i) / 7.0);
    }
    colours[white] = {255, 255, 255};
    for (int i = 0; i < skyLevels; ++i) {
        colours[skyColours + i] = gradient(skyStops, static_cast<double>(i) / (skyLevels - 1));
    }
    for (int i = 0; i < 8; ++i) {
        const double light = 0.10 + 0.90 * static_cast<double>(i) / 7.0;
        colours[planetColours + i] = scale({236, 200, 150}, light);      // cream bands
        colours[planetColours + 8 + i] = scale({190, 104, 70}, light);   // rust bands
    }
    for (int hue = 0; hue < ribbonHues; ++hue) {
        for (int shade = 0; shade < ribbonShades; ++shade) {
            colours[ribbonColours + hue * ribbonShades + shade] = ribbonShade(hue, shade);
        }
    }
    for (int i = 0; i < 8; ++i) {
        colours[ringColours + i] = mix({70, 60, 60}, {226, 214, 190}, static_cast<double>(i) / 7.0);
    }
    colours[farBuildings] = {40, 26, 64};
    colours[nearBuildings] = {14, 10, 28};
    colours[facadeEdge] = {62, 40, 78};
    colours[warmWindow] = {255, 222, 120};
    colours[amberWindow] = {250, 150, 60};
    colours[coolWindow] = {150, 210, 240};
    colours[beacon] = {255, 40, 40};
    colours[water] = {6, 6, 20};
    std::vector<uint8_t> bytes;
    for (const Rgb& c : colours) {
        for (double v : {c.r, c.g, c.b}) {
            bytes.push_back(static_cast<uint8_t>(std::clamp(std::floor(v + 0.5), 0.0, 255.0)));
        }
    }
    return bytes;
}

// Ordered dithering: a threshold in 0..1 for each pixel of a 4 x 4 tile.
double bayer(int x, int y) {
    static constexpr int matrix[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    return (matrix[y & 3][x & 3] + 0.5) / 16.0;
}

// The sprite: row i is line i's texture. A line reads texels 1..111 of its
// row, and the last twelve of them are the first twelve bytes of the next
// row; so bytes 0..11 of every row are the rim that closes both the bottom
// of its own line and the top of the line before, and bytes 12..99 are the
// ribbon's body, from its lower edge up.
constexpr int spriteWidth = 100;
constexpr int spriteHeight = 250;
constexpr int rimBytes = 12;

std::vector<uint8_t> makeSprite() {
    std::vector<uint8_t> pixels(spriteWidth * spriteHeight);
    // The body is a cylinder seen side on, lit from above and in front: a
    // soft diffuse light with a highlight a little above the middle.
    const double lightY = 0.55;
    const double lightZ = 0.835;
    const double halfY = 0.29;  // halfway between the light and the eye
    const double halfZ = 0.957;
    for (int i = 0; i < spriteHeight; ++i) {
        // The hue moves across the band; neighbouring lines share the step
        // between two hues in a fine pattern, so the band reads as one flow.
        const double hueAt = static_cast<double>(i) * (ribbonHues - 1) / (spriteHeight - 1);
        const int hue = std::min(static_cast<int>(hueAt + bayer(i, i >> 2)), ribbonHues - 1);
        uint8_t* row = &pixels[static_cast<std::size_t>(i) * spriteWidth];
        for (int k = 0; k < spriteWidth; ++k) {
            int shade = 0;
            if (k >= rimBytes) {
                const double s = (static_cast<double>(k - rimBytes) + 0.5) / (spriteWidth - rimBytes) * 2.0 - 1.0;
                const double nz = std::sqrt(1.0 - s * s);
                const double diffuse = std::max(0.0, s * lightY + nz * lightZ);
                double highlight = std::max(0.0, s * halfY + nz * halfZ);
                for (int power = 0; power < 5; ++power) {
                    highlight *= highlight;  // to the 32nd
                }
                const double level = std::min(1.0, 0.08 + 0.70 * diffuse + 0.5 * highlight);
                shade = std::clamp(1 + static_cast<int>(level * 14.0 + bayer(k, i) - 0.5), 1, ribbonShades - 1);
            }
            row[k] = static_cast<uint8_t>(ribbonColours + hue * ribbonShades + shade);
        }
    }
    return pixels;
}

// A fixed pseudo-random sequence (a 32-bit linear congruential generator).
struct Random {
    uint32_t state;
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    // 0 .. n-1
    int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
    double unit() { return static_cast<double>(next()) / 16777216.0; }
};

constexpr int backdropWidth = backdropRowBytes;
constexpr int backdropHeight = 1000;

// How far part one scrolls. It shows backdrop rows w .. w + 199, where w is
// the number of display frames (70.086 per second) since it started,
// divided by 4. It starts after the disclaimer, which stands 2 s from the
// start of the music, and ends when the music reaches order position 6:
// positions 0..5 of intern2.xm last 46.080 s (6 patterns of 64 rows of 6
// ticks of 20 ms). So part one lasts at most 44.080 s, 3089.4 frames (3090
// with the frame that sees position 6), w stays at or below 772 and the
// view's bottom row at or below 971. Slow loading only shortens part one.
constexpr int64_t musicMsToPartTwo = intern2MsToPosition(partOneEndPosition);
constexpr int64_t frameMilliHz = vgaRefreshMilliHz;
constexpr int64_t partOneFrames =
    ((musicMsToPartTwo - disclaimerMilliseconds) * frameMilliHz + 999999) / 1000000;
constexpr int lastBottomRow = static_cast<int>(partOneFrames / 4) + frameHeight - 1;
static_assert(partOneFrames == 3090 && lastBottomRow == 971);
// The rows below that are never seen: at least one second of scrolling
// (18 rows) in hand for a late position report or a slower clock. 1000 rows
// leave 28, 1.6 s.
constexpr int marginRows = backdropHeight - 1 - lastBottomRow;
static_assert(marginRows >= frameMilliHz / 4000 + 1 && backdropWidth * backdropHeight <= backdropBytes);

// The scenes from the top down; row r is in the middle of the view about
// (r - 100) * 4 / 70.086 s into part one.
constexpr int planetRow = 210;    // 6 s
constexpr int spaceEnd = 380;     // the sky starts to brighten
constexpr int moonRow = 440;      // 19 s
constexpr int cometRow = 610;     // 29 s
constexpr int horizon = 932;      // the city stands on the water here, 1.6 s before the end

struct Canvas {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(backdropWidth * backdropHeight);
    uint8_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * backdropWidth + x]; }
    void put(int x, int y, int colour) {
        if (x >= 0 && x < backdropWidth && y >= 0 && y < backdropHeight) {
            at(x, y) = static_cast<uint8_t>(colour);
        }
    }
    void box(int x0, int y0, int x1, int y1, int colour) {
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                put(x, y, colour);
            }
        }
    }
};

// Brightness of the sky at a row: 0 in space, 1 at the horizon, rising
// slowly at first.
double skyLevel(int y) {
    const double t = std::clamp(static_cast<double>(y - spaceEnd) / (horizon - spaceEnd), 0.0, 1.0);
    return t * t * (0.4 + 0.6 * t);
}

void paintSky(Canvas& canvas) {
    for (int y = 0; y < horizon; ++y) {
        const double level = skyLevel(y) * (skyLevels - 1);
        for (int x = 0; x < backdropWidth; ++x) {
            const int step = std::min(static_cast<int>(level + bayer(x, y)), skyLevels - 1);
            canvas.at(x, y) = static_cast<uint8_t>(skyColours + step);
        }
    }
}

void paintStars(Canvas& canvas, Random& random) {
    for (int n = 0; n < 900; ++n) {
        const int x = random.below(backdropWidth);
        const int y = random.below(horizon - 160);
        const double roll = random.unit();
        const int tint = random.below(6);
        // Fewer and fainter stars as the sky brightens.
        if (random.unit() < skyLevel(y) * 2.2) {
            continue;
        }
        if (roll < 0.02) {  // a bright star with four short rays
            canvas.put(x, y, white);
            for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                canvas.put(x + dx, y + dy, starColours + 2);
            }
            for (const auto& [dx, dy] : {std::pair{2, 0}, {-2, 0}, {0, 2}, {0, -2}}) {
                canvas.put(x + dx, y + dy, starColours);
            }
        } else if (roll < 0.15) {
            canvas.put(x, y, starColours + std::max(tint, 2));
        } else {
            canvas.put(x, y, starColours + tint % 2);
        }
    }
}

// A gas giant with rings, lit from the lower left, in front of the stars.
void paintPlanet(Canvas& canvas) {
    const double cx = 196;
    const double cy = planetRow;
    const double radius = 92;
    // The ring plane, tilted towards the viewer and turned a little.
    const double cosTurn = 0.9781476007338057;  // 12 degrees
    const double sinTurn = 0.20791169081775931;
    const double squash = 0.30;
    const double ringInner = 1.32 * radius;
    const double ringOuter = 2.0 * radius;
    const double lx = -0.55;
    const double ly = 0.45;
    const double lz = 0.70;
    auto ringColourAt = [&](double r) {
        // Bands across the ring, with a dark gap two thirds out.
        const double u = (r - ringInner) / (ringOuter - ringInner);
        if (u > 0.60 && u < 0.66) {
            return -1;
        }
        const int band = static_cast<int>(u * 9.0);
        static constexpr int bandShade[9] = {2, 4, 5, 6, 7, 5, 3, 4, 2};
        return ringColours + bandShade[band];
    };
    for (int y = 0; y < horizon; ++y) {
        for (int x = 0; x < backdropWidth; ++x) {
            const double dx = (x + 0.5 - cx);
            const double dy = (y + 0.5 - cy);
            // Ring coordinates: turned, then stretched back out of the tilt.
            const double rx = dx * cosTurn + dy * sinTurn;
            const double ry = (-dx * sinTurn + dy * cosTurn) / squash;
            const double ringRadius = std::sqrt(rx * rx + ry * ry);
            const bool onRing = ringRadius >= ringInner && ringRadius < ringOuter;
            const double nx = dx / radius;
            const double ny = dy / radius;
            const double dd = nx * nx + ny * ny;
            const bool onPlanet = dd < 1.0;
            // The near half of the ring (below the centre line) passes in
            // front of the planet, the far half behind it.
            if (onRing && (ry > 0 || !onPlanet)) {
                const int colour = ringColourAt(ringRadius);
                if (colour >= 0) {
                    // The planet's shadow falls on the far side of the ring.
                    const bool shadowed = ry < 0 && rx > 0 && std::abs(rx) < radius * 0.9;
                    canvas.at(x, y) = static_cast<uint8_t>(shadowed ? ringColours : colour);
                }
                continue;
            }
            if (!onPlanet) {
                continue;
            }
            const double nz = std::sqrt(1.0 - dd);
            const double light = std::max(0.0, nx * lx + ny * ly + nz * lz);
            const int shade = std::clamp(static_cast<int>(light * 8.0 + bayer(x, y) - 0.25), 0, 7);
            // Bands of latitude, bent a little by the sphere.
            const double latitude = ny + 0.10 * nx * nx * (ny > 0 ? 1.0 : -1.0);
            const int band = static_cast<int>(std::floor(latitude * 5.5 + 0.3)) & 1;
            canvas.at(x, y) = static_cast<uint8_t>(planetColours + band * 8 + shade);
        }
    }
}

// A small crescent moon lower down in the night sky.
void paintMoon(Canvas& canvas) {
    const double cx = 62;
    const double cy = moonRow;
    const double radius = 20;
    for (int y = static_cast<int>(cy - radius) - 1; y <= static_cast<int>(cy + radius) + 1; ++y) {
        for (int x = static_cast<int>(cx - radius) - 1; x <= static_cast<int>(cx + radius) + 1; ++x) {
            const double nx = (x + 0.5 - cx) / radius;
            const double ny = (y + 0.5 - cy) / radius;
            const double dd = nx * nx + ny * ny;
            if (dd >= 1.0) {
                continue;
            }
            const double nz = std::sqrt(1.0 - dd);
            const double light = std::max(0.0, -0.80 * nx + 0.30 * ny + 0.52 * nz);
            const int shade = std::clamp(static_cast<int>(light * 8.0 + bayer(x, y) - 0.5), 0, 7);
            canvas.put(x, y, moonColours + shade);
        }
    }
}

// A comet falling towards the city, its tail trailing up to the left.
void paintComet(Canvas& canvas) {
    const int headX = 262;
    const int headY = cometRow;
    constexpr int tail = 90;
    for (int n = tail; n >= 0; --n) {
        // Two rows down for every five columns across; the tail widens and
        // fades with distance from the head.
        const int x = headX - n;
        const int y = headY - (2 * n) / 5;
        const int fade = n * 6 / tail;  // 0 near the head .. 5 at the end
        const int colour = fade == 0 ? white : starColours + std::max(0, 4 - fade) % 3;
        canvas.put(x, y, colour);
        if (n > 8 && n % (fade + 1) == 0) {
            canvas.put(x, y - 1, starColours + (fade > 2 ? 0 : 1));
        }
    }
    canvas.box(headX, headY - 1, headX + 1, headY, white);
    canvas.put(headX + 2, headY, starColours + 3);
    canvas.put(headX, headY + 1, starColours + 3);
}

// One building: a block with a lit window pattern and, on tall ones, an
// antenna with a red light.
void paintBuilding(Canvas& canvas, Random& random, int left, int width, int top, bool near) {
    const int body = near ? nearBuildings : farBuildings;
    canvas.box(left, top, left + width - 1, horizon - 1, body);
    if (near) {
        canvas.box(left, top, left, horizon - 1, facadeEdge);  // the edge that catches the glow
    }
    const int windowsLit = near ? 34 : 16;  // percent
    const int columnPitch = near ? 4 : 3;
    const int rowPitch = near ? 6 : 5;
    for (int y = top + 4; y + 3 < horizon - 6; y += rowPitch) {
        for (int x = left + 2; x + 2 <= left + width - 2; x += columnPitch) {
            if (random.below(100) >= windowsLit) {
                continue;
            }
            const int pick = random.below(10);
            const int colour = pick < 6 ? warmWindow : pick < 9 ? amberWindow : coolWindow;
            canvas.box(x, y, x + (near ? 1 : 0), y + (near ? 2 : 1), colour);
        }
    }
    if (horizon - top > 170) {
        const int mast = left + width / 2;
        canvas.box(mast, top - 26, mast, top - 1, body);
        canvas.put(mast, top - 27, beacon);
        canvas.put(mast - 1, top - 26, beacon);
        canvas.put(mast + 1, top - 26, beacon);
    }
}

void paintCity(Canvas& canvas, Random& random) {
    // The far row: taller and paler, its towers rising into the dusk.
    for (int x = -8; x < backdropWidth;) {
        const int width = 14 + random.below(22);
        int height = 64 + random.below(90);
        if (random.below(4) == 0) {
            height += 80 + random.below(70);
        }
        paintBuilding(canvas, random, x, width, horizon - height, false);
        x += width + random.below(4);
    }
    // Two towers with masts, the first of the city to rise into view: one at
    // the left, where the view is open above the band of lines, one at the
    // right.
    paintBuilding(canvas, random, 24, 22, horizon - 232, false);
    paintBuilding(canvas, random, 266, 26, horizon - 198, false);
    // The near row: lower, darker, with more windows lit.
    for (int x = -4; x < backdropWidth;) {
        const int width = 12 + random.below(26);
        const int height = 28 + random.below(64);
        paintBuilding(canvas, random, x, width, horizon - height, true);
        x += width + 1 + random.below(6);
    }
}

// Dark water below the city. The lit windows of the lowest storeys shine
// back from it as short streaks on every other row, fewer further out.
void paintWater(Canvas& canvas, Random& random) {
    canvas.box(0, horizon, backdropWidth - 1, backdropHeight - 1, water);
    for (int depth = 2; depth < 64; depth += 2) {
        for (int x = 0; x < backdropWidth; ++x) {
            const int colour = canvas.at(x, horizon - depth);
            const bool lit = colour == warmWindow || colour == amberWindow || colour == coolWindow;
            if (lit && random.below(80) > depth + 16) {
                const int shift = random.below(3) - 1;
                canvas.put(x + shift, horizon + depth, colour);
                canvas.put(x + shift + 1, horizon + depth, depth < 24 ? colour : amberWindow);
            }
        }
    }
}

std::vector<uint8_t> makeBackdrop() {
    Canvas canvas;
    Random random{20240601u};
    paintSky(canvas);
    paintStars(canvas, random);
    paintPlanet(canvas);
    paintMoon(canvas);
    paintComet(canvas);
    paintCity(canvas, random);
    paintWater(canvas, random);
    return std::move(canvas.pixels);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        (void)std::fprintf(stderr, "usage: %s OUTPUT_DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::string directory = argv[1];
    const std::vector<uint8_t> palette = makePalette();
    const struct {
        const char* name;
        int width, height;
        std::vector<uint8_t> pixels;
    } pictures[] = {
        {"klumm2.gif", spriteWidth, spriteHeight, makeSprite()},
        {"bg.gif", backdropWidth, backdropHeight, makeBackdrop()},
    };
    for (const auto& picture : pictures) {
        const std::string path = directory + "/" + picture.name;
        const std::string failure = writeGif(path, picture.width, picture.height, picture.pixels, palette);
        if (!failure.empty()) {
            (void)std::fprintf(stderr, "%s: %s\n", path.c_str(), failure.c_str());
            return 1;
        }
    }
    return 0;
}
