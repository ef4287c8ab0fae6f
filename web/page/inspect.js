// The Inspect tab: shows the JSON document rigsplit-inspect makes of a model
// file (or of an MDM with its MDX). renderInspectReport is the one place that
// turns that document into the page; the skeleton is drawn twice, as a tree
// that folds open and as a Graphviz picture of the same graph as --dot.
import { element } from './dom.js';

// The Graphviz renderer (vendor/viz.js, from the npm package @viz-js/viz,
// shipped in the site folder) is loaded on first use only: it is large, and
// the other tabs never need it. The offline page carries it inside itself
// (base64, in the element #viz-source) as a script that defines Viz.
let vizReady = null;
function loadEmbeddedViz(embedded) {
  const bytes = Uint8Array.from(atob(embedded.textContent.trim()), (c) => c.charCodeAt(0));
  const script = document.createElement('script');
  script.textContent = new TextDecoder().decode(bytes);
  document.head.append(script);
  return window.Viz.instance();
}
function viz() {
  if (vizReady === null) {
    const embedded = document.getElementById('viz-source');
    vizReady = embedded ? loadEmbeddedViz(embedded) : import('./vendor/viz.js').then((module) => module.instance());
  }
  return vizReady;
}

// Draws the DOT graph into container as an SVG picture and returns the
// picture's text, an SVG file of its own. Throws what Graphviz reports when
// dot is not a graph it can read.
export async function renderDot(dot, container, label = 'The skeleton as a graph') {
  const text = (await viz()).renderString(dot, { format: 'svg' });
  const parsed = new DOMParser().parseFromString(text, 'image/svg+xml').documentElement;
  const svg = document.importNode(parsed, true);
  svg.setAttribute('role', 'img');
  svg.setAttribute('aria-label', label);
  svg.classList.add('graph');
  container.replaceChildren(svg);
  return text;
}

// Zoom buttons for the picture in box (a scrolling region): it starts fitted
// to the width; zooming keeps the middle of the view in place, and a drag
// with the mouse or a finger moves the picture, as the scroll bars and the
// arrow keys do.
function makeZoomable(box, svg) {
  const naturalWidth = svg.width.baseVal.value || svg.getBoundingClientRect().width;
  let zoom = null;  // null: fitted to the width
  const readout = element('span', { class: 'zoom-readout', 'aria-live': 'polite', text: 'Fitted to the width' });
  const apply = (next) => {
    const middleX = (box.scrollLeft + box.clientWidth / 2) / Math.max(box.scrollWidth, 1);
    const middleY = (box.scrollTop + box.clientHeight / 2) / Math.max(box.scrollHeight, 1);
    zoom = next;
    box.classList.toggle('zoomed', zoom !== null);
    svg.style.width = zoom === null ? '' : `${Math.round(naturalWidth * zoom)}px`;
    readout.textContent = zoom === null ? 'Fitted to the width' : `${Math.round(zoom * 100)} percent`;
    box.scrollLeft = middleX * box.scrollWidth - box.clientWidth / 2;
    box.scrollTop = middleY * box.scrollHeight - box.clientHeight / 2;
  };
  const current = () => (zoom === null ? svg.getBoundingClientRect().width / naturalWidth : zoom);
  const button = (text, action) => {
    const node = element('button', { type: 'button', class: 'secondary', text });
    node.addEventListener('click', action);
    return node;
  };
  const tools = element('div', { class: 'graph-tools', role: 'group', 'aria-label': 'Size of the picture' }, [
    button('Zoom out', () => apply(Math.max(current() / 1.5, 0.1))),
    button('Zoom in', () => apply(Math.min(current() * 1.5, 8))),
    button('Fit to the width', () => apply(null)),
    readout,
  ]);
  let drag = null;
  box.addEventListener('pointerdown', (event) => {
    if (event.button !== 0 || zoom === null) return;
    drag = { x: event.clientX, y: event.clientY, left: box.scrollLeft, top: box.scrollTop };
    box.setPointerCapture(event.pointerId);
    box.classList.add('dragging');
  });
  box.addEventListener('pointermove', (event) => {
    if (drag === null) return;
    box.scrollLeft = drag.left - (event.clientX - drag.x);
    box.scrollTop = drag.top - (event.clientY - drag.y);
  });
  const stop = () => {
    drag = null;
    box.classList.remove('dragging');
  };
  box.addEventListener('pointerup', stop);
  box.addEventListener('pointercancel', stop);
  return tools;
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
      const rows = value.map((row) => element('tr', {},
        keys.map((key) => element('td', { 'data-label': key }, [renderValue(row[key])]))));
      return element('div', { class: 'table-scroll' }, [
        element('table', { class: 'cards' }, [element('thead', {}, [head]), element('tbody', {}, rows)])]);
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
  const body = rows.map((row) => element('tr', {},
    keys.map(([key, title]) => element('td', { 'data-label': title, text: row[key] ?? '' }))));
  // On a narrow window each row becomes a card of its own (style.css); a
  // table wider than the window scrolls inside its own region, which the
  // keyboard can reach and scroll too.
  return element('div', { class: 'table-scroll', role: 'region', tabindex: '0', 'aria-label': caption }, [
    element('table', { class: 'cards' }, [
      element('caption', { text: caption }), element('thead', {}, [head]), element('tbody', {}, body)])]);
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
// from dot (the graph --dot prints) when there is one, with buttons to zoom
// it. A document of another shape is shown part by part as its fields.
// Returns the picture as SVG text, or null when there is none.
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
  if (typeof dot !== 'string' || !hasSkeleton) return null;
  const picture = element('div', {
    class: 'graph-box', role: 'region', tabindex: '0',
    'aria-label': 'Skeleton picture: scroll, or drag it once zoomed, to move around',
  });
  const part = section('Skeleton picture', picture);
  area.append(part);
  try {
    const svgText = await renderDot(dot, picture);
    part.insertBefore(makeZoomable(picture, picture.querySelector('svg')), picture);
    return svgText;
  } catch (error) {
    picture.append(element('p', { class: 'outcome error', text: String(error.message || error) }));
    return null;
  }
}

// Shows the inspection result ({ json, document, dot }: the report with its
// names escaped for showing, the document --json prints and the graph --dot
// prints) of the file named name in area, with downloads of the report as
// JSON and as DOT and of the picture as SVG. link(bytes, name, type, text)
// makes a download link.
export async function inspectFiles(area, result, name, link) {
  const stem = name.lastIndexOf('.') > 0 ? name.slice(0, name.lastIndexOf('.')) : name;
  const svgText = await renderInspectReport(area, JSON.parse(result.json), result.dot);
  const downloads = element('ul', { class: 'downloads' });
  area.prepend(section('Save this report', downloads));
  const add = (bytes, file, type, what) => downloads.append(element('li', {}, [link(bytes, file, type, `${what} (${file})`)]));
  add(result.document, `${stem}.json`, 'application/json', 'The report as JSON');
  add(result.dot, `${stem}.dot`, 'text/vnd.graphviz', 'The skeleton graph as DOT');
  if (svgText !== null) {
    add(svgText, `${stem}.svg`, 'image/svg+xml', 'The skeleton picture as SVG');
    const open = link(svgText, `${stem}.svg`, 'image/svg+xml', 'Open the picture full size');
    open.removeAttribute('download');
    open.target = '_blank';
    open.rel = 'noopener';
    const tools = area.querySelector('.graph-tools');
    if (tools) tools.append(open);
  }
}

// For the browser test and for trying the renderers by hand from the console.
window.rigsplitInspect = { renderDot, renderSkeletonTree, renderInspectReport };
