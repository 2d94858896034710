// The page backend's browser side (web.cpp calls it), inside the program's module: the canvas,
// the keyboard as a terminal would send it, the waits as promises, and the speaker in an audio
// worklet. The page (index.html, page.js) starts the drill and hears how it ended through
// Module.web.
Module.web = (function () {
  'use strict';

  // What a terminal sends for the keys that the browser names. The key decoder (console/keys.cpp)
  // turns these bytes into the keyboard device's codes exactly as it does for a terminal, so the
  // table of device codes stays in one place. Esc goes in its unambiguous form, which needs no
  // timeout to tell it from the start of a sequence.
  const kTerminalBytes = {
    Enter: '\r', Escape: '\x1b[27u', Backspace: '\x7f', Tab: '\t',
    ArrowUp: '\x1b[A', ArrowDown: '\x1b[B', ArrowRight: '\x1b[C', ArrowLeft: '\x1b[D',
    Home: '\x1b[H', End: '\x1b[F', PageUp: '\x1b[5~', PageDown: '\x1b[6~', Insert: '\x1b[2~', Delete: '\x1b[3~',
    F1: '\x1bOP', F2: '\x1bOQ', F3: '\x1bOR', F4: '\x1bOS', F5: '\x1b[15~', F6: '\x1b[17~',
    F7: '\x1b[18~', F8: '\x1b[19~', F9: '\x1b[20~', F10: '\x1b[21~', F11: '\x1b[23~', F12: '\x1b[24~',
  };

  // The audio is put to sleep after this much silence, and woken by the next tone: a running
  // audio context renders silence all the time, which costs as much as the rest of the page.
  const kAudioSleepMs = 1000;

  // What a wait for a key asks for, by console::Asking's numbers.
  const kAsking = ['key', 'menu', 'number'];
  // How a wait ended; web.cpp has the same numbers.
  const kTimeUp = 0, kKeyTyped = 1, kRestartAsked = 2;
  // The bank a start runs on: the one built in, or the one written to /opened.
  const kBuiltIn = 0, kOpened = 1;

  const encoder = new TextEncoder();
  const typed = [];         // bytes of keys typed and not yet taken by the program
  let waiting = null;       // the program's current wait: {resolve, endsOnKey}
  let timer = 0;
  let running = false;      // the drill runs (keys go to it)
  let startAsked = null;    // a start the program has not taken yet: the bank to run on
  let startTaken = null;    // resolves the program's wait for a start
  let speaker = null;       // the audio, once the first key has opened it
  let recorded = null;      // resolves a test's recording of the tones
  let context2d = null;

  const web = {
    runs: 0,                // how many times the drill has started
    keyWaits: 0,            // how many times it has waited for a key in this run (for tests)
    waitingForKey: false,
    asking: 'key',          // what the wait asks for: 'key', 'menu' (a choice of the main menu) or 'number'
    frames: 0,              // frames drawn, and when the first and the last one were
    firstFrameMs: 0,
    lastFrameMs: 0,
    onEnded: null,          // the page's callback: (code, problems)
    onWait: [],             // the page's callbacks when the program begins to wait for a key, and when it ends
  };

  // The bytes a terminal sends for a key event, or null for a key the drill does not take.
  function terminalBytes(e) {
    if (e.isComposing || e.metaKey) return null;
    if (e.ctrlKey && !e.altKey) return e.code === 'KeyC' ? '\x03' : null;  // Ctrl-C is Ctrl-Break
    if (e.key in kTerminalBytes) return e.altKey ? null : kTerminalBytes[e.key];
    if ([...e.key].length !== 1) return null;  // Shift, a dead key, an input method at work
    if (e.altKey && !e.ctrlKey) return /^Key[A-Z]$/.test(e.code) ? '\x1b' + e.code.slice(3).toLowerCase() : null;
    return e.key;  // a character of the layout, Hebrew letters and AltGr's too, as UTF-8
  }

  function endWait(why) {
    const w = waiting;
    if (!w) return;
    waiting = null;
    clearTimeout(timer);
    w.resolve(why);
  }

  function wait(timeoutMs, endsOnKey) {
    if (startAsked !== null) return Promise.resolve(kRestartAsked);
    if (endsOnKey && typed.length) return Promise.resolve(kKeyTyped);
    return new Promise((resolve) => {
      waiting = { resolve, endsOnKey };
      if (timeoutMs >= 0) timer = setTimeout(() => endWait(kTimeUp), timeoutMs);
    });
  }

  // A key's bytes into the drill's keys: the keyboard's keys and the page's touch keys alike.
  function type(bytes) {
    openSpeaker();  // a key press is the gesture that lets a page make sound
    if (!running) return;
    for (const b of encoder.encode(bytes)) typed.push(b);
    if (waiting && waiting.endsOnKey) endWait(kKeyTyped);
  }

  function keydown(e) {
    // The page's own controls keep their keys, and so does a dialog open over the drill;
    // everything else is the drill's.
    if (e.target instanceof Element && e.target.closest('input, button, select, textarea, a, dialog[open]')) return;
    const bytes = terminalBytes(e);
    if (bytes === null) return;
    e.preventDefault();
    type(bytes);
  }

  // A bank's files into a folder of the program's file system, in place of what it held.
  function putFiles(folder, files) {
    try { for (const name of FS.readdir(folder)) if (name !== '.' && name !== '..') FS.unlink(folder + '/' + name); }
    catch (e) { FS.mkdir(folder); }
    for (const name of Object.keys(files)) FS.writeFile(folder + '/' + name, files[name]);
  }

  // Puts the audio to sleep unless a tone comes within kAudioSleepMs.
  function sleepSoon() {
    clearTimeout(speaker.sleep);
    speaker.sleep = setTimeout(() => {
      speaker.asleep = true;
      speaker.context.suspend();
    }, kAudioSleepMs);
  }

  function openSpeaker() {
    if (speaker) {
      // A context that the browser held back until a gesture starts now; one put to sleep for
      // its silence waits for its next tone.
      if (speaker.context && speaker.context.state === 'suspended' && !speaker.asleep) speaker.context.resume();
      return;
    }
    if (!globalThis.AudioContext || !globalThis.AudioWorkletNode) {
      speaker = {};  // no Web Audio: the drill stays silent
      return;
    }
    const context = new AudioContext({ sampleRate: 44100, latencyHint: 'interactive' });
    speaker = { context, node: null, asleep: false, sleep: 0 };
    const source = FS.readFile('/audio/tone_worklet.js', { encoding: 'utf8' });
    const wasm = FS.readFile('/audio/tone_worklet.wasm').slice();  // its own bytes, not the program's memory
    // A data: address loads from a page opened from the file system too, where a blob: one fails.
    context.audioWorklet.addModule('data:text/javascript;charset=utf-8,' + encodeURIComponent(source))
      .then(() => {
        const node = new AudioWorkletNode(context, 'lurmeta-speaker', {
          numberOfInputs: 0, outputChannelCount: [1], processorOptions: { wasm },
        });
        node.port.onmessage = (e) => { if (e.data.recorded && recorded) recorded(e.data.recorded); };
        node.connect(context.destination);
        speaker.node = node;
        sleepSoon();
      })
      .catch((error) => { console.warn('Lurmeta: no sound:', error); });
  }

  addEventListener('keydown', keydown);
  addEventListener('pointerdown', openSpeaker);

  // Called by web.cpp.
  Object.assign(web, {
    takeKeys(out, capacity) {
      const n = Math.min(capacity, typed.length);
      HEAPU8.set(typed.splice(0, n), out);
      return n;
    },
    waitKey(timeoutMs) { return wait(timeoutMs, true); },
    async sleepUntil(deadlineUs) {
      // A timer may fire a fraction of a millisecond early: never return before the deadline.
      for (;;) {
        const leftMs = (deadlineUs - performance.now() * 1000) / 1000;
        if (leftMs <= 0) return kTimeUp;
        const why = await wait(Math.ceil(leftMs), false);
        if (why === kRestartAsked) return why;
      }
    },
    awaitStart() {
      return new Promise((resolve) => {
        startTaken = () => {
          const bank = startAsked;
          startAsked = null;
          startTaken = null;
          typed.length = 0;
          running = true;
          web.runs++;
          web.keyWaits = 0;
          web.waitingForKey = false;
          resolve(bank);
        };
        if (startAsked !== null) startTaken();
      });
    },
    show(rgba, x, y, w, h) {
      const canvas = Module.canvas;
      if (!context2d) context2d = canvas.getContext('2d', { alpha: false });
      const image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, canvas.width * canvas.height * 4),
                                  canvas.width, canvas.height);
      context2d.putImageData(image, 0, 0, x, y, w, h);  // only the rectangle that changed
      web.frames++;
      web.lastFrameMs = performance.now();
      if (!web.firstFrameMs) web.firstFrameMs = web.lastFrameMs;
    },
    keyWait(on, asking) {
      web.waitingForKey = !!on;
      if (!on) return;
      web.asking = kAsking[asking] || 'key';
      web.keyWaits++;
      for (const f of web.onWait) f();
    },
    tone(atUs, hz) {
      if (!speaker || !speaker.node) return;
      speaker.node.port.postMessage({ tone: [atUs, hz] });
      clearTimeout(speaker.sleep);
      if (hz > 0 && speaker.asleep) {
        // The worklet places the run when it wakes: the whole run comes later, none of it shorter.
        speaker.asleep = false;
        speaker.context.resume();
      } else if (hz === 0) {
        sleepSoon();
      }
    },
    ended(code, problems) {
      running = false;
      web.waitingForKey = false;
      web.asking = 'key';
      for (const f of web.onWait) f();
      if (web.onEnded) web.onEnded(code, problems.split('\n').filter((p) => p));
    },
  });

  // Called by the page.
  Object.assign(web, {
    // Starts the drill on the built-in bank, or afresh if it runs.
    start() { web.startOn(kBuiltIn); },
    // Starts the drill on a bank's two files ({'xr.dat': bytes, 'xr.ind': bytes}; a file that is
    // missing is left out, and the bank's check names it).
    startOnFiles(files) {
      putFiles('/opened', files);
      web.startOn(kOpened);
    },
    // The bank built in, which the page fetched beside the program: {'xr.dat': bytes, ...}.
    putBuiltIn(files) { putFiles('/bank', files); },
    startOn(bank) {
      startAsked = bank;
      if (startTaken) startTaken();
      else endWait(kRestartAsked);
    },
    // A key pressed on the page's own keys, named as the browser names the keyboard's ('a',
    // 'Enter', 'Escape', '7'): the same bytes as that key of the keyboard.
    press(key) {
      const bytes = key in kTerminalBytes ? kTerminalBytes[key] : [...key].length === 1 ? key : null;
      if (bytes !== null) type(bytes);
    },
    // Bytes of keys typed that the program has not taken yet.
    pendingKeys() { return typed.length; },
    // The screen as the page last showed it, in the golden screens' format.
    dump() { return UTF8ToString(Module['_lurmeta_screen_dump']()); },
    // The keyboard device's codes of the keys decoded since the last call: ['13:28', 'break', ...]
    // (in a build with the test hooks).
    keysDecoded() { return UTF8ToString(Module['_lurmeta_keys_decoded']()).split(' ').filter((k) => k); },
    // A test's recording of the tones: every sample the worklet renders from the next tone on,
    // until recordedTones() hands them back as an Int16Array.
    recordTones() {
      if (!speaker || !speaker.node) return false;
      speaker.node.port.postMessage({ record: true });
      return true;
    },
    recordedTones() {
      return new Promise((resolve) => {
        recorded = resolve;
        speaker.node.port.postMessage({ record: false });
      });
    },
    // 'running' once a key has opened the audio and the worklet plays; 'suspended' while it
    // sleeps in a silence.
    audioState() { return speaker && speaker.node ? speaker.context.state : 'closed'; },
  });

  return web;
})();
