// Reads a GIFT file with gift-pegjs and compares every question with what lurmeta-bank read from
// the same file (its `json` output): the title, the text, the four answers, which one is right, and
// every feedback. Exit status 1, with the differences, when they disagree.
'use strict';
const fs = require('fs');
const { parse } = require('gift-pegjs');

const [giftPath, jsonPath] = process.argv.slice(2);
let theirs;
try {
  theirs = parse(fs.readFileSync(giftPath, 'utf8')).filter((q) => q.type !== 'Category');
} catch (e) {
  const at = e.location ? `${e.location.start.line}:${e.location.start.column}: ` : '';
  console.error(`${giftPath}:${at}gift-pegjs cannot read it: ${e.message}`);
  process.exit(1);
}
const ours = JSON.parse(fs.readFileSync(jsonPath, 'utf8'));

// Text as both show it: the gap as one mark with a blank either side (gift-pegjs puts them there
// even before a comma), blanks run together, each paragraph trimmed.
const plain = (t) =>
  (t == null ? '' : typeof t === 'string' ? t : t.text)
    .replace(/[ \t]*_{3,}[ \t]*/g, ' ___ ')
    .split('\n')
    .map((p) => p.replace(/[ \t]+/g, ' ').trim())
    .join('\n');

const problems = [];
if (theirs.length !== ours.length) problems.push(`gift-pegjs read ${theirs.length} questions, lurmeta-bank ${ours.length}`);
for (let i = 0; i < Math.min(theirs.length, ours.length); ++i) {
  const t = theirs[i], o = ours[i];
  const say = (what, a, b) => {
    if (a !== b) problems.push(`question ${o.number}: ${what}: gift-pegjs ${JSON.stringify(a)}, lurmeta-bank ${JSON.stringify(b)}`);
  };
  say('type', t.type, 'MC');
  say('title', t.title || '', o.title);
  say('text', plain(t.stem), plain(o.text));
  say('general feedback', plain(t.globalFeedback), plain(o.general));
  const choices = t.choices || [];
  say('answers', choices.length, 4);
  choices.forEach((c, k) => {
    const a = o.answers[k] || {};
    say(`answer ${k + 1}`, plain(c.text), plain(a.text));
    say(`answer ${k + 1} right`, c.isCorrect, a.right);
    say(`answer ${k + 1} feedback`, plain(c.feedback), plain(a.feedback));
  });
}
if (problems.length) {
  console.error(problems.join('\n'));
  process.exit(1);
}
console.log(`${giftPath}: gift-pegjs reads all ${ours.length} questions as lurmeta-bank does`);
