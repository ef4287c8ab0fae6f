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

function section(title, content, level = 'h3') {
  return element('section', { class: 'report-part' }, [element(level, { text: title }), content]);
}

function table(caption, keys, rows) {
  const head = element('tr', {}, keys.map(([, title]) => element('th', { scope: 'col', text: title })));
  const body = rows.map((row) => element('tr', {}, keys.map(([key]) => element('td', { text: row[key] ?? '' }))));
  // A table wider than a narrow window scrolls inside its own region, which
  // the keyboard can reach and scroll too.
  return element('div', { class: 'table-scroll', role: 'region', tabindex: '0', 'aria-label': caption }, [
    element('table', {}, [element('caption', { text: caption }), element('thead', {}, [head]), element('tbody', {}, body)])]);
}

const number = (value) => (value === null || value === undefined ? 'none' : String(value));

// The summary lines rigsplit-inspect prints above the sections.
function renderSummary(file) {
  const list = element('dl', { class: 'summary' });
  const add = (term, text) => list.append(element('dt', { text: term }), element('dd', { text }));
  // A file cut inside its header gives only the fields it holds.
  const held = (field) => file.header && field in file.header;
  add('kind', held('version') ? `${file.kind} version ${file.header.version}` : file.kind);
  if (file.header) {
    if (held('name')) add('name', `"${file.header.name}"`);
    add('size', `${file.sizeOnDisk} bytes on disk${held('eofOffset') ? `, Offset to EOF ${file.header.eofOffset}` : ''}`);
    if ('lodScale' in file.header) add('LOD', `scale ${number(file.header.lodScale)}, bias ${number(file.header.lodBias)}`);
    add('counts', Object.entries(file.header.counts || {}).map(([what, count]) => `${what} ${count}`).join(', '));
  } else {
    add('size', `${file.sizeOnDisk} bytes on disk`);
  }
  if (file.frames) add('frames', `${file.frames.count}, stride ${file.frames.stride} bytes`);
  return list;
}

// A bone of an MDS or MDX as the tree shows it: the fields after the name.
function boneForTree(bone) {
  const shown = { index: bone.index, name: `"${bone.name}"`, parent: bone.parent, length: number(bone.length) };
  if (bone.tag === true) {
    shown['tag bone'] = bone.tagIndex === null ? 'yes' : `becomes tag #${bone.tagIndex} on MDX bone ${number(bone.attachMdxBone)}`;
  } else if (bone.mdxIndex !== undefined && bone.mdxIndex !== null) {
    shown['MDX bone'] = bone.mdxIndex;
  }
  return shown;
}

function renderSurfaces(surfaces, bones) {
  const names = new Map((bones || []).map((bone) => [bone.index, bone.name]));
  return table(`${surfaces.length} surfaces`, [
    ['index', '#'], ['name', 'Name'], ['shader', 'Shader'], ['lodMinimum', 'LOD minimum'],
    ['vertices', 'Vertices'], ['triangles', 'Triangles'], ['weights', 'Weights'], ['boneReferences', 'Bone references'],
  ], surfaces.map((surface, index) => ({
    ...surface,
    index,
    weights: surface.weights ? `${surface.weights.total}, at most ${surface.weights.mostPerVertex} per vertex` : 'not read',
    boneReferences: `${surface.boneReferenceCount}: ` + (surface.boneReferences === null
      ? 'not read'
      : surface.boneReferences.map((bone) => (names.has(bone) ? `${bone} "${names.get(bone)}"` : String(bone))).join(', ')),
  })));
}

function renderTags(tags) {
  return table(`${tags.length} tags`, [['index', '#'], ['name', 'Name'], ['attachBone', 'Attach bone'], ['boneList', 'Bone list']],
    tags.map((tag, index) => ({ ...tag, index, boneList: tag.boneList.length ? tag.boneList.join(' ') : 'empty' })));
}

// The verdict and a WARNING: line per kind of warning, in the library's
// sentences (the command line prints the same).
function renderVerdict(file) {
  const nodes = [element('p', {
    class: file.verdict.fault ? 'verdict outcome error' : 'verdict outcome ok',
    text: file.sentences.verdict,
  })];
  for (const warning of file.sentences.warnings) {
    nodes.push(element('p', { class: 'outcome warning', text: warning }));
  }
  return element('div', { class: 'verdict-box', role: 'status' }, nodes);
}

const notProven = (sentence) => element('p', { text: sentence });

function renderFile(file) {
  const parts = [renderSummary(file)];
  if (file.header) {
    if (Array.isArray(file.skeleton)) {
      parts.push(section(`Skeleton: ${file.skeleton.length} bones`, renderSkeletonTree(file.skeleton.map(boneForTree)), 'h4'));
    } else if (file.sentences.skeleton) parts.push(notProven(file.sentences.skeleton));
    if (Array.isArray(file.surfaces)) parts.push(section('Surfaces', renderSurfaces(file.surfaces, file.skeleton), 'h4'));
    else if (file.sentences.surfaces) parts.push(notProven(file.sentences.surfaces));
    if (Array.isArray(file.tags)) parts.push(section('Tags', renderTags(file.tags), 'h4'));
    else if (file.sentences.tags) parts.push(notProven(file.sentences.tags));
  }
  parts.push(renderVerdict(file));
  const box = element('section', { class: 'report-file', 'aria-label': `Report on ${file.path}` },
    [element('h3', { text: `${file.path}: ${file.kind}` }), ...parts]);
  return box;
}

function renderPair(report, pair) {
  const mdm = report.files[pair.mdm].path;
  const mdx = report.files[pair.mdx].path;
  const lines = pair.sentences;
  const kind = !pair.compared ? 'warning' : pair.fits ? 'ok' : 'error';
  return element('section', { class: 'report-file pair', 'aria-label': `Pair check of ${mdm} with ${mdx}` }, [
    element('h3', { text: `Pair: ${mdm} with ${mdx}` }),
    element('div', { class: 'pair-box', role: 'status' }, lines.map((line) => element('p', { class: `outcome ${kind}`, text: line }))),
  ]);
}

// The one place where the inspect document becomes the page: per file the
// summary, the skeleton as a folding tree, the surfaces, the tags and the
// verdict with its warnings; then the pair check, and the skeletons drawn
// from dot (the graph --dot prints) when there is one. A document of another
// shape is shown part by part as its fields.
export async function renderInspectReport(area, report, dot = report.dot) {
  area.replaceChildren();
  if (Array.isArray(report.files)) {
    for (const file of report.files) area.append(renderFile(file));
    if (report.pair) area.append(renderPair(report, report.pair));
  } else {
    for (const [key, value] of Object.entries(report)) {
      if (key === 'dot') continue;
      const title = key.charAt(0).toUpperCase() + key.slice(1);
      if (key === 'skeleton' && Array.isArray(value)) area.append(section('Skeleton', renderSkeletonTree(value)));
      else area.append(section(title, renderValue(value)));
    }
  }
  const hasSkeleton = !Array.isArray(report.files) ? typeof dot === 'string'
    : report.files.some((file) => Array.isArray(file.skeleton));
  if (typeof dot === 'string' && hasSkeleton) {
    const picture = element('div', { class: 'graph-box' });
    area.append(section('Skeleton picture', picture));
    try {
      await renderDot(dot, picture);
    } catch (error) {
      picture.append(element('p', { class: 'outcome error', text: String(error.message || error) }));
    }
  }
}

// Inspects file (and pair, an MDX for an MDM, or null), each { name, bytes },
// into area, with the library rigsplit-inspect is built on.
export async function inspectFiles(rigsplit, area, file, pair) {
  const result = rigsplit.inspect(file.name, file.bytes, pair ? pair.name : '', pair ? pair.bytes : new Uint8Array());
  await renderInspectReport(area, JSON.parse(result.json), result.dot);
}

// For the browser test and for trying the renderers by hand from the console.
window.rigsplitInspect = { renderDot, renderSkeletonTree, renderInspectReport };
