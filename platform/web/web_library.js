// The page's side of the web platform, linked into the program's script
// (--js-library). Each operation hands over to the page object that the
// page script passes in as Module.page (site/page.js), which owns the
// canvas, the sound and the keys. The waits suspend the program
// (Asyncify) until the page wakes it.
mergeInto(LibraryManager.library, {
  webPageClockMs: function () {
    return performance.now();
  },

  webWaitForSound: function () {
    return Asyncify.handleSleep(function (wakeUp) {
      Module['page'].waitForSound(wakeUp);
    });
  },

  webSoundRate: function () {
    return Module['page'].soundRate();
  },

  webAudioClockMs: function () {
    return Module['page'].audioClockMs();
  },

  webAudioOpen: function (rate) {
    Module['page'].audioOpen(rate);
  },

  webAudioPlay: function (samples, frames) {
    Module['page'].audioPlay(new Int16Array(HEAP16.buffer, samples, frames * 2), frames);
  },

  webAudioHeardFrames: function () {
    return Module['page'].audioHeardFrames();
  },

  webAudioQueuedFrames: function () {
    return Module['page'].audioQueuedFrames();
  },

  webAudioClose: function () {
    Module['page'].audioClose();
  },

  webWaitFrame: function () {
    Asyncify.handleSleep(function (wakeUp) {
      Module['page'].waitFrame(wakeUp);
    });
  },

  webDelay: function (milliseconds) {
    Asyncify.handleSleep(function (wakeUp) {
      Module['page'].delay(milliseconds >>> 0, wakeUp);
    });
  },

  webWaitKey: function () {
    Asyncify.handleSleep(function (wakeUp) {
      Module['page'].waitKey(wakeUp);
    });
  },

  webKeyWaiting: function () {
    return Module['page'].keyWaiting() ? 1 : 0;
  },

  webTakeKey: function () {
    return Module['page'].takeKey();
  },

  webConsoleWrite: function (text, length) {
    Module['page'].consoleWrite(new TextDecoder().decode(HEAPU8.subarray(text, text + length)));
  },

  webShowFrame: function (rgba, width, height, graphics) {
    Module['page'].showFrame(new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4), width, height,
                             graphics !== 0);
  },

  webProgramEnded: function (exitCode) {
    Module['page'].programEnded(exitCode);
  },
});
