// The page: tabs, file fields, and one handler per operation. Each operation
// is a call into the WebAssembly module, which runs rigsplit itself on copies
// of the chosen files in the page's worker (runner.js) and hands back what it
// printed, each error and warning it reported, and the files it made. The
// page only shows that: the sentences in it are the console tool's, and a run
// the tool refused offers no download.
import { element } from './dom.js';
import { renderDiff } from './diff.js';
import { inspectFiles } from './inspect.js';
import { call, startRunner } from './runner.js';

const logDecoder = new TextDecoder('utf-8');

// ---- Tabs: arrow keys move between them, as in any tab list; the address
// names the open tab (#edit), so that a reload or a shared link opens it. ----

function setUpTabs() {
  const tabs = Array.from(document.querySelectorAll('[role="tab"]'));
  const tabNamed = (hash) => tabs.find((tab) => `#${tab.id.replace(/^tab-/, '')}` === hash);
  const select = (tab, focus) => {
    for (const other of tabs) {
      const selected = other === tab;
      other.setAttribute('aria-selected', String(selected));
      other.tabIndex = selected ? 0 : -1;
      document.getElementById(other.getAttribute('aria-controls')).hidden = !selected;
    }
    const hash = `#${tab.id.replace(/^tab-/, '')}`;
    if (location.hash !== hash) history.replaceState(null, '', hash);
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
  // Another address of the page's (#panels, the skip link's) leaves the tab.
  window.addEventListener('hashchange', () => {
    const tab = tabNamed(location.hash);
    if (tab) select(tab, false);
  });
  const opened = tabNamed(location.hash);
  if (opened) select(opened, false);
}

// ---- File fields: a dropped file goes into the field's file input. ----

// Puts file (a File) into the file input, as choosing it would.
function putFile(input, file) {
  const transfer = new DataTransfer();
  transfer.items.add(file);
  input.files = transfer.files;
  input.dispatchEvent(new Event('change', { bubbles: true }));
}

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
      if (file) putFile(input, file);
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

const byteCount = (count) => `${count.toLocaleString('en')} bytes`;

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

// A link that downloads bytes (or text) as name; its URL is released with
// the area's next outcome.
function downloadLink(area, bytes, name, type, text = `Download ${name}`) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  if (!shownLinks.has(area)) shownLinks.set(area, []);
  shownLinks.get(area).push(url);
  return element('a', { href: url, download: name, text });
}

function showMessage(area, text, kind = 'error') {
  clearResult(area);
  area.append(element('p', { class: `outcome ${kind}`, role: kind === 'error' ? 'alert' : 'status', text }));
}

// Copies text to the clipboard; the page's own fallback where the browser
// keeps the clipboard from pages (an address that is not secure).
async function copyText(text) {
  if (navigator.clipboard && window.isSecureContext) {
    await navigator.clipboard.writeText(text);
    return;
  }
  const box = element('textarea', { readonly: '', 'aria-hidden': 'true', class: 'offscreen' });
  box.value = text;
  document.body.append(box);
  box.select();
  const copied = document.execCommand('copy');
  box.remove();
  if (!copied) throw new Error('the browser did not allow it');
}

// A text of its own under its title, with a button (labelled copyLabel)
// that copies it; shown is the element that shows it, a <pre> of the text
// when there is none.
function copyableText(title, copyLabel, text, id, shown = null) {
  const said = element('span', { class: 'copied', role: 'status' });
  const button = element('button', { type: 'button', class: 'secondary', text: copyLabel });
  button.addEventListener('click', async () => {
    said.textContent = '';
    try {
      await copyText(text);
      said.textContent = 'Copied.';
    } catch (error) {
      said.textContent = `Not copied: ${error.message || error}. Select the text and copy it yourself.`;
    }
  });
  return element('section', { class: 'copyable', 'aria-labelledby': id }, [
    element('div', { class: 'copyable-head' }, [element('h3', { id, text: title }), button, said]),
    shown || element('pre', { tabindex: '0', 'aria-labelledby': id, text }),
  ]);
}

// Shows a run: its outcome, its downloads (the outputs, named by the page),
// the MDM report when there is one, and the whole log it printed. downloads
// is [{ file, name }], file being the name the run gave the output.
function showRun(area, result, downloads, runNames) {
  clearResult(area);
  const log = logDecoder.decode(result.log);
  const warnings = reportedLines(result, 'warning');
  if (result.completed) {
    area.append(element('p', { class: 'outcome ok', role: 'status', text: 'Done. Your files:' }));
    const list = element('ul', { class: 'downloads' });
    for (const { file, name } of downloads) {
      const bytes = result.files[file];
      const link = downloadLink(area, bytes, name, 'application/octet-stream');
      list.append(element('li', {}, [link, ` (${byteCount(bytes.length)})`]));
    }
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
  if (result.report) {
    area.append(copyableText('Report of the new MDM', 'Copy the report', logDecoder.decode(result.report), `${area.id}-report`));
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

// ---- Runs ----

// What a run is doing, shown in its result area as it goes: the page reads
// the files, the worker runs and gathers, the page makes the downloads.
function showProgress(area, text) {
  let line = area.querySelector('.outcome.busy');
  if (!line) {
    clearResult(area);
    line = element('p', { class: 'outcome busy', role: 'status' }, [
      element('progress', { 'aria-hidden': 'true' }), element('span', {})]);
    area.append(line);
  }
  line.lastChild.textContent = text;
}

// Runs the form's operation when the form is sent. The form's button stays
// disabled (and a second submit is ignored) until the run has ended; the
// previous outcome, and its downloads, go at once. handler(progress) gets a
// function that shows what the run is doing. A fault of the page itself
// (not a refusal by rigsplit, which is a result) is shown as such.
function onSubmit(form, area, handler) {
  const button = form.querySelector('button[type="submit"]');
  let running = false;
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    if (running) return;
    running = true;
    const hadFocus = document.activeElement === button;
    button.disabled = true;
    form.setAttribute('aria-busy', 'true');
    clearResult(area);
    try {
      await handler((text) => showProgress(area, text));
    } catch (error) {
      showMessage(area, `The page failed to run this: ${error.message || error}`);
    } finally {
      running = false;
      button.disabled = false;
      form.removeAttribute('aria-busy');
      if (hadFocus && (document.activeElement === document.body || document.activeElement === null)) button.focus();
    }
  });
}

// Calls op in the worker, showing its stages: running is what the worker
// does with the files ("Converting body.mds"), collecting what it gathers.
function runInWorker(progress, op, args, running, collecting) {
  return call(op, args, (stage) => progress(stage === 'running' ? `${running}…` : `${collecting}…`));
}

// The last stage, done by the page: making the downloads of a big file takes
// a moment, so the line says so before the page is busy with it.
function preparing(progress, text) {
  progress(text);
  return new Promise((resolve) => setTimeout(resolve, 0));
}

async function readForRun(progress, inputs) {
  const files = inputs.map((input) => input.files[0]);
  progress(`Reading ${files.map((file) => `${file.name} (${byteCount(file.size)})`).join(' and ')}…`);
  return Promise.all(inputs.map(readFile));
}

// ---- The sample model ----

// The bundled sample (the model rigsplit-sample writes) and the files a user
// would make of it: its MDM and MDX, and those of the same model 10 percent
// taller, to take tags and bone parameters from. Made once, on first use.
let sampleFiles = null;
function makeSampleFiles() {
  if (sampleFiles === null) {
    sampleFiles = (async () => {
      const convert = async (mds) => {
        const result = await call('convert', [mds.slice(), 0, false]);
        if (!result.completed) throw new Error(logDecoder.decode(result.log));
        return result.files;
      };
      const mds = await call('sample', [100]);
      const tall = await convert(await call('sample', [110]));
      const own = await convert(mds);
      const file = (bytes, name) => new File([bytes], name, { type: 'application/octet-stream' });
      return {
        'sample.mds': file(mds, 'sample.mds'),
        'sample.mdm': file(own['model.mdm'], 'sample.mdm'),
        'sample.mdx': file(own['model.mdx'], 'sample.mdx'),
        'sample_tall.mdm': file(tall['model.mdm'], 'sample_tall.mdm'),
        'sample_tall.mdx': file(tall['model.mdx'], 'sample_tall.mdx'),
      };
    })();
    sampleFiles.catch(() => { sampleFiles = null; });
  }
  return sampleFiles;
}

// The panel's "Try it with a sample model" button: fills each file field of
// fields ({ input id: sample file name }) and says what it put where.
function setUpSample(panelId, fields, next) {
  const panel = document.getElementById(panelId);
  const button = panel.querySelector('button.sample');
  const said = panel.querySelector('.sample-said');
  button.addEventListener('click', async () => {
    button.disabled = true;
    said.textContent = 'Making the sample model…';
    try {
      const files = await makeSampleFiles();
      for (const [id, name] of Object.entries(fields)) putFile(document.getElementById(id), files[name]);
      const chosen = [...new Set(Object.values(fields))].join(', ');
      said.textContent = `The sample is in the form (${chosen}). ${next}`;
    } catch (error) {
      said.textContent = `The sample could not be made: ${error.message || error}`;
    } finally {
      button.disabled = false;
    }
  });
}

// ---- Operations ----

function setUpConvert(mdsHeaderSize) {
  const form = document.getElementById('convert-form');
  const mdsInput = document.getElementById('convert-mds');
  const frameInput = document.getElementById('convert-frame');
  const range = document.getElementById('convert-frame-range');
  const area = document.getElementById('convert-result');

  mdsInput.addEventListener('change', async () => {
    clearResult(area);
    const chosen = mdsInput.files[0];
    if (!chosen) {
      range.textContent = 'Choose an MDS to see its frames.';
      return;
    }
    const head = new Uint8Array(await chosen.slice(0, mdsHeaderSize).arrayBuffer());
    const frames = await call('mdsFrameCount', [head]);
    if (mdsInput.files[0] !== chosen) return;  // another file came meanwhile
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

  onSubmit(form, area, async (progress) => {
    if (!mdsInput.files[0]) return showMessage(area, 'Choose an MDS file first.');
    const baseFrame = wholeNumber(frameInput, 2147483647);
    if (baseFrame === null) return showMessage(area, 'The base frame is a whole number.');
    const report = document.getElementById('convert-report').checked;
    const [mds] = await readForRun(progress, [mdsInput]);
    const result = await runInWorker(progress, 'convert', [mds.bytes, baseFrame, report],
      `Converting ${mds.name}`, 'Gathering the MDM and the MDX');
    await preparing(progress, 'Preparing the downloads…');
    const name = baseName(mds.name);
    showRun(area, result, [
      { file: 'model.mdm', name: `${name}.mdm` },
      { file: 'model.mdx', name: `${name}.mdx` },
    ], 'model.mds, model.mdm and model.mdx');
  });
}

// An edit of a source file by a reference file (MODE 4 and 5).
function setUpReplace(id, op, extension, suffix, doing) {
  const form = document.getElementById(`${id}-form`);
  const sourceInput = document.getElementById(`${id}-source`);
  const referenceInput = document.getElementById(`${id}-reference`);
  const area = document.getElementById(`${id}-result`);
  onSubmit(form, area, async (progress) => {
    if (!sourceInput.files[0]) return showMessage(area, `Choose the ${extension.toUpperCase()} to edit first.`);
    if (!referenceInput.files[0]) return showMessage(area, `Choose the reference ${extension.toUpperCase()} first.`);
    const [source, reference] = await readForRun(progress, [sourceInput, referenceInput]);
    const result = await runInWorker(progress, op, [source.bytes, reference.bytes],
      `${doing} ${source.name}`, `Gathering the new ${extension.toUpperCase()}`);
    await preparing(progress, 'Preparing the download…');
    showRun(area, result, [{ file: `edited.${extension}`, name: `${baseName(source.name)}_${suffix}.${extension}` }],
      `source.${extension}, reference.${extension} and edited.${extension}`);
  });
}

// A rescale (MODE 6 and 7); the output is named after the source and the scale.
function setUpRescale(id, op, extension) {
  const form = document.getElementById(`${id}-form`);
  const sourceInput = document.getElementById(`${id}-source`);
  const percentInput = document.getElementById(`${id}-percent`);
  const area = document.getElementById(`${id}-result`);
  onSubmit(form, area, async (progress) => {
    if (!sourceInput.files[0]) return showMessage(area, `Choose the ${extension.toUpperCase()} to rescale first.`);
    const percent = wholeNumber(percentInput, 2147483647);
    if (percent === null || percent < 0) {
      return showMessage(area, 'The scale is a whole number of percent, 0 or more.');
    }
    const [source] = await readForRun(progress, [sourceInput]);
    const result = await runInWorker(progress, op, [source.bytes, percent],
      `Rescaling ${source.name}`, `Gathering the new ${extension.toUpperCase()}`);
    await preparing(progress, 'Preparing the download…');
    showRun(area, result, [{ file: `edited.${extension}`, name: `${baseName(source.name)}_${percent}.${extension}` }],
      `source.${extension} and edited.${extension}`);
  });
}

function setUpInspect() {
  const form = document.getElementById('inspect-form');
  const area = document.getElementById('inspect-result');
  onSubmit(form, area, async (progress) => {
    const fileInput = document.getElementById('inspect-file');
    const pairInput = document.getElementById('inspect-pair');
    if (!fileInput.files[0]) return showMessage(area, 'Choose a model file first.');
    const inputs = pairInput.files[0] ? [fileInput, pairInput] : [fileInput];
    const [file, pair] = await readForRun(progress, inputs);
    const result = await runInWorker(progress, 'inspect',
      [file.name, file.bytes, pair ? pair.name : '', pair ? pair.bytes : new Uint8Array()],
      `Inspecting ${file.name}`, 'Gathering the report');
    await preparing(progress, 'Drawing the report…');
    clearResult(area);
    await inspectFiles(area, result, file.name, (bytes, name, type, text) => downloadLink(area, bytes, name, type, text));
  });
}

function setUpDiff() {
  const form = document.getElementById('diff-form');
  const area = document.getElementById('diff-result');
  onSubmit(form, area, async (progress) => {
    const beforeInput = document.getElementById('diff-before');
    const afterInput = document.getElementById('diff-after');
    if (!beforeInput.files[0]) return showMessage(area, 'Choose the old file first.');
    if (!afterInput.files[0]) return showMessage(area, 'Choose the new file first.');
    const [before, after] = await readForRun(progress, [beforeInput, afterInput]);
    const result = await runInWorker(progress, 'diff', [before.name, before.bytes, after.name, after.bytes],
      `Comparing ${before.name} with ${after.name}`, 'Gathering the differences');
    await preparing(progress, 'Showing the differences…');
    clearResult(area);
    renderDiff(area, result, [before.name, after.name], {
      link: (bytes, name, type, text) => downloadLink(area, bytes, name, type, text),
      copyable: (title, label, shown, text, id) => copyableText(title, label, text, id, shown),
    });
  });
}

async function start() {
  setUpTabs();
  setUpDropZones();
  const loading = document.getElementById('loading');
  let module;
  try {
    module = await startRunner();
  } catch (error) {
    loading.textContent = `The converter could not be loaded: ${error.message || error}`;
    loading.classList.add('error');
    return;
  }
  setUpConvert(module.mdsHeaderSize);
  setUpReplace('tags', 'replaceTags', 'mdm', 'tags', 'Replacing the tags of');
  setUpReplace('bones', 'replaceBones', 'mdx', 'bones', 'Copying bone parameters into');
  setUpRescale('rescale-mdm', 'rescaleMdm', 'mdm');
  setUpRescale('rescale-mdx', 'rescaleMdx', 'mdx');
  setUpInspect();
  setUpDiff();
  setUpSample('panel-convert', { 'convert-mds': 'sample.mds' }, 'Press Convert.');
  setUpSample('panel-edit', {
    'tags-source': 'sample.mdm', 'tags-reference': 'sample_tall.mdm',
    'bones-source': 'sample.mdx', 'bones-reference': 'sample_tall.mdx',
    'rescale-mdm-source': 'sample.mdm', 'rescale-mdx-source': 'sample.mdx',
  }, 'Press the button of any edit below.');
  setUpSample('panel-inspect', { 'inspect-file': 'sample.mdm', 'inspect-pair': 'sample.mdx' }, 'Press Inspect.');
  setUpSample('panel-diff', { 'diff-before': 'sample.mdm', 'diff-after': 'sample_tall.mdm' }, 'Press Compare.');
  for (const button of document.querySelectorAll('button.run, button.sample')) button.disabled = false;
  loading.textContent = 'Ready.';
  document.body.dataset.ready = 'true';
}

start();
