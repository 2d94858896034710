// The student's results on the page: a button beside the page's help opens a panel with the same
// summary as `lurmeta --results`, in Hebrew, with a chart; the record can be downloaded as the
// native record's file, or forgotten after a confirmation; "practise my mistakes" starts a review
// of the questions due. The figures come from the program (lurmeta.program.web.summary()), which
// reads the record kept in the browser.
'use strict';

(function () {
  const kSections = { A: 'חלק א', B: 'חלק ב', C: 'חלק ג' };
  const el = (tag, props, ...children) => {
    const node = Object.assign(document.createElement(tag), props || {});
    node.append(...children.filter((c) => c !== null && c !== undefined));
    return node;
  };
  const svgEl = (tag, attrs) => {
    const node = document.createElementNS('http://www.w3.org/2000/svg', tag);
    for (const [k, v] of Object.entries(attrs)) node.setAttribute(k, v);
    return node;
  };
  // "86% (12 מתוך 14)", as the Hebrew summary writes a share.
  const share = (right, all) => (all ? Math.floor((right * 100 + Math.floor(all / 2)) / all) + '% (' + right + ' מתוך ' + all + ')' : '-');

  const style = el('style', { textContent: `
    #results-panel { position: fixed; inset: 5vh 5vw; overflow: auto; background: #fff; color: #111; z-index: 10;
                     border: 2px solid #0000aa; padding: 1em 1.5em; font: 15px/1.5 sans-serif; direction: rtl; }
    #results-panel[hidden] { display: none; }
    #results-panel table { border-collapse: collapse; margin: 0.3em 0 1em; }
    #results-panel th, #results-panel td { border-bottom: 1px solid #ccc; padding: 0.15em 0.8em; text-align: right; }
    #results-panel td.line { direction: ltr; text-align: left; font-family: monospace; }
    #results-panel .actions { display: flex; gap: 0.6em; flex-wrap: wrap; margin-top: 1em; }
    #results-panel button, .progress-button { font: inherit; }
    #results-panel svg .all { fill: #0000aa; } #results-panel svg .recent { fill: #55aa55; }
  ` });
  document.head.append(style);

  const panel = el('section', { id: 'results-panel', hidden: true, lang: 'he', dir: 'rtl' });
  panel.setAttribute('role', 'dialog');
  panel.setAttribute('aria-label', 'התוצאות שלי');
  const body = el('div', { id: 'results-body' });
  const confirmBox = el('div', { id: 'results-confirm', hidden: true },
    el('p', { textContent: 'למחוק את כל התוצאות שנשמרו בדפדפן הזה? אי אפשר לבטל את המחיקה.' }),
    el('button', { type: 'button', id: 'results-forget-yes', textContent: 'כן, למחוק' }),
    ' ',
    el('button', { type: 'button', id: 'results-forget-no', textContent: 'ביטול' }));
  const actions = el('div', { className: 'actions' },
    el('button', { type: 'button', id: 'results-practise', textContent: 'תרגול הטעויות שלי' }),
    el('button', { type: 'button', id: 'results-download', textContent: 'הורדת הרשומה' }),
    el('button', { type: 'button', id: 'results-forget', textContent: 'מחיקת התוצאות שלי' }),
    el('button', { type: 'button', id: 'results-close', textContent: 'סגירה' }));
  panel.append(el('h1', { textContent: 'התוצאות שלי' }), body, confirmBox, actions);
  document.body.append(panel);

  // The chart: for each section two bars, the share right in all and over the last five runs.
  function chart(sections) {
    const w = 360, rowH = 34, h = sections.length * rowH + 24;
    // Laid out left to right, whatever the panel's direction: the labels stand at the right edge
    // and the bars grow from beside them to the left, as the Hebrew reads.
    const svg = svgEl('svg', { width: w, height: h, viewBox: `0 0 ${w} ${h}`, role: 'img', 'aria-label': 'חלק התשובות הנכונות',
                               direction: 'ltr', style: 'direction: ltr' });
    sections.forEach((s, k) => {
      const y = k * rowH + 4;
      const all = s.all ? s.right / s.all : 0, recent = s.recentAll ? s.recentRight / s.recentAll : 0;
      const label = svgEl('text', { x: w - 4, y: y + 18, 'text-anchor': 'end', 'font-size': 13 });
      label.textContent = kSections[s.section];
      svg.append(label,
        svgEl('rect', { class: 'all', x: w - 60 - 280 * all, y, width: 280 * all, height: 12 }),
        svgEl('rect', { class: 'recent', x: w - 60 - 280 * recent, y: y + 14, width: 280 * recent, height: 12 }));
    });
    const key = svgEl('text', { x: w - 4, y: h - 4, 'text-anchor': 'end', 'font-size': 12 });
    key.textContent = 'כחול: כל התשובות · ירוק: 5 ההרצות האחרונות';
    svg.append(key);
    return svg;
  }

  function table(head, rows, lineColumn) {
    return el('table', null,
      el('thead', null, el('tr', null, ...head.map((h) => el('th', { textContent: h })))),
      el('tbody', null, ...rows.map((r) => el('tr', null,
        ...r.map((c, k) => el('td', { textContent: String(c), className: k === lineColumn ? 'line' : '' }))))));
  }

  function draw() {
    const summary = window.lurmeta.program.web.summary();
    body.replaceChildren();
    if (!summary.banks.length) {
      body.append(el('p', { id: 'results-nothing', textContent: 'עדיין לא נשמרו תוצאות.' }));
      return;
    }
    for (const bank of summary.banks) {
      const part = el('div', { className: 'results-bank' });
      part.dataset.hash = bank.hash;
      part.append(el('h2', { textContent: 'מאגר ' + (bank.name ? bank.name + ' (' + bank.hash + ')' : bank.hash) +
                                           (bank.inUse ? ', המאגר שבשימוש' : '') }));
      part.append(el('h3', { textContent: 'תרגול: חלק התשובות הנכונות' }), chart(bank.sections),
        table(['חלק', 'כל התשובות', '5 ההרצות האחרונות', 'לא נענו'],
              bank.sections.map((s) => [kSections[s.section], share(s.right, s.all), share(s.recentRight, s.recentAll), s.unanswered])));
      part.append(el('h3', { textContent: 'בחינות: הציון הטוב ביותר והאחרון' }),
        bank.exams.length ? table(['בחינה', 'פעמים', 'הטוב', 'האחרון'], bank.exams.map((e) => [e.exam, e.taken, e.best, e.last]))
                          : el('p', { textContent: 'עדיין לא נבחנת' }));
      part.append(el('h3', { textContent: 'השאלות שטעית בהן הכי הרבה (בתרגול, בבחינות ובחזרה)' }),
        bank.missed.length ? table(['שאלה', 'טעית', 'מתוך', 'השורה הראשונה'],
                                   bank.missed.map((m) => [m.question, m.missed, m.answered, m.line]), 3)
                           : el('p', { textContent: 'אין' }));
      part.append(el('p', { className: 'results-review', textContent: bank.due || bank.later
        ? 'חזרה: ' + bank.due + ' לחזרה עכשיו, ' + bank.later + ' אחר כך' + (bank.next ? '; הבאה ב-' + bank.next : '')
        : 'חזרה: אין שאלות לחזרה' }));
      body.append(part);
    }
  }

  function open() {
    confirmBox.hidden = true;
    draw();
    panel.hidden = false;
    document.getElementById('results-close').focus();
  }
  function close() {
    panel.hidden = true;
    if (window.lurmeta.canvas) window.lurmeta.canvas.focus();
  }

  // The record as the native program keeps it, saved as results.tsv.
  function download() {
    const text = window.lurmeta.program.web.recordText();
    const link = el('a', { href: URL.createObjectURL(new Blob([text], { type: 'text/tab-separated-values' })), download: 'results.tsv' });
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 0);
  }

  function practise() {
    close();
    const notice = document.getElementById('notice');
    if (notice) notice.hidden = true;
    window.lurmeta.state = 'running';
    window.lurmeta.program.web.startReview();
    if (window.lurmeta.canvas) window.lurmeta.canvas.focus();
  }

  document.getElementById('results-close').addEventListener('click', close);
  document.getElementById('results-download').addEventListener('click', download);
  document.getElementById('results-practise').addEventListener('click', practise);
  document.getElementById('results-forget').addEventListener('click', () => {
    confirmBox.hidden = false;
    document.getElementById('results-forget-no').focus();
  });
  document.getElementById('results-forget-no').addEventListener('click', () => { confirmBox.hidden = true; });
  document.getElementById('results-forget-yes').addEventListener('click', () => {
    window.lurmeta.program.web.forgetRecord();
    confirmBox.hidden = true;
    draw();
  });
  panel.addEventListener('keydown', (e) => {
    e.stopPropagation();  // keys in the panel are not the drill's
    if (e.key === 'Escape') close();
  });

  // The two buttons, beside the page's help button where the page has one.
  const results = el('button', { type: 'button', id: 'results-button', className: 'progress-button', textContent: 'התוצאות שלי', lang: 'he' });
  const mistakes = el('button', { type: 'button', id: 'practise-button', className: 'progress-button', textContent: 'תרגול הטעויות שלי', lang: 'he' });
  results.addEventListener('click', () => (window.lurmeta && window.lurmeta.program ? open() : null));
  mistakes.addEventListener('click', () => (window.lurmeta && window.lurmeta.program ? practise() : null));
  const help = document.querySelector('button#help-button, button#help, button[aria-controls="help"]');
  const bar = help && help.parentElement ? help.parentElement : document.querySelector('#toolbar, footer') || document.body;
  if (help && help.parentElement === bar) help.after(results, mistakes);
  else bar.append(results, mistakes);
})();
