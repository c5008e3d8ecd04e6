// What the browser tests and measurements share: a static server on
// 127.0.0.1 for the built site (with files replaced or taken away), and
// Debian's Chromium, headless, driven by Playwright.
'use strict';

const fs = require('fs');
const http = require('http');
const path = require('path');

const chromiumPath = '/usr/bin/chromium';
// ctest's code for a test that cannot run here.
const skipCode = 77;

const contentTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.gif': 'image/gif',
  '.xm': 'application/octet-stream',
};

// Serves the folder on 127.0.0.1 at a free port. overrides maps a file name
// to the bytes to serve instead, or to null for a file the server lacks.
// Counts the bytes it sends.
function serveSite(root, overrides = {}) {
  const served = { bytes: 0, requests: [] };
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname).replace(/^\/+/, '') ||
                 'index.html';
    let body = null;
    if (Object.prototype.hasOwnProperty.call(overrides, name)) {
      body = overrides[name];
    } else if (!name.includes('..') && fs.existsSync(path.join(root, name))) {
      body = fs.readFileSync(path.join(root, name));
    }
    served.requests.push(name);
    if (body === null) {
      response.writeHead(404, { 'Content-Type': 'text/plain' });
      response.end('not found');
      return;
    }
    response.writeHead(200, {
      'Content-Type': contentTypes[path.extname(name)] || 'application/octet-stream',
      'Content-Length': body.length,
      'Cache-Control': 'no-store',
    });
    served.bytes += body.length;
    response.end(body);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      const address = `http://127.0.0.1:${server.address().port}/`;
      resolve({ address, served, close: () => new Promise((done) => server.close(done)) });
    });
  });
}

// Ends the process as skipped, saying why, where Chromium is missing.
function requireChromium() {
  if (!fs.existsSync(chromiumPath)) {
    console.log(`SKIPPED: ${chromiumPath} is not installed (Debian package chromium)`);
    process.exit(skipCode);
  }
}

async function launchBrowser() {
  requireChromium();
  const { chromium } = require('playwright-core');
  return chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required'],
  });
}

// A page that records what goes to the browser's console, and every error.
async function openPage(browser, options = {}) {
  const context = await browser.newContext({ viewport: { width: 1024, height: 768 }, ...options });
  const page = await context.newPage();
  const log = { lines: [], errors: [] };
  page.on('console', (message) => {
    log.lines.push(message.text());
    if (message.type() === 'error') {
      log.errors.push(message.text());
    }
  });
  page.on('pageerror', (error) => log.errors.push(String(error)));
  return { page, log, context };
}

// Polls fn in the page until it gives something truthy; fails after
// timeoutMs with what it saw last.
async function waitInPage(page, fn, arg, timeoutMs, what) {
  const handle = await page.waitForFunction(fn, arg, { timeout: timeoutMs, polling: 20 }).catch(async (error) => {
    const state = await page.evaluate(() => window.demoPage && {
      state: window.demoPage.state, consoleText: window.demoPage.consoleText }).catch(() => null);
    throw new Error(`${what}: not within ${timeoutMs} ms (${error.message.split('\n')[0]}); page: ${
      JSON.stringify(state)}`);
  });
  return handle.jsonValue();
}

// Runs the named cases (async functions) in order, each once; prints a line
// per case and a summary, and sets the exit code.
async function runCases(cases) {
  let failed = 0;
  for (const [name, run] of Object.entries(cases)) {
    try {
      await run();
      console.log(`ok: ${name}`);
    } catch (error) {
      failed += 1;
      console.log(`FAILED: ${name}\n${error.stack || error}`);
    }
  }
  const total = Object.keys(cases).length;
  console.log(`${total - failed} passed, ${failed} failed`);
  process.exitCode = failed === 0 ? 0 : 1;
}

module.exports = { serveSite, launchBrowser, openPage, waitInPage, runCases, requireChromium, skipCode };
