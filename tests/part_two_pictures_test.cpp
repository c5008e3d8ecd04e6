// Part two's pictures: the program that makes them gives the very bytes in
// data/, and the pictures keep to what part two needs of them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "tools/part_two_pictures.h"

namespace {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PartTwoPictures, RegeneratedFilesEqualTheDataFiles) {
    char pattern[] = "/tmp/part_two_pictures_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path directory = pattern;
    ASSERT_EQ(writePartTwoPictures(directory.string()), "");
    for (const char* name : {"plo1.gif", "plobak.gif"}) {
        const std::string made = readFile(directory / name);
        const std::string kept = readFile(std::filesystem::path(DEMO_DATA_DIR) / name);
        EXPECT_FALSE(made.empty()) << name;
        EXPECT_TRUE(made == kept) << name << " differs from data/: run make_part_two_pictures data";
    }
    std::filesystem::remove_all(directory);
}

TEST(PartTwoPictures, BackdropDrawsWithItsOwnShadesOfTheTexturePalette) {
    const std::vector<uint8_t> backdrop = partTwoBackdrop();
    ASSERT_EQ(backdrop.size(), static_cast<size_t>(backdropWidth * backdropHeight));
    EXPECT_TRUE(std::all_of(backdrop.begin(), backdrop.end(), [](uint8_t p) { return p >= metalShades; }));
    const std::vector<uint8_t> envMap = partTwoEnvMap();
    ASSERT_EQ(envMap.size(), static_cast<size_t>(envMapSize * envMapSize));
    EXPECT_TRUE(std::all_of(envMap.begin(), envMap.end(), [](uint8_t p) { return p < metalShades; }));
    // The brightest shade is the highlight, the darkest the shadowed side.
    EXPECT_EQ(*std::max_element(envMap.begin(), envMap.end()), metalShades - 1);

    // On the display's 6-bit colour every backdrop shade is a colour of its
    // own, one level from its neighbour: a dithered gradient without steps.
    const std::array<uint8_t, 768> colours = partTwoColours();
    std::set<int> seen;
    for (int i = metalShades; i < 256; ++i) {
        const int r = colours[3 * i] >> 2, g = colours[3 * i + 1] >> 2, b = colours[3 * i + 2] >> 2;
        seen.insert((r << 12) | (g << 6) | b);
        if (i > metalShades) {
            const int step = r - (colours[3 * i - 3] >> 2) + g - (colours[3 * i - 2] >> 2) + b - (colours[3 * i - 1] >> 2);
            EXPECT_EQ(step, 1) << "shade " << i;
        }
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(backdropShades));
}

}  // namespace
