// What the drill's screen says, as text for a screen reader: at each wait for a key whose screen
// reads differently from the last (a question, a verdict, a reveal, a menu), the rows of the
// screen in logical order go into the page's polite live region.
//
// The screen holds Hebrew in display order: the bank tool laid each Hebrew line out right to left
// (the Unicode bidirectional algorithm, with the line's direction right to left), so that its
// cells read left to right show it as a reader sees it. Such a line is read back by walking its
// cells from the right: the Hebrew letters then come in the order written, the brackets that the
// layout mirrored are mirrored back, and each run of Latin letters and digits (with what stands
// between them), which the layout kept left to right inside the line, is turned back once more.
// That is the exact inverse for lines with no embedding inside an embedding, which is all that
// a bank line of Hebrew with English words or numbers in it makes. A row without Hebrew letters
// is English, shown as written. An option's label at a row's left, "(A)" to "(D)" and the bank's
// mark of the right one, "COR", is read first, and the Hebrew after it as a line of its own.
'use strict';

(function () {
  const region = document.getElementById('reading');
  const kHebrewLetter = /[\u05d0-\u05ea]/;
  const kLeftToRight = /[A-Za-z0-9]/;
  const kMirrored = { '(': ')', ')': '(', '<': '>', '>': '<', '[': ']', ']': '[', '{': '}', '}': '{' };
  // Box drawing, blocks and shades: the screen's frames and bars, nothing to read.
  const kFurniture = /[\u2500-\u25ff]/g;

  const kLabel = /^(\s*\([A-D]\)(?: COR)? )(.*)$/;

  // One row of the screen, from display order to logical order.
  function logicalOrder(row) {
    if (!kHebrewLetter.test(row)) return row;
    const label = row.match(kLabel);
    if (label) return label[1] + rightToLeft(label[2]);
    return rightToLeft(row);
  }

  // A line laid out right to left, read back.
  function rightToLeft(row) {
    const cells = [...row].reverse();
    let text = '';
    for (let i = 0; i < cells.length;) {
      if (!kLeftToRight.test(cells[i])) {
        text += kMirrored[cells[i]] || cells[i];
        ++i;
        continue;
      }
      let last = i;  // the run ends at its last Latin letter or digit before a Hebrew letter
      for (let j = i; j < cells.length && !kHebrewLetter.test(cells[j]); ++j) if (kLeftToRight.test(cells[j])) last = j;
      text += cells.slice(i, last + 1).reverse().join('');
      i = last + 1;
    }
    return text;
  }

  // The screen's text from the program's dump (a line of mode and cursor, then the 25 rows).
  function screenText(dump) {
    return dump.split('\n').slice(1, 26)
      .map((row) => logicalOrder(row.replace(kFurniture, ' ')).replace(/\s+/g, ' ').trim())
      .filter((row) => row)
      .join('\n');
  }

  let web = null;
  let entering = false;  // the last wait was number entry's: the digits it echoes are not read out
  let timer = 0;
  function update() {
    if (web.waitingForKey) {
      const text = screenText(web.dump());
      if (text !== region.textContent) region.textContent = text;
    }
  }
  // Read a little after the wait began, out of the way of the frame that shows the key.
  function waited() {
    if (!web.waitingForKey) return;
    const wasEntering = entering;
    entering = web.asking === 'number';
    if (entering && wasEntering) return;
    clearTimeout(timer);
    timer = setTimeout(update, 30);
  }

  window.lurmetaReading = { logicalOrder, screenText };  // for the page's tests
  addEventListener('lurmeta-ready', () => {
    web = window.lurmeta.program.web;
    web.onWait.push(waited);
  });
})();
