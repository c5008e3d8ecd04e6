// The web version in headless Chromium, against the native program:
//   node web_test.js GROUP --site DIR --capture DEMO_CAPTURE --data DIR
// GROUP is one of
//   stills    still links draw exactly the frames demo-capture --still
//             writes; the web player's first seconds of sound are the
//             native player's, sample for sample
//   live      a whole run: the prompt, the gesture, the disclaimer, part one,
//             a border flash, Esc to part two, Esc to the end, play again;
//             and a run without Web Audio
//   bad-data  a corrupt intern2.xm and a missing plo1.gif end with the
//             native program's message and exit code
//   looks     the canvas measured pixel by pixel in each look at three
//             sizes, F10 and the look= link
'use strict';

const assert = require('assert/strict');
const childProcess = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const { serveSite, launchBrowser, openPage, waitInPage, runCases, requireChromium } = require('./browser');
const { readIndexedPng, readWavData } = require('./files');

function parseArguments() {
  const [group, ...rest] = process.argv.slice(2);
  const options = {};
  for (let i = 0; i + 1 < rest.length; i += 2) {
    options[rest[i].replace(/^--/, '')] = rest[i + 1];
  }
  for (const needed of ['site', 'capture', 'data']) {
    if (!options[needed]) {
      console.error(`usage: node web_test.js stills|live|bad-data|looks --site DIR --capture DEMO_CAPTURE --data DIR`);
      process.exit(2);
    }
  }
  if (!fs.existsSync(path.join(options.site, 'demo.wasm'))) {
    console.error(`${options.site} holds no web build (demo.wasm): build it with tools/build-web`);
    process.exit(1);
  }
  return { group, ...options };
}

const settings = parseArguments();
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'demo-web-test-'));
process.on('exit', () => fs.rmSync(work, { recursive: true, force: true }));

// demo-capture with the arguments; its standard output and exit code.
function capture(args) {
  const result = childProcess.spawnSync(settings.capture, args, { encoding: 'latin1', timeout: 120000 });
  if (result.error) {
    throw result.error;
  }
  return { stdout: result.stdout, status: result.status };
}

const dacTo8Bit = (value) => ((value << 2) | (value >> 4)) & 0xFF;

// The picture area (320x200) of the page's frame canvas, as RGBA bytes, and
// the canvas's size.
async function canvasPicture(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('frame');
    const bandX = (canvas.width - 320) / 2;
    const bandY = (canvas.height - 200) / 2;
    const data = canvas.getContext('2d').getImageData(bandX, bandY, 320, 200).data;
    return { width: canvas.width, height: canvas.height, rgba: Array.from(data) };
  });
}

// The RGB colour of every pixel of an indexed picture.
function colours(pixels, palette) {
  const rgb = [];
  for (const index of pixels) {
    rgb.push(palette[3 * index], palette[3 * index + 1], palette[3 * index + 2]);
  }
  return rgb;
}

function withoutAlpha(rgba) {
  return rgba.filter((_, i) => i % 4 !== 3);
}

async function withBrowser(run) {
  const browser = await launchBrowser();
  try {
    return await run(browser);
  } finally {
    await browser.close();
  }
}

// Stills and sound.

const stillCases = [
  // part, frameCount, start (part one only)
  ['one', 140, 140],        // the first frame of part one
  ['one', 1000, 140],
  ['one', 11000, 140],      // the scroll stands at the picture's last window
  ['one', 3, 4294967290],   // frameCount wrapped past 2^32 since the start
  ['two', 0],
  ['two', 116],
  ['two', 121],
  ['two', 378],
  ['two', 1024 + 378],      // the same frame one motion cycle on
];

async function stillsMatchTheNativeOnes() {
  const site = await serveSite(settings.site);
  try {
    await withBrowser(async (browser) => {
      const { page, log } = await openPage(browser);
      for (const [part, frameCount, start] of stillCases) {
        const what = `still ${part} frameCount ${frameCount}` + (start === undefined ? '' : ` start ${start}`);
        const png = path.join(work, 'still.png');
        const args = ['--data', settings.data, '--still', part, '--frame-count', String(frameCount), '--png', png];
        if (start !== undefined) {
          args.push('--start', String(start));
        }
        const native = capture(args);
        assert.equal(native.status, 0, `demo-capture for ${what}: ${native.stdout}`);
        const expected = readIndexedPng(png);

        const query = `?still=${part}&frameCount=${frameCount}` + (start === undefined ? '' : `&start=${start}`);
        await page.goto(site.address + query);
        await waitInPage(page, () => ['still', 'failed'].includes(window.demoPage.state), null, 10000, what);
        const still = await page.evaluate(() => window.demoPage.still);
        assert.ok(still, `${what}: no still`);
        assert.deepEqual([expected.width, expected.height], [320, 200]);
        const palette = still.palette.map(dacTo8Bit);
        assert.ok(Buffer.from(still.pixels).equals(expected.pixels), `${what}: indexed pixels differ`);
        assert.ok(Buffer.from(palette).equals(expected.palette), `${what}: palette differs`);
        // And the canvas shows exactly those colours.
        const shown = await canvasPicture(page);
        assert.ok(Buffer.from(withoutAlpha(shown.rgba)).equals(Buffer.from(colours(expected.pixels, expected.palette))),
                  `${what}: the canvas differs from the frame`);
      }
      assert.deepEqual(log.errors, []);
    });
  } finally {
    await site.close();
  }
}

async function stillLinkWithBadValuesSaysHow() {
  const site = await serveSite(settings.site);
  try {
    await withBrowser(async (browser) => {
      const { page } = await openPage(browser);
      for (const query of ['?still=three&frameCount=1', '?still=one&frameCount=5', '?still=two&frameCount=-1',
                           '?still=two&frameCount=4294967296']) {
        await page.goto(site.address + query);
        await waitInPage(page, () => window.demoPage.state === 'failed', null, 10000, query);
        assert.match(await page.textContent('#notice-text'), /still=one&frameCount=T&start=S/, query);
      }
    });
  } finally {
    await site.close();
  }
}

async function soundMatchesTheNativePlayer() {
  const rate = 48000;  // demo-capture's
  const wav = path.join(work, 'sound.wav');
  const native = capture(['--data', settings.data, '--frames', path.join(work, 'frames'), '--wav', wav,
                          '--seconds', '3']);
  assert.equal(native.status, 0, native.stdout);
  const data = readWavData(wav);
  const frames = Math.floor(2.5 * rate);
  assert.ok(data.length >= frames * 4, `the native WAV holds only ${data.length / 4} frames`);
  const expected = require('crypto').createHash('sha256').update(data.subarray(0, frames * 4)).digest('hex');
  const site = await serveSite(settings.site);
  try {
    await withBrowser(async (browser) => {
      const { page, log } = await openPage(browser);
      await page.goto(site.address + '?still=two&frameCount=0');
      await waitInPage(page, () => window.demoPage.state === 'still', null, 10000, 'the page');
      const web = await page.evaluate(([count, r]) => window.demoPage.renderSound(count, r), [frames, rate]);
      assert.equal(web.frames, frames);
      assert.equal(web.sha256, expected, 'the web player renders other samples than the native one');
      assert.deepEqual(log.errors, []);
    });
  } finally {
    await site.close();
  }
}

// Live runs.

// The colours (0xRRGGBB) each part's palette shows, from its still link.
async function partPalettes(page, address) {
  const palettes = {};
  for (const [part, query] of [['one', '?still=one&frameCount=140&start=140'], ['two', '?still=two&frameCount=0']]) {
    await page.goto(address + query);
    await waitInPage(page, () => window.demoPage.state === 'still', null, 10000, `still ${part}`);
    const palette = (await page.evaluate(() => window.demoPage.still.palette)).map(dacTo8Bit);
    palettes[part] = [];
    for (let i = 0; i < 256; ++i) {
      palettes[part].push((palette[3 * i] << 16) | (palette[3 * i + 1] << 8) | palette[3 * i + 2]);
    }
  }
  return palettes;
}

// Waits until the canvas shows the part: nearly every picture pixel in that
// part's colours, and not so in the other's.
async function waitForPart(page, palettes, part, timeoutMs) {
  const other = part === 'one' ? 'two' : 'one';
  return waitInPage(page, ([mine, theirs]) => {
    const canvas = document.getElementById('frame');
    const data = canvas.getContext('2d').getImageData((canvas.width - 320) / 2, (canvas.height - 200) / 2, 320, 200).data;
    const own = new Set(mine);
    const foreign = new Set(theirs);
    let inOwn = 0;
    let inForeign = 0;
    for (let i = 0; i < data.length; i += 4) {
      const colour = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
      inOwn += own.has(colour) ? 1 : 0;
      inForeign += foreign.has(colour) ? 1 : 0;
    }
    return inOwn >= 0.98 * 64000 && inForeign < 0.5 * 64000;
  }, [palettes[part], palettes[other]], timeoutMs, `part ${part} on the canvas`);
}

// Esc as a person presses it: down for about a tenth of a second, several
// frames. Part one ends at the first; part two then waits for the release
// and goes on.
async function pressEscape(page) {
  await page.keyboard.down('Escape');
  await page.waitForTimeout(120);
  await page.keyboard.up('Escape');
}

// The disclaimer as the native program shows it: demo-capture's first frame.
function nativeDisclaimer() {
  const frames = path.join(work, 'disclaimer');
  const native = capture(['--data', settings.data, '--frames', frames, '--wav', path.join(work, 'd.wav'),
                          '--seconds', '0.1']);
  assert.equal(native.status, 0, native.stdout);
  const first = fs.readdirSync(frames).filter((name) => name.endsWith('.png')).sort()[0];
  const frame = readIndexedPng(path.join(frames, first));
  const bandX = (frame.width - 320) / 2;
  const bandY = (frame.height - 200) / 2;
  const pixels = [];
  for (let y = 0; y < 200; ++y) {
    pixels.push(...frame.pixels.subarray((y + bandY) * frame.width + bandX, (y + bandY) * frame.width + bandX + 320));
  }
  return colours(pixels, frame.palette);
}

async function wholeRunWithEscapes() {
  const disclaimer = nativeDisclaimer();
  const site = await serveSite(settings.site);
  try {
    await withBrowser(async (browser) => {
      const { page, log } = await openPage(browser);
      const palettes = await partPalettes(page, site.address);
      await page.goto(site.address);
      await waitInPage(page, () => window.demoPage.state === 'ready', null, 10000, 'the start prompt');
      // The prompt, in the console font's light grey (colour 7: 0xAAAAAA).
      const promptPixels = await page.evaluate(() => {
        const data = document.getElementById('frame').getContext('2d').getImageData(0, 0, 328, 208).data;
        let grey = 0;
        for (let i = 0; i < data.length; i += 4) {
          grey += data[i] === 0xAA && data[i + 1] === 0xAA && data[i + 2] === 0xAA ? 1 : 0;
        }
        return grey;
      });
      assert.ok(promptPixels > 100, `the prompt shows ${promptPixels} text pixels`);

      await page.keyboard.press('Enter');
      await waitInPage(page, () => window.demoPage.stats.firstGraphicsAt !== null, null, 10000, 'the disclaimer');
      const shown = await canvasPicture(page);
      assert.ok(Buffer.from(withoutAlpha(shown.rgba)).equals(Buffer.from(disclaimer)),
                'the disclaimer differs from the native one');
      const text = await page.evaluate(() => window.demoPage.consoleText);
      assert.match(text, /^Initializing MIDAS Digital Audio System\nLoading music\n OBS! Detta demo är ingen/);

      await waitForPart(page, palettes, 'one', 10000);
      // The music's W 42 rows flash the border: at its start, 32 rows on and
      // at order position 1. Part two runs until the music is back at
      // position 0, so Esc skips part one only once position 0 is over.
      await waitInPage(page, () => window.demoPage.stats.flashes.length >= 3, null, 15000, 'three border flashes');
      await pressEscape(page);
      await waitForPart(page, palettes, 'two', 5000);
      await pressEscape(page);
      await waitInPage(page, () => window.demoPage.state === 'ended', null, 5000, 'the end');
      assert.equal(await page.evaluate(() => window.demoPage.exitCode), 0);
      assert.match(await page.textContent('#notice-text'), /The show has ended/);
      // Sound stays ahead of the output: it may run dry where the page is
      // held up (a part loading on a busy machine), not as a rule.
      const sound = await page.evaluate(() => window.demoPage.stats);
      assert.ok(sound.chunks > 100 && sound.underruns * 20 < sound.chunks,
                `the sound ran dry ${sound.underruns} times in ${sound.chunks} parts`);

      // Play again: a new run from the start; Esc during its disclaimer ends it.
      await page.click('#again');
      await waitInPage(page, () => window.demoPage.state === 'running' && window.demoPage.stats.firstGraphicsAt !== null,
                       null, 10000, 'the disclaimer again');
      await pressEscape(page);
      await waitInPage(page, () => window.demoPage.state === 'ended', null, 5000, 'the end from the disclaimer');
      assert.equal(await page.evaluate(() => window.demoPage.exitCode), 0);
      assert.deepEqual(log.errors, []);
    });
  } finally {
    await site.close();
  }
}

// Browsers without Web Audio, and a context that never starts.
const silentCases = [
  ['this browser has no Web Audio', () => {
    delete window.AudioContext;
    delete window.webkitAudioContext;
  }],
  ['the page\'s audio did not start', () => {
    window.AudioContext = class {
      constructor() {
        this.state = 'suspended';
        this.sampleRate = 44100;
      }
      resume() {
        return new Promise(() => {});
      }
      addEventListener() {}
      removeEventListener() {}
    };
  }],
];

async function silentRunsOnTheTimer() {
  const site = await serveSite(settings.site);
  try {
    await withBrowser(async (browser) => {
      const { page: stillPage } = await openPage(browser);
      const palettes = await partPalettes(stillPage, site.address);
      for (const [reason, withoutSound] of silentCases) {
        const { page, log } = await openPage(browser);
        await page.addInitScript(withoutSound);
        await page.goto(site.address);
        await waitInPage(page, () => window.demoPage.state === 'ready', null, 10000, 'the start prompt');
        await page.click('#stage');
        await waitInPage(page, () => window.demoPage.stats.firstGraphicsAt !== null, null, 10000, 'the disclaimer');
        assert.ok((await page.evaluate(() => window.demoPage.consoleText))
          .includes(`No sound: ${reason}; the show runs silently.\n`), reason);
        // The music runs silently and drives the show: part one, its flashes.
        await waitForPart(page, palettes, 'one', 10000);
        await waitInPage(page, () => window.demoPage.stats.flashes.length >= 2, null, 10000, `flashes (${reason})`);
        assert.deepEqual(log.errors, [], reason);
        await page.close();
      }
    });
  } finally {
    await site.close();
  }
}

// Bad data on the server: each case names the file, what the server serves
// instead (null: nothing), and whether part one must be skipped to reach
// the failure.
const intern2 = () => fs.readFileSync(path.join(settings.data, 'intern2.xm'));
const badDataCases = [
  ['a truncated intern2.xm', 'intern2.xm', () => intern2().subarray(0, 3000), false],
  ['an intern2.xm that is no module', 'intern2.xm', () => Buffer.from('not a module at all'), false],
  ['a missing plo1.gif', 'plo1.gif', () => null, true],
];

const lastLine = (text) => text.trimEnd().split('\n').pop();

async function badDataEndsWithTheNativeMessage() {
  const clean = await serveSite(settings.site);
  const palettes = await withBrowser(async (browser) => partPalettes((await openPage(browser)).page, clean.address));
  await clean.close();
  for (const [what, file, bytes, skipPartOne] of badDataCases) {
    const folder = fs.mkdtempSync(path.join(work, 'data-'));
    for (const name of fs.readdirSync(settings.data)) {
      fs.copyFileSync(path.join(settings.data, name), path.join(folder, name));
    }
    const served = bytes();
    if (served === null) {
      fs.rmSync(path.join(folder, file));
    } else {
      fs.writeFileSync(path.join(folder, file), served);
    }
    const native = capture(['--data', folder, '--frames', path.join(folder, 'frames'), '--wav',
                            path.join(folder, 'sound.wav')]);
    assert.notEqual(native.status, 0, `${what}: the native program does not fail`);

    const site = await serveSite(settings.site, { [file]: served });
    try {
      await withBrowser(async (browser) => {
        const { page, log } = await openPage(browser);
        await page.goto(site.address);
        await waitInPage(page, () => window.demoPage.state === 'ready', null, 10000, `${what}: the prompt`);
        await page.click('#stage');
        if (skipPartOne) {
          await waitForPart(page, palettes, 'one', 10000);
          await pressEscape(page);
        }
        await waitInPage(page, () => window.demoPage.state === 'ended', null, 10000, `${what}: the end`);
        const result = await page.evaluate(() => [window.demoPage.exitCode, window.demoPage.consoleText]);
        const nativeText = Buffer.from(native.stdout, 'latin1').toString('utf8');
        assert.equal(result[0], native.status, `${what}: exit code`);
        assert.equal(lastLine(result[1]), lastLine(nativeText), `${what}: message`);
        assert.ok((await page.textContent('#notice-text')).startsWith(lastLine(nativeText)), `${what}: notice`);
        // The 404 of the missing file is the browser's report; nothing else.
        assert.deepEqual(log.errors.filter((error) => !error.includes('404')), [], what);
      });
    } finally {
      await site.close();
    }
  }
}

// Looks.

// The pattern the window's test shows (tests/support/window_pattern.cpp),
// drawn on the frame canvas: red full in odd VGA columns, green full in odd
// rows, blue at 32 of 63 in the picture and full in the border band.
const pictureBlue = dacTo8Bit(32);
const bandRgb = 0x0000FF;

async function showPattern(page) {
  await page.evaluate((blue) => {
    const canvas = document.getElementById('frame');
    const width = canvas.width;
    const height = canvas.height;
    const image = new ImageData(width, height);
    for (let y = 0; y < height; ++y) {
      for (let x = 0; x < width; ++x) {
        const i = 4 * (y * width + x);
        const picture = x >= 4 && x < width - 4 && y >= 4 && y < height - 4;
        image.data[i] = picture && ((x - 4) & 1) ? 255 : 0;
        image.data[i + 1] = picture && ((y - 4) & 1) ? 255 : 0;
        image.data[i + 2] = picture ? blue : 255;
        image.data[i + 3] = 255;
      }
    }
    canvas.getContext('2d').putImageData(image, 0, 0);
    window.demoPage.redraw();
  }, pictureBlue);
}

// The view canvas's middle row and middle column, as 0xRRGGBB.
async function viewLines(page) {
  return page.evaluate(() => {
    const view = document.getElementById('view');
    const context = view.getContext('2d');
    const pack = (data) => {
      const line = [];
      for (let i = 0; i < data.length; i += 4) {
        line.push((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]);
      }
      return line;
    };
    return {
      width: view.width,
      height: view.height,
      row: pack(context.getImageData(0, Math.floor(view.height / 2), view.width, 1).data),
      column: pack(context.getImageData(Math.floor(view.width / 2), 0, 1, view.height).data),
    };
  });
}

// One line across (red tells the columns apart) or down (green, the rows):
// the pure run of each VGA column (row), the blended pixels between each
// two neighbours, each one's apparent size (its pure pixels and its share
// of the blends beside it), the band and black each side, the picture's
// apparent length. As the window's test measures it.
function measureLine(line, shift) {
  const measure = { runs: [], blends: [], sizes: [], bandBefore: 0, bandAfter: 0, blackBefore: 0, blackAfter: 0,
                    span: 0, blended: 0, problem: '' };
  const level = (i) => (line[i] >> shift) & 0xFF;
  const blue = (i) => line[i] & 0xFF;
  let first = 0;
  for (; first < line.length && line[first] === 0; ++first) {
    measure.blackBefore += 1;
  }
  for (; first < line.length && blue(first) !== pictureBlue; ++first) {
    measure.bandBefore += line[first] === bandRgb ? 1 : 0;
  }
  let last = line.length - 1;
  for (; last >= first && line[last] === 0; --last) {
    measure.blackAfter += 1;
  }
  for (; last >= first && blue(last) !== pictureBlue; --last) {
    measure.bandAfter += line[last] === bandRgb ? 1 : 0;
  }
  if (first > last) {
    measure.problem = 'no picture on the line';
    return measure;
  }
  const bandShare = (i) => (i >= 0 && i < line.length && line[i] !== bandRgb && line[i] !== 0
    ? (255 - blue(i)) / (255 - pictureBlue) : 0);
  measure.span = last - first + 1 + bandShare(first - 1) + bandShare(last + 1);
  for (let i = first; i <= last; ++i) {
    measure.blended += level(i) !== 0 && level(i) !== 255 ? 1 : 0;
  }
  let runClass = -1;
  let shares = [];  // of colour class 1, in the blends since the last run
  for (let i = first; i <= last; ++i) {
    if (blue(i) !== pictureBlue) {
      measure.problem = `band colour inside the picture at ${i}`;
      return measure;
    }
    const value = level(i);
    if (value !== 0 && value !== 255) {
      shares.push(value / 255);
      continue;
    }
    const cls = value === 255 ? 1 : 0;
    if (cls === runClass && shares.length === 0) {
      measure.runs[measure.runs.length - 1] += 1;
      continue;
    }
    if (cls === runClass || (runClass === -1 && cls !== 0)) {
      measure.problem = `a column or row with no pure pixel before pixel ${i}`;
      return measure;
    }
    if (runClass !== -1) {
      measure.blends.push(shares.length);
      measure.sizes[measure.sizes.length - 1] += shares.reduce((sum, share) => sum + (runClass === 1 ? share : 1 - share), 0);
      measure.sizes.push(shares.reduce((sum, share) => sum + (cls === 1 ? share : 1 - share), 0));
    } else {
      measure.sizes.push(0);
    }
    measure.runs.push(1);
    runClass = cls;
    shares = [];
  }
  if (shares.length !== 0) {
    measure.problem = 'blended pixels after the last pure one';
    return measure;
  }
  measure.sizes = measure.sizes.map((size, i) => size + measure.runs[i]);
  measure.sizes[0] += bandShare(first - 1);
  measure.sizes[measure.sizes.length - 1] += bandShare(last + 1);
  return measure;
}

function histogram(values) {
  const counts = new Map();
  for (const value of values) {
    counts.set(value, (counts.get(value) || 0) + 1);
  }
  return [...counts.entries()].sort((a, b) => a[0] - b[0]).map(([value, times]) => `${value} px x${times}`).join(', ');
}

function describe(line) {
  if (line.problem !== '') {
    return `${line.blended} blended pixels of ${Math.round(line.span)}, band ${line.bandBefore}+${line.bandAfter}`;
  }
  return `pure runs {${histogram(line.runs)}}, blends between neighbours {${histogram(line.blends)}}, apparent size ${
    Math.min(...line.sizes).toFixed(3)}..${Math.max(...line.sizes).toFixed(3)}, band ${line.bandBefore}+${line.bandAfter}`;
}

// The canvas at three sizes, each look as F10 brings it: what the window's
// test measures, with the same promises (the same plan draws both):
// pixel-perfect exact blocks (and the window's factors), sharp at most one
// blended pixel between two VGA pixels and every one the same apparent size
// to within a third of a device pixel, sharp and smooth 4:3.
const lookSizes = [
  // canvas size, pixel-perfect's factors across and down
  [1024, 768, 3, 3],
  [1366, 768, 3, 3],
  [1920, 1080, 4, 5],
];

async function looksKeepTheirPromisesAtEverySize() {
  const site = await serveSite(settings.site);
  try {
    await withBrowser(async (browser) => {
      const { page, log } = await openPage(browser);
      await page.goto(site.address + '?still=two&frameCount=0');
      await waitInPage(page, () => window.demoPage.state === 'still', null, 10000, 'the page');
      assert.equal(await page.evaluate(() => window.demoPage.look), 'sharp');
      assert.equal(await page.title(), 'demo - sharp');
      // The space the page keeps below the canvas (its console).
      const below = await page.evaluate(() => window.innerHeight - document.getElementById('view').clientHeight);
      for (const [width, height, across, down] of lookSizes) {
        await page.setViewportSize({ width, height: height + below });
        await waitInPage(page, ([w, h]) => {
          const view = document.getElementById('view');
          return view.width === w && view.height === h;
        }, [width, height], 5000, `a ${width}x${height} canvas`);
        for (const look of ['sharp', 'pixel-perfect', 'smooth']) {
          const what = `${width}x${height} ${look}`;
          assert.equal(await page.evaluate(() => window.demoPage.look), look, what);
          assert.equal(await page.title(), `demo - ${look}`, what);
          await showPattern(page);
          const lines = await viewLines(page);
          const measured = { across: measureLine(lines.row, 16), down: measureLine(lines.column, 8) };
          console.log(`${what}\n  across: ${describe(measured.across)}\n  down:   ${describe(measured.down)}`);
          if (look !== 'pixel-perfect') {
            assert.ok(Math.abs(measured.across.span * 3 - measured.down.span * 4) <= 8, `${what}: not 4:3`);
          }
          for (const [direction, line, count, factor] of [['across', measured.across, 320, across],
                                                         ['down', measured.down, 200, down]]) {
            if (look === 'smooth') {
              continue;
            }
            const where = `${what} ${direction}`;
            assert.equal(line.problem, '', where);
            assert.equal(line.runs.length, count, where);
            const shortest = Math.min(...line.runs);
            const longest = Math.max(...line.runs);
            const mostBlends = Math.max(...line.blends);
            if (look === 'pixel-perfect') {
              assert.deepEqual([shortest, longest, mostBlends], [factor, factor, 0], where);
              assert.deepEqual([line.bandBefore, line.bandAfter], [4 * factor, 4 * factor], where);
              assert.ok(Math.abs(line.blackBefore - line.blackAfter) <= 1, `${where}: not centred`);
            } else {
              assert.ok(mostBlends <= 1, `${where}: ${mostBlends} blended pixels between two VGA pixels`);
              assert.ok(longest - shortest <= 1, `${where}: runs of ${shortest} to ${longest}`);
              assert.ok(Math.max(...line.sizes) - Math.min(...line.sizes) < 1 / 3, `${where}: uneven sizes`);
            }
          }
          await page.keyboard.press('F10');
        }
      }
      assert.equal(await page.evaluate(() => window.demoPage.look), 'sharp');
      assert.deepEqual(log.errors, []);
    });
  } finally {
    await site.close();
  }
}

async function lookLinkChoosesTheFirstLook() {
  const site = await serveSite(settings.site);
  try {
    await withBrowser(async (browser) => {
      for (const [query, look, warning] of [['look=smooth', 'smooth', null],
                                            ['look=pixel-perfect', 'pixel-perfect', null],
                                            ['look=Sharp', 'sharp', 'look=Sharp is not a look'],
                                            ['', 'sharp', null]]) {
        const { page, log } = await openPage(browser);
        await page.goto(`${site.address}?${query}`);
        await waitInPage(page, () => window.demoPage.state === 'ready', null, 10000, query);
        assert.equal(await page.evaluate(() => window.demoPage.look), look, query);
        assert.equal(await page.title(), `demo - ${look}`, query);
        const warned = log.lines.filter((line) => line.includes('is not a look'));
        assert.deepEqual(warned.map((line) => line.includes(warning)), warning === null ? [] : [true], query);
        // F10 before the run changes the look and does not start the run.
        await page.keyboard.press('F10');
        assert.equal(await page.evaluate(() => window.demoPage.state), 'ready', query);
        assert.notEqual(await page.evaluate(() => window.demoPage.look), look, query);
        assert.deepEqual(log.errors, [], query);
        await page.close();
      }
    });
  } finally {
    await site.close();
  }
}

const groups = {
  'bad-data': {
    'bad data ends with the native program\'s message and exit code': badDataEndsWithTheNativeMessage,
  },
  looks: {
    'each look keeps its promise on the canvas at three sizes, F10 going through them': looksKeepTheirPromisesAtEverySize,
    'look= in the link chooses the first look': lookLinkChoosesTheFirstLook,
  },
  live: {
    'a whole run: prompt, disclaimer, part one, flashes, Esc to part two and to the end, play again':
      wholeRunWithEscapes,
    'without sound the show runs silently on the timer': silentRunsOnTheTimer,
  },
  stills: {
    'still links draw the frames demo-capture --still writes': stillsMatchTheNativeOnes,
    'a still link with values out of range says what it takes': stillLinkWithBadValuesSaysHow,
    'the first seconds of sound equal the native player\'s': soundMatchesTheNativePlayer,
  },
};

requireChromium();
if (!groups[settings.group]) {
  console.error(`unknown group ${settings.group}`);
  process.exit(2);
}
void runCases(groups[settings.group]);
