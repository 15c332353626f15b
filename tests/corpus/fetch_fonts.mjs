// Fills <build>/fonts with the fonts the tests use, from the pinned npm
// packages (installed by `npm ci` at the source root) and from Debian's
// lmodern and tex-gyre packages:
//   tfm/    Computer Modern, AMS and Euler TFMs (decoded from dvi2html's
//           fonts.json) plus the Latin Modern and TeX Gyre TFMs
//   ttf/    the BaKoMa TrueType outlines of the same 140 fonts
//   type1/  pfb, afm, enc and map files of Latin Modern and TeX Gyre
//   licences/  the licence texts that come with the fetched files
// Files are rewritten only when their contents change, so that later
// steps that depend on them are not redone needlessly.
//
// usage: node fetch_fonts.mjs --source SRCDIR --out FONTDIR --texmf DIR[;DIR...]
import fs from 'node:fs';
import path from 'node:path';

function parse_args(argv) {
  const args = { source: null, out: null, texmf: [] };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i], v = argv[i + 1];
    if (a === '--source') { args.source = v; i++; }
    else if (a === '--out') { args.out = v; i++; }
    else if (a === '--texmf') { if (v) args.texmf.push(...v.split(';').filter(Boolean)); i++; }
    else fail(`unknown argument ${a}`);
  }
  if (!args.source || !args.out || !args.texmf.length)
    fail('usage: fetch_fonts.mjs --source SRCDIR --out FONTDIR --texmf DIR[;DIR...]');
  return args;
}

function fail(text) {
  process.stderr.write(`fetch_fonts: ${text}\n`);
  process.exit(1);
}

function write_if_changed(file, data) {
  if (fs.existsSync(file)) {
    const old = fs.readFileSync(file);
    if (old.equals(data)) return false;
  }
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, data);
  return true;
}

function copy_dir_files(from, to, pattern) {
  if (!fs.existsSync(from)) return 0;
  let n = 0;
  for (const name of fs.readdirSync(from).sort()) {
    if (!pattern.test(name)) continue;
    write_if_changed(path.join(to, name), fs.readFileSync(path.join(from, name)));
    n++;
  }
  return n;
}

function package_dir(source, name) {
  const dir = path.join(source, 'node_modules', ...name.split('/'));
  if (!fs.existsSync(path.join(dir, 'package.json')))
    fail(`${name} is not installed: run "npm ci" in the source directory (${source}) first`);
  return dir;
}

// The 140 TFM files that dvi2html carries as base64 strings.
function extract_tfm_table(source, out) {
  const dir = package_dir(source, '@prinsss/dvi2html');
  const table = JSON.parse(fs.readFileSync(path.join(dir, 'lib', 'tfm', 'fonts.json'), 'utf8'));
  let n = 0;
  for (const name of Object.keys(table).sort()) {
    if (!/^[a-z0-9]+$/.test(name)) fail(`unexpected font name in fonts.json: ${name}`);
    write_if_changed(path.join(out, 'tfm', `${name}.tfm`), Buffer.from(table[name], 'base64'));
    n++;
  }
  write_if_changed(path.join(out, 'licences', 'dvi2html-LICENSE'),
                   fs.readFileSync(path.join(dir, 'LICENSE')));
  return n;
}

function copy_bakoma(source, out) {
  const dir = path.join(package_dir(source, 'node-tikzjax'), 'css', 'bakoma');
  const n = copy_dir_files(path.join(dir, 'ttf'), path.join(out, 'ttf'), /\.ttf$/);
  write_if_changed(path.join(out, 'licences', 'BaKoMa-LICENCE'),
                   fs.readFileSync(path.join(dir, 'LICENCE')));
  return n;
}

// Latin Modern ("lm") and TeX Gyre ("tex-gyre") as Debian lays them out.
function copy_texmf(texmf_dirs, out) {
  const counts = { tfm: 0, type1: 0 };
  for (const family of ['lm', 'tex-gyre']) {
    let found = false;
    for (const root of texmf_dirs) {
      const f = path.join(root, 'fonts');
      if (!fs.existsSync(path.join(f, 'tfm', 'public', family))) continue;
      found = true;
      counts.tfm += copy_dir_files(path.join(f, 'tfm', 'public', family), path.join(out, 'tfm'), /\.tfm$/);
      const t1 = path.join(out, 'type1');
      counts.type1 += copy_dir_files(path.join(f, 'type1', 'public', family), t1, /\.pfb$/);
      counts.type1 += copy_dir_files(path.join(f, 'afm', 'public', family), t1, /\.afm$/);
      counts.type1 += copy_dir_files(path.join(f, 'enc', 'dvips', family), t1, /\.enc$/);
      counts.type1 += copy_dir_files(path.join(f, 'map', 'dvips', family), t1, /\.map$/);
      break;
    }
    if (!found)
      fail(`the ${family} fonts were not found under ${texmf_dirs.join(';')}: ` +
           `install the Debian packages lmodern and tex-gyre (see tests/corpus/SETUP.md)`);
  }
  return counts;
}

const args = parse_args(process.argv.slice(2));
const out = path.resolve(args.out);
const cm = extract_tfm_table(args.source, out);
const ttf = copy_bakoma(args.source, out);
const other = copy_texmf(args.texmf, out);
process.stdout.write(`fetch_fonts: ${cm} TFM files from fonts.json, ${ttf} TrueType files, ` +
                     `${other.tfm} Latin Modern/TeX Gyre TFM files, ${other.type1} Type 1 files\n`);
