// Runs one of EmulatorJS's cores (RetroArch and the core built for WebAssembly, as the npm
// packages @emulatorjs/core-* ship them) in node, with stand-ins for the few browser objects that
// its runtime touches, and saves a state as EmulatorJS's Save State button does:
//   node emulatorjs.mjs COREDIR ROM save OUT        runs the ROM, saves its state to OUT
//   node emulatorjs.mjs COREDIR ROM load IN OUT     loads the state IN, runs on, saves it to OUT
// COREDIR holds the core's *_libretro.js and *_libretro.wasm.
import fs from 'node:fs';
import path from 'node:path';

const [coreDir, rom, mode, first, second] = process.argv.slice(2);
const file = (ending) => path.join(coreDir, fs.readdirSync(coreDir).find((name) => name.endsWith(ending)));
const messages = [];
const fail = (what) => {
  console.error(`emulatorjs: ${what}`);
  for (const line of messages.slice(-15)) console.error(`  ${line}`);
  process.exit(1);
};

const events = () => ({ addEventListener() {}, removeEventListener() {} });
const canvas = { ...events(), id: 'canvas', width: 256, height: 240, style: {}, getContext: () => null,
  getBoundingClientRect: () => ({ left: 0, top: 0, width: 256, height: 240 }) };
globalThis.navigator ??= { userAgent: 'node', getGamepads: () => [] };
globalThis.document = { ...events(), visibilityState: 'visible', fullscreenElement: null,
  getElementById: () => canvas, querySelector: () => canvas, body: { ...events(), appendChild() {} },
  createElement: () => ({ ...events(), style: {}, getContext: () => null }) };
globalThis.window = { ...events(), devicePixelRatio: 1, innerWidth: 640, innerHeight: 480, resizeTo() {},
  setTimeout, clearTimeout };
globalThis.ResizeObserver = class { observe() {} unobserve() {} disconnect() {} };
globalThis.requestAnimationFrame = (callback) => setTimeout(() => callback(performance.now()), 1);
process.on('uncaughtException', (error) => fail(`uncaught: ${error?.message ?? error}`));

const runtime = new Function(`${fs.readFileSync(file('_libretro.js'), 'utf8')}\n;return EJS_Runtime;`)();
const Module = await runtime({
  noInitialRun: true, wasmBinary: fs.readFileSync(file('_libretro.wasm')), canvas, arguments: [],
  preRun: [], postRun: [], totalDependencies: 0, locateFile: (name) => name, getSavExt: () => '.srm',
  print: (line) => messages.push(line), printErr: (line) => messages.push(line),
});
// As EmulatorJS configures RetroArch: no drivers that need a browser, states never compressed.
Module.FS.mkdirTree('/home/web_user/.config/retroarch');
Module.FS.writeFile('/home/web_user/.config/retroarch/retroarch.cfg', ['video_driver = "null"',
  'audio_driver = "null"', 'input_driver = "null"', 'joypad_driver = "null"', 'menu_driver = "null"',
  'savestate_file_compression = "false"', 'savestate_thumbnail_enable = "false"', 'video_vsync = "false"',
  'video_threaded = "false"'].join('\n') + '\n');
Module.FS.writeFile(`/${path.basename(rom)}`, fs.readFileSync(rom));
const stateInfo = Module.cwrap('save_state_info', 'string', []);
const loadState = Module.cwrap('load_state', 'number', ['string', 'number']);
const frame = Module.cwrap('get_current_frame_count', 'number', []);

try {
  Module.callMain(['-v', `/${path.basename(rom)}`]);
} catch (error) {
  if (error !== 'unwind' && error?.name !== 'ExitStatus') fail(`the core did not start: ${error?.message ?? error}`);
}
Module.resumeMainLoop?.();
const runFrames = async (count) => {
  const start = frame();
  for (let i = 0; i < 2000 && frame() < start + count; i++) await new Promise((done) => setTimeout(done, 5));
  if (frame() < start + count) fail(`the core ran ${frame() - start} frames, not ${count}`);
};
// save_state_info answers "size|address|ok" for the state that it has just serialised.
const saveTo = (out) => {
  const [size, address, ok] = stateInfo().split('|');
  if (ok !== '1') fail(`no state to save (${size}|${address}|${ok})`);
  fs.writeFileSync(out, Module.HEAPU8.subarray(+address, +address + +size));
};

await runFrames(120);
if (mode === 'save') {
  saveTo(first);
} else if (mode === 'load') {
  Module.FS.writeFile('/game.state', fs.readFileSync(first));
  loadState('game.state', 0);
  await runFrames(60);
  saveTo(second);
} else {
  fail(`unknown mode ${mode}`);
}
process.exit(0);
