// Reading what the native program writes: 8-bit indexed PNG files (its
// stills and frames) and WAV files.
'use strict';

const fs = require('fs');
const zlib = require('zlib');

// {width, height, pixels (palette indices, row-major), palette (r, g, b
// bytes)} of a non-interlaced 8-bit indexed PNG.
function readIndexedPng(file) {
  const bytes = fs.readFileSync(file);
  const signature = Buffer.from([0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A]);
  if (!bytes.subarray(0, 8).equals(signature)) {
    throw new Error(`${file}: not a PNG file`);
  }
  let width = 0;
  let height = 0;
  let palette = null;
  const data = [];
  for (let at = 8; at + 8 <= bytes.length;) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[9] !== 3 || body[12] !== 0) {
        throw new Error(`${file}: not an 8-bit indexed, non-interlaced PNG`);
      }
    } else if (type === 'PLTE') {
      palette = Buffer.from(body);
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const pixels = Buffer.alloc(width * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (width + 1)];
    const line = raw.subarray(y * (width + 1) + 1, (y + 1) * (width + 1));
    for (let x = 0; x < width; ++x) {
      const left = x > 0 ? pixels[y * width + x - 1] : 0;
      const up = y > 0 ? pixels[(y - 1) * width + x] : 0;
      const upLeft = x > 0 && y > 0 ? pixels[(y - 1) * width + x - 1] : 0;
      let predictor = 0;
      switch (filter) {
        case 0: predictor = 0; break;
        case 1: predictor = left; break;
        case 2: predictor = up; break;
        case 3: predictor = (left + up) >> 1; break;
        case 4: {
          const p = left + up - upLeft;
          const [a, b, c] = [Math.abs(p - left), Math.abs(p - up), Math.abs(p - upLeft)];
          predictor = a <= b && a <= c ? left : b <= c ? up : upLeft;
          break;
        }
        default: throw new Error(`${file}: unknown filter ${filter} in row ${y}`);
      }
      pixels[y * width + x] = (line[x] + predictor) & 0xFF;
    }
  }
  return { width, height, pixels, palette };
}

// The sample data of a WAV file.
function readWavData(file) {
  const bytes = fs.readFileSync(file);
  for (let at = 12; at + 8 <= bytes.length;) {
    const length = bytes.readUInt32LE(at + 4);
    if (bytes.toString('latin1', at, at + 4) === 'data') {
      return bytes.subarray(at + 8, at + 8 + length);
    }
    at += 8 + length + (length & 1);
  }
  throw new Error(`${file}: no data chunk`);
}

module.exports = { readIndexedPng, readWavData };
