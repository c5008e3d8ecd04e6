// The page: loads the program and its data files, shows the start prompt,
// starts a run on a person's click or key (browsers start sound only
// then), and is the program's machine while it runs: its clock, Web Audio,
// the canvas and the keys. With ?still=one|two&frameCount=T[&start=S] it
// shows the single frame a part draws for those values instead. The picture
// has three looks (the program's picture plan): ?look=sharp|pixel-perfect|
// smooth chooses the first, F10 goes to the next, the title names it.
'use strict';

(() => {
  const dataFiles = ['intern2.xm', 'klumm2.gif', 'bg.gif', 'plobak.gif', 'plo1.gif'];
  const mixingRate = 44100;
  const soundStartMs = 1500;  // a context not running by then never will
  const typeAheadKeys = 15;   // as the BIOS buffer holds them
  const consoleLimit = 20000; // characters kept in the console element

  const stage = document.getElementById('stage');
  const view = document.getElementById('view');
  const frameCanvas = document.getElementById('frame');
  const frameContext = frameCanvas.getContext('2d');
  const consoleElement = document.getElementById('console');
  const notice = document.getElementById('notice');
  const noticeText = document.getElementById('notice-text');
  const againButton = document.getElementById('again');

  // What the tests and measurements read.
  const page = {
    state: 'loading',  // loading, ready, running, ended, still, failed
    exitCode: null,
    consoleText: '',
    still: null,       // {pixels, palette (DAC red, green, blue: 0 to 63)} of a still link
    stats: newStats(),
    look: null,        // the look's name
  };
  window.demoPage = page;

  let compiled = null;  // the program, compiled once
  let data = null;      // file name -> bytes, null where the server has none
  let instance = null;  // the program instance of the coming or current run

  function newStats() {
    return { gestureAt: null, firstGraphicsAt: null, presentations: [], flashes: [], rate: 0, chunks: 0,
             underruns: 0 };
  }

  // Console.

  let consoleLine = '';

  function consoleWrite(text) {
    page.consoleText += text;
    consoleElement.append(text);
    if (consoleElement.textContent.length > consoleLimit) {
      consoleElement.textContent = consoleElement.textContent.slice(-consoleLimit / 2);
    }
    consoleElement.scrollTop = consoleElement.scrollHeight;
    const lines = (consoleLine + text).split('\n');
    consoleLine = lines.pop();
    for (const line of lines) {
      console.log(line);
    }
  }

  function flushConsole() {
    if (consoleLine !== '') {
      console.log(consoleLine);
      consoleLine = '';
    }
  }

  function showNotice(text, again) {
    noticeText.textContent = text;
    againButton.hidden = !again;
    notice.hidden = false;
    if (again) {
      againButton.focus();
    }
  }

  function fail(error) {
    page.state = 'failed';
    stopLoops();
    audioClose();
    console.error(error);
    showNotice('The page stopped: ' + (error && error.message ? error.message : String(error)), true);
  }

  // The canvas.

  // The looks by their numbers in the order F10 goes through them, and the
  // one shown; from the program once it is loaded.
  const looks = { names: [], current: -1 };

  // The program's plan for the look on a canvas of that size.
  function planFor(program, look, width, height) {
    const at = program._webPlanPicture(look, width, height) / 4;
    const plan = program.HEAP32.subarray(at, at + 9);
    return { x: plan[0], y: plan[1], width: plan[2], height: plan[3], across: plan[4], down: plan[5],
             intermediateWidth: plan[6], intermediateHeight: plan[7], linear: plan[8] === 1 };
  }

  function redraw() {
    const program = instance;
    const look = looks.current;
    if (program === null || look < 0) {
      return;  // a new instance is on its way; it draws when it shows something
    }
    demoLook.draw(looks.names[look], (width, height) => planFor(program, look, width, height), frameCanvas, view);
  }
  page.redraw = redraw;

  function showLook() {
    page.look = looks.names[looks.current];
    document.title = `demo - ${page.look}`;
    redraw();
  }

  // The looks' names from the program, and the first look: the one the
  // link names, else the default. A name that is no look is reported on the
  // browser's console.
  function chooseLook(wanted) {
    const first = instance._webDefaultLook();
    let look = first;
    do {
      looks.names[look] = instance.UTF8ToString(instance._webLookName(look));
      look = instance._webNextLook(look);
    } while (look !== first);
    looks.current = first;
    if (wanted !== null) {
      const named = looks.names.indexOf(wanted);
      if (named >= 0) {
        looks.current = named;
      } else {
        console.warn(`look=${wanted} is not a look (${looks.names.join(', ')}); showing ${looks.names[first]}`);
      }
    }
    showLook();
  }

  function nextLook() {
    if (instance !== null && looks.current >= 0) {
      looks.current = instance._webNextLook(looks.current);
      showLook();
    }
  }

  function showFrame(rgba, width, height, graphics) {
    frameContext.putImageData(new ImageData(rgba, width, height), 0, 0);
    redraw();
    if (page.state !== 'running') {
      return;
    }
    const now = performance.now();
    const stats = page.stats;
    if (graphics && stats.firstGraphicsAt === null) {
      stats.firstGraphicsAt = now;
    }
    stats.presentations.push(now);
    // The corner pixel is the border band: not black while a flash shows.
    // With the sound heard by then (sample frames), to time it against.
    if (graphics && (rgba[0] | rgba[1] | rgba[2]) !== 0) {
      stats.flashes.push({ at: now, heard: audio.gain !== null ? audioHeardFrames() : null });
    }
  }

  new ResizeObserver(redraw).observe(view);

  // Sound: Web Audio, fed with what the program renders, scheduled back to
  // back; the audio clock says what has been heard.

  const audio = {
    context: null,
    rate: 0,
    gain: null,
    sources: new Set(),
    chunks: [],      // {time, first, frames}: when each part of the playback plays
    epochTime: 0,    // the context time of the first frame since the last gap
    epochFrame: 0,
    frames: 0,       // frames handed over since playback started
    lastAudible: 0,
  };

  // Made in the gesture's handler, where browsers let it start.
  function makeAudioContext() {
    if (audio.context !== null) {
      void audio.context.resume();
      return;
    }
    const Context = window.AudioContext || window.webkitAudioContext;
    if (Context === undefined) {
      return;
    }
    try {
      audio.context = new Context({ sampleRate: mixingRate, latencyHint: 'interactive' });
    } catch (error) {
      audio.context = new Context();
    }
    void audio.context.resume();
  }

  function waitForSound(wakeUp) {
    const context = audio.context;
    if (context === null) {
      wakeUp(0);
      return;
    }
    if (context.state === 'running') {
      wakeUp(1);
      return;
    }
    let done = false;
    const finish = (result) => {
      if (!done) {
        done = true;
        context.removeEventListener('statechange', check);
        resume(wakeUp, result);
      }
    };
    const check = () => {
      if (context.state === 'running') {
        finish(1);
      }
    };
    context.addEventListener('statechange', check);
    setTimeout(() => finish(context.state === 'running' ? 1 : -1), soundStartMs);
  }

  // The context time now being heard.
  function audibleTime() {
    const context = audio.context;
    let time = context.currentTime - (context.baseLatency || 0) - (context.outputLatency || 0);
    if (typeof context.getOutputTimestamp === 'function') {
      const stamp = context.getOutputTimestamp();
      if (stamp.contextTime > 0 && stamp.performanceTime > 0) {
        time = Math.min(context.currentTime,
                        stamp.contextTime + (performance.now() - stamp.performanceTime) / 1000);
      }
    }
    audio.lastAudible = Math.max(audio.lastAudible, time);
    return audio.lastAudible;
  }

  function audioOpen(rate) {
    audioClose();
    audio.rate = rate;
    page.stats.rate = rate;
    audio.gain = audio.context.createGain();
    audio.gain.connect(audio.context.destination);
    audio.chunks = [];
    audio.frames = 0;
    audio.epochTime = 0;
    audio.epochFrame = 0;
  }

  function audioPlay(samples, frames) {
    const context = audio.context;
    const buffer = context.createBuffer(2, frames, audio.rate);
    const left = buffer.getChannelData(0);
    const right = buffer.getChannelData(1);
    for (let i = 0; i < frames; ++i) {
      left[i] = samples[2 * i] / 32768;
      right[i] = samples[2 * i + 1] / 32768;
    }
    let time = audio.epochTime + (audio.frames - audio.epochFrame) / audio.rate;
    const earliest = context.currentTime + 0.005;
    if (audio.chunks.length === 0 || time < earliest) {
      // The start, or a gap: the playback goes on from a new epoch.
      if (audio.chunks.length > 0) {
        page.stats.underruns += 1;
      }
      audio.epochTime = time = Math.max(time, earliest);
      audio.epochFrame = audio.frames;
    }
    const source = context.createBufferSource();
    source.buffer = buffer;
    source.connect(audio.gain);
    source.onended = () => {
      source.disconnect();
      audio.sources.delete(source);
    };
    source.start(time);
    audio.sources.add(source);
    audio.chunks.push({ time, first: audio.frames, frames });
    page.stats.chunks += 1;
    audio.frames += frames;
    // Parts heard long ago are forgotten.
    const heardTime = audibleTime();
    while (audio.chunks.length > 2 && audio.chunks[1].time + 1 < heardTime) {
      audio.chunks.shift();
    }
  }

  function audioHeardFrames() {
    const time = audibleTime();
    for (let i = audio.chunks.length - 1; i >= 0; --i) {
      const chunk = audio.chunks[i];
      if (chunk.time <= time) {
        return chunk.first + Math.min(chunk.frames, (time - chunk.time) * audio.rate);
      }
    }
    return 0;
  }

  function audioQueuedFrames() {
    const last = audio.chunks[audio.chunks.length - 1];
    if (last === undefined) {
      return 0;
    }
    return Math.max(0, (last.time - audio.context.currentTime) * audio.rate + last.frames);
  }

  // What is playing fades out within a few milliseconds, without a click.
  function audioClose() {
    if (audio.gain === null) {
      return;
    }
    const context = audio.context;
    const end = context.currentTime + 0.06;
    audio.gain.gain.setTargetAtTime(0, context.currentTime, 0.01);
    for (const source of audio.sources) {
      source.stop(end);
    }
    audio.sources.clear();
    const gain = audio.gain;
    setTimeout(() => gain.disconnect(), 100);
    audio.gain = null;
  }

  // Keys: the scan codes of the PC keyboard (set 1; for the keys the PC
  // sends after 0xE0, the byte after it) by physical key, and what the
  // console key read gives for a press.

  const scanCodes = {
    Escape: 0x01, Digit1: 0x02, Digit2: 0x03, Digit3: 0x04, Digit4: 0x05, Digit5: 0x06, Digit6: 0x07,
    Digit7: 0x08, Digit8: 0x09, Digit9: 0x0A, Digit0: 0x0B, Minus: 0x0C, Equal: 0x0D, Backspace: 0x0E,
    Tab: 0x0F, KeyQ: 0x10, KeyW: 0x11, KeyE: 0x12, KeyR: 0x13, KeyT: 0x14, KeyY: 0x15, KeyU: 0x16,
    KeyI: 0x17, KeyO: 0x18, KeyP: 0x19, BracketLeft: 0x1A, BracketRight: 0x1B, Enter: 0x1C,
    ControlLeft: 0x1D, KeyA: 0x1E, KeyS: 0x1F, KeyD: 0x20, KeyF: 0x21, KeyG: 0x22, KeyH: 0x23,
    KeyJ: 0x24, KeyK: 0x25, KeyL: 0x26, Semicolon: 0x27, Quote: 0x28, Backquote: 0x29, ShiftLeft: 0x2A,
    Backslash: 0x2B, KeyZ: 0x2C, KeyX: 0x2D, KeyC: 0x2E, KeyV: 0x2F, KeyB: 0x30, KeyN: 0x31, KeyM: 0x32,
    Comma: 0x33, Period: 0x34, Slash: 0x35, ShiftRight: 0x36, NumpadMultiply: 0x37, AltLeft: 0x38,
    Space: 0x39, CapsLock: 0x3A, F1: 0x3B, F2: 0x3C, F3: 0x3D, F4: 0x3E, F5: 0x3F, F6: 0x40, F7: 0x41,
    F8: 0x42, F9: 0x43, F10: 0x44, NumLock: 0x45, ScrollLock: 0x46, Numpad7: 0x47, Numpad8: 0x48,
    Numpad9: 0x49, NumpadSubtract: 0x4A, Numpad4: 0x4B, Numpad5: 0x4C, Numpad6: 0x4D, NumpadAdd: 0x4E,
    Numpad1: 0x4F, Numpad2: 0x50, Numpad3: 0x51, Numpad0: 0x52, NumpadDecimal: 0x53,
    IntlBackslash: 0x56, F11: 0x57, F12: 0x58,
    NumpadEnter: 0x1C, ControlRight: 0x1D, NumpadDivide: 0x35, PrintScreen: 0x37, AltRight: 0x38,
    Home: 0x47, ArrowUp: 0x48, PageUp: 0x49, ArrowLeft: 0x4B, ArrowRight: 0x4D, End: 0x4F,
    ArrowDown: 0x50, PageDown: 0x51, Insert: 0x52, Delete: 0x53, MetaLeft: 0x5B, MetaRight: 0x5C,
    ContextMenu: 0x5D,
  };
  const extendedKeys = new Set(['Home', 'ArrowUp', 'PageUp', 'ArrowLeft', 'ArrowRight', 'End', 'ArrowDown',
                                'PageDown', 'Insert', 'Delete', 'F1', 'F2', 'F3', 'F4', 'F5', 'F6', 'F7',
                                'F8', 'F9', 'F10']);

  // {code, scan}: code as the console key read gives it (27 Esc, 13 Enter;
  // 0 for an extended key, whose scan code comes next); null for nothing.
  function consoleKey(event) {
    switch (event.code) {
      case 'Escape': return { code: 27, scan: 0 };
      case 'Enter': case 'NumpadEnter': return { code: 13, scan: 0 };
      case 'Backspace': return { code: 8, scan: 0 };
      case 'Tab': return event.shiftKey ? { code: 0, scan: 0x0F } : { code: 9, scan: 0 };
      case 'F12': return { code: 0, scan: 0x86 };
      default: break;
    }
    if (extendedKeys.has(event.code)) {
      return { code: 0, scan: scanCodes[event.code] };
    }
    const control = event.ctrlKey && !event.altKey;
    if (control && /^[a-z]$/i.test(event.key)) {
      return { code: event.key.toLowerCase().charCodeAt(0) - 96, scan: 0 };
    }
    if (!control && !event.metaKey && [...event.key].length === 1 && instance !== null) {
      const code = instance._webCharacterCode(event.key.codePointAt(0));
      if (code > 0 && code !== 27) {
        return { code, scan: 0 };
      }
    }
    return null;
  }

  const typeAhead = { keys: [], pendingScan: -1 };
  let keyWaiter = null;

  function keyWaiting() {
    return typeAhead.pendingScan >= 0 || typeAhead.keys.length > 0;
  }

  function takeKey() {
    if (typeAhead.pendingScan >= 0) {
      const scan = typeAhead.pendingScan;
      typeAhead.pendingScan = -1;
      return scan;
    }
    const key = typeAhead.keys.shift();
    if (key === undefined) {
      return -1;
    }
    if (key.code === 0) {
      typeAhead.pendingScan = key.scan;
    }
    return key.code;
  }

  function toggleFullScreen() {
    if (document.fullscreenElement) {
      void document.exitFullscreen();
    } else if (stage.requestFullscreen) {
      stage.requestFullscreen().catch(() => {});
    }
  }

  // In full screen Esc would leave it; where the browser can lock the keys
  // (Keyboard Lock API) Esc reaches the show, and holding it leaves.
  document.addEventListener('fullscreenchange', () => {
    if (navigator.keyboard && navigator.keyboard.lock) {
      if (document.fullscreenElement) {
        navigator.keyboard.lock(['Escape']).catch(() => {});
      } else {
        navigator.keyboard.unlock();
      }
    }
  });

  stage.addEventListener('dblclick', toggleFullScreen);

  function keyEvent(event) {
    const pressed = event.type === 'keydown';
    // The page's own keys, which the program never sees: F10 the next look,
    // F11 full screen.
    if (event.code === 'F10') {
      event.preventDefault();
      if (pressed && !event.repeat) {
        nextLook();
      }
      return;
    }
    if (event.code === 'F11') {
      event.preventDefault();
      if (pressed && !event.repeat) {
        toggleFullScreen();
      }
      return;
    }
    if (page.state === 'ready') {
      // Any key but Esc and the bare modifiers starts the run (Esc gives a
      // page no permission to start sound).
      if (pressed && event.code !== 'Escape' && !/^(Shift|Control|Alt|Meta)/.test(event.code)) {
        event.preventDefault();
        start();
      }
      return;
    }
    if (page.state !== 'running' || instance === null) {
      return;
    }
    if (!event.ctrlKey && !event.metaKey && !event.altKey && event.code !== 'F5') {
      event.preventDefault();
    }
    const scan = scanCodes[event.code];
    if (scan !== undefined) {
      // Auto-repeat sends the make code again, as the PC keyboard does.
      instance._webKeyboardSend(pressed ? scan : scan | 0x80);
    }
    if (!pressed) {
      return;
    }
    const key = consoleKey(event);
    if (key !== null && typeAhead.keys.length < typeAheadKeys) {
      typeAhead.keys.push(key);
      if (keyWaiter !== null) {
        const wakeUp = keyWaiter;
        keyWaiter = null;
        resume(wakeUp);
      }
    }
  }

  window.addEventListener('keydown', keyEvent);
  window.addEventListener('keyup', keyEvent);

  // The run: the program yields at its waits; the page lets it go on at
  // the next animation frame (a frame was presented), when a delay is over
  // or a key comes. Before that, at every animation frame and from a timer
  // while frames do not come (a hidden page), the program's interrupt runs:
  // the frame ticks due and the sound kept ahead.

  let frameWaiter = null;
  let delayWaiter = null;
  let animation = 0;
  let pump = 0;

  function isExit(error) {
    return error === 'unwind' || (error && error.name === 'ExitStatus');
  }

  // Lets the program go on until its next wait or its end.
  function resume(wakeUp, value) {
    try {
      wakeUp(value);
    } catch (error) {
      if (!isExit(error)) {
        fail(error);
      }
    }
  }

  function service() {
    try {
      instance._webService();
    } catch (error) {
      fail(error);
      return;
    }
    if (delayWaiter !== null && performance.now() >= delayWaiter.until) {
      const wakeUp = delayWaiter.wakeUp;
      delayWaiter = null;
      resume(wakeUp);
    }
  }

  function animationFrame() {
    if (page.state !== 'running') {
      return;
    }
    animation = requestAnimationFrame(animationFrame);
    service();
    if (page.state === 'running' && frameWaiter !== null) {
      const wakeUp = frameWaiter;
      frameWaiter = null;
      resume(wakeUp);
    }
    if (page.state === 'running') {
      instance._webShow();
    }
  }

  function startLoops() {
    animation = requestAnimationFrame(animationFrame);
    pump = setInterval(() => {
      if (page.state === 'running') {
        service();
      }
    }, 10);
  }

  function stopLoops() {
    cancelAnimationFrame(animation);
    clearInterval(pump);
    frameWaiter = null;
    delayWaiter = null;
    keyWaiter = null;
  }

  function programEnded(exitCode) {
    page.state = 'ended';
    page.exitCode = exitCode;
    stopLoops();
    audioClose();
    flushConsole();
    let text = 'The show has ended.';
    if (exitCode !== 0) {
      const lines = page.consoleText.trimEnd().split('\n');
      text = lines[lines.length - 1] + '\n\nThe show ended with exit code ' + exitCode + '.';
    }
    showNotice(text, true);
  }

  // The page object the program reaches through web_library.js.
  const machine = {
    waitForSound,
    soundRate: () => (audio.context !== null ? Math.round(audio.context.sampleRate) : 0),
    audioClockMs: () => audibleTime() * 1000,
    audioOpen,
    audioPlay,
    audioHeardFrames,
    audioQueuedFrames,
    audioClose,
    waitFrame: (wakeUp) => { frameWaiter = wakeUp; },
    delay: (milliseconds, wakeUp) => { delayWaiter = { until: performance.now() + milliseconds, wakeUp }; },
    waitKey: (wakeUp) => { keyWaiter = wakeUp; },
    keyWaiting,
    takeKey,
    consoleWrite,
    showFrame,
    programEnded,
  };

  // A fresh program instance with the data files in its current folder:
  // every run starts from the program-wide state of a fresh start.
  function newInstance() {
    return createDemo({
      page: machine,
      noInitialRun: true,
      instantiateWasm: (imports, receive) => {
        WebAssembly.instantiate(compiled, imports).then((made) => receive(made), fail);
        return {};
      },
      preRun: [(module) => {
        for (const name of dataFiles) {
          if (data.get(name) !== null) {
            module.FS.writeFile(name, data.get(name));
          }
        }
      }],
      print: (text) => console.log(text),
      printErr: (text) => console.error(text),
    });
  }

  async function compileProgram() {
    const response = fetch('demo.wasm');
    try {
      return await WebAssembly.compileStreaming(response);
    } catch (error) {
      // A server that does not call it application/wasm.
      const bytes = await (await fetch('demo.wasm')).arrayBuffer();
      return WebAssembly.compile(bytes);
    }
  }

  // A file the server does not have is simply not there, as on a disk.
  async function loadData() {
    const files = await Promise.all(dataFiles.map(async (name) => {
      try {
        const response = await fetch(name, { cache: 'no-cache' });
        return response.ok ? new Uint8Array(await response.arrayBuffer()) : null;
      } catch (error) {
        return null;
      }
    }));
    return new Map(dataFiles.map((name, i) => [name, files[i]]));
  }

  function start() {
    if (page.state !== 'ready') {
      return;
    }
    page.stats = newStats();
    page.stats.gestureAt = performance.now();
    page.state = 'running';
    notice.hidden = true;
    makeAudioContext();
    typeAhead.keys = [];
    typeAhead.pendingScan = -1;
    startLoops();
    try {
      instance.callMain([]);
    } catch (error) {
      if (!isExit(error)) {
        fail(error);
      }
    }
  }

  async function playAgain() {
    notice.hidden = true;
    page.state = 'loading';
    page.exitCode = null;
    page.consoleText = '';
    consoleElement.textContent = '';
    makeAudioContext();
    instance = await newInstance();
    page.state = 'ready';
    start();
  }

  againButton.addEventListener('click', () => {
    playAgain().catch(fail);
  });

  stage.addEventListener('click', () => start());

  // A still link: the frame and its palette, nothing else.
  async function showStill(params) {
    const part = params.get('still');
    const whole = /^\d{1,10}$/;
    const frameCount = params.get('frameCount');
    const startFrame = params.get('start');
    if ((part !== 'one' && part !== 'two') || !whole.test(frameCount || '') ||
        (part === 'one') !== whole.test(startFrame || '') ||
        Number(frameCount) > 0xFFFFFFFF || Number(startFrame || 0) > 0xFFFFFFFF) {
      page.state = 'failed';
      showNotice('A still link reads ?still=one&frameCount=T&start=S or ?still=two&frameCount=T.', false);
      return;
    }
    if (!instance._webStill(part === 'one' ? 1 : 2, Number(frameCount) >>> 0, Number(startFrame || 0) >>> 0)) {
      // The part's message, as demo-capture --still prints it.
      page.state = 'failed';
      flushConsole();
      showNotice(page.consoleText.trimEnd().split('\n').pop(), false);
      return;
    }
    page.still = {
      pixels: Array.from(instance.HEAPU8.subarray(instance._webStillPixels(), instance._webStillPixels() + 64000)),
      palette: Array.from(instance.HEAPU8.subarray(instance._webStillPalette(), instance._webStillPalette() + 768)),
    };
    page.state = 'still';
  }

  // The music's first sample frames as the program's player renders them,
  // with their SHA-256, to compare with the native player.
  page.renderSound = async (count, rate) => {
    const module = await newInstance();
    const frames = module._webRenderSound(count, rate);
    if (frames < 0) {
      return { frames, sha256: '' };
    }
    const bytes = module.HEAPU8.slice(module._webRenderedSound(), module._webRenderedSound() + frames * 4);
    const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
    return { frames, sha256: Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('') };
  };

  // For the measurements (bench/web_figures.js), each in an instance of its
  // own: where the W 42 rows start, and the cost of frames and
  // presentations in milliseconds.
  page.measure = {
    syncFrames: async (seconds, rate) => {
      const module = await newInstance();
      const count = module._webSyncFrames(seconds, rate);
      return Array.from(new Uint32Array(module.HEAPU8.buffer, module._webSyncFrameData(), Math.max(count, 0)));
    },
    partTwoFrames: async (frames) => (await newInstance())._webTimePartTwoFrames(frames),
    presentations: async (frames) => (await newInstance())._webTimePresentations(frames),
  };

  async function load() {
    try {
      [compiled, data] = await Promise.all([compileProgram(), loadData()]);
      instance = await newInstance();
    } catch (error) {
      fail(error);
      return;
    }
    const params = new URLSearchParams(location.search);
    chooseLook(params.get('look'));
    if (params.has('still')) {
      await showStill(params);
      return;
    }
    instance._webShowPrompt();
    page.state = 'ready';
  }

  void load();
})();
