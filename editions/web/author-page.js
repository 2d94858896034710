// The authoring page: GIFT sources edited in a text area, compiled and checked at every change by
// the bank tool in the page, every problem listed with its place (a click puts the cursor there),
// any question drawn as the drill draws it before and after its answer, "try it" opening the
// drill's page on the bank, and the bank's files and the sources to download. window.author lets
// tests (and the curious) look at it.
'use strict';

(async function () {
  const $ = (id) => document.getElementById(id);
  const source = $('source'), fileList = $('file'), problems = $('problems'), summary = $('summary');
  const number = $('number'), answer = $('answer'), answeredText = $('answered'), downloads = $('downloads');

  const kStart = '// A question of your own: this file holds only it, and the other 119 come from the\n' +
    '// shipped bank. ::Q1:: names its place (section A, questions 1 to 30).\n' +
    '$CATEGORY: A\n\n' +
    '::Q1:: We stayed at home {\n~because of#after because of comes a noun, not a clause.\n' +
    '=because#right: because joins two clauses.\n~so\n~unless\n} it was raining.\n';

  const author = (window.author = {
    state: 'loading',  // then 'ready'
    files: [{ name: 'mine.gift', text: kStart }],
    current: 0,        // the file in the text area
    result: null,      // the last compile's
    shown: null,       // the last preview's
    updateMs: [],      // how long each update took, from the first change it takes in to the drawn preview
  });

  let compiler;
  try {
    compiler = await LurmetaCompiler.load();
  } catch (error) {
    summary.textContent = 'The compiler cannot be loaded: ' + error.message;
    return;
  }

  function listFiles() {
    fileList.replaceChildren(...author.files.map((f, i) => Object.assign(document.createElement('option'), { value: i, textContent: f.name })));
    fileList.value = author.current;
  }

  function choose(i) {
    author.current = i;
    fileList.value = i;
    source.value = author.files[i].text;
  }

  // The question that the cursor stands in: the last one of the file that begins above it.
  function questionAtCursor() {
    if (!author.result) return null;
    const line = source.value.slice(0, source.selectionStart).split('\n').length;
    let found = null;
    for (const q of author.result.questions)
      if (q.file === author.files[author.current].name && q.line <= line) found = q.number;
    return found;
  }

  function preview() {
    const n = Number(number.value);
    author.shown = n >= 1 && n <= 120 ? compiler.show(n, answer.value, $('before'), $('after')) : null;
    answeredText.textContent = author.shown ? 'answered ' + author.shown.answered : 'no bank to show it from';
  }

  function say(result) {
    const errors = result.problems.filter((p) => !p.warning).length;
    summary.textContent = errors
      ? errors + (errors === 1 ? ' problem' : ' problems') + ': the bank cannot be built until ' + (errors === 1 ? 'it is' : 'they are') + ' mended'
      : '120 questions: ' + (120 - result.fromBase) + ' from these sources, ' + result.fromBase + ' from the shipped bank';
    problems.replaceChildren(...result.problems.map((p) => {
      const li = document.createElement('li');
      li.className = p.warning ? 'warning' : 'error';
      li.textContent = (p.file ? p.file + ':' + (p.line ? p.line + ':' + p.col + ': ' : ' ') : '') + (p.warning && p.line ? 'warning: ' : '') + p.message;
      li.addEventListener('click', () => goTo(p));
      return li;
    }));
    for (const a of downloads.querySelectorAll('a')) URL.revokeObjectURL(a.href);
    downloads.replaceChildren('Download: ');
    if (!result.ok) return;
    const link = (name, bytes) => Object.assign(document.createElement('a'), {
      href: URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' })), download: name, textContent: name,
    });
    downloads.append(link('xr.dat', result.dat), link('xr.ind', result.ind), ...author.files.map((f) => link(f.name, f.text)));
  }

  // A problem's place: its file in the text area and the cursor on its line and column.
  function goTo(p) {
    const i = author.files.findIndex((f) => f.name === p.file);
    if (i < 0 || !p.line) return;
    choose(i);
    const lines = source.value.split('\n');
    let at = 0;
    for (let k = 0; k < p.line - 1 && k < lines.length; ++k) at += lines[k].length + 1;
    at += Math.max(0, p.col - 1);
    source.focus();
    source.setSelectionRange(at, at);
    const lineHeight = source.scrollHeight / Math.max(1, lines.length);
    source.scrollTop = Math.max(0, (p.line - 5) * lineHeight);
  }

  let changedAt = null;  // when the first change not yet compiled was made
  function update() {
    const started = changedAt === null ? performance.now() : changedAt;
    changedAt = null;
    author.files[author.current].text = source.value;
    author.result = compiler.compile(author.files);
    say(author.result);
    const n = questionAtCursor();
    if (n) number.value = n;
    preview();
    author.updateMs.push(performance.now() - started);
  }

  // Every change is compiled at once; a burst of them (a paste, fast typing) once per frame.
  let pending = false;
  source.addEventListener('input', () => {
    if (changedAt === null) changedAt = performance.now();
    if (pending) return;
    pending = true;
    requestAnimationFrame(() => {
      pending = false;
      update();
    });
  });
  // The preview follows the cursor from question to question.
  const follow = () => {
    const n = questionAtCursor();
    if (n && n !== Number(number.value)) {
      number.value = n;
      preview();
    }
  };
  source.addEventListener('click', follow);
  source.addEventListener('keyup', follow);
  number.addEventListener('change', preview);
  answer.addEventListener('change', preview);
  fileList.addEventListener('change', () => {
    author.files[author.current].text = source.value;
    choose(Number(fileList.value));
  });

  $('new-file').addEventListener('click', () => {
    author.files[author.current].text = source.value;
    let k = author.files.length + 1;
    while (author.files.some((f) => f.name === 'new-' + k + '.gift')) ++k;
    author.files.push({ name: 'new-' + k + '.gift', text: '$CATEGORY: B\n\n' });
    listFiles();
    choose(author.files.length - 1);
    update();
  });
  $('open').addEventListener('change', async (event) => {
    const chosen = [...event.target.files];
    if (!chosen.length) return;
    author.files = await Promise.all(chosen.map(async (f) => ({ name: f.name, text: await f.text() })));
    event.target.value = '';
    listFiles();
    choose(0);
    update();
  });
  $('shipped').addEventListener('click', () => {
    author.files = compiler.shipped();
    listFiles();
    choose(0);
    update();
  });

  // Try it: the drill's page in a new window, on this bank, handed over when it asks for it.
  $('try').addEventListener('click', () => {
    if (!author.result || !author.result.ok) {
      summary.textContent = 'Mend the problems first: the drill needs a bank that builds.';
      return;
    }
    window.open('index.html?bank=author-page', '_blank');
  });
  window.addEventListener('message', (event) => {
    if (event.data !== 'lurmeta-bank-wanted' || !event.source || !author.result || !author.result.ok) return;
    event.source.postMessage({
      lurmetaBank: { 'xr.dat': author.result.dat, 'xr.ind': author.result.ind },
      name: 'the authoring page: ' + author.files.map((f) => f.name).join(', '),
    }, '*');
  });

  listFiles();
  choose(0);
  update();
  author.state = 'ready';
})();
