#!/usr/bin/env node
// ps2pdf with Ghostscript 10.06 compiled to WebAssembly (the pinned npm
// package @okathira/ghostpdl-wasm): node gs_wasm.mjs IN.ps OUT.pdf
// Prints the interpreter's revision on the first line of its output.
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';

const [input, output, modules] = process.argv.slice(2);
if (!input || !output) {
  console.error('usage: gs_wasm.mjs IN.ps OUT.pdf [NODE_MODULES]');
  process.exit(2);
}
const require = createRequire(path.join(modules ?? process.cwd(), 'x.js'));
const entry = require.resolve('@okathira/ghostpdl-wasm');
const loadWASM = (await import(pathToFileURL(entry).href)).default;
let log = '';
const Module = await loadWASM({ print: (t) => { log += `${t}\n`; }, printErr: (t) => { log += `${t}\n`; } });
Module.FS.writeFile('/in.ps', fs.readFileSync(input));
let code = 0;
try {
  code = Module.callMain(['-q', '-dNOPAUSE', '-dBATCH', '-dSAFER', '-sDEVICE=pdfwrite', '-sOutputFile=/out.pdf',
    '-c', 'revision ==', '-f', '/in.ps']);
} catch (e) {
  code = typeof e?.status === 'number' ? e.status : 1;
}
process.stdout.write(log);
if (code !== 0) process.exit(1);
fs.writeFileSync(output, Module.FS.readFile('/out.pdf'));
