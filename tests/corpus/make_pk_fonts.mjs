// Makes the PK fonts that the corpus and the examples need, with
// kolmo-mkpk, into FONTDIR/pk/<dpi>dpi/<name>.<dpi>pk, each with its raster
// dump <name>.<dpi>dump beside it.
//
// The fonts and sizes are read from the font definitions in the
// postambles of the DVI files. A font of scaled size s and design size d
// in a file of magnification m, printed at resolution r, is looked for at
//   snap(trunc(m * s * r / (d * 1000) + 0.5))
// where snap moves a resolution to a nearby magstep of r (kolmo's rule),
// so the files made here are the ones kolmo opens. Each font is made for
// every resolution given, at the file's own magnification and at each
// extra magnification given (runs with -x).
//
// With --into DIR the PK files (DIR/<name>.<dpi>pk, no dumps) and copies
// of the TFM files go into one directory instead: the examples' fonts.
//
// usage: node make_pk_fonts.mjs --mkpk BIN --fonts FONTDIR [--into DIR]
//            [--dpi 300,600] [--mag 1200,...] DVIFILE|DIR...
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFile } from 'node:child_process';

function fail(text) {
  process.stderr.write(`make_pk_fonts: ${text}\n`);
  process.exit(1);
}

function parse_args(argv) {
  const args = { mkpk: null, fonts: null, into: null, dpi: [300, 600], mag: [], inputs: [] };
  const numbers = v => (v || '').split(',').filter(Boolean).map(x => {
    const n = Number(x);
    if (!Number.isInteger(n) || n <= 0) fail(`not a positive whole number: ${x}`);
    return n;
  });
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === '--mkpk') args.mkpk = argv[++i];
    else if (a === '--fonts') args.fonts = argv[++i];
    else if (a === '--into') args.into = argv[++i];
    else if (a === '--dpi') args.dpi = numbers(argv[++i]);
    else if (a === '--mag') args.mag = numbers(argv[++i]);
    else if (a.startsWith('--')) fail(`unknown option ${a}`);
    else args.inputs.push(a);
  }
  if (!args.mkpk || !args.fonts || !args.inputs.length)
    fail('usage: make_pk_fonts.mjs --mkpk BIN --fonts FONTDIR [--dpi 300,600] [--mag M,...] DVI|DIR...');
  return args;
}

function dvi_files(inputs) {
  const files = [];
  for (const p of inputs) {
    if (fs.statSync(p).isDirectory())
      files.push(...fs.readdirSync(p).filter(f => f.endsWith('.dvi')).sort().map(f => path.join(p, f)));
    else files.push(p);
  }
  return files;
}

// The magnification and the font definitions of the postamble.
function dvi_fonts(file) {
  const b = fs.readFileSync(file);
  const u32 = at => b.readUInt32BE(at);
  let end = b.length;
  while (end > 0 && b[end - 1] === 223) end--;
  if (end < 6 || b[end - 6] !== 249) fail(`${file}: no post_post at the end`);
  let p = u32(end - 5);
  if (b[p] !== 248) fail(`${file}: the postamble pointer is wrong`);
  const mag = u32(p + 13);
  p += 29;
  const fonts = [];
  while (b[p] !== 249) {
    const op = b[p];
    if (op === 138) { p++; continue; }
    if (op < 243 || op > 246) fail(`${file}: unexpected command ${op} in the postamble`);
    p += 1 + (op - 242);
    const scale = u32(p + 4), design = u32(p + 8);
    const a = b[p + 12], l = b[p + 13];
    const name = b.toString('latin1', p + 14 + a, p + 14 + a + l);
    p += 14 + a + l;
    fonts.push({ name, scale, design });
  }
  return { mag, fonts };
}

// The standard resolutions of a base resolution: itself, the half magstep
// and nine magsteps, computed exactly as kolmo does.
function standard_resolutions(base) {
  const list = new Set([0, base, Math.floor((base * 116161 + 53020) / 106040)]);
  let m = base, f = 0, d = 1;
  for (let i = 0; i < 9; i++) {
    f = 6 * f + (m % 5) * d;
    m = m + Math.floor(m / 5);
    d = 5 * d;
    if (f > d) { f -= d; m += 1; }
    list.add(2 * f >= d ? m + 1 : m);
  }
  list.add(99999999);
  return [...list].sort((x, y) => x - y);
}

function snap_dpi(a, base) {
  const list = standard_resolutions(base);
  const tolerance = Math.floor(a / 500) + 1;
  let i = list.findIndex(v => v >= a);
  const upper = list[i], lower = list[i - 1];
  if (upper - a <= tolerance) return upper;
  if (lower !== undefined && a - lower <= tolerance) return lower;
  return a;
}

function wanted_fonts(files, resolutions, extra_mags) {
  const wanted = new Map();
  for (const file of files) {
    const { mag, fonts } = dvi_fonts(file);
    for (const f of fonts) {
      if (!/^[A-Za-z0-9_.-]+$/.test(f.name)) fail(`${file}: unusual font name ${JSON.stringify(f.name)}`);
      for (const r of resolutions)
        for (const m of new Set([mag, ...extra_mags])) {
          const dpi = snap_dpi(Math.trunc(m * f.scale * r / (f.design * 1000.0) + 0.5), r);
          wanted.set(`${f.name}.${dpi}`, { name: f.name, dpi });
        }
    }
  }
  return [...wanted.values()].sort((x, y) => x.name.localeCompare(y.name) || x.dpi - y.dpi);
}

function make_one(args, font) {
  const dir = args.into || path.join(args.fonts, 'pk', `${font.dpi}dpi`);
  fs.mkdirSync(dir, { recursive: true });
  const base = path.join(dir, `${font.name}.${font.dpi}`);
  const argv = ['-q', '-d', path.join(args.fonts, 'tfm'), '-d', path.join(args.fonts, 'ttf'),
                '-d', path.join(args.fonts, 'type1'), '-o', `${base}pk`,
                ...(args.into ? [] : ['--dump', `${base}dump`]), font.name, String(font.dpi)];
  return new Promise(resolve => {
    execFile(args.mkpk, argv, (error, stdout, stderr) => resolve({ font, error, stderr }));
  });
}

async function main() {
  const args = parse_args(process.argv.slice(2));
  if (!fs.existsSync(args.mkpk)) fail(`kolmo-mkpk not found at ${args.mkpk}`);
  if (!fs.existsSync(path.join(args.fonts, 'tfm'))) fail(`no TFM files in ${args.fonts}: fetch the fonts first`);
  const fonts = wanted_fonts(dvi_files(args.inputs), args.dpi, args.mag);
  const queue = [...fonts];
  const failures = [];
  const worker = async () => {
    while (queue.length) {
      const r = await make_one(args, queue.shift());
      if (r.error) failures.push(`${r.font.name} at ${r.font.dpi} dpi: ${r.stderr.trim() || r.error.message}`);
      else if (r.stderr.trim()) process.stderr.write(r.stderr);  // e.g. glyphs the outline lacks
    }
  };
  await Promise.all(Array.from({ length: Math.max(1, os.cpus().length) }, worker));
  if (failures.length) fail(`kolmo-mkpk failed for ${failures.length} font(s):\n${failures.join('\n')}`);
  if (args.into)
    for (const name of new Set(fonts.map(f => f.name)))
      fs.copyFileSync(path.join(args.fonts, 'tfm', `${name}.tfm`), path.join(args.into, `${name}.tfm`));
  process.stdout.write(`make_pk_fonts: ${fonts.length} PK fonts in ${args.into || path.join(args.fonts, 'pk')}\n`);
}

main();
