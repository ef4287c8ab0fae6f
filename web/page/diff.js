// The Diff tab: what differs between two model files of one kind, as
// rigsplit-inspect --diff shows it. The library makes both the text (names
// escaped as the console prints them) and the JSON document; the page shows
// the verdict and a count per part of the file from the document, and the
// text itself, a line per record, with its added and removed records marked.
import { element } from './dom.js';

// How many changes each part of the document holds, in the order the text
// shows them; parts the files' kind does not have are left out.
function partCounts(diff) {
  const counts = [];
  const add = (part, count) => { if (count > 0) counts.push(`${part} ${count}`); };
  add('header fields', (diff.header || []).length);
  if (diff.skeleton) {
    add('bones', diff.skeleton.bones.filter((bone) => bone.presence !== 'both' || bone.changes.length > 0).length);
  }
  add('surfaces', (diff.surfaces || []).length);
  add('tags', (diff.tags || []).length);
  if (diff.frames) add('frame fields and records', diff.frames.changes.length + diff.frames.records.length);
  return counts;
}

// The verdict: the same, different (with a count per part), or not compared
// and why (trouble, the library's sentence with names escaped).
function renderVerdict(diff, trouble) {
  if (!diff.compared) {
    return element('p', { class: 'outcome warning', role: 'status', text: `Not compared: ${trouble}` });
  }
  const kind = diff.before.kind;
  if (diff.same) {
    return element('p', { class: 'outcome ok', role: 'status', text: `The same in every field of the ${kind} format.` });
  }
  const counts = partCounts(diff);
  return element('p', {
    class: 'outcome changed', role: 'status',
    text: `The two ${kind} files differ${counts.length ? `: ${counts.join(', ')}` : ''}.`,
  });
}

// The text as the console prints it, each line in a span of its own so that
// the records only one file has ("+ " after the new file, "- " before the
// old one) stand out.
function renderText(text, id) {
  const pre = element('pre', { class: 'diff-text', tabindex: '0', 'aria-labelledby': id });
  for (const line of text.split('\n').slice(0, -1)) {
    const marker = line.match(/^(\+\+\+|---|\s*[+-]) /);
    const kind = !marker ? '' : marker[1].trim() === '+' ? 'added' : marker[1].trim() === '-' ? 'removed' : 'file';
    pre.append(element('span', kind ? { class: kind } : {}, [line]), '\n');
  }
  return pre;
}

// Shows the diff result ({ json, text, trouble }) of before and after in
// area: the verdict, the text with a copy button (copyable(title, label,
// node, text)), and downloads of the text and the JSON (link(bytes, name,
// type, text)).
export function renderDiff(area, result, names, { link, copyable }) {
  const diff = JSON.parse(result.json);
  area.append(renderVerdict(diff, result.trouble));
  if (!diff.compared) return;
  const stem = (name) => (name.lastIndexOf('.') > 0 ? name.slice(0, name.lastIndexOf('.')) : name);
  const file = `${stem(names[0])}-${stem(names[1])}`;
  const downloads = element('ul', { class: 'downloads' }, [
    element('li', {}, [link(result.text, `${file}.diff.txt`, 'text/plain', `The differences as text (${file}.diff.txt)`)]),
    element('li', {}, [link(result.json, `${file}.diff.json`, 'application/json', `The differences as JSON (${file}.diff.json)`)]),
  ]);
  const id = `${area.id}-text`;
  area.append(copyable('What differs', 'Copy the differences', renderText(result.text, id), result.text, id), downloads);
}
