// The Inspect tab: shows the JSON document rigsplit-inspect makes of a model
// file (or of an MDM with its MDX). renderInspectReport is the one place that
// turns that document into the page; the skeleton is drawn twice, as a tree
// that folds open and as a Graphviz picture of the same graph as --dot.
import { element } from './dom.js';

// The Graphviz renderer (vendor/viz.js, from the npm package @viz-js/viz,
// shipped in the site folder) is loaded on first use only: it is large, and
// the other tabs never need it.
let vizReady = null;
function viz() {
  if (vizReady === null) vizReady = import('./vendor/viz.js').then((module) => module.instance());
  return vizReady;
}

// Draws the DOT graph into container as an SVG picture. Throws what
// Graphviz reports when dot is not a graph it can read.
export async function renderDot(dot, container, label = 'The skeleton as a graph') {
  const svg = (await viz()).renderSVGElement(dot);
  svg.setAttribute('role', 'img');
  svg.setAttribute('aria-label', label);
  svg.classList.add('graph');
  container.replaceChildren(svg);
  return svg;
}

// The skeleton as nested lists whose branches fold open (<details>). bones is
// an array of { index, name, parent, ... }: parent is the index of the parent
// bone, and a bone whose parent is no bone of the array (-1 for the root) is
// shown at the top. Fields besides these three are shown after the name.
// Bones that no top bone reaches (a loop of parents, which a malformed file
// can hold) are listed at the top too, so that every bone appears once.
export function renderSkeletonTree(bones) {
  const byIndex = new Map(bones.map((bone) => [bone.index, bone]));
  const children = new Map();
  const tops = [];
  for (const bone of bones) {
    if (bone.parent !== bone.index && byIndex.has(bone.parent)) {
      if (!children.has(bone.parent)) children.set(bone.parent, []);
      children.get(bone.parent).push(bone);
    } else {
      tops.push(bone);
    }
  }
  const shown = new Set();
  const label = (bone) => {
    const extra = Object.entries(bone)
      .filter(([key]) => !['index', 'name', 'parent'].includes(key))
      .map(([key, value]) => `${key} ${typeof value === 'object' ? JSON.stringify(value) : value}`);
    const nodes = [element('span', { class: 'bone-index', text: `#${bone.index}` }), ` ${bone.name}`];
    if (extra.length > 0) nodes.push(' ', element('span', { class: 'bone-extra', text: extra.join(', ') }));
    return nodes;
  };
  const item = (bone) => {
    shown.add(bone.index);
    const kids = (children.get(bone.index) || []).filter((kid) => !shown.has(kid.index));
    if (kids.length === 0) return element('li', {}, [element('span', { class: 'leaf' }, label(bone))]);
    const list = element('ul', {}, []);
    const details = element('details', { open: '' }, [element('summary', {}, label(bone)), list]);
    for (const kid of kids) list.append(item(kid));
    return element('li', {}, [details]);
  };
  const root = element('ul', { class: 'skeleton-tree' });
  for (const bone of tops) root.append(item(bone));
  for (const bone of bones) if (!shown.has(bone.index)) root.append(item(bone));
  return root;
}

// A value of the document as page elements: an object as a list of its
// fields, an array of objects as a table, anything else as text.
function renderValue(value) {
  if (Array.isArray(value)) {
    if (value.length > 0 && value.every((row) => row !== null && typeof row === 'object' && !Array.isArray(row))) {
      const keys = [...new Set(value.flatMap((row) => Object.keys(row)))];
      const head = element('tr', {}, keys.map((key) => element('th', { scope: 'col', text: key })));
      const rows = value.map((row) => element('tr', {}, keys.map((key) => element('td', {}, [renderValue(row[key])]))));
      return element('div', { class: 'table-scroll' }, [
        element('table', {}, [element('thead', {}, [head]), element('tbody', {}, rows)])]);
    }
    return element('ul', {}, value.map((entry) => element('li', {}, [renderValue(entry)])));
  }
  if (value !== null && typeof value === 'object') {
    const list = element('dl', {});
    for (const [key, entry] of Object.entries(value)) {
      list.append(element('dt', { text: key }), element('dd', {}, [renderValue(entry)]));
    }
    return list;
  }
  return document.createTextNode(value === undefined || value === null ? '' : String(value));
}

function section(title, content) {
  return element('section', { class: 'report-part' }, [element('h3', { text: title }), content]);
}

// The one place where the inspect document becomes the page. Each part it
// holds gets a heading; the skeleton array becomes a tree, the DOT string a
// picture; any other part is shown as its fields.
export async function renderInspectReport(area, report) {
  area.replaceChildren();
  const named = { skeleton: 'Skeleton', dot: 'Skeleton picture' };
  for (const [key, value] of Object.entries(report)) {
    if (key === 'skeleton' && Array.isArray(value)) {
      area.append(section(named.skeleton, renderSkeletonTree(value)));
    } else if (key === 'dot' && typeof value === 'string') {
      const picture = element('div', { class: 'graph-box' });
      area.append(section(named.dot, picture));
      try {
        await renderDot(value, picture);
      } catch (error) {
        picture.append(element('p', { class: 'outcome error', text: String(error.message || error) }));
      }
    } else {
      const title = key.charAt(0).toUpperCase() + key.slice(1);
      area.append(section(title, renderValue(value)));
    }
  }
}

// Inspects file (and pair, an MDX for an MDM, or null), each { name, bytes },
// into area. The module's inspect function is to come; until then the tab
// says so.
export async function inspectFiles(rigsplit, area, file, pair) {
  if (typeof rigsplit.inspect !== 'function') {
    area.replaceChildren(element('p', {
      class: 'outcome warning', role: 'status',
      text: 'Inspecting is not part of this build of the page yet.',
    }));
    return;
  }
  const report = JSON.parse(rigsplit.inspect(file.bytes, pair ? pair.bytes : new Uint8Array()));
  await renderInspectReport(area, report);
}

// For the browser test and for trying the renderers by hand from the console.
window.rigsplitInspect = { renderDot, renderSkeletonTree, renderInspectReport };
