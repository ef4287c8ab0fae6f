// Builds the offline page: the site's index.html with everything it loads
// inside it, so that the one file works opened from disk (file://), with no
// server and no network.
//
//   node offline_page.mjs PAGE_DIR SINGLE_FILE_RIGSPLIT_JS VIZ_GLOBAL_JS OUTPUT_HTML
//
// The style sheet goes into a <style> element; the page's modules, in the
// order of their imports, into one module script, each in a scope of its
// own; the worker (the module built with its WebAssembly inside, then
// worker.js) and the Graphviz renderer into elements of base64 text that
// runner.js and inspect.js turn into a worker and a script when they need
// them.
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

// The page's own modules as one script: each module, after the modules it
// imports, becomes a function scope that returns its exports, and each of
// its imports a destructuring of the scope it names, so that the modules
// keep their own top-level names. Every import must be a named import of a
// page module (relative, ending in .js); a dynamic import() stays as it is,
// for the renderer, which the offline page takes from #viz-source instead.
function bundle(entry) {
  const done = new Set();
  const parts = [];
  const scopeName = (name) => `module_${name.replace(/\W/g, '_')}`;
  const add = (name) => {
    if (done.has(name)) return;
    done.add(name);
    const exported = [];
    const body = read(path.join(pageDir, name)).split('\n').map((line) => {
      const imported = line.match(/^import \{([\w\s,]+)\} from '\.\/([\w-]+\.js)';$/);
      if (imported) {
        add(imported[2]);
        return `const {${imported[1]}} = ${scopeName(imported[2])};`;
      }
      if (/^import\b/.test(line)) fail(`${name}: an import the bundle cannot take: ${line}`);
      const declared = line.match(/^export ((?:async )?function\*? |const |let |class )(\w+)/);
      if (declared) {
        exported.push(declared[2]);
        return line.slice('export '.length);
      }
      if (/^export\b/.test(line)) fail(`${name}: an export the bundle cannot take: ${line}`);
      return line;
    });
    parts.push(`// ---- ${name} ----\nconst ${scopeName(name)} = (() => {\n${body.join('\n')}\n`
      + `return { ${exported.join(', ')} };\n})();`);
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
// The site's link to this very file.
replaceOnce(/\n *<!-- offline-link:[^]*?<!-- \/offline-link -->\n/, '\n', 'offline link');
const worker = `${read(rigsplitJs)}\n${read(path.join(pageDir, 'worker.js'))}`;
replaceOnce(/<script type="module" src="app\.js"><\/script>/,
  `<script type="text/plain" id="rigsplit-worker-source">${base64(worker)}</script>\n`
  + `  <script type="text/plain" id="viz-source">${base64(read(vizJs))}</script>\n`
  + `  <script type="module">\n${rawText(bundle('app.js'), 'the page modules')}\n</script>`,
  'app.js script');
fs.writeFileSync(output, html);
