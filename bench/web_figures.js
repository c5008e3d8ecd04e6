// Figures of the web version in headless Chromium on this machine:
//   NODE_PATH=build/tests/web/node/node_modules node bench/web_figures.js \
//       --site build-web/site [--seconds 60] [--bench build/bench/part_two_bench]
// - the bytes the page transfers, the data files included;
// - the time from the start gesture to the first disclaimer frame (5 runs);
// - over a run of the show (60 s): presented frames per second, the longest
//   gap between two presentations, the lateness of each border flash after
//   the sound of its W 42 row was heard, W 42 rows without a flash, the
//   sound's underruns, and the CPU time of the renderer and of the whole
//   browser;
// - a part-two frame's cost in the page (performance.now over 2048 frames)
//   beside the native BM_PartTwoFrame, and a presentation's cost.
// Run it alone on the machine: it measures wall-clock behaviour.
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const path = require('path');

const { serveSite, launchBrowser, openPage, waitInPage } = require('../tests/web/browser');

const options = { seconds: '60' };
const args = process.argv.slice(2);
for (let i = 0; i + 1 < args.length; i += 2) {
  options[args[i].replace(/^--/, '')] = args[i + 1];
}
if (!options.site) {
  console.error('usage: node bench/web_figures.js --site build-web/site [--seconds 60] [--bench PART_TWO_BENCH]');
  process.exit(2);
}
const seconds = Number(options.seconds);

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const fixed = (value, digits = 1) => value.toFixed(digits);

// User and system CPU seconds of the processes below this one (the
// browser and its children), by process type (browser, renderer,
// gpu-process, utility, zygote).
function browserCpu(ancestorPid) {
  const tick = 100;  // clock ticks per second (USER_HZ)
  const processes = new Map();
  for (const entry of fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      // Chromium rewrites its children's command lines: look for the type.
      const type = /--type=([\w-]+)/.exec(fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8'));
      processes.set(Number(entry), {
        parent: Number(fields[1]),
        seconds: (Number(fields[11]) + Number(fields[12])) / tick,
        type: type ? type[1] : 'browser',
      });
    } catch (error) {
      // The process ended while being read.
    }
  }
  const byType = {};
  const family = new Set([ancestorPid]);
  for (let grew = true; grew;) {
    grew = false;
    for (const [pid, process] of processes) {
      if (!family.has(pid) && family.has(process.parent)) {
        family.add(pid);
        grew = true;
      }
    }
  }
  for (const pid of family) {
    const process = processes.get(pid);
    if (process && pid !== ancestorPid) {
      byType[process.type] = (byType[process.type] || 0) + process.seconds;
    }
  }
  return byType;
}

async function gestureToDisclaimer(browser, address) {
  const times = [];
  for (let run = 0; run < 5; ++run) {
    const { page, context } = await openPage(browser);
    await page.goto(address);
    await waitInPage(page, () => window.demoPage.state === 'ready', null, 15000, 'the prompt');
    await page.keyboard.press('Enter');
    await waitInPage(page, () => window.demoPage.stats.firstGraphicsAt !== null, null, 15000, 'the disclaimer');
    times.push(await page.evaluate(() => window.demoPage.stats.firstGraphicsAt - window.demoPage.stats.gestureAt));
    await context.close();
  }
  return times;
}

async function showRun(browser, address, served) {
  const { page, context } = await openPage(browser);
  const bytesBefore = served.bytes;
  await page.goto(address);
  await waitInPage(page, () => window.demoPage.state === 'ready', null, 15000, 'the prompt');
  const loadBytes = served.bytes - bytesBefore;
  await page.keyboard.press('Enter');
  await waitInPage(page, () => window.demoPage.stats.firstGraphicsAt !== null, null, 15000, 'the disclaimer');
  // The browser is this process's child.
  const cpuBefore = browserCpu(process.pid);
  const startedAt = await page.evaluate(() => performance.now());
  await page.waitForTimeout(seconds * 1000);
  const endedAt = await page.evaluate(() => performance.now());
  const cpuAfter = browserCpu(process.pid);
  const stats = await page.evaluate(() => window.demoPage.stats);
  const runBytes = served.bytes - bytesBefore;
  const syncFrames = await page.evaluate(([s, rate]) => window.demoPage.measure.syncFrames(s, rate),
                                         [seconds + 10, stats.rate]);
  await context.close();
  return { loadBytes, runBytes, stats, startedAt, endedAt, cpuBefore, cpuAfter, syncFrames };
}

function showFigures(run) {
  const { stats, startedAt, endedAt } = run;
  const inWindow = stats.presentations.filter((at) => at >= startedAt && at <= endedAt);
  let longest = 0;
  let longestAt = 0;
  for (let i = 1; i < inWindow.length; ++i) {
    if (inWindow[i] - inWindow[i - 1] > longest) {
      longest = inWindow[i] - inWindow[i - 1];
      longestAt = inWindow[i - 1] - stats.gestureAt;
    }
  }
  console.log(`presented: ${inWindow.length} frames in ${fixed((endedAt - startedAt) / 1000)} s = ${
    fixed(inWindow.length / ((endedAt - startedAt) / 1000))} per second; longest gap ${fixed(longest)} ms, ${
    fixed(longestAt / 1000)} s after the gesture (part one starts 2 s after the disclaimer, part two about 48 s)`);

  // Each flash against the latest W 42 row heard by its presentation.
  const rate = stats.rate;
  const lateness = [];
  const flashed = new Set();
  for (const flash of stats.flashes) {
    if (flash.heard === null) {
      continue;
    }
    let row = -1;
    for (let i = 0; i < run.syncFrames.length && run.syncFrames[i] <= flash.heard; ++i) {
      row = i;
    }
    if (row >= 0 && !flashed.has(row)) {
      flashed.add(row);
      lateness.push((flash.heard - run.syncFrames[row]) / rate * 1000);
    }
  }
  const heardEnd = Math.max(...stats.flashes.map((flash) => flash.heard || 0));
  const rowsHeard = run.syncFrames.filter((frame) => frame <= heardEnd).length;
  if (lateness.length > 0) {
    console.log(`border flashes after their W 42 row was heard: ${lateness.length} of ${rowsHeard} rows flashed; ` +
                `mean ${fixed(lateness.reduce((a, b) => a + b, 0) / lateness.length)} ms, ` +
                `min ${fixed(Math.min(...lateness))} ms, max ${fixed(Math.max(...lateness))} ms ` +
                `(a display frame is 14.3 ms; a presented frame reaches the screen at the next refresh)`);
  }
  console.log(`sound: ${stats.chunks} parts scheduled, ${stats.underruns} underruns`);
  const cpuSeconds = (endedAt - startedAt) / 1000;
  const lines = [];
  let total = 0;
  for (const [type, after] of Object.entries(run.cpuAfter)) {
    const used = after - (run.cpuBefore[type] || 0);
    total += used;
    lines.push(`${type} ${fixed(used / cpuSeconds * 100)}%`);
  }
  console.log(`CPU over the run (of one core): ${lines.join(', ')}; all ${fixed(total / cpuSeconds * 100)}%`);
}

async function frameCosts(browser, address) {
  const { page, context } = await openPage(browser);
  await page.goto(address + '?still=two&frameCount=0');
  await waitInPage(page, () => window.demoPage.state === 'still', null, 15000, 'the still');
  const frames = 2048;
  const partTwo = await page.evaluate((n) => window.demoPage.measure.partTwoFrames(n), frames);
  const presentations = await page.evaluate((n) => window.demoPage.measure.presentations(n), 600);
  await context.close();
  console.log(`web part-two frame: ${fixed(partTwo / frames * 1000, 0)} us (performance.now over ${frames} frames); ` +
              `presentation (frame, colours, canvas, look): ${fixed(presentations / 600 * 1000, 0)} us`);
  if (options.bench && fs.existsSync(options.bench)) {
    const result = childProcess.spawnSync(options.bench, ['--benchmark_filter=BM_PartTwoFrame$',
                                                          '--benchmark_format=json'], { encoding: 'utf8' });
    const native = JSON.parse(result.stdout).benchmarks[0];
    const toUs = native.time_unit === 'ns' ? 1 / 1000 : 1;
    const nativeUs = native.real_time * toUs;
    // The page's clock is wall time, so the comparison is with the native
    // wall time; the CPU time says how busy the machine was.
    console.log(`native BM_PartTwoFrame: ${fixed(nativeUs, 0)} us wall, ${fixed(native.cpu_time * toUs, 0)} us CPU; ` +
                `web / native (wall): ${fixed(partTwo / frames * 1000 / nativeUs, 2)}`);
  }
}

(async () => {
  const site = await serveSite(options.site);
  const browser = await launchBrowser();
  try {
    const times = await gestureToDisclaimer(browser, site.address);
    console.log(`gesture -> first disclaimer frame: median ${fixed(median(times))} ms ` +
                `(${times.map((t) => fixed(t)).join(', ')})`);
    const run = await showRun(browser, site.address, site.served);
    console.log(`bytes transferred: ${run.loadBytes} to the prompt, ${run.runBytes} with ${seconds} s of the show ` +
                `(${fixed(run.runBytes / 1048576, 2)} MiB)`);
    showFigures(run);
    await frameCosts(browser, site.address);
  } finally {
    await browser.close();
    await site.close();
  }
})().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
