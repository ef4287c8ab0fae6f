// Builds the offline page: the site's index.html with everything it loads
// inside it, so that the one file works opened from disk (file://), with no
// server and no network.
//
//   node offline_page.mjs PAGE_DIR SINGLE_FILE_RIGSPLIT_JS VIZ_GLOBAL_JS OUTPUT_HTML
//
// The style sheet goes into a <style> element; the page's modules, in the
// order of their imports, into one module script (their import lines
// dropped, their exports made plain declarations); the worker (the module
// built with its WebAssembly inside, then worker.js) and the Graphviz
// renderer into elements of base64 text that runner.js and inspect.js turn
// into a worker and a script when they need them.
import fs from 'node:fs';
import path from 'node:path';

const [pageDir, rigsplitJs, vizJs, output] = process.argv.slice(2);
if (!output) {
  console.error('usage: node offline_page.mjs PAGE_DIR SINGLE_FILE_RIGSPLIT_JS VIZ_GLOBAL_JS OUTPUT_HTML');
  process.exit(2);
}

const read = (file) => fs.readFileSync(file, 'utf8');
const fail = (message) => {
  console.error(`offline_page.mjs: ${message}`);
  process.exit(1);
};

// Text put inside an element that the HTML parser reads as raw text must
// not hold what ends or escapes that element.
function rawText(text, where) {
  if (/<\/(script|style)/i.test(text) || text.includes('<!--')) fail(`${where} holds </script, </style or <!--`);
  return text;
}

// The page's own modules, each after the modules it imports. Every import
// must be of a page module (relative, ending in .js); a dynamic import()
// stays as it is, for the renderer, which the offline page takes from
// #viz-source instead.
function bundle(entry) {
  const done = new Set();
  const parts = [];
  const add = (name) => {
    if (done.has(name)) return;
    done.add(name);
    const source = read(path.join(pageDir, name));
    const body = source.split('\n').filter((line) => {
      const imported = line.match(/^import .* from '\.\/([\w-]+\.js)';$/);
      if (imported) add(imported[1]);
      else if (/^import\b/.test(line)) fail(`${name}: an import the bundle cannot take: ${line}`);
      return !imported;
    }).map((line) => line.replace(/^export (?=(async )?function |const |let |class )/, ''));
    if (body.some((line) => /^export\b/.test(line))) fail(`${name}: an export the bundle cannot take`);
    parts.push(`// ---- ${name} ----\n${body.join('\n')}`);
  };
  add(entry);
  return parts.join('\n');
}

const base64 = (text) => Buffer.from(text, 'utf8').toString('base64');

let html = read(path.join(pageDir, 'index.html'));
const replaceOnce = (pattern, replacement, what) => {
  if (!pattern.test(html)) fail(`index.html has no ${what}`);
  html = html.replace(pattern, () => replacement);
};
replaceOnce(/<link rel="stylesheet" href="style\.css">/, `<style>\n${rawText(read(path.join(pageDir, 'style.css')), 'style.css')}</style>`,
  'style sheet link');
const worker = `${read(rigsplitJs)}\n${read(path.join(pageDir, 'worker.js'))}`;
replaceOnce(/<script type="module" src="app\.js"><\/script>/,
  `<script type="text/plain" id="rigsplit-worker-source">${base64(worker)}</script>\n`
  + `  <script type="text/plain" id="viz-source">${base64(read(vizJs))}</script>\n`
  + `  <script type="module">\n${rawText(bundle('app.js'), 'the page modules')}\n</script>`,
  'app.js script');
fs.writeFileSync(output, html);
