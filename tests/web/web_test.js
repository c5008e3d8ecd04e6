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
      console.error(`usage: node web_test.js stills|live|bad-data --site DIR --capture DEMO_CAPTURE --data DIR`);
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

const groups = {
  'bad-data': {
    'bad data ends with the native program\'s message and exit code': badDataEndsWithTheNativeMessage,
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
