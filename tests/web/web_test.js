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
        const palette = [];
        for (let i = 0; i < 256; ++i) {
          palette.push(dacTo8Bit(still.palette[3 * i + 2]), dacTo8Bit(still.palette[3 * i + 1]),
                       dacTo8Bit(still.palette[3 * i]));
        }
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

const groups = {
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
