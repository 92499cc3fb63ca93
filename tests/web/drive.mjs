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
//                                              CPU per frame in play (JSON)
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
// stderr when TAMVEX_DRIVE_VERBOSE is set).
async function open(browser, path, lines) {
  const page = await browser.newPage();
  page.on('console', (m) => {
    lines.push(m.text());
    if (process.env.TAMVEX_DRIVE_VERBOSE) console.error('page: ' + m.text());
  });
  page.on('pageerror', (e) => lines.push('pageerror: ' + e.message));
  await page.goto(base + path, { waitUntil: 'load', timeout: 120000 });
  return page;
}

async function shot(page) {
  const canvas = await page.$('#canvas');
  return canvas.screenshot({ type: 'png' });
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
      const started = Date.now();
      const page = await open(browser, '/play/', lines);
      await waitForTitle(page, lines, 300);
      const toTitle = (Date.now() - started) / 1000;
      await sleep(6000);
      await startGame(page);
      const seconds = Number(args[0] || 10);
      const client = await page.createCDPSession();
      await client.send('Performance.enable');
      const metric = async () => {
        const m = (await client.send('Performance.getMetrics')).metrics;
        const get = (n) => (m.find((x) => x.name === n) || { value: 0 }).value;
        return { script: get('ScriptDuration'), task: get('TaskDuration') };
      };
      const frames = () => page.evaluate(() => new Promise((resolve) => {
        let n = 0;
        const t0 = performance.now();
        const step = () => { ++n; if (performance.now() - t0 < 1000) requestAnimationFrame(step); else resolve(n); };
        requestAnimationFrame(step);
      }));
      const m0 = await metric();
      const t0 = Date.now();
      let frameCount = 0;
      const keys = ['ArrowRight', 'ArrowLeft'];
      for (let i = 0; (Date.now() - t0) < seconds * 1000; ++i) {
        await page.keyboard.down(keys[i % 2]);
        frameCount += await frames();
        await page.keyboard.up(keys[i % 2]);
      }
      const m1 = await metric();
      console.log(JSON.stringify({
        page_load_to_title_s: toTitle,
        frames: frameCount,
        main_thread_task_ms_per_frame: (m1.task - m0.task) * 1000 / frameCount,
        main_thread_script_ms_per_frame: (m1.script - m0.script) * 1000 / frameCount,
      }));
    } else {
      fail('unknown command ' + command);
    }
  } finally {
    await browser.close();
  }
}

main().catch((e) => fail(e.stack || String(e)));
