// The bank tool in the page, for the authoring page and for the drill's page when it is given .gift
// files: author.js (lurmeta-bank's compiler, checker and previewer built by emscripten) loaded on
// first use, with a small interface of plain objects around it.
'use strict';

window.LurmetaCompiler = (function () {
  let loading = null;

  // The module, loaded once: author.js beside this page.
  function module() {
    if (!loading) {
      loading = new Promise((resolve, reject) => {
        if (window.LurmetaAuthor) return resolve();
        const script = document.createElement('script');
        script.src = 'author.js';
        script.onload = resolve;
        script.onerror = () => reject(new Error('author.js cannot be loaded'));
        document.head.appendChild(script);
      }).then(() => window.LurmetaAuthor());
    }
    return loading;
  }

  function clear(FS, dir) {
    try {
      for (const name of FS.readdir(dir)) if (name !== '.' && name !== '..') FS.unlink(dir + '/' + name);
    } catch (e) {
      FS.mkdir(dir);
    }
  }

  async function load() {
    const m = await module();
    const build = m.cwrap('author_build', 'string', ['string']);
    const show = m.cwrap('author_show', 'number', ['number', 'number']);
    const pixels = m.cwrap('author_pixels', 'number', ['number']);
    const dump = m.cwrap('author_dump', 'string', ['number']);
    const answered = m.cwrap('author_answered', 'string', []);
    return {
      // The shipped bank's sources: [{name, text}].
      shipped() {
        return ['a.gift', 'b.gift', 'c.gift'].map((name) => ({ name, text: m.FS.readFile('/sources/' + name, { encoding: 'utf8' }) }));
      },
      // Compiles the sources ([{name, text}], in order), the questions they leave out from the
      // shipped bank: {ok, problems: [{file, line, col, message, warning}], questions: [{number,
      // file, line}], fromBase, dat, ind} (the bank's two files when ok).
      compile(files) {
        clear(m.FS, '/src');
        m.FS.chdir('/src');
        for (const f of files) m.FS.writeFile(f.name, f.text);
        const result = JSON.parse(build(files.map((f) => f.name).join('\n')));
        if (result.ok) {
          result.dat = m.FS.readFile('/out/xr.dat');
          result.ind = m.FS.readFile('/out/xr.ind');
        }
        return result;
      },
      // Question n of the bank last compiled, drawn before and after the answer (answer: 'right',
      // 'wrong' or a letter) into two canvases; {answered: 'C right', before, after} (the screens
      // in the golden screens' format: a line with the mode and the cursor, the text, the
      // attributes), or null when there is no bank to show it from.
      show(n, answer, beforeCanvas, afterCanvas) {
        const key = answer === 'right' ? 0 : answer === 'wrong' ? 1 : answer.charCodeAt(0);
        if (show(n, key) !== 0) return null;
        const shown = { answered: answered() };
        [beforeCanvas, afterCanvas].forEach((canvas, which) => {
          if (!canvas) return;
          const at = pixels(which);
          const image = new ImageData(new Uint8ClampedArray(m.HEAPU8.buffer, at, 640 * 400 * 4).slice(), 640, 400);
          canvas.getContext('2d', { alpha: false }).putImageData(image, 0, 0);
        });
        shown.before = dump(0);
        shown.after = dump(1);
        return shown;
      },
    };
  }

  return { load };
})();
