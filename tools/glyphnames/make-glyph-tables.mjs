#!/usr/bin/env node
// Makes src/fonts/glyph_tables.cpp: for each TeX font encoding kolmo knows,
// the glyph name each code gets in a bitmap font's Encoding, the entry of
// its GlyphNames2Unicode dictionary where the name cannot carry the text,
// and the text itself (UTF-8, for the tests); the coding schemes of TFM
// files that select an encoding, and the font families whose layout the
// scheme does not settle.
//
// Reads public data that Debian ships outside any TeX distribution:
//   the Adobe Glyph List (package aglfn): glyphlist.txt, aglfn.txt;
//   the encoding and map files of the lmodern package;
//   Ghostscript's Decoding/Unicode resource (package ghostscript), whose
//     name for a character must be the one chosen, else uniXXXX is used;
//   tex-glyphs.txt beside this script: the Unicode of TeX-only names.
// And in prologue/texps.pro, between its lines "% Begin glyph texts" and
// "% End glyph texts", the GlyphNames2Unicode entries of the glyph names in
// the encoding files of lmodern and tex-gyre that a PDF maker would read
// wrongly or not at all (the resident fonts keep their own names).
//
// node tools/glyphnames/make-glyph-tables.mjs [--aglfn DIR] [--lm DIR]
//      [--gs-decoding FILE] [--out FILE] [--gyre DIR] [--texps FILE]
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const args = process.argv.slice(2);
function option(name, fallback) {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : fallback;
}
const aglDir = option('--aglfn', '/usr/share/aglfn');
const lmDir = option('--lm', '/usr/share/texmf/fonts');
const out = option('--out', path.join(here, '../../src/fonts/glyph_tables.cpp'));
const texps = option('--texps', path.join(here, '../../prologue/texps.pro'));
const gyreDir = option('--gyre', '/usr/share/texmf/fonts/enc/dvips/tex-gyre');
function findGsDecoding() {
  const base = '/usr/share/ghostscript';
  if (!fs.existsSync(base)) return null;
  for (const v of fs.readdirSync(base).sort().reverse()) {
    const f = path.join(base, v, 'Resource/Decoding/Unicode');
    if (fs.existsSync(f)) return f;
  }
  return null;
}
const gsDecoding = option('--gs-decoding', findGsDecoding());

const isPua = (cp) => (cp >= 0xe000 && cp <= 0xf8ff) || cp >= 0xf0000;
const hex4 = (cp) => cp.toString(16).toUpperCase().padStart(4, '0');

// glyphlist.txt: name;XXXX[ XXXX...]
const agl = new Map();
for (const line of fs.readFileSync(path.join(aglDir, 'glyphlist.txt'), 'latin1').split('\n')) {
  if (!line || line.startsWith('#')) continue;
  const [name, values] = line.split(';');
  agl.set(name, values.trim().split(' ').map((v) => parseInt(v, 16)));
}
// aglfn.txt: XXXX;name;description, the preferred name of a character
const preferred = new Map();
for (const line of fs.readFileSync(path.join(aglDir, 'aglfn.txt'), 'latin1').split('\n')) {
  if (!line || line.startsWith('#')) continue;
  const [value, name] = line.split(';');
  const cp = parseInt(value, 16);
  if (!preferred.has(cp)) preferred.set(cp, name);
}
// Ghostscript's own name to character table: 16#XXXX name name ...
const gsNames = new Map();
if (gsDecoding) {
  for (const line of fs.readFileSync(gsDecoding, 'latin1').split('\n')) {
    const m = /^16#([0-9A-Fa-f]+)\s+(.*)$/.exec(line);
    if (!m) continue;
    for (const name of m[2].trim().split(/\s+/)) if (!gsNames.has(name)) gsNames.set(name, parseInt(m[1], 16));
  }
}
// tex-glyphs.txt: [encoding:]name XXXX [XXXX...]
const facts = new Map();
for (const line of fs.readFileSync(path.join(here, 'tex-glyphs.txt'), 'utf8').split('\n')) {
  const t = line.replace(/#.*/, '').trim();
  if (!t) continue;
  const [name, ...values] = t.split(/\s+/);
  facts.set(name, values.map((v) => parseInt(v, 16)));
}

function readEnc(file) {
  const text = fs.readFileSync(file, 'latin1').replace(/%.*/g, '');
  const names = [...text.matchAll(/\/([^\s/[\]{}()<>]+)/g)].map((m) => m[1]);
  return names.slice(1, 257);  // the first is the array's own name
}

// The text a glyph name stands for, as code points; null when unknown.
function textOf(name, enc) {
  const tries = [name];
  const dot = name.indexOf('.');
  if (dot > 0) tries.push(name.slice(0, dot));
  for (const n of tries) {
    const f = facts.get(`${enc}:${n}`) ?? facts.get(n);
    if (f) return f;
    const a = agl.get(n);
    if (a && !a.some(isPua)) return a;
    const u = /^uni([0-9A-F]{4})$/.exec(n) ?? /^u([0-9A-F]{4,6})$/.exec(n);
    if (u) return [parseInt(u[1], 16)];
    if (n.includes('_')) {
      const parts = n.split('_').map((p) => textOf(p, enc));
      if (parts.every((p) => p && p.length === 1)) return parts.map((p) => p[0]);
    }
  }
  return null;
}

// A name that Ghostscript and the glyph list both read as exactly cp, never
// one of the variant Greek names that TeX uses the other way round.
function standardName(cp) {
  const name = preferred.get(cp);
  if (!name || /\d$/.test(name)) return null;
  const a = agl.get(name);
  if (!a || a.length !== 1 || a[0] !== cp) return null;
  if (gsDecoding && gsNames.get(name) !== cp) return null;
  return name;
}
const ligatureNames = new Set(['ff', 'fi', 'fl', 'ffi', 'ffl']);
function utf16Hex(cps) {
  let s = '';
  for (const cp of cps) {
    if (cp > 0xffff) {
      const v = cp - 0x10000;
      s += hex4(0xd800 + (v >> 10)) + hex4(0xdc00 + (v & 0x3ff));
    } else {
      s += hex4(cp);
    }
  }
  return `<${s}>`;
}

// One encoding's 256 entries: [name, g2u, cps] or null. A name goes first
// to the code whose own glyph name it is (zero, not perthousandzero), then
// to the others in code order; a character met again gets uniXXXX, then
// the name with a suffix, whose text the GlyphNames2Unicode entry gives.
function nameEncoding(id, lmNames) {
  const used = new Set();
  const entries = new Array(256).fill(null);
  const wanted = [];
  for (let code = 0; code < 256; ++code) {
    const lm = lmNames[code];
    if (!lm || lm === '.notdef') continue;
    const cps = textOf(lm, id);
    if (!cps) { console.error(`${id}: ${code} /${lm} has no known text`); continue; }
    const base = lm.split('.')[0];
    let name, g2u = null, uni = null;
    if (cps.length > 1) {
      name = ligatureNames.has(base) ? base : cps.map((cp) => standardName(cp) ?? `uni${hex4(cp)}`).join('_');
      g2u = utf16Hex(cps);
    } else {
      const cp = cps[0];
      uni = cp > 0xffff ? `u${cp.toString(16).toUpperCase()}` : `uni${hex4(cp)}`;
      name = standardName(cp) ?? uni;
      if (cp > 0xffff) g2u = String(cp);
    }
    wanted.push({ code, cps, name, g2u, uni, own: name === lm || name === base });
  }
  const assign = (w) => {
    let { name, g2u } = w;
    if (used.has(name) && w.uni && !used.has(w.uni)) name = w.uni;
    if (used.has(name)) {
      let k = 2;
      while (used.has(`${w.name}.v${k}`)) ++k;
      name = `${w.name}.v${k}`;
      if (!g2u) g2u = String(w.cps[0]);
    }
    used.add(name);
    entries[w.code] = [name, g2u, w.cps];
  };
  wanted.filter((w) => w.own).forEach(assign);
  wanted.filter((w) => !w.own).forEach(assign);
  return entries;
}

const encDir = path.join(lmDir, 'enc/dvips/lm');
const mapDir = path.join(lmDir, 'map/dvips/lm');
const encodingFiles = ['lm-rep-cmrm', 'lm-rep-cmit', 'lm-rep-cmsc', 'lm-rep-cmtt', 'lm-rep-cmitt',
  'lm-rep-cmin', 'lm-rm', 'lm-rmsc', 'lm-rmtt', 'lm-qx', 'lm-qxsc', 'lm-qxtt', 'lm-ec',
  'lm-texnansi', 'lm-ts1', 'lm-mathit', 'lm-mathsy', 'lm-mathex'];
const encodings = encodingFiles.map((id) => ({ id, entries: nameEncoding(id, readEnc(path.join(encDir, `${id}.enc`))) }));
// The ASCII printing characters, for the fonts of extended ASCII.
const ascii = [];
for (let code = 0; code < 256; ++code) {
  ascii.push(code > 32 && code < 127 ? `uni${hex4(code)}` : null);
}
encodings.push({ id: 'ascii', entries: nameEncoding('ascii', ascii) });
const encIndex = new Map(encodings.map((e, i) => [e.id, i]));

const schemes = [
  ['TeX text', 'lm-rep-cmrm'], ['TeX text without f-ligatures', 'lm-rep-cmsc'],
  ['TeX typewriter text', 'lm-rep-cmtt'], ['TeX math italic', 'lm-mathit'],
  ['TeX math symbols', 'lm-mathsy'], ['TeX math extension', 'lm-mathex'],
  ['EC Encoding /Cork/', 'lm-ec'], ['TS1 Encoding /text companion for EC/', 'lm-ts1'],
  ['QX Encoding', 'lm-qx'], ["LY1 Encoding /TeX'n'ANSI, Y&Y/", 'lm-texnansi'],
  ['RMATH Encoding', 'lm-rm'], ['TeX extended ASCII', 'ascii'], ['ASCII caps and digits', 'lm-rep-cmin'],
];

// Font families (names without their sizes) whose map lines name another
// encoding than their scheme's first: italic, small caps, typewriter.
const families = new Map();
const clash = new Set();
for (const map of ['lm-rep-cmtext.map', 'lm-rm.map', 'lm-qx.map', 'lm-ec.map', 'lm-texnansi.map', 'lm-ts1.map', 'lm-math.map']) {
  for (const line of fs.readFileSync(path.join(mapDir, map), 'latin1').split('\n')) {
    if (!line || /^[%#*; ]/.test(line)) continue;
    const m = /^(\S+)\s.*<(\S+)\.enc/.exec(line);
    if (!m || !encIndex.has(m[2])) continue;
    const family = m[1].replace(/\d+$/, '');
    if (families.has(family) && families.get(family) !== m[2]) clash.add(family);
    families.set(family, m[2]);
  }
}
for (const f of clash) families.delete(f);
// The AMS symbol fonts call their own layout "TeX math symbols".
families.set('msam', null);
families.set('msbm', null);
// Only the families that their scheme alone would name wrongly are kept.
const defaults = new Set(schemes.map(([, e]) => e));
const familyRows = [...families].filter(([, e]) => e === null || !defaults.has(e))
  .sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));

function cString(s) {
  let r = '"';
  for (const b of Buffer.from(s, 'utf8')) {
    if (b >= 0x20 && b < 0x7f && b !== 0x22 && b !== 0x5c && b !== 0x3f) r += String.fromCharCode(b);
    else r += `\\${b.toString(8).padStart(3, '0')}`;
  }
  return `${r}"`;
}

let text = `// Generated by tools/glyphnames/make-glyph-tables.mjs from the Adobe Glyph
// List, the lmodern package's encoding and map files and
// tools/glyphnames/tex-glyphs.txt. Do not edit; run the script again.
#include "fonts/glyph_tables.h"

namespace {

`;
encodings.forEach((e, i) => {
  text += `// ${e.id}\nconst GlyphName encoding_${i}[256] = {\n`;
  e.entries.forEach((entry, code) => {
    if (!entry) { text += '  {},\n'; return; }
    const [name, g2u, cps] = entry;
    const chars = String.fromCodePoint(...cps);
    text += `  {${cString(name)}, ${g2u ? cString(g2u) : 'nullptr'}, ${cString(chars)}},  // ${code}\n`;
  });
  text += '};\n\n';
});
text += '}  // namespace\n\n';
text += `const GlyphEncoding glyph_encodings[] = {\n${encodings.map((e, i) => `  {${cString(e.id)}, encoding_${i}},`).join('\n')}\n};\n`;
text += `const int glyph_encoding_count = ${encodings.length};\n\n`;
text += `const GlyphScheme glyph_schemes[] = {\n${schemes.map(([s, e]) => `  {${cString(s)}, ${encIndex.get(e)}},`).join('\n')}\n};\n`;
text += `const int glyph_scheme_count = ${schemes.length};\n\n`;
text += `const GlyphFamily glyph_families[] = {\n${familyRows.map(([f, e]) => `  {${cString(f)}, ${e === null ? -1 : encIndex.get(e)}},`).join('\n')}\n};\n`;
text += `const int glyph_family_count = ${familyRows.length};\n`;
fs.writeFileSync(out, text);

// The names of the resident fonts' encodings that need an entry.
const residentNames = new Map();
const encFiles = [...encodingFiles.map((e) => path.join(encDir, `${e}.enc`))];
if (fs.existsSync(gyreDir)) {
  for (const f of fs.readdirSync(gyreDir).sort()) if (f.endsWith('.enc')) encFiles.push(path.join(gyreDir, f));
}
for (const file of encFiles) {
  for (const name of readEnc(file)) {
    if (!name || name === '.notdef' || residentNames.has(name)) continue;
    const cps = textOf(name, '');
    if (!cps) continue;
    const listed = agl.get(name);
    const gs = gsNames.get(name);
    const right = cps.length === 1 && listed && listed.length === 1 && listed[0] === cps[0] &&
      (!gsDecoding || gs === cps[0]);
    if (right || /^uni[0-9A-F]{4}$/.test(name)) continue;
    residentNames.set(name, cps.length > 1 || cps[0] > 0xffff ? utf16Hex(cps) : String(cps[0]));
  }
}
const entries = [...residentNames].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
let block = `/@rg2u ${entries.length} dict def\n@rg2u begin\n`;
let line = '';
for (const [name, value] of entries) {
  const item = `/${name} ${value} def`;
  if (line.length + item.length + 1 > 72) { block += `${line}\n`; line = ''; }
  line += (line ? ' ' : '') + item;
}
block += `${line}\nend\n`;
const pro = fs.readFileSync(texps, 'latin1');
const begin = pro.indexOf('% Begin glyph texts\n');
const end = pro.indexOf('% End glyph texts\n');
if (begin < 0 || end < begin) throw new Error(`${texps} has no "% Begin glyph texts" and "% End glyph texts" lines`);
const head = pro.slice(0, begin + '% Begin glyph texts\n'.length);
fs.writeFileSync(texps, head + block + pro.slice(end));
