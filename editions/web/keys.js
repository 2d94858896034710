// The page's touch keys and its help, and the keyboard kept for the drill: a tap on a key sends
// what the keyboard's key of that name sends, the digits show while the drill asks for a digit
// (the main menu's choice, an exam's number), and whatever is clicked or tapped, the keys typed next go to the drill.
'use strict';

(function () {
  const canvas = document.getElementById('screen');
  const notice = document.getElementById('notice');
  const help = document.getElementById('help');
  const keys = document.getElementById('keys');
  const digits = document.getElementById('digit-keys');
  let web = null;  // the program's page side, once it has loaded

  // The drill's screen takes the keys again, unless a dialog or panel of the page, or its notice,
  // has them.
  function refocus() {
    if (document.querySelector('dialog[open], [role="dialog"]:not([hidden])') || !notice.hidden) return;
    if (document.activeElement !== canvas) canvas.focus({ preventScroll: true });
  }

  function press(button) {
    if (!web || !button.dataset.key) return;
    web.press(button.dataset.key);
    button.classList.add('down');
    setTimeout(() => button.classList.remove('down'), 120);
  }

  // A key goes on the finger's touch (or the mouse's press), not on its lift: the drill answers at
  // once. The press's default is kept from moving the focus or starting a zoom or a selection.
  keys.addEventListener('pointerdown', (e) => {
    const button = e.target.closest('button[data-key]');
    if (!button) return;
    e.preventDefault();
    press(button);
  });
  // A click without a pointer's press before it: a screen reader or switch access pressed it.
  keys.addEventListener('click', (e) => {
    const button = e.target.closest('button[data-key]');
    if (button && e.detail === 0) press(button);
    refocus();
  });
  keys.addEventListener('contextmenu', (e) => e.preventDefault());  // a long press is a press

  // The digits while the drill asks for a choice of the main menu or an exam's number.
  function showDigits() { digits.hidden = !(web.waitingForKey && (web.asking === 'menu' || web.asking === 'number')); }

  document.getElementById('help-button').addEventListener('click', () => help.showModal());
  help.addEventListener('close', refocus);

  // Wherever a click or a tap lands (the heading, the bank's line, the page's blank), the drill
  // keeps the keyboard; a file chooser gives it back when it closes.
  document.addEventListener('click', () => setTimeout(refocus));
  document.getElementById('bank-files').addEventListener('cancel', refocus);
  document.getElementById('bank-files').addEventListener('change', () => setTimeout(refocus));
  addEventListener('focus', refocus);

  // No scrolling of the page while drilling (a finger that slides off a key), except inside the
  // help and the notice, which may be longer than a phone's screen.
  document.addEventListener('touchmove', (e) => {
    if (!(e.target instanceof Element && e.target.closest('dialog, #notice'))) e.preventDefault();
  }, { passive: false });

  addEventListener('lurmeta-ready', () => {
    web = window.lurmeta.program.web;
    web.onWait.push(showDigits);
  });
})();
