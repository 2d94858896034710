//# allFunctionsCalledOnLoad
// The page around the drill: loads the program on the bank that the address names (?bank=URL of
// a folder with xr.dat and xr.ind, or ?bank=author-page for the authoring page's) or on the one
// built in, scales the screen to the window, lets a teacher open a bank's two files or its .gift
// sources from the disk, and says when the drill has ended.
// window.lurmeta lets tests (and the curious) look at the running program; keys.js and
// reading.js add the touch keys and the screen's text for a screen reader.
'use strict';

(async function () {
  const canvas = document.getElementById('screen');
  const notice = document.getElementById('notice');
  const again = document.getElementById('again');
  const bankName = document.getElementById('bank-name');
  const bankFiles = document.getElementById('bank-files');
  const kBankFiles = ['xr.dat', 'xr.ind'];
  const kBuiltIn = 'המאגר המובנה';  // the bank built in

  const lurmeta = (window.lurmeta = {
    state: 'loading',  // then 'running', 'ended' or 'bank-problem'
    problems: [],      // what the page said about the bank, one line each
    program: null,     // the program's module
    canvas,
  });

  // The screen as large as the room lets it be, every pixel square: a whole factor of device
  // pixels where one fills most of the room (each pixel of the screen then an even square of
  // them), else the exact scale that fits, rounded to whole device pixels.
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const room = document.querySelector('main').getBoundingClientRect();
    const scale = Math.min(room.width * ratio / canvas.width, room.height * ratio / canvas.height);
    const whole = Math.floor(scale);
    const factor = whole >= 1 && whole >= 0.8 * scale ? whole : Math.max(scale, 0.25);
    canvas.style.width = Math.floor(canvas.width * factor) / ratio + 'px';
    canvas.style.height = Math.floor(canvas.height * factor) / ratio + 'px';
  }
  addEventListener('resize', fit);
  fit();

  function say(title, hebrew, problems) {
    document.getElementById('notice-title').textContent = title;
    document.getElementById('notice-hebrew').textContent = hebrew;
    const list = document.getElementById('notice-problems');
    list.replaceChildren(...problems.map((p) => Object.assign(document.createElement('li'), { textContent: p })));
    notice.hidden = false;
    again.focus();
  }

  let source = kBuiltIn;     // where the bank of the next start comes from
  let files = null;          // its files, when it is not the one built in
  let fetchProblems = [];    // files of a named bank that could not be fetched

  function start() {
    notice.hidden = true;
    lurmeta.state = 'running';
    lurmeta.problems = [];
    bankName.textContent = 'מאגר השאלות: ' + source;
    if (files) lurmeta.program.web.startOnFiles(files);
    else lurmeta.program.web.start();
    canvas.focus();
  }

  function refused(problems) {
    lurmeta.state = 'bank-problem';
    lurmeta.problems = problems;
    say('The question bank (' + source + ') cannot be used:', 'אי אפשר להשתמש במאגר השאלות', lurmeta.problems);
    again.textContent = 'Start with the bank built in · התחל עם המאגר המובנה';
    againOnBuiltIn = true;
  }

  function ended(code, problems) {
    if (code === 1) {
      refused([...fetchProblems, ...problems]);
    } else {
      lurmeta.state = 'ended';
      say(code === 255 ? 'The drill was stopped (Ctrl-C).' : 'The drill has ended.', 'התרגול הסתיים', []);
      again.textContent = 'Start again · התחל שוב';
      againOnBuiltIn = false;
    }
  }

  // The two files of a bank in a folder on the web, each fetched or named as missing; null, with
  // the problem named, when the address cannot be a folder on the web (unparsable, data:,
  // javascript: ...). A server that never answers is given up after kFetchMs.
  const kFetchMs = 10000;
  async function fetchBank(folder) {
    fetchProblems = [];
    let base;
    try {
      base = new URL(folder.endsWith('/') ? folder : folder + '/', location.href);
    } catch (error) {
      fetchProblems.push(folder + ': is not an address');
      return null;
    }
    if (base.protocol !== 'http:' && base.protocol !== 'https:') {
      fetchProblems.push(folder + ': is not the address of a folder on the web (http: or https:)');
      return null;
    }
    const got = {};
    await Promise.all(kBankFiles.map(async (name) => {
      const url = new URL(name, base);
      const abort = new AbortController();
      const timer = setTimeout(() => abort.abort(), kFetchMs);
      try {
        const response = await fetch(url, { signal: abort.signal });
        if (!response.ok) throw new Error('HTTP ' + response.status + ' ' + response.statusText);
        got[name] = new Uint8Array(await response.arrayBuffer());
      } catch (error) {
        fetchProblems.push(url + ': cannot be fetched: ' +
                           (abort.signal.aborted ? 'no answer within ' + kFetchMs / 1000 + ' s' : error.message));
        if (abort.signal.aborted) got.unanswered = true;
      } finally {
        clearTimeout(timer);
      }
    }));
    return got;
  }

  // The bank built in, from bank/ beside the page; a file that cannot be fetched is left out, and
  // the bank's check names it.
  async function fetchBuiltIn() {
    const got = {};
    await Promise.all(kBankFiles.map(async (name) => {
      const response = await fetch('bank/' + name).catch(() => null);
      if (response && response.ok) got[name] = new Uint8Array(await response.arrayBuffer());
    }));
    return got;
  }

  // disk.js's files, as bytes.
  async function diskFiles() {
    await new Promise((resolve, reject) => {
      document.head.append(Object.assign(document.createElement('script'), { src: 'disk.js', onload: resolve, onerror: reject }));
    });
    const files = {};
    for (const [name, hex] of Object.entries(window.lurmetaDiskFiles)) {
      const bytes = new Uint8Array(hex.length / 2);
      for (let i = 0; i < bytes.length; ++i) bytes[i] = parseInt(hex.substr(2 * i, 2), 16);
      files[name] = bytes;
    }
    return files;
  }

  // After a bank that cannot be used, the button starts the drill on the one built in instead.
  let againOnBuiltIn = false;
  again.addEventListener('click', () => {
    if (againOnBuiltIn) {
      source = kBuiltIn;
      files = null;
      fetchProblems = [];
    }
    start();
  });

  // .gift sources compiled in the page (bank-compiler.js), the questions they leave out from the
  // shipped bank: the bank's two files, or null when they have problems, which are named at once.
  async function compiled(chosen) {
    const compiler = await LurmetaCompiler.load();
    const result = compiler.compile(await Promise.all(chosen.map(async (f) => ({ name: f.name, text: await f.text() }))));
    if (result.ok) return { 'xr.dat': result.dat, 'xr.ind': result.ind };
    const place = (p) => (p.file ? p.file + ':' + (p.line ? p.line + ':' + p.col + ': ' : ' ') : '');
    refused(result.problems.filter((p) => !p.warning).map((p) => place(p) + p.message));
    return null;
  }

  // A teacher's bank from the disk: the files named xr.dat and xr.ind among those chosen, or the
  // .gift sources among them.
  bankFiles.addEventListener('change', async () => {
    const chosen = [...bankFiles.files];
    const got = {};
    fetchProblems = [];
    source = 'הקבצים שנפתחו: ' + chosen.map((f) => f.name).join(', ');
    const sources = chosen.filter((f) => /\.gift$/i.test(f.name));
    if (sources.length) {
      bankFiles.value = '';
      try {
        files = await compiled(sources);
      } catch (error) {
        return refused([error.message]);
      }
      if (files) start();
      return;
    }
    for (const name of kBankFiles) {
      const file = chosen.find((f) => f.name.toLowerCase() === name);
      if (file) got[name] = new Uint8Array(await file.arrayBuffer());
      else fetchProblems.push(name + ': not among the files opened');
    }
    source = 'הקבצים שנפתחו: ' + chosen.map((f) => f.name).join(', ');
    files = got;
    bankFiles.value = '';
    start();
  });

  // The authoring page's bank ("try it"), handed over when this page asks its opener for it.
  function fromAuthor() {
    if (!window.opener) return null;
    return new Promise((resolve) => {
      addEventListener('message', function got(event) {
        if (!event.data || !event.data.lurmetaBank) return;
        removeEventListener('message', got);
        source = event.data.name;
        resolve(event.data.lurmetaBank);
      });
      window.opener.postMessage('lurmeta-bank-wanted', '*');
    });
  }

  // The program's wasm and the bank built in lie beside the page: fetched, the wasm compiled as it
  // arrives. A page opened from the disk cannot fetch; disk.js gives it both instead.
  const disk = location.protocol === 'file:' ? await diskFiles() : null;
  const named = new URLSearchParams(location.search).get('bank');
  const fromAuthorPage = named === 'author-page';
  const [program, fetched, builtIn] = await Promise.all([
    Lurmeta(disk ? { canvas, wasmBinary: disk['lurmeta.wasm'] } : { canvas }),
    fromAuthorPage ? fromAuthor() : named ? fetchBank(named) : null,
    disk || fetchBuiltIn(),
  ]);
  program.web.putBuiltIn({ 'xr.dat': builtIn['xr.dat'], 'xr.ind': builtIn['xr.ind'] });
  lurmeta.program = program;
  program.web.onEnded = ended;
  dispatchEvent(new Event('lurmeta-ready'));  // the page's other scripts take the program from here
  if (named && !fromAuthorPage) source = named;
  if (named) files = fetched;
  // An address that is no folder on the web, or a server that did not answer in time: said at
  // once, with the offer of the bank built in.
  if (named && !fromAuthorPage && (fetched === null || fetched.unanswered)) refused(fetchProblems);
  else start();
})();
