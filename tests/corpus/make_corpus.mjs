// Remakes the corpus of real DVI files from its sources:
//   tex/NAME.tex    typeset by the e-TeX engine of node-tikzjax (WebAssembly,
//                   preloaded LaTeX format) into dvi/NAME.dvi; the
//                   figures/*.eps files are there for it to read
//   groff/NAME.ms   typeset by `groff -Tdvi -ms` with tbl, eqn and pic
//                   into dvi/NAME.dvi
//   examples/NAME.tex  (at the source root) typeset by the same engine
//                   into examples/NAME.dvi
// With --check the files are made in a scratch directory and compared byte
// for byte with the committed ones; the exit code says whether they match.
//
// usage: node make_corpus.mjs [--check] [--out DIR] [--texmf DIR[;DIR]]
//                             [--only tex|groff] [NAME...]
// The engine's clock is fixed, so a remade file is identical to the last one.
// Latin Modern and TeX Gyre TFM files (Debian's lmodern and tex-gyre, under
// --texmf, default from KOLMO_TEXMF_DIRS) are handed to the engine beside
// its own metrics.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '..', '..');
const require = createRequire(path.join(root, 'package.json'));

// What every TeX run starts with: errors are printed and do not stop the
// run, and characters missing from a font are reported on the terminal.
const tex_prefix = '\\scrollmode\\tracinglostchars=1 \\tracingonline=1\n';

function fail(text) {
  process.stderr.write(`make_corpus: ${text}\n`);
  process.exit(1);
}

function parse_args(argv) {
  const args = { check: false, out: null, texmf: [], only: null, names: [] };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === '--check') args.check = true;
    else if (a === '--out') args.out = argv[++i];
    else if (a === '--texmf') args.texmf.push(...(argv[++i] || '').split(';').filter(Boolean));
    else if (a === '--only') args.only = argv[++i];
    else if (a.startsWith('--')) fail(`unknown option ${a}`);
    else args.names.push(a);
  }
  if (args.only && args.only !== 'tex' && args.only !== 'groff') fail('--only takes tex or groff');
  if (!args.texmf.length)
    args.texmf = (process.env.KOLMO_TEXMF_DIRS || '/usr/share/texmf').split(';').filter(Boolean);
  return args;
}

function sources(dir, ext, names) {  // base names, sorted
  if (!fs.existsSync(dir)) return [];
  return fs.readdirSync(dir).filter(f => f.endsWith(ext)).map(f => f.slice(0, -ext.length))
    .filter(n => !names.length || names.includes(n)).sort();
}

function load_engine() {
  let lib, boot;
  try {
    lib = require('node-tikzjax/dist/library.js');
    boot = require('node-tikzjax/dist/bootstrap.js');
  } catch (e) {
    fail('node-tikzjax is not installed: run "npm ci" in the source directory first');
  }
  // A fixed clock: the DVI comment carries the date and time of the run.
  lib.getCurrentYear = () => 2026;
  lib.getCurrentMonth = () => 1;
  lib.getCurrentDay = () => 1;
  lib.getCurrentMinutes = () => 12 * 60;
  return { lib, boot };
}

// Debian's Latin Modern and TeX Gyre metrics, which the engine's own table
// lacks.
function texmf_tfms(texmf) {
  const files = [];
  for (const family of ['lm', 'tex-gyre']) {
    const root = texmf.find(t => fs.existsSync(path.join(t, 'fonts', 'tfm', 'public', family)));
    if (!root)
      fail(`the ${family} TFM files were not found under ${texmf.join(';')}: install Debian's lmodern and tex-gyre`);
    const dir = path.join(root, 'fonts', 'tfm', 'public', family);
    for (const f of fs.readdirSync(dir).filter(f => f.endsWith('.tfm')).sort())
      files.push([f, fs.readFileSync(path.join(dir, f))]);
  }
  return files;
}

// Runs the engine over one source file. The corpus's .tex files whose
// name starts with "_" are not documents; any document can \input them.
async function typeset_tex(engine, source, extra_files) {
  const name = path.relative(root, source);
  const text = fs.readFileSync(source, 'utf8');
  const lines = [];
  const saved = console.log;
  console.log = (...a) => lines.push(a.join(' '));
  // A fatal TeX error leaves the engine waiting for nothing: node then
  // runs out of work and would end quietly with status 0.
  const stalled = () => { console.log = saved; fail(`TeX stopped on ${name}:\n${lines.join('\n')}`); };
  process.once('beforeExit', stalled);
  let dvi;
  try {
    for (const [file, data] of extra_files) engine.lib.writeFileSync(file, data);
    dvi = await engine.boot.tex(tex_prefix + text, { showConsole: true });
  } catch (e) {
    lines.push(String(e));
    dvi = null;
  } finally {
    console.log = saved;
    process.off('beforeExit', stalled);
  }
  const log = lines.join('\n');
  const start = log.indexOf('This is e-TeX');
  const transcript = start >= 0 ? log.slice(start) : log;
  if (!dvi || /^! /m.test(transcript) || /Missing character/.test(transcript))
    fail(`TeX failed on ${name}:\n${transcript.split('\n').slice(0, 60).join('\n')}`);
  return dvi;
}

function typeset_groff(name) {
  const src = path.join(here, 'groff', `${name}.ms`);
  try {
    // Letter paper and the C locale whatever the machine's settings.
    return execFileSync('groff', ['-Tdvi', '-ms', '-t', '-e', '-p', '-dpaper=letter', '-P-pletter', '-ww', src],
                        { env: { PATH: process.env.PATH, LC_ALL: 'C' }, maxBuffer: 1 << 28 });
  } catch (e) {
    fail(`groff failed on groff/${name}.ms: ${e.stderr ? e.stderr.toString() : e.message}`);
  }
}

function groff_has_dvi() {
  try {
    execFileSync('groff', ['-Tdvi', '-Z'], { input: '', stdio: ['pipe', 'ignore', 'ignore'] });
    return true;
  } catch (e) {
    return false;
  }
}

// One file to make: where its source is and where the committed DVI file is.
function jobs(args) {
  const list = [];
  const tex_dir = path.join(here, 'tex'), groff_dir = path.join(here, 'groff');
  const examples = path.join(root, 'examples');
  if (args.only !== 'groff') {
    for (const n of sources(tex_dir, '.tex', args.names).filter(n => !n.startsWith('_')))
      list.push({ kind: 'tex', name: n, source: path.join(tex_dir, `${n}.tex`), dir: path.join(here, 'dvi') });
    for (const n of sources(examples, '.tex', args.names))
      list.push({ kind: 'tex', name: n, source: path.join(examples, `${n}.tex`), dir: examples });
  }
  if (args.only !== 'tex')
    for (const n of sources(groff_dir, '.ms', args.names))
      list.push({ kind: 'groff', name: n, source: path.join(groff_dir, `${n}.ms`), dir: path.join(here, 'dvi') });
  return list;
}

async function main() {
  const args = parse_args(process.argv.slice(2));
  const scratch = args.check ? fs.mkdtempSync(path.join(os.tmpdir(), 'kolmo-corpus-')) : null;
  const target = job => path.join(scratch || (args.out ? path.resolve(args.out) : job.dir), `${job.name}.dvi`);
  const todo = jobs(args);
  const made = [];

  const tex_jobs = todo.filter(j => j.kind === 'tex');
  if (tex_jobs.length) {
    const engine = load_engine();
    await engine.boot.load();
    const extra = texmf_tfms(args.texmf);
    for (const n of sources(path.join(here, 'tex'), '.tex', []).filter(n => n.startsWith('_')))
      extra.push([`${n}.tex`, fs.readFileSync(path.join(here, 'tex', `${n}.tex`))]);
    // The figures, whose bounding boxes the graphics macros read.
    for (const n of sources(path.join(here, 'figures'), '.eps', []))
      extra.push([`${n}.eps`, fs.readFileSync(path.join(here, 'figures', `${n}.eps`))]);
    for (const j of tex_jobs) {
      const dvi = await typeset_tex(engine, j.source, extra);
      fs.mkdirSync(path.dirname(target(j)), { recursive: true });
      fs.writeFileSync(target(j), dvi);
      made.push(j);
    }
  }

  const groff_jobs = todo.filter(j => j.kind === 'groff');
  if (groff_jobs.length) {
    if (!groff_has_dvi()) {
      process.stderr.write('make_corpus: groff with its dvi device is not installed ' +
                           '(Debian package groff); the groff documents were not remade\n');
      if (args.only === 'groff') process.exit(77);
    } else {
      for (const j of groff_jobs) {
        fs.mkdirSync(path.dirname(target(j)), { recursive: true });
        fs.writeFileSync(target(j), typeset_groff(j.name));
        made.push(j);
      }
    }
  }

  if (!args.check) {
    process.stdout.write(`make_corpus: wrote ${made.map(j => path.relative(process.cwd(), target(j))).join(' ')}\n`);
    return;
  }
  const differ = made.filter(j => {
    const committed = path.join(j.dir, `${j.name}.dvi`);
    return !fs.existsSync(committed) || !fs.readFileSync(committed).equals(fs.readFileSync(target(j)));
  });
  fs.rmSync(scratch, { recursive: true, force: true });
  if (differ.length)
    fail(`remade files differ from the committed ones: ${differ.map(j => path.relative(root, j.source)).join(' ')}`);
  process.stdout.write(`make_corpus: ${made.length} remade files match the committed ones\n`);
}

main();
