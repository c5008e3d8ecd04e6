// The score of intern2.xm. Speed 6 at 125 BPM: a row is a sixteenth note
// (0.12 s), a bar 16 rows, a pattern (one per order position) four bars.
//
// Part one, positions 0..5 (46 s, under the disclaimer and the wave lines):
// A minor, half time, a dark pad and a bell that grow into a flute melody
// over a soft beat; the last bar rolls into part two.
// Part two, positions 6..15 (77 s, the spinning star): B minor, a whole tone
// higher, four on the floor, a plucked bass, bright strings, a saw lead with
// an echo; a breakdown at position 11; the last position turns F - G so that
// the wrap lands on part one's A minor.
//
// Notation. Melodic bars are 16 tracker tokens, one per row: "C#5" a note,
// "..." nothing, "===" key off. Drum bars are 16 characters, one per row:
// "." nothing, "1".."9" a hit at that level (9 loudest); on the hat line
// "a".."i" are open hats at levels 1..9. Bass bars: "R" the chord's root,
// "O" its octave, "5" its fifth, "-" key off. Arpeggio bars: "0".."5" pick
// from the chord's three pad notes and the same an octave up, all an octave
// above the pad.
#include <array>
#include <cmath>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tools/intern2.h"

// Positions below name only the parts they use; the rest keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// Column order of every pattern; channelCount sets each pattern's width and the length of the mix
// tables below, so a new channel needs an entry in both tables.
enum Channel : int {
    kickChannel,  // also carries the W sync commands
    snareChannel,
    hatChannel,
    crashChannel,
    bassChannel,
    padChannel1,
    padChannel2,
    padChannel3,
    arpChannel,
    leadChannel,
    echoChannel,
    counterChannel,
    channelCount,
};

constexpr int rowsPerBar = 16;
constexpr int rowsPerPattern = intern2RowsPerPattern;
// Four bars of 16 rows fill a 64-row pattern, which is why every Bars array holds four entries.
constexpr int barsPerPattern = rowsPerPattern / rowsPerBar;

// The mix: the volume of a full-level note on each channel, and its panning
// (0 left, 255 right, -1 leave centred).
constexpr int channelVolume[channelCount] = {53, 64, 44, 40, 38, 28, 28, 28, 33, 64, 27, 36};
// A channel left at -1 gets no panning effect from play; the three pad voices sit at 0x38, 0x80
// and 0xC8, spread from left through the middle to right.
constexpr int channelPanning[channelCount] = {-1, -1, 0xA8, 0x60, -1, 0x38, 0x80, 0xC8, 0x50, -1, 0xB8, 0x68};
// Rows of delay for the echo channel: a row is 6 ticks of 20 ms, so the echo trails the lead by
// 360 ms.
constexpr int echoDelay = 3;
// Everything together, so that the loudest moment stays 2 dB below full scale.
constexpr double masterLevel = 0.84;

using Bars = std::array<const char*, barsPerPattern>;

// Every placer skips a null bar, so noBars leaves a part silent for the whole position.
constexpr Bars noBars = {nullptr, nullptr, nullptr, nullptr};
constexpr Bars every(const char* bar) { return {bar, bar, bar, bar}; }
// The first three bars repeat and the fourth differs, which is how the fills and endings below are
// written.
constexpr Bars endingWith(const char* bar, const char* last) { return {bar, bar, bar, last}; }

// placePads strikes the three pad notes, placeArp picks from them one or two octaves up, and
// placeBass builds on the root.
struct Voicing {
    std::array<const char*, 3> pad;  // three pad notes, led smoothly from chord to chord
    const char* root;                // bass root
};

// Built once on the first call and shared by every lookup through voicing; "Bm", for example,
// gives pad notes B-3, D-4 and F#4 over a B-2 root.
const std::map<std::string, Voicing>& chordTable() {
    static const std::map<std::string, Voicing> table = {
        {"Am", {{"A-3", "C-4", "E-4"}, "A-2"}}, {"F", {{"A-3", "C-4", "F-4"}, "F-2"}},
        {"C", {{"G-3", "C-4", "E-4"}, "C-3"}},  {"G", {{"G-3", "B-3", "D-4"}, "G-2"}},
        {"Dm", {{"A-3", "D-4", "F-4"}, "D-2"}}, {"E", {{"G#3", "B-3", "E-4"}, "E-2"}},
        {"Bm", {{"B-3", "D-4", "F#4"}, "B-2"}}, {"D", {{"A-3", "D-4", "F#4"}, "D-2"}},
        {"A", {{"A-3", "C#4", "E-4"}, "A-2"}},  {"Em", {{"G-3", "B-3", "E-4"}, "E-2"}},
        {"F#", {{"A#3", "C#4", "F#4"}, "F#2"}},
    };
    return table;
}

// Bars for the kick, snare and hat channels, each read by placeDrums.
struct Drums {
    Bars kick = noBars;
    Bars snare = noBars;
    Bars hats = noBars;
};

// A melodic part read by placeLine; instrument 0 marks the part as resting, which makes
// intern2Module key its channel off at the start of the position.
struct Line {
    uint8_t instrument = 0;
    Bars bars = noBars;
    int transpose = 0;   // semitones
    double level = 1.0;  // of the channel's full volume
};

// Everything one 64-row pattern plays; the four chord names drive the bass, pads and arpeggio bar
// by bar, and every row list counts from the pattern's first row.
struct Position {
    std::array<const char*, barsPerPattern> chords;
    Drums drums;
    std::vector<int> crashRows;
    uint8_t bass = 0;  // instrument, 0 for none
    Bars bassBars = noBars;
    uint8_t pad = 0;
    Bars arp = noBars;
    Line lead;
    bool echo = false;
    Line counter;
    std::vector<int> syncRows;  // rows with W 0x42
};

// ---------------------------------------------------------------- grooves

const Drums kickOnly = {every("9..............."), noBars, noBars};

// The kick falls on rows 0 and 10 and the snare on row 8 (the third beat), so the backbeat comes
// once a bar: half time.
const Drums halfTime = {every("9.........7....."), every("........5......."), every("..4...3...4...3.")};

const Drums halfTimeFull = {endingWith("9.........7.....", "9.........7...6."), every("........6......."),
                            every("..5.3.4.3.5.3.4.")};

const Drums halfTimeRoll = {endingWith("9.........7.....", "9..............."),
                            endingWith("........6.......", "3.3.4.4.5.5.6677"),
                            endingWith("..5.3.4.3.5.3.4.", "..4...4...4.....")};

// On the hat line, g on rows 2, 6, 10 and 14 is an open hat at level 7 on each off-beat.
const Drums fourOnTheFloor = {every("9...9...9...9..."), endingWith("....9.......9...", "....9.......9.68"),
                              every("5.g35.g35.g35.g3")};

const Drums fourOnTheFloorFill = {every("9...9...9...9..."), endingWith("....9.......9...", "....9...5.6.7899"),
                                  endingWith("5.g35.g35.g35.g3", "4.f24.f2........")};

// Three bars without kick or snare, then a kick on row 0 and a snare roll that climbs from level 3
// to 9.
const Drums breakdown = {endingWith("................", "9...............")
                         , endingWith("................", "3.3.4.4.5.5.6789"),
                         endingWith("..2...2...2...2.", "..2...2...2.....")};

// The last bar keeps only a kick on its first row; the snare and hats fall silent.
const Drums outro = {endingWith("9...9...9...9...", "9..............."), endingWith("....9.......9...", "................"),
                     endingWith("5.g35.g35.g35.g3", "................")};

// ---------------------------------------------------------------- part one

const Bars bellOne = {
    "E-6 ... ... ... ... ... ... ... B-5 ... ... ... ... ... ... ...",
    "C-6 ... ... ... ... ... ... ... A-5 ... ... ... ... ... ... ...",
    "G-5 ... ... ... ... ... ... ... E-6 ... ... ... ... ... ... ...",
    "D-6 ... ... ... ... ... ... ... B-5 ... ... ... G-5 ... ... ...",
};

const Bars bellTwo = {
    "A-5 ... ... ... ... ... E-6 ... ... ... ... ... B-5 ... ... ...",
    "C-6 ... ... ... ... ... F-6 ... ... ... ... ... E-6 ... ... ...",
    "E-6 ... ... ... ... ... G-6 ... ... ... ... ... C-6 ... ... ...",
    "D-6 ... ... ... ... ... B-5 ... ... ... ... ... G-5 ... ... ...",
};

// The === in the last bar keys the flute off for that bar's last four rows.
const Bars fluteOne = {  // Am F Dm E
    "E-5 ... ... ... D-5 ... C-5 ... B-4 ... ... ... C-5 ... ... ...",
    "A-4 ... ... ... ... ... ... ... C-5 ... ... ... F-5 ... ... ...",
    "E-5 ... ... ... ... ... D-5 ... C-5 ... ... ... A-4 ... ... ...",
    "B-4 ... ... ... G#4 ... ... ... ... ... ... ... === ... ... ...",
};

const Bars fluteTwo = {  // Am F C G
    "A-5 ... ... ... G-5 ... E-5 ... ... ... ... ... D-5 ... E-5 ...",
    "C-5 ... ... ... ... ... ... ... A-4 ... C-5 ... F-5 ... E-5 ...",
    "G-5 ... ... ... E-5 ... ... ... C-5 ... D-5 ... E-5 ... ... ...",
    "D-5 ... ... ... ... ... ... ... B-4 ... ... ... D-5 ... ... ...",
};

const Bars fluteThree = {  // Am F Dm E, rising into part two's B
    "E-5 ... ... ... A-5 ... ... ... G-5 ... E-5 ... C-5 ... D-5 ...",
    "C-5 ... ... ... ... ... ... ... A-4 ... ... ... C-5 ... F-5 ...",
    "F-5 ... ... ... E-5 ... D-5 ... ... ... ... ... C-5 ... D-5 ...",
    "E-5 ... ... ... ... ... ... ... G#5 ... ... ... B-5 ... ... ...",
};

// ---------------------------------------------------------------- part two

const Bars leadPickup = {  // Bm G D A: the flute lets go, the saw leads in
    "... ... ... ... === ... ... ... ... ... ... ... ... ... ... ...",
    "... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ...",
    "... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ...",
    "... ... ... ... ... ... ... ... E-5 ... F#5 ... A-5 ... ... ...",
};

const Bars themeA = {  // Bm G D A
    "F#5 ... ... F#5 ... ... E-5 ... D-5 ... E-5 ... F#5 ... ... ...",
    "G-5 ... ... F#5 ... ... E-5 ... D-5 ... ... ... B-4 ... ... ...",
    "A-4 ... ... D-5 ... ... F#5 ... A-5 ... ... ... F#5 ... A-5 ...",
    "C#6 ... ... ... B-5 ... ... ... A-5 ... ... ... E-5 ... ... ...",
};

const Bars themeAnswer = {  // Bm G D A
    "F#5 ... ... F#5 ... ... E-5 ... D-5 ... E-5 ... F#5 ... ... ...",
    "B-5 ... ... A-5 ... ... G-5 ... F#5 ... ... ... G-5 ... ... ...",
    "A-5 ... ... ... F#5 ... ... ... D-5 ... E-5 ... F#5 ... D-5 ...",
    "E-5 ... ... ... ... ... ... ... C#5 ... ... ... E-5 ... A-5 ...",
};

const Bars themeB = {  // Em Bm G A
    "G-5 ... ... ... ... ... ... ... F#5 ... ... ... E-5 ... ... ...",
    "D-5 ... ... ... ... ... ... ... F#5 ... ... ... B-5 ... ... ...",
    "D-6 ... ... ... ... ... B-5 ... ... ... ... ... G-5 ... ... ...",
    "A-5 ... ... ... ... ... ... ... ... ... ... ... C#6 ... ... ...",
};

const Bars themeBTurn = {  // Em Bm G F#
    "B-5 ... ... ... ... ... ... ... G-5 ... A-5 ... B-5 ... ... ...",
    "F#5 ... ... ... ... ... ... ... D-5 ... E-5 ... F#5 ... ... ...",
    "G-5 ... ... ... F#5 ... ... ... E-5 ... ... ... D-5 ... ... ...",
    "C#5 ... ... ... ... ... ... ... A#4 ... ... ... C#5 ... ... ...",
};

const Bars bellBreakdown = {  // Bm G D A
    "F#6 ... ... ... ... ... D-6 ... ... ... ... ... B-5 ... ... ...",
    "D-6 ... ... ... ... ... B-5 ... ... ... ... ... G-5 ... ... ...",
    "A-5 ... ... ... ... ... D-6 ... ... ... ... ... F#6 ... ... ...",
    "E-6 ... ... ... ... ... C#6 ... ... ... ... ... A-5 ... ... ...",
};

// Holds only a key off on the first row: as a lead it silences the saw, and as a counter line it
// stops the flute.
const Bars letGo = {
    "=== ... ... ... ... ... ... ... ... ... ... ... ... ... ... ...",
    "... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ...",
    "... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ...",
    "... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ...",
};

const Bars themeHome = {  // Bm G F G: back towards A minor
    "F#5 ... ... F#5 ... ... E-5 ... D-5 ... ... ... B-4 ... ... ...",
    "D-5 ... ... ... ... ... ... ... B-4 ... ... ... G-4 ... ... ...",
    "A-4 ... ... ... ... ... ... ... C-5 ... ... ... F-5 ... ... ...",
    "G-5 ... ... ... D-5 ... ... ... B-4 ... ... ... === ... ... ...",
};

// Sync rows at every bar start (0, 16, 32, 48); halfBars marks every second bar, rows 0 and 32.
const std::vector<int> barStarts = {0, 16, 32, 48};
const std::vector<int> halfBars = {0, 32};

// Builds the positions in playing order; each one's index in the returned vector becomes its
// pattern number and order entry, so positions 0..5 are part one and 6..15 part two.
std::vector<Position> score() {
    const std::array<const char*, 4> minorHome = {"Am", "F", "C", "G"};
    const std::array<const char*, 4> minorTurn = {"Am", "F", "Dm", "E"};
    const std::array<const char*, 4> partTwo = {"Bm", "G", "D", "A"};
    const Bars slowArp = every("0...2...4...5...");
    // Step digits index the chord's pad notes, 0..2 one octave above the pad and 3..5 two octaves
    // above, so this bar climbs through all six notes and falls back.
    const Bars eighthArp = every("0.1.2.3.4.5.4.3.");
    const Bars runningArp = every("0123453201234532");
    // Roots on rows 0, 3, 6, 8 and 11 and the octave on row 14: a 3-3-2 figure in each half bar.
    const Bars partTwoBass = every("R..R..R.R..R..O.");
    const Bars halfTimeBass = every("R.........R.....");

    std::vector<Position> positions;
    // Part one.
    positions.push_back({.chords = minorHome, .pad = dreamPad, .counter = {bell, bellOne}, .syncRows = halfBars});
    positions.push_back({.chords = minorHome, .drums = kickOnly, .bass = softBass, .bassBars = every("R..............."),
                         .pad = dreamPad, .arp = slowArp, .counter = {bell, bellTwo}, .syncRows = halfBars});
    positions.push_back({.chords = minorHome, .drums = halfTime, .bass = softBass, .bassBars = halfTimeBass,
                         .pad = dreamPad, .arp = eighthArp, .syncRows = halfBars});
    // The flute enters at 0.75 of the lead channel's volume, and echo copies the same line onto
    // the echo channel three rows later.
    positions.push_back({.chords = minorTurn, .drums = halfTimeFull, .bass = softBass, .bassBars = halfTimeBass,
                         .pad = dreamPad, .arp = eighthArp, .lead = {flute, fluteOne, 0, 0.75}, .echo = true,
                         .syncRows = barStarts});
    positions.push_back({.chords = minorHome, .drums = halfTimeFull, .bass = softBass, .bassBars = halfTimeBass,
                         .pad = dreamPad, .arp = eighthArp, .lead = {flute, fluteTwo, 0, 0.75}, .echo = true,
                         .syncRows = barStarts});
    // Its last bar adds a root on row 8; together with the drum roll, that bar leads into part
    // two.
    positions.push_back({.chords = minorTurn, .drums = halfTimeRoll, .bass = softBass,
                         .bassBars = endingWith("R.........R.....", "R.......R.......")
                         , .pad = dreamPad, .arp = eighthArp, .lead = {flute, fluteThree, 0, 0.75}, .echo = true,
                         .syncRows = barStarts});
    // Part two.
    positions.push_back({.chords = partTwo, .drums = fourOnTheFloor, .crashRows = {0}, .bass = pluckBass,
                         .bassBars = partTwoBass, .pad = stringPad, .arp = runningArp,
                         .lead = {sawLead, leadPickup}, .echo = true, .syncRows = barStarts});
    positions.push_back({.chords = partTwo, .drums = fourOnTheFloor, .crashRows = {0}, .bass = pluckBass,
                         .bassBars = partTwoBass, .pad = stringPad, .arp = runningArp, .lead = {sawLead, themeA},
                         .echo = true, .syncRows = barStarts});
    positions.push_back({.chords = partTwo, .drums = fourOnTheFloor, .bass = pluckBass, .bassBars = partTwoBass,
                         .pad = stringPad, .arp = runningArp, .lead = {sawLead, themeAnswer}, .echo = true,
                         .syncRows = barStarts});
    positions.push_back({.chords = {"Em", "Bm", "G", "A"}, .drums = fourOnTheFloor, .crashRows = {0},
                         .bass = pluckBass, .bassBars = partTwoBass, .pad = stringPad, .arp = runningArp,
                         .lead = {sawLead, themeB}, .echo = true, .syncRows = barStarts});
    positions.push_back({.chords = {"Em", "Bm", "G", "F#"}, .drums = fourOnTheFloorFill, .bass = pluckBass,
                         .bassBars = partTwoBass, .pad = stringPad, .arp = runningArp,
                         .lead = {sawLead, themeBTurn}, .echo = true, .syncRows = barStarts});
    // The breakdown: letGo keys the lead off on row 0, there is no echo, the bell counter plays
    // bellBreakdown, and the bass holds one root a bar until the run of roots on rows 8 to 14 of
    // its last bar.
    positions.push_back({.chords = partTwo, .drums = breakdown, .bass = pluckBass,
                         .bassBars = endingWith("R...............", "R.......R.R.R.R."), .pad = stringPad,
                         .arp = runningArp, .lead = {sawLead, letGo}, .counter = {bell, bellBreakdown},
                         .syncRows = halfBars});
    // The flute joins as a counter line that doubles the lead's theme 12 semitones lower, at 0.7
    // of its channel's volume.
    positions.push_back({.chords = partTwo, .drums = fourOnTheFloor, .crashRows = {0}, .bass = pluckBass,
                         .bassBars = partTwoBass, .pad = stringPad, .arp = runningArp, .lead = {sawLead, themeA},
                         .echo = true, .counter = {flute, themeA, -12, 0.7}, .syncRows = barStarts});
    positions.push_back({.chords = partTwo, .drums = fourOnTheFloor, .bass = pluckBass, .bassBars = partTwoBass,
                         .pad = stringPad, .arp = runningArp, .lead = {sawLead, themeAnswer}, .echo = true,
                         .counter = {flute, themeAnswer, -12, 0.7}, .syncRows = barStarts});
    positions.push_back({.chords = {"Em", "Bm", "G", "A"}, .drums = fourOnTheFloor, .crashRows = {0},
                         .bass = pluckBass, .bassBars = partTwoBass, .pad = stringPad, .arp = runningArp,
                         .lead = {sawLead, themeB}, .echo = true, .counter = {flute, themeB, -12, 0.7},
                         .syncRows = barStarts});
    // The outro: crashes on rows 0 and 48, an arpeggio that thins to eighths and stops after row
    // 10 of the last bar, and a counter letGo that keys the flute off on row 0.
    positions.push_back({.chords = {"Bm", "G", "F", "G"}, .drums = outro, .crashRows = {0, 48}, .bass = pluckBass,
                         .bassBars = endingWith("R..R..R.R..R..O.", "R..............."), .pad = stringPad,
                         .arp = endingWith("0123453201234532", "0.1.2.3.4.5....."), .lead = {sawLead, themeHome},
                         .echo = true, .counter = {flute, letGo}, .syncRows = barStarts});
    return positions;
}

// ---------------------------------------------------------------- assembly

[[noreturn]] void fail(const std::string& what) { throw std::invalid_argument(what); }

// The song as one long run of rows over all patterns.
struct Song {
    // Song row r lies in pattern r / 64 at row r % 64; song row 200, for example, is row 8 of
    // pattern 3.
    std::vector<XmPattern> patterns;
};

// Null for a negative row or one past the last pattern, which play uses to drop echoes that would
// fall beyond the song's end.
XmCell* cellAt(Song& song, int songRow, int channel) {
    const int pattern = songRow / rowsPerPattern;
    if (songRow < 0 || pattern >= static_cast<int>(song.patterns.size())) {
        return nullptr;
    }
    return &xmCellAt(song.patterns[static_cast<size_t>(pattern)], songRow % rowsPerPattern, channel);
}

// A negative result from xmNote means the token could not be read, so the score throws; placeLine
// reads a result of 0 as an empty row.
int noteOf(const std::string& text) {
    const int note = xmNote(text);
    if (note < 0) {
        fail("bad note \"" + text + "\"");
    }
    return note;
}

// Volume column for a level of 0..1 of the channel's full volume.
uint8_t volumeFor(int channel, double level) {
    // Scales the channel's full volume by the master level and the note's level, then rounds: a
    // flute at 0.75 on the lead channel gets 64 x 0.84 x 0.75 = 40.32, so 40.
    return xmVolume(static_cast<int>(std::lround(channelVolume[channel] * masterLevel * level)));
}

// Writes one cell. A key off sets only the note; any other note also sets the instrument and
// volume, and on a panned channel an 8xx panning effect that overwrites the cell's effect column.
void play(Song& song, int songRow, int channel, int note, uint8_t instrument, double level) {
    XmCell* cell = cellAt(song, songRow, channel);
    if (cell == nullptr) {
        return;  // an echo past the last row
    }
    cell->note = static_cast<uint8_t>(note);
    if (note != xmKeyOff) {
        cell->instrument = instrument;
        cell->volume = volumeFor(channel, level);
        if (channelPanning[channel] >= 0) {
            cell->effect = 0x8;  // set panning: a new instrument resets it to the sample's
            cell->parameter = static_cast<uint8_t>(channelPanning[channel]);
        }
    }
}

// Splits a melodic bar on whitespace and throws unless it yields exactly 16 tokens.
std::vector<std::string> tokens(const char* bar) {
    std::istringstream in(bar);
    std::vector<std::string> result;
    for (std::string token; in >> token;) {
        result.push_back(token);
    }
    if (result.size() != rowsPerBar) {
        fail(std::string("a bar needs 16 rows: ") + bar);
    }
    return result;
}

// A step bar has one character per row, so the string must be exactly 16 characters long.
void checkSteps(const char* bar) {
    if (std::string(bar).size() != rowsPerBar) {
        fail(std::string("a bar needs 16 steps: ") + bar);
    }
}

// Each note except a key off is shifted by the line's semitones, and its level is the caller's
// level times the line's: themeA's F#5 on the counter at -12 plays F#4 at 0.7.
void placeLine(Song& song, int start, const Line& line, int channel, double level) {
    for (int bar = 0; bar < barsPerPattern; ++bar) {
        if (line.bars[bar] == nullptr) {
            continue;
        }
        const std::vector<std::string> row = tokens(line.bars[bar]);
        for (int step = 0; step < rowsPerBar; ++step) {
            int note = noteOf(row[step]);
            if (note == 0) {
                continue;
            }
            if (note != xmKeyOff) {
                note += line.transpose;
            }
            play(song, start + bar * rowsPerBar + step, channel, note, line.instrument, level * line.level);
        }
    }
}

// Every hit is a C-4, the note the one-shot samples are tuned to, and a digit d gives level d / 9,
// so '5' plays at about 0.56; the letters a..i are accepted only on the hat channel, where they
// switch to the open hat.
void placeDrums(Song& song, int start, const Bars& bars, int channel, uint8_t instrument) {
    for (int bar = 0; bar < barsPerPattern; ++bar) {
        if (bars[bar] == nullptr) {
            continue;
        }
        checkSteps(bars[bar]);
        for (int step = 0; step < rowsPerBar; ++step) {
            const char c = std::string_view(bars[bar])[step];
            const int row = start + bar * rowsPerBar + step;
            if (c >= '1' && c <= '9') {
                play(song, row, channel, noteOf("C-4"), instrument, (c - '0') / 9.0);
            } else if (channel == hatChannel && c >= 'a' && c <= 'i') {
                play(song, row, channel, noteOf("C-4"), openHat, (c - 'a' + 1) / 9.0);
            } else if (c != '.') {
                fail(std::string("bad drum step in ") + bars[bar]);
            }
        }
    }
}

// Looks the chord name up in chordTable and throws std::invalid_argument for a name the table
// lacks.
const Voicing& voicing(const char* chord) {
    const auto found = chordTable().find(chord);
    if (found == chordTable().end()) {
        fail(std::string("unknown chord ") + chord);
    }
    return found->second;
}

// Each step is an interval above the bar's chord root (R 0, O 12, 5 seven semitones), so O over Bm
// plays B-3; roots play at full level and the rest at 0.85, and the soft bass scales either by
// 0.8.
void placeBass(Song& song, int start, const Position& position) {
    for (int bar = 0; bar < barsPerPattern; ++bar) {
        if (position.bassBars[bar] == nullptr) {
            continue;
        }
        checkSteps(position.bassBars[bar]);
        const Voicing& chord = voicing(position.chords[bar]);
        const int root = noteOf(chord.root);
        for (int step = 0; step < rowsPerBar; ++step) {
            const char c = std::string_view(position.bassBars[bar])[step];
            const int row = start + bar * rowsPerBar + step;
            const int interval = c == 'R' ? 0 : c == 'O' ? 12 : c == '5' ? 7 : -1;
            if (interval >= 0) {
                // The round bass of part one sits lower in the mix.
                const double level = (c == 'R' ? 1.0 : 0.85) * (position.bass == softBass ? 0.8 : 1.0);
                play(song, row, bassChannel, root + interval, position.bass, level);
            } else if (c == '-') {
                play(song, row, bassChannel, xmKeyOff, 0, 0.0);
            } else if (c != '.') {
                fail(std::string("bad bass step in ") + position.bassBars[bar]);
            }
        }
    }
}

// Index % 3 picks a pad note and index / 3 adds a further octave on top of the fixed one: over Am,
// step 4 gives C-4 + 24, which is C-6.
void placeArp(Song& song, int start, const Position& position) {
    for (int bar = 0; bar < barsPerPattern; ++bar) {
        if (position.arp[bar] == nullptr) {
            continue;
        }
        checkSteps(position.arp[bar]);
        const Voicing& chord = voicing(position.chords[bar]);
        for (int step = 0; step < rowsPerBar; ++step) {
            const char c = std::string_view(position.arp[bar])[step];
            if (c == '.') {
                continue;
            }
            if (c < '0' || c > '5') {
                fail(std::string("bad arpeggio step in ") + position.arp[bar]);
            }
            const int index = c - '0';
            const int note = noteOf(chord.pad[static_cast<size_t>(index % 3)]) + 12 + (index / 3) * 12;
            // Accent the beats a little.
            play(song, start + bar * rowsPerBar + step, arpChannel, note, pluckArp, step % 4 == 0 ? 1.0 : 0.75);
        }
    }
}

// Pads: a voice that keeps its note from one chord to the next is held, not
// struck again.
void placePads(Song& song, int start, const Position& position, std::array<int, 3>& sounding,
               uint8_t& soundingInstrument) {
    // sounding and soundingInstrument carry across calls, so a voice held over a pattern boundary
    // is not struck again: from Am to F only the third voice moves, E-4 to F-4, while A-3 and C-4
    // keep ringing; a change of pad instrument strikes all three voices.
    for (int bar = 0; bar < barsPerPattern; ++bar) {
        const Voicing& chord = voicing(position.chords[bar]);
        for (int voice = 0; voice < 3; ++voice) {
            const int channel = padChannel1 + voice;
            const int row = start + bar * rowsPerBar;
            // With no pad in this position, each voice still sounding is keyed off once on the
            // bar's first row and marked silent.
            if (position.pad == 0) {
                if (sounding[voice] != 0) {
                    play(song, row, channel, xmKeyOff, 0, 0.0);
                    sounding[voice] = 0;
                }
                continue;
            }
            const int note = noteOf(chord.pad[static_cast<size_t>(voice)]);
            if (note != sounding[voice] || position.pad != soundingInstrument) {
                play(song, row, channel, note, position.pad, 1.0);
                sounding[voice] = note;
            }
        }
        soundingInstrument = position.pad;
    }
}

// Rows count from the pattern's start; each one puts the sync effect with parameter 0x42 on the
// kick channel, replacing any effect already in that cell.
void placeSyncs(Song& song, int start, const std::vector<int>& rows) {
    for (const int row : rows) {
        XmCell* cell = cellAt(song, start + row, kickChannel);
        cell->effect = xmEffectSync;
        cell->parameter = 0x42;
    }
}

}  // namespace

// Lays every position onto one run of rows, then wraps the patterns in a module with fixed speed
// and tempo and one order entry per position.
XmModule intern2Module() {
    const std::vector<Position> positions = score();
    Song song;
    // All patterns exist before any note is placed, so an echo of a note on row 62 lands on row 1
    // of the next pattern instead of being dropped.
    for (size_t p = 0; p < positions.size(); ++p) {
        song.patterns.push_back(makeXmPattern(rowsPerPattern, channelCount));
    }
    // Pad state shared by every placePads call; 0 means a voice is silent, so position 0 strikes
    // all three voices.
    std::array<int, 3> sounding = {0, 0, 0};
    uint8_t soundingPad = 0;
    for (size_t p = 0; p < positions.size(); ++p) {
        const Position& position = positions[p];
        const int start = static_cast<int>(p) * rowsPerPattern;
        placeDrums(song, start, position.drums.kick, kickChannel, kickDrum);
        placeDrums(song, start, position.drums.snare, snareChannel, snareDrum);
        placeDrums(song, start, position.drums.hats, hatChannel, closedHat);
        for (const int row : position.crashRows) {
            play(song, start + row, crashChannel, noteOf("C-4"), crashCymbal, 1.0);
        }
        // A channel that rests in this position lets go of what the last one
        // left sounding (the wrap from the last position included).
        if (position.bass == 0) {
            play(song, start, bassChannel, xmKeyOff, 0, 0.0);
        }
        if (position.lead.instrument == 0) {
            play(song, start, leadChannel, xmKeyOff, 0, 0.0);
            play(song, start + echoDelay, echoChannel, xmKeyOff, 0, 0.0);
        }
        if (position.counter.instrument == 0) {
            play(song, start, counterChannel, xmKeyOff, 0, 0.0);
        }
        placeBass(song, start, position);
        placePads(song, start, position, sounding, soundingPad);
        placeArp(song, start, position);
        placeLine(song, start, position.lead, leadChannel, 1.0);
        if (position.echo) {
            placeLine(song, start + echoDelay, position.lead, echoChannel, 1.0);
        }
        placeLine(song, start, position.counter, counterChannel, 1.0);
        placeSyncs(song, start, position.syncRows);
    }

    XmModule module;
    module.name = "intern2";
    module.tracker = "make_intern2";
    module.channels = channelCount;
    module.speed = intern2Speed;
    module.bpm = intern2Bpm;
    module.linearFrequencies = true;
    module.restartPosition = 0;
    module.patterns = std::move(song.patterns);
    // Order entry p plays pattern p once, so each position starts 64 x 6 x 20 ms = 7680 ms after
    // the one before it, as intern2MsToPosition counts.
    for (size_t p = 0; p < positions.size(); ++p) {
        module.orders.push_back(static_cast<uint8_t>(p));
    }
    module.instruments = intern2Instruments();
    return module;
}
