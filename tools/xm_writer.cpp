/*
 * Turns an XmModule into the bytes of an XM file, all little-endian. checkModule first rejects
 * anything the layout cannot hold. buildXm then writes, in order, the module header with a fixed
 * 256-entry order table, every pattern (packed or plain cells), and every instrument. Each
 * instrument is written as its header, then all its sample headers, then all its delta-coded
 * sample data. writeXmFile puts buildXm's bytes into a file, and the note parser and cell
 * accessors help callers fill patterns.
 */
#include "tools/xm_writer.h"

#include <cstdio>
#include <stdexcept>

namespace {

constexpr uint32_t headerSize = 276;           // counted from offset 60: 20 bytes of fields + 256 orders
// 263 = 4 size + 22 name + 1 type + 2 sample count + 4 sample header size + 96 note map + 2 × 48
// envelope points + 2 counts + 6 indices + 2 types + 4 vibrato + 2 fadeout + 22 reserved. The
// first four fields alone give the 29 of an empty instrument.
constexpr uint32_t instrumentHeaderSize = 263;  // with samples
constexpr uint32_t emptyInstrumentHeaderSize = 29;
// 40 = three 4-byte lengths + volume, finetune, type, panning, relative note and a reserved byte +
// 22 name.
constexpr uint32_t sampleHeaderSize = 40;

void put8(std::vector<uint8_t>& out, int value) { out.push_back(static_cast<uint8_t>(value)); }

// Low byte first; only the low 16 bits of value are written.
void put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// A text field of fixed size, padded with zero bytes.
void putText(std::vector<uint8_t>& out, const std::string& text, size_t size) {
    // Longer text is cut at size bytes.
    for (size_t i = 0; i < size; ++i) {
        out.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
    }
}

// Returns an empty string when the envelope fits, else a message starting with where. An index of
// -1 means sustain or loop is unused, and -1 passes every comparison here.
std::string checkEnvelope(const XmEnvelope& envelope, const std::string& where) {
    const int count = static_cast<int>(envelope.points.size());
    if (count > 12) {
        return where + ": more than 12 envelope points";
    }
    if (envelope.enabled && count == 0) {
        return where + ": an enabled envelope needs points";
    }
    for (int i = 0; i < count; ++i) {
        if (envelope.points[i].value > 64) {
            return where + ": envelope value above 64";
        }
        if (i > 0 && envelope.points[i].tick <= envelope.points[i - 1].tick) {
            return where + ": envelope ticks must increase";
        }
    }
    if (envelope.sustainPoint >= count) {
        return where + ": sustain point beyond the envelope";
    }
    // The loop needs both ends or neither, and start no later than end. For example, start 2 with
    // end 1, or start 0 with end -1, is rejected.
    if ((envelope.loopStart >= 0) != (envelope.loopEnd >= 0) || envelope.loopEnd >= count ||
        envelope.loopStart > envelope.loopEnd) {
        return where + ": bad envelope loop";
    }
    return {};
}

std::string checkSample(const XmSample& sample, const std::string& where) {
    const uint64_t length = sample.data.size();
    // length counts values, while the file stores bytes, so 16-bit samples take twice as many.
    const uint64_t bytes = length * (sample.sixteenBit ? 2 : 1);
    if (bytes > 0xFFFFFFFFu) {
        return where + ": sample too long";
    }
    if (!sample.sixteenBit) {
        for (const int16_t value : sample.data) {
            if (value < -128 || value > 127) {
                return where + ": 8-bit sample value out of range";
            }
        }
    }
    if (sample.volume > 64) {
        return where + ": sample volume above 64";
    }
    if (sample.loop != XmLoop::none &&
        (sample.loopLength == 0 || uint64_t{sample.loopStart} + sample.loopLength > length)) {
        return where + ": loop outside the sample";
    }
    return {};
}

// Checks run in a fixed order and the first failure is returned. Patterns are named from 0 and
// instruments from 1.
std::string checkModule(const XmModule& module) {
    if (module.name.size() > 20 || module.tracker.size() > 20) {
        return "module or tracker name longer than 20 bytes";
    }
    if (module.channels < 1 || module.channels > 32) {
        return "channel count must be 1..32";
    }
    if (module.orders.empty() || module.orders.size() > 256) {
        return "order list must hold 1..256 entries";
    }
    if (module.restartPosition < 0 || module.restartPosition >= static_cast<int>(module.orders.size())) {
        return "restart position outside the order list";
    }
    if (module.speed < 1 || module.speed > 31 || module.bpm < 32 || module.bpm > 255) {
        return "speed must be 1..31 and BPM 32..255";
    }
    if (module.patterns.empty() || module.patterns.size() > 256) {
        return "pattern count must be 1..256";
    }
    for (const uint8_t order : module.orders) {
        if (order >= module.patterns.size()) {
            return "order list names a pattern that does not exist";
        }
    }
    for (size_t p = 0; p < module.patterns.size(); ++p) {
        const XmPattern& pattern = module.patterns[p];
        const std::string where = "pattern " + std::to_string(p);
        if (pattern.rows < 1 || pattern.rows > 256 || pattern.channels != module.channels ||
            pattern.cells.size() != static_cast<size_t>(pattern.rows) * static_cast<size_t>(pattern.channels)) {
            return where + ": size does not match its rows and the module's channels";
        }
        for (const XmCell& cell : pattern.cells) {
            // Instrument 0 in a cell means none, so up to 128 is allowed. Effect types run 0..35.
            if (cell.note > xmKeyOff || cell.instrument > 128 || cell.effect > 35) {
                return where + ": note, instrument or effect type out of range";
            }
        }
    }
    if (module.instruments.size() > 128) {
        return "more than 128 instruments";
    }
    for (size_t i = 0; i < module.instruments.size(); ++i) {
        const XmInstrument& instrument = module.instruments[i];
        const std::string where = "instrument " + std::to_string(i + 1);
        if (instrument.name.size() > 22 || instrument.samples.size() > 16) {
            return where + ": name longer than 22 bytes or more than 16 samples";
        }
        for (const uint8_t index : instrument.sampleForNote) {
            // An instrument without samples writes no note map, so its map is not checked.
            if (!instrument.samples.empty() && index >= instrument.samples.size()) {
                return where + ": note map names a sample that does not exist";
            }
        }
        std::string error = checkEnvelope(instrument.volumeEnvelope, where + " volume");
        if (error.empty()) {
            error = checkEnvelope(instrument.panningEnvelope, where + " panning");
        }
        // The loop stops at the first sample error, and a too-long sample name returns at once.
        for (size_t s = 0; error.empty() && s < instrument.samples.size(); ++s) {
            if (instrument.samples[s].name.size() > 22) {
                return where + ": sample name longer than 22 bytes";
            }
            error = checkSample(instrument.samples[s], where + " sample " + std::to_string(s));
        }
        if (!error.empty()) {
            return error;
        }
    }
    return {};
}

void putPattern(std::vector<uint8_t>& out, const XmPattern& pattern, bool packCells) {
    std::vector<uint8_t> data;
    for (const XmCell& cell : pattern.cells) {
        const uint8_t fields[5] = {cell.note, cell.instrument, cell.volume, cell.effect, cell.parameter};
        uint8_t mask = 0;
        for (int f = 0; f < 5; ++f) {
            if (fields[f] != 0) {
                mask |= static_cast<uint8_t>(1u << f);
            }
        }
        // Each non-zero field sets its bit in mask. A full cell stays plain because packing would
        // take six bytes, and notes stay below 0x80, so a reader tells the forms apart. For
        // example, a cell with only note 49 packs to 0x81, 49, and an empty cell to the single
        // byte 0x80.
        if (!packCells || mask == 0x1F) {
            // The plain form: the first byte is the note (below 0x80), four bytes follow.
            data.insert(data.end(), fields, fields + 5);
        } else {
            data.push_back(static_cast<uint8_t>(0x80 | mask));
            for (int f = 0; f < 5; ++f) {
                if (fields[f] != 0) {
                    data.push_back(fields[f]);
                }
            }
        }
    }
    // Pattern header: its own length 9 (4 + 1 + 2 + 2), packing type 0, rows, then the size of the
    // cell data.
    put32(out, 9);
    put8(out, 0);
    put16(out, static_cast<uint32_t>(pattern.rows));
    put16(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

void putEnvelopePoints(std::vector<uint8_t>& out, const XmEnvelope& envelope) {
    // Always twelve points; unused ones are written as zero.
    for (size_t i = 0; i < 12; ++i) {
        const XmEnvelopePoint point = i < envelope.points.size() ? envelope.points[i] : XmEnvelopePoint{};
        put16(out, point.tick);
        put16(out, point.value);
    }
}

int envelopeType(const XmEnvelope& envelope) {
    // Bit 0 means on, bit 1 sustain, bit 2 loop. The loop bit follows loopStart alone because
    // checkEnvelope keeps loopEnd in step.
    return (envelope.enabled ? 1 : 0) | (envelope.sustainPoint >= 0 ? 2 : 0) | (envelope.loopStart >= 0 ? 4 : 0);
}

void putEnvelopeIndices(std::vector<uint8_t>& out, const XmEnvelope& envelope) {
    put8(out, envelope.sustainPoint >= 0 ? envelope.sustainPoint : 0);
    put8(out, envelope.loopStart >= 0 ? envelope.loopStart : 0);
    put8(out, envelope.loopEnd >= 0 ? envelope.loopEnd : 0);
}

// For example, values 10, 12, 5 are stored as 10, 2, -7, the last as 0xF9 in an 8-bit sample.
// Since deltas wrap in the sample's width, adding them back modulo that width recovers every
// value.
void putSampleData(std::vector<uint8_t>& out, const XmSample& sample) {
    // Delta coding: each stored value is the difference from the one before,
    // starting from 0, wrapping in the sample's width.
    int previous = 0;
    for (const int16_t value : sample.data) {
        const int delta = value - previous;
        previous = value;
        if (sample.sixteenBit) {
            put16(out, static_cast<uint16_t>(delta));
        } else {
            put8(out, delta & 0xFF);
        }
    }
}

void putInstrument(std::vector<uint8_t>& out, const XmInstrument& instrument) {
    const auto sampleCount = static_cast<uint32_t>(instrument.samples.size());
    // An instrument without samples ends after its 29 bytes, with no sample header size and no
    // further fields.
    put32(out, sampleCount > 0 ? instrumentHeaderSize : emptyInstrumentHeaderSize);
    putText(out, instrument.name, 22);
    put8(out, 0);
    put16(out, sampleCount);
    if (sampleCount == 0) {
        return;
    }
    put32(out, sampleHeaderSize);
    out.insert(out.end(), instrument.sampleForNote.begin(), instrument.sampleForNote.end());
    putEnvelopePoints(out, instrument.volumeEnvelope);
    putEnvelopePoints(out, instrument.panningEnvelope);
    put8(out, static_cast<int>(instrument.volumeEnvelope.points.size()));
    put8(out, static_cast<int>(instrument.panningEnvelope.points.size()));
    putEnvelopeIndices(out, instrument.volumeEnvelope);
    putEnvelopeIndices(out, instrument.panningEnvelope);
    put8(out, envelopeType(instrument.volumeEnvelope));
    put8(out, envelopeType(instrument.panningEnvelope));
    put8(out, instrument.vibratoType);
    put8(out, instrument.vibratoSweep);
    put8(out, instrument.vibratoDepth);
    put8(out, instrument.vibratoRate);
    put16(out, instrument.fadeout);
    out.insert(out.end(), 22, 0);
    for (const XmSample& sample : instrument.samples) {
        const uint32_t width = sample.sixteenBit ? 2 : 1;
        const bool looped = sample.loop != XmLoop::none;
        // Lengths and loop bounds are stored in bytes: a 16-bit sample of 1000 values is written
        // as 2000.
        put32(out, static_cast<uint32_t>(sample.data.size()) * width);
        put32(out, looped ? sample.loopStart * width : 0);
        put32(out, looped ? sample.loopLength * width : 0);
        put8(out, sample.volume);
        put8(out, sample.finetune);
        // The low bits hold the XmLoop value, and 0x10 marks 16-bit data.
        put8(out, static_cast<int>(sample.loop) | (sample.sixteenBit ? 0x10 : 0));
        put8(out, sample.panning);
        put8(out, sample.relativeNote);
        put8(out, 0);
        putText(out, sample.name, 22);
    }
    for (const XmSample& sample : instrument.samples) {
        putSampleData(out, sample);
    }
}

}  // namespace

// Returns 0 for no note, xmKeyOff for a key-off, -1 for anything unreadable, else 1..96. For
// example, "A#3" is found at offset 20, giving 1 + 10 + 36 = 47, and "B-7" gives 96.
int xmNote(std::string_view text) {
    if (text.empty() || text == "---" || text == "...") {
        return 0;
    }
    if (text == "===" || text == "^^^") {
        return xmKeyOff;
    }
    if (text.size() != 3 || text[2] < '0' || text[2] > '7') {
        return -1;
    }
    static constexpr std::string_view names = "C-C#D-D#E-F-F#G-G#A-A#B-";
    const size_t at = names.find(text.substr(0, 2));
    // Names are two characters each, so a match must start at an even offset. "-C3" matches at
    // offset 1 and is rejected.
    if (at == std::string_view::npos || at % 2 != 0) {
        return -1;
    }
    return 1 + static_cast<int>(at / 2) + 12 * (text[2] - '0');
}

XmPattern makeXmPattern(int rows, int channels) {
    XmPattern pattern;
    pattern.rows = rows;
    pattern.channels = channels;
    // Zero or negative sizes leave cells empty, and checkModule later rejects such a pattern.
    if (rows > 0 && channels > 0) {
        pattern.cells.resize(static_cast<size_t>(rows) * static_cast<size_t>(channels));
    }
    return pattern;
}

const XmCell& xmCellAt(const XmPattern& pattern, int row, int channel) {
    if (row < 0 || row >= pattern.rows || channel < 0 || channel >= pattern.channels) {
        throw std::out_of_range("cell outside the pattern");
    }
    // Cells are row-major: each row holds one cell per channel.
    return pattern.cells.at(static_cast<size_t>(row) * static_cast<size_t>(pattern.channels) +
                            static_cast<size_t>(channel));
}

XmCell& xmCellAt(XmPattern& pattern, int row, int channel) {
    // Shares the const overload's bounds check.
    return const_cast<XmCell&>(xmCellAt(static_cast<const XmPattern&>(pattern), row, channel));
}

std::string buildXm(const XmModule& module, std::vector<uint8_t>& bytes) {
    // Cleared first, so bytes stays empty when the module is rejected.
    bytes.clear();
    std::string error = checkModule(module);
    if (!error.empty()) {
        return error;
    }
    std::vector<uint8_t>& out = bytes;
    putText(out, "Extended Module: ", 17);
    putText(out, module.name, 20);
    put8(out, 0x1A);
    putText(out, module.tracker, 20);
    put16(out, 0x0104);
    // The id, name, 0x1A, tracker and version take 17 + 20 + 1 + 20 + 2 = 60 bytes, where the
    // counted header begins.
    put32(out, headerSize);
    put16(out, static_cast<uint32_t>(module.orders.size()));
    put16(out, static_cast<uint32_t>(module.restartPosition));
    put16(out, static_cast<uint32_t>(module.channels));
    put16(out, static_cast<uint32_t>(module.patterns.size()));
    put16(out, static_cast<uint32_t>(module.instruments.size()));
    put16(out, module.linearFrequencies ? 1 : 0);
    put16(out, static_cast<uint32_t>(module.speed));
    put16(out, static_cast<uint32_t>(module.bpm));
    // Always 256 entries so the header matches headerSize; unused entries are zero.
    for (size_t i = 0; i < 256; ++i) {
        put8(out, i < module.orders.size() ? module.orders[i] : 0);
    }
    for (const XmPattern& pattern : module.patterns) {
        putPattern(out, pattern, module.packCells);
    }
    for (const XmInstrument& instrument : module.instruments) {
        putInstrument(out, instrument);
    }
    return {};
}

std::string writeXmFile(const std::string& path, const XmModule& module) {
    std::vector<uint8_t> bytes;
    std::string error = buildXm(module, bytes);
    if (!error.empty()) {
        return error;
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return "cannot open " + path + " for writing";
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The close is checked as well, since buffered data may only fail to reach the file there.
    const bool closed = std::fclose(file) == 0;
    return written && closed ? std::string{} : "cannot write " + path;
}
