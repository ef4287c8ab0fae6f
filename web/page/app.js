// The page: tabs, file fields, and one handler per operation. Each operation
// is a call into the WebAssembly module (rigsplit.js), which runs rigsplit
// itself on copies of the chosen files and hands back what it printed, each
// error and warning it reported, and the files it made. The page only shows
// that: the sentences in it are the console tool's, and a run the tool
// refused offers no download.
import createRigsplit from './rigsplit.js';
import { element } from './dom.js';
import { inspectFiles } from './inspect.js';

const logDecoder = new TextDecoder('utf-8');

// ---- Tabs: arrow keys move between them, as in any tab list. ----

function setUpTabs() {
  const tabs = Array.from(document.querySelectorAll('[role="tab"]'));
  const select = (tab, focus) => {
    for (const other of tabs) {
      const selected = other === tab;
      other.setAttribute('aria-selected', String(selected));
      other.tabIndex = selected ? 0 : -1;
      document.getElementById(other.getAttribute('aria-controls')).hidden = !selected;
    }
    if (focus) tab.focus();
  };
  tabs.forEach((tab, index) => {
    tab.addEventListener('click', () => select(tab, false));
    tab.addEventListener('keydown', (event) => {
      const moves = { ArrowRight: index + 1, ArrowLeft: index - 1, Home: 0, End: tabs.length - 1 };
      if (!(event.key in moves)) return;
      event.preventDefault();
      select(tabs[(moves[event.key] + tabs.length) % tabs.length], true);
    });
  });
}

// ---- File fields: a dropped file goes into the field's file input. ----

function setUpDropZones() {
  for (const zone of document.querySelectorAll('.drop')) {
    const input = zone.querySelector('input[type="file"]');
    zone.addEventListener('dragover', (event) => {
      event.preventDefault();
      zone.classList.add('dragging');
    });
    zone.addEventListener('dragleave', () => zone.classList.remove('dragging'));
    zone.addEventListener('drop', (event) => {
      event.preventDefault();
      zone.classList.remove('dragging');
      const file = event.dataTransfer.files[0];
      if (!file) return;
      const transfer = new DataTransfer();
      transfer.items.add(file);
      input.files = transfer.files;
      input.dispatchEvent(new Event('change', { bubbles: true }));
    });
  }
}

async function readFile(input) {
  const file = input.files[0];
  return { name: file.name, bytes: new Uint8Array(await file.arrayBuffer()) };
}

// "body.mds" -> "body"; a name without an extension stays whole.
function baseName(name) {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

// ---- Results ----

// The lines of one kind ('error' or 'warning') that a run reported, each as
// the console prints it.
function reportedLines(result, kind) {
  return result.messages.filter((message) => message.kind === kind).map((message) => message.line);
}

function sentenceList(sentences) {
  return element('ul', {}, sentences.map((sentence) => element('li', {}, [element('code', { text: sentence })])));
}

// Download links of the previous run of each result area, released when the
// area shows a new outcome.
const shownLinks = new WeakMap();

function clearResult(area) {
  for (const url of shownLinks.get(area) || []) URL.revokeObjectURL(url);
  shownLinks.delete(area);
  area.replaceChildren();
}

function showMessage(area, text, kind = 'error') {
  clearResult(area);
  area.append(element('p', { class: `outcome ${kind}`, role: kind === 'error' ? 'alert' : 'status', text }));
}

// Shows a run: its outcome, its downloads (the outputs, named by the page),
// and the whole log it printed. downloads is [{ file, name }], file being the
// name the run gave the output.
function showRun(area, result, downloads, runNames) {
  clearResult(area);
  const log = logDecoder.decode(result.log);
  const warnings = reportedLines(result, 'warning');
  if (result.completed) {
    area.append(element('p', { class: 'outcome ok', role: 'status', text: 'Done. Your files:' }));
    const urls = [];
    const list = element('ul', { class: 'downloads' });
    for (const { file, name } of downloads) {
      const bytes = result.files[file];
      const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
      urls.push(url);
      const link = element('a', { href: url, download: name, text: `Download ${name}` });
      list.append(element('li', {}, [link, ` (${bytes.length.toLocaleString('en')} bytes)`]));
    }
    shownLinks.set(area, urls);
    area.append(list);
  } else {
    const box = element('div', { class: 'outcome error', role: 'alert' });
    box.append(element('p', { text: 'rigsplit refused this, so there is nothing to download:' }));
    box.append(sentenceList(reportedLines(result, 'error')));
    area.append(box);
  }
  if (warnings.length > 0) {
    const box = element('div', { class: 'outcome warning' });
    box.append(element('p', { text: 'Warnings:' }), sentenceList(warnings));
    area.append(box);
  }
  const details = element('details', { class: 'log' });
  details.append(element('summary', { text: 'What rigsplit printed' }));
  details.append(element('p', { class: 'hint', text: `Inside the page the files are named ${runNames}.` }));
  details.append(element('pre', { text: log }));
  area.append(details);
}

// A whole number from the field, or null.
function wholeNumber(input, max) {
  const text = input.value.trim();
  if (!/^-?\d+$/.test(text)) return null;
  const value = Number(text);
  return Number.isSafeInteger(value) && Math.abs(value) <= max ? value : null;
}

// Runs an operation once the browser has shown the "Working" line. A fault
// of the page itself (not a refusal by rigsplit, which is a result) rejects.
function runSoon(area, work) {
  showMessage(area, 'Working…', 'busy');
  return new Promise((resolve, reject) => setTimeout(() => {
    try {
      resolve(work());
    } catch (error) {
      reject(error);
    }
  }, 30));
}

// ---- Operations ----

// Runs handler when the form is sent; the outcome of the previous run, and
// its downloads, go at once.
function onSubmit(form, area, handler) {
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    clearResult(area);
    handler().catch((error) => showMessage(area, `The page failed to run this: ${error}`));
  });
}

function setUpConvert(rigsplit) {
  const form = document.getElementById('convert-form');
  const mdsInput = document.getElementById('convert-mds');
  const frameInput = document.getElementById('convert-frame');
  const range = document.getElementById('convert-frame-range');
  const area = document.getElementById('convert-result');

  mdsInput.addEventListener('change', async () => {
    clearResult(area);
    if (!mdsInput.files[0]) {
      range.textContent = 'Choose an MDS to see its frames.';
      return;
    }
    const head = new Uint8Array(await mdsInput.files[0].slice(0, rigsplit.mdsHeaderSize).arrayBuffer());
    const frames = rigsplit.mdsFrameCount(head);
    if (frames > 0) {
      frameInput.max = String(frames - 1);
      if (!(Number(frameInput.value) <= frames - 1)) frameInput.value = '0';
      range.textContent = `This MDS has ${frames} frame${frames === 1 ? '' : 's'}: choose 0 to ${frames - 1}.`;
    } else {
      frameInput.removeAttribute('max');
      range.textContent = frames < 0
        ? 'This file does not begin like an MDS; converting it shows what rigsplit says.'
        : `This MDS says it has ${frames} frames.`;
    }
  });

  onSubmit(form, area, async () => {
    if (!mdsInput.files[0]) return showMessage(area, 'Choose an MDS file first.');
    const baseFrame = wholeNumber(frameInput, 2147483647);
    if (baseFrame === null) return showMessage(area, 'The base frame is a whole number.');
    const mds = await readFile(mdsInput);
    const report = document.getElementById('convert-report').checked;
    const result = await runSoon(area, () => rigsplit.convert(mds.bytes, baseFrame, report));
    const name = baseName(mds.name);
    showRun(area, result, [
      { file: 'model.mdm', name: `${name}.mdm` },
      { file: 'model.mdx', name: `${name}.mdx` },
    ], 'model.mds, model.mdm and model.mdx');
  });
}

// An edit of a source file by a reference file (MODE 4 and 5).
function setUpReplace(rigsplit, id, call, extension, suffix) {
  const form = document.getElementById(`${id}-form`);
  const sourceInput = document.getElementById(`${id}-source`);
  const referenceInput = document.getElementById(`${id}-reference`);
  const area = document.getElementById(`${id}-result`);
  onSubmit(form, area, async () => {
    if (!sourceInput.files[0]) return showMessage(area, `Choose the ${extension.toUpperCase()} to edit first.`);
    if (!referenceInput.files[0]) return showMessage(area, `Choose the reference ${extension.toUpperCase()} first.`);
    const source = await readFile(sourceInput);
    const reference = await readFile(referenceInput);
    const result = await runSoon(area, () => call(source.bytes, reference.bytes));
    showRun(area, result, [{ file: `edited.${extension}`, name: `${baseName(source.name)}_${suffix}.${extension}` }],
      `source.${extension}, reference.${extension} and edited.${extension}`);
  });
}

// A rescale (MODE 6 and 7); the output is named after the source and the scale.
function setUpRescale(rigsplit, id, call, extension) {
  const form = document.getElementById(`${id}-form`);
  const sourceInput = document.getElementById(`${id}-source`);
  const percentInput = document.getElementById(`${id}-percent`);
  const area = document.getElementById(`${id}-result`);
  onSubmit(form, area, async () => {
    if (!sourceInput.files[0]) return showMessage(area, `Choose the ${extension.toUpperCase()} to rescale first.`);
    const percent = wholeNumber(percentInput, 2147483647);
    if (percent === null || percent < 0) {
      return showMessage(area, 'The scale is a whole number of percent, 0 or more.');
    }
    const source = await readFile(sourceInput);
    const result = await runSoon(area, () => call(source.bytes, percent));
    showRun(area, result, [{ file: `edited.${extension}`, name: `${baseName(source.name)}_${percent}.${extension}` }],
      `source.${extension} and edited.${extension}`);
  });
}

function setUpInspect(rigsplit) {
  const form = document.getElementById('inspect-form');
  const area = document.getElementById('inspect-result');
  onSubmit(form, area, async () => {
    const fileInput = document.getElementById('inspect-file');
    const pairInput = document.getElementById('inspect-pair');
    if (!fileInput.files[0]) return showMessage(area, 'Choose a model file first.');
    const file = await readFile(fileInput);
    const pair = pairInput.files[0] ? await readFile(pairInput) : null;
    await inspectFiles(rigsplit, area, file, pair);
  });
}

async function start() {
  setUpTabs();
  setUpDropZones();
  const loading = document.getElementById('loading');
  let rigsplit;
  try {
    rigsplit = await createRigsplit();
  } catch (error) {
    loading.textContent = `The converter could not be loaded: ${error}`;
    loading.classList.add('error');
    return;
  }
  setUpConvert(rigsplit);
  setUpReplace(rigsplit, 'tags', rigsplit.replaceTags, 'mdm', 'tags');
  setUpReplace(rigsplit, 'bones', rigsplit.replaceBones, 'mdx', 'bones');
  setUpRescale(rigsplit, 'rescale-mdm', rigsplit.rescaleMdm, 'mdm');
  setUpRescale(rigsplit, 'rescale-mdx', rigsplit.rescaleMdx, 'mdx');
  setUpInspect(rigsplit);
  for (const button of document.querySelectorAll('button.run')) button.disabled = false;
  loading.textContent = 'Ready.';
  document.body.dataset.ready = 'true';
}

start();
