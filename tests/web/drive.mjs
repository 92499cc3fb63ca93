// drive.mjs - drives the browser build in Debian's Chromium (headless) for
// tests/web/web_test.sh and bench/web.sh. One command a run:
//
//   node drive.mjs BASE title OUT.png          the title screen, 640 x 480
//   node drive.mjs BASE play TITLE.png         starts a game with the keyboard;
//                                              prints the share of pixels that
//                                              changed from the title
//   node drive.mjs BASE replay URL             plays /play/?replay=URL; prints
//                                              the page's verdict line
//   node drive.mjs BASE record OUT.tvr         a short scripted game; saves the
//                                              replay the page kept
//   node drive.mjs BASE compare A.png B.png    prints the share of pixels of A
//                                              that differ from B
//   node drive.mjs BASE shows-title A.png      exit 0 when A shows more than a
//                                              loading screen
//   node drive.mjs BASE bench SECONDS          page load to title time, main-thread
//                                              CPU per frame in play and, from a CPU
//                                              profile, where it goes (JSON)
//   node drive.mjs BASE online OUT.png REC A.tvr...
//                                              gives the page the record REC and the
//                                              replays, reloads (the game submits at
//                                              start), shows Normal's and Easy's
//                                              online boards (OUT.png: Easy's), then
//                                              finishes the name entry with a changed
//                                              name (a second submission) and reloads
//                                              again; prints the scores and replay
//                                              requests, how much the two boards
//                                              differ and whether the record was kept
//                                              (JSON)
//   node drive.mjs BASE touch                  starts a game and runs with taps and a
//                                              drag; prints the share of pixels the
//                                              start and the run changed (JSON)
//   node drive.mjs BASE gamepad                the same with a standard pad that the
//                                              page shows only after the title (JSON)
//   node drive.mjs BASE hidden                 the game's updates in 2 s shown, 3 s
//                                              hidden (another tab in front) and the
//                                              first second shown again, each with
//                                              the time it took in the page (JSON)
//
// BASE is the server's address, e.g. http://127.0.0.1:8080. Every wait is
// bounded; a failure prints "drive: ..." on stderr and exits 1.
import fs from 'node:fs';
import puppeteer from 'puppeteer-core';

const [base, command, ...args] = process.argv.slice(2);
const CHROMIUM = process.env.TAMVEX_CHROMIUM || '/usr/bin/chromium';
// A pixel differs when one channel is off by more than this.
const CHANNEL_TOLERANCE = 48;

function fail(message) {
  console.error('drive: ' + message);
  process.exit(1);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function launch() {
  return puppeteer.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
           '--autoplay-policy=no-user-gesture-required', '--window-size=640,480'],
    defaultViewport: { width: 640, height: 480 },
  });
}

// Opens path on a fresh page; the page's console lines go to lines (and to
// stderr when TAMVEX_DRIVE_VERBOSE is set). prepare(page), when given, runs
// before the page loads.
async function open(browser, path, lines, prepare) {
  const page = await browser.newPage();
  if (prepare) await prepare(page);
  page.on('console', (m) => {
    lines.push(m.text());
    if (process.env.TAMVEX_DRIVE_VERBOSE) console.error('page: ' + m.text());
  });
  page.on('pageerror', (e) => lines.push('pageerror: ' + e.message));
  await page.goto(base + path, { waitUntil: 'load', timeout: 120000 });
  return page;
}

// The canvas as a PNG; area {x, y, width, height} (canvas pixels) keeps only that part.
async function shot(page, area) {
  const canvas = await page.$('#canvas');
  if (!area) return canvas.screenshot({ type: 'png' });
  const box = await canvas.boundingBox();
  return page.screenshot({ type: 'png', clip: { ...area, x: box.x + area.x, y: box.y + area.y } });
}

// The share of pixels that differ between two PNGs of the same size, worked
// out in the page's own canvas.
async function difference(page, a, b) {
  return page.evaluate(async (a64, b64, tolerance) => {
    const load = async (b64) => {
      const img = new Image();
      img.src = 'data:image/png;base64,' + b64;
      await img.decode();
      const c = document.createElement('canvas');
      c.width = img.width; c.height = img.height;
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      return g.getImageData(0, 0, img.width, img.height);
    };
    const [x, y] = [await load(a64), await load(b64)];
    if (x.width !== y.width || x.height !== y.height) return -1;
    let differ = 0;
    for (let i = 0; i < x.data.length; i += 4) {
      for (let c = 0; c < 3; ++c) {
        if (Math.abs(x.data[i + c] - y.data[i + c]) > tolerance) { ++differ; break; }
      }
    }
    return differ / (x.width * x.height);
  }, a.toString('base64'), b.toString('base64'), CHANNEL_TOLERANCE);
}

// Waits until the game has started and shows more than the loading screen:
// main() ran and the canvas stopped being one colour.
// Distinct colours (4 bits a channel) of a PNG scaled to 64 x 48: a loading
// screen has a handful, the title hundreds.
async function colours(page, png) {
  return page.evaluate(async (b64) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + b64;
    await img.decode();
    const g = document.createElement('canvas');
    g.width = 64; g.height = 48;
    const x = g.getContext('2d');
    x.drawImage(img, 0, 0, 64, 48);
    const d = x.getImageData(0, 0, 64, 48).data;
    const seen = new Set();
    for (let i = 0; i < d.length; i += 4) seen.add((d[i] >> 4) << 8 | (d[i + 1] >> 4) << 4 | (d[i + 2] >> 4));
    return seen.size;
  }, png.toString('base64'));
}
const TITLE_COLOURS = 40;

// Waits until the game shows more than the loading screen (read from a
// screenshot: a WebGL canvas cannot be read back once drawn).
async function waitForTitle(page, lines, seconds) {
  const until = Date.now() + seconds * 1000;
  while ((await colours(page, await shot(page))) <= TITLE_COLOURS) {
    if (Date.now() > until) fail('no title after ' + seconds + ' s; the page said:\n' + lines.join('\n'));
    await sleep(250);
  }
}

// Holds keys down long enough for the game's updates to see them.
async function hold(page, keys, ms) {
  for (const k of keys) await page.keyboard.down(k);
  await sleep(ms);
  for (const k of keys) await page.keyboard.up(k);
  await sleep(300);
}

// The title, its intro played out.
async function title(page, lines) {
  await waitForTitle(page, lines, 180);
  await sleep(6000);
}

async function startGame(page) {
  await page.focus('#canvas');
  await hold(page, ['Enter'], 500);  // "Start Game": the difficulty list
  await sleep(1200);
  await hold(page, ['Enter'], 500);  // the cursor starts on "Normal"
  await sleep(1500);
}

// Polls test() until it holds; fails after `seconds`.
async function until(what, test, seconds, lines) {
  const end = Date.now() + seconds * 1000;
  while (!(await test())) {
    if (Date.now() > end) fail('no ' + what + ' after ' + seconds + ' s; the page said:\n' + lines.join('\n'));
    await sleep(250);
  }
}

// The updates the game has run since the page started.
const updates = (page) => page.evaluate(() => Module._tamvex_updates_run());

// --- Scores and replays over fetch, files kept -------------------------------------

const KEPT = '/persist';  // the page's folder in IndexedDB (page.js)
// The online board's rows on the difficulty list, in canvas pixels.
const ONLINE_BOARD = { x: 0, y: 264, width: 96, height: 156 };

// Writes [path, bytes] pairs into the page's files and waits until they are
// in IndexedDB.
async function keep(page, files) {
  await page.evaluate(async (files) => {
    for (const [path, b64] of files) {
      FS.mkdirTree(path.substring(0, path.lastIndexOf('/')));
      FS.writeFile(path, Uint8Array.from(atob(b64), (c) => c.charCodeAt(0)));
    }
    await new Promise((resolve, reject) => FS.syncfs(false, (err) => (err ? reject(err) : resolve())));
  }, files.map(([path, bytes]) => [path, bytes.toString('base64')]));
}

const record = (page) => page.evaluate((p) => {
  try { return FS.readFile(p, { encoding: 'utf8' }); } catch (e) { return ''; }
}, KEPT + '/.velmorstate');

// Notes every scores and replay request the page makes: method, path, status
// (-1: no reply).
function watchRequests(page, seen) {
  const note = (req, status) => {
    const path = new URL(req.url()).pathname;
    if (path === '/Scores.php' || path.startsWith('/api/replays')) seen.push({ method: req.method(), path, status });
  };
  page.on('requestfinished', (req) => note(req, req.response() ? req.response().status() : -1));
  page.on('requestfailed', (req) => note(req, -1));
}

async function online(browser, lines, [out, rec, ...replays]) {
  const seen = [];
  const page = await open(browser, '/play/', lines, async (p) => watchRequests(p, seen));
  await waitForTitle(page, lines, 180);
  const unnamed = seen.length;  // no name chosen yet: nothing may be sent
  await keep(page, [[KEPT + '/.velmorstate', fs.readFileSync(rec)],
                    ...replays.map((r) => [KEPT + '/replays/' + r.split('/').pop(), fs.readFileSync(r)])]);
  await page.reload({ waitUntil: 'load' });
  await title(page, lines);
  const scores = () => seen.filter((r) => r.path === '/Scores.php');
  const uploads = () => seen.filter((r) => r.path.startsWith('/api/replays'));
  await until('submission at start', () => scores().length >= 1, 60, lines);
  await until('replay upload after the submission', () => uploads().length >= 1, 60, lines);
  await sleep(2000);  // the round of uploads over
  const firstRound = uploads().length;

  // The difficulty list shows the online board of the difficulty under the
  // cursor: Normal's (nothing on the server), then Easy's (the record's score).
  await page.focus('#canvas');
  await hold(page, ['Enter'], 300);
  await sleep(1500);
  const normalBoard = await shot(page, ONLINE_BOARD);
  await hold(page, ['ArrowUp'], 300);
  await sleep(1000);
  const easyBoard = await shot(page, ONLINE_BOARD);
  fs.writeFileSync(out, await shot(page));
  const boardsDiffer = await difference(page, normalBoard, easyBoard);
  await hold(page, ['Escape'], 300);  // back to the main page
  await sleep(1000);

  // The name entry (the menu's second item): up on the first box changes its
  // letter once, Enter finishes, saves the record and submits.
  const beforeEntry = await record(page);
  await hold(page, ['ArrowDown'], 300);
  await hold(page, ['Enter'], 300);
  await sleep(1000);
  await hold(page, ['ArrowUp'], 200);
  await hold(page, ['Enter'], 300);
  await until('submission after the name entry', () => scores().length >= 2, 60, lines);
  await sleep(3000);  // the uploads that follow, if any
  const afterEntry = await record(page);
  const secondRound = uploads().length - firstRound;
  await page.reload({ waitUntil: 'load' });
  await waitForTitle(page, lines, 180);
  const reloaded = await record(page);
  console.log(JSON.stringify({
    unnamed, requests: seen, firstRound, secondRound, boardsDiffer,
    entrySaved: afterEntry !== '' && afterEntry !== beforeEntry,
    keptAcrossReload: reloaded === afterEntry,
  }));
}

// --- Touch, gamepad ----------------------------------------------------------------

// Where to touch, in canvas pixels (640 x 480): the title's first item and
// the difficulty list's middle one.
const START_ITEM = { x: 220, y: 322 };
const NORMAL_ITEM = { x: 200, y: 403 };
const RUN_MS = 800;

async function tap(page, at) {
  await page.touchscreen.touchStart(at.x, at.y);
  await sleep(150);
  await page.touchscreen.touchEnd();
}

// Starts a game on Normal and runs right, by touch: a tap on each menu item,
// then a drag to the right held down (the virtual pad).
async function touchRun(page) {
  await tap(page, START_ITEM);
  await sleep(1200);
  await tap(page, NORMAL_ITEM);
  await sleep(1500);
  const started = await shot(page);
  const from = { x: 320, y: 240 };
  await page.touchscreen.touchStart(from.x, from.y);
  for (let dx = 20; dx <= 120; dx += 20) {
    await page.touchscreen.touchMove(from.x + dx, from.y);
    await sleep(20);
  }
  await sleep(RUN_MS);
  await page.touchscreen.touchEnd();
  return started;
}

// A standard pad (mapping "standard", 4 axes, 17 buttons) that the page shows
// only once padConnect() is called, as a browser shows a pad only after one
// of its buttons was pressed; padPress(button, down) moves its buttons.
function installPad() {
  const buttons = Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 }));
  const pad = { id: 'Test pad (STANDARD GAMEPAD)', index: 0, connected: true, mapping: 'standard',
                axes: [0, 0, 0, 0], buttons, timestamp: 0 };
  let shown = false;
  navigator.getGamepads = () => [shown ? pad : null, null, null, null];
  window.padConnect = () => {
    shown = true;
    const e = new Event('gamepadconnected');
    Object.defineProperty(e, 'gamepad', { value: pad });
    window.dispatchEvent(e);
  };
  window.padPress = (i, down) => {
    Object.assign(buttons[i], { pressed: down, touched: down, value: down ? 1 : 0 });
    pad.timestamp = performance.now();
  };
}
const PAD_A = 0, PAD_RIGHT = 15;

async function pressPad(page, button, ms) {
  await page.evaluate((b) => window.padPress(b, true), button);
  await sleep(ms);
  await page.evaluate((b) => window.padPress(b, false), button);
  await sleep(300);
}

async function padRun(page) {
  await page.evaluate(() => window.padConnect());
  await sleep(300);
  await pressPad(page, PAD_A, 500);  // "Start Game": the difficulty list
  await sleep(1200);
  await pressPad(page, PAD_A, 500);  // the cursor starts on "Normal"
  await sleep(1500);
  const started = await shot(page);
  await pressPad(page, PAD_RIGHT, RUN_MS);
  return started;
}

// Plays `run` from the title; prints how much of the picture the start and
// the run changed, and how much standing still would have.
async function inputRun(browser, lines, prepare, run) {
  const page = await open(browser, '/play/', lines, prepare);
  await title(page, lines);
  const before = await shot(page);
  const started = await run(page);
  const after = await shot(page);
  console.log(JSON.stringify({
    start: await difference(page, before, started),
    run: await difference(page, started, after),
  }));
}

// --- Hidden tab ----------------------------------------------------------------------

async function hidden(browser, lines) {
  const page = await open(browser, '/play/', lines);
  await title(page, lines);
  // The updates run over ms, and the time that took, both as the page saw them.
  const count = (ms) => page.evaluate((ms) => new Promise((resolve) => {
    const [u0, t0] = [Module._tamvex_updates_run(), performance.now()];
    setTimeout(() => resolve({ updates: Module._tamvex_updates_run() - u0, ms: performance.now() - t0 }), ms);
  }), ms);
  const shown = await count(2000);
  const other = await browser.newPage();  // in front: the game's tab is hidden
  await other.bringToFront();
  await sleep(300);
  const state = await page.evaluate(() => document.visibilityState);
  const whileHidden = await count(3000);
  await page.bringToFront();
  const again = await count(1000);
  console.log(JSON.stringify({ state, shown, hidden: whileHidden, again }));
}

// --- Benchmark ---------------------------------------------------------------------

// Plays (right, left, ...) for `seconds`; returns the display frames counted.
async function playFor(page, seconds) {
  const frames = () => page.evaluate(() => new Promise((resolve) => {
    let n = 0;
    const t0 = performance.now();
    const step = () => { ++n; if (performance.now() - t0 < 1000) requestAnimationFrame(step); else resolve(n); };
    requestAnimationFrame(step);
  }));
  const t0 = Date.now();
  let count = 0;
  const keys = ['ArrowRight', 'ArrowLeft'];
  for (let i = 0; (Date.now() - t0) < seconds * 1000; ++i) {
    await page.keyboard.down(keys[i % 2]);
    count += await frames();
    await page.keyboard.up(keys[i % 2]);
  }
  return count;
}

// Where the main thread's time goes in a CPU profile (V8's sampling profiler),
// in ms: "gl" the JavaScript below the game's GL calls (Emscripten's legacy
// GL emulation and its wrappers); the browser's WebGL calls they make, split
// into "webglDraw" (uploads and draws, which any renderer makes) and
// "webglState" (binding, enabling and pointing, much of which the emulation
// repeats for every batch); "wasm" the game itself (play, toolkit, our
// renderer's batching); "other" the rest of the page's script (the frame
// loop, audio, this benchmark's frame counter); "browser" the browser's own
// work ("(program)", the garbage collector). Idle time is left out.
const WEBGL_DRAW = new Set(['bufferData', 'bufferSubData', 'drawArrays', 'drawElements', 'texImage2D',
                            'texSubImage2D']);
function profileShares(profile) {
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const parent = new Map();
  for (const n of profile.nodes) for (const c of n.children || []) parent.set(c, n.id);
  const glEntry = (f) => /^_(emscripten_)?gl[A-Z]/.test(f.functionName);
  const ms = { gl: 0, webglDraw: 0, webglState: 0, wasm: 0, other: 0, browser: 0 };
  profile.samples.forEach((id, i) => {
    const dt = (profile.timeDeltas[i] || 0) / 1000;
    const leaf = byId.get(id).callFrame;
    if (leaf.functionName === '(idle)' || leaf.functionName === '(root)') return;
    if (leaf.functionName.startsWith('(')) { ms.browser += dt; return; }
    let underGl = false;
    for (let at = id; at !== undefined && !underGl; at = parent.get(at)) underGl = glEntry(byId.get(at).callFrame);
    if (underGl && leaf.url === '') ms[WEBGL_DRAW.has(leaf.functionName) ? 'webglDraw' : 'webglState'] += dt;
    else if (underGl) ms.gl += dt;
    else if (leaf.url.endsWith('.wasm')) ms.wasm += dt;
    else ms.other += dt;
  });
  return ms;
}

async function bench(browser, lines, seconds) {
  const started = Date.now();
  const page = await open(browser, '/play/', lines);
  await waitForTitle(page, lines, 300);
  const toTitle = (Date.now() - started) / 1000;
  await sleep(6000);
  await startGame(page);
  const client = await page.createCDPSession();
  await client.send('Performance.enable');
  const metric = async () => {
    const m = (await client.send('Performance.getMetrics')).metrics;
    const get = (n) => (m.find((x) => x.name === n) || { value: 0 }).value;
    return { script: get('ScriptDuration'), task: get('TaskDuration') };
  };
  const m0 = await metric();
  const frames = await playFor(page, seconds);
  const m1 = await metric();
  // A second stretch under the profiler (which slows the page a little).
  await client.send('Profiler.enable');
  await client.send('Profiler.setSamplingInterval', { interval: 200 });
  await client.send('Profiler.start');
  const profiledFrames = await playFor(page, seconds);
  const { profile } = await client.send('Profiler.stop');
  const shares = profileShares(profile);
  for (const k of Object.keys(shares)) shares[k] /= profiledFrames;
  console.log(JSON.stringify({
    page_load_to_title_s: toTitle,
    frames,
    main_thread_task_ms_per_frame: (m1.task - m0.task) * 1000 / frames,
    main_thread_script_ms_per_frame: (m1.script - m0.script) * 1000 / frames,
    profiled_frames: profiledFrames,
    profile_ms_per_frame: shares,
  }));
}

async function main() {
  const browser = await launch();
  const lines = [];
  try {
    if (command === 'title') {
      const page = await open(browser, '/play/', lines);
      await title(page, lines);
      fs.writeFileSync(args[0], await shot(page));
    } else if (command === 'shows-title') {
      const page = await browser.newPage();
      process.exit((await colours(page, fs.readFileSync(args[0]))) > TITLE_COLOURS ? 0 : 1);
    } else if (command === 'compare') {
      const page = await browser.newPage();
      console.log((await difference(page, fs.readFileSync(args[0]), fs.readFileSync(args[1]))).toFixed(4));
    } else if (command === 'play') {
      const page = await open(browser, '/play/', lines);
      await title(page, lines);
      const before = await shot(page);
      await startGame(page);
      await hold(page, ['ArrowRight'], 800);
      const after = await shot(page);
      if (args[0]) fs.writeFileSync(args[0], after);
      console.log((await difference(page, before, after)).toFixed(4));
    } else if (command === 'replay') {
      const page = await open(browser, '/play/?replay=' + encodeURIComponent(args[0]), lines);
      const until = Date.now() + 900 * 1000;
      const verdict = () => lines.find((l) => / (verified|DIFFERS): /.test(l) || /^tamvex: /.test(l));
      while (!verdict() && Date.now() < until) await sleep(500);
      if (!verdict()) fail('no verdict for ' + args[0] + '; the page said:\n' + lines.join('\n'));
      void page;
      console.log(verdict());
    } else if (command === 'record') {
      const page = await open(browser, '/play/', lines);
      await title(page, lines);
      await startGame(page);
      await hold(page, ['ArrowRight'], 800);
      await hold(page, ['ArrowRight', 'z'], 400);
      await hold(page, ['x'], 300);
      await hold(page, ['ArrowLeft', 'z'], 500);
      await hold(page, ['Escape'], 300);  // the pause menu
      await sleep(800);
      await hold(page, ['ArrowUp'], 300);
      await hold(page, ['Enter'], 300);   // leave the game: its replay is kept
      const until = Date.now() + 60 * 1000;
      let files = [];
      while (Date.now() < until) {
        files = await page.evaluate(() => {
          try { return FS.readdir('/persist/replays').filter((n) => n.endsWith('.tvr')); } catch (e) { return []; }
        });
        if (files.length) break;
        await sleep(500);
      }
      if (!files.length) fail('the page kept no replay; it said:\n' + lines.join('\n'));
      const bytes = await page.evaluate((n) => Array.from(FS.readFile('/persist/replays/' + n)), files[0]);
      fs.writeFileSync(args[0], Buffer.from(bytes));
      // The record survives a reload (IndexedDB).
      await sleep(1500);
      await page.reload({ waitUntil: 'load' });
      await waitForTitle(page, lines, 180);
      const kept = await page.evaluate(() => {
        try { return FS.readdir('/persist/replays').filter((n) => n.endsWith('.tvr')).length; } catch (e) { return 0; }
      });
      if (!kept) fail('the replay was not kept across a reload');
      console.log(files[0]);
    } else if (command === 'bench') {
      await bench(browser, lines, Number(args[0] || 10));
    } else if (command === 'online') {
      await online(browser, lines, args);
    } else if (command === 'touch') {
      await inputRun(browser, lines, (p) => p.setViewport({ width: 640, height: 480, hasTouch: true }), touchRun);
    } else if (command === 'gamepad') {
      await inputRun(browser, lines, (p) => p.evaluateOnNewDocument(installPad), padRun);
    } else if (command === 'hidden') {
      await hidden(browser, lines);
    } else {
      fail('unknown command ' + command);
    }
  } finally {
    await browser.close();
  }
}

main().catch((e) => fail(e.stack || String(e)));
