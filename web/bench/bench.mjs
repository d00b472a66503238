// What the site costs a player, in headless Chromium: its size on the wire (every file gzipped,
// as a static host sends it), the time from the first request until a file can be opened, until
// an opened file's values show, and a Save (the core's write, the download, the private copy).
// Each time is the median of several runs, the first load with an empty cache each time.
//   node bench.mjs SITE_FOLDER FILE [RUNS]
// QUINDREL_WEB_NODE_MODULES names the node_modules folder with puppeteer-core (scripts/test-web
// installs one in .cache/web-tests).
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import * as harness from '../tests/harness.mjs';

const [siteArgument, fileArgument, runsArgument] = process.argv.slice(2);
const site = path.resolve(siteArgument);
const file = path.resolve(fileArgument);
const runs = Number(runsArgument || 7);
const sizeGoal = 1.5 * 1024 * 1024;

function median(values) {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.floor(sorted.length / 2)];
}

// The site on the wire: what a first visit fetches, gzipped at level 9.
let raw = 0;
let gzipped = 0;
console.log('The site on the wire (gzip -9):');
for (const name of fs.readdirSync(site).sort()) {
    const bytes = fs.readFileSync(path.join(site, name));
    const packed = zlib.gzipSync(bytes, { level: 9 }).length;
    raw += bytes.length;
    gzipped += packed;
    console.log(`  ${name.padEnd(22)} ${String(bytes.length).padStart(9)} B  ${String(packed).padStart(9)} B gzipped`);
}
console.log(`  ${'all'.padEnd(22)} ${String(raw).padStart(9)} B  ${String(gzipped).padStart(9)} B gzipped`
    + `  (goal: at most ${sizeGoal} B: ${gzipped <= sizeGoal ? 'met' : 'MISSED'})`);

const server = await harness.serve(site);
const browser = await harness.launch();
const times = { ready: [], shown: [], saved: [] };
try {
    for (let run = 0; run < runs; ++run) {
        const context = await browser.createBrowserContext(); // an empty cache, no service worker
        const page = await context.newPage();
        page.setDefaultTimeout(10000);
        await page.setViewport({ width: 1280, height: 900 });
        const saved = await harness.downloads(browser, context);
        await page.goto(server.url);
        await page.waitForSelector('body[data-state="ready"]');
        times.ready.push(await page.evaluate(() => performance.getEntriesByName('quindrel-ready')[0].startTime));
        await (await page.$('#open')).uploadFile(file);
        await page.waitForFunction(() => performance.getEntriesByName('quindrel-values-shown').length > 0);
        times.shown.push(await page.evaluate(() => performance.getEntriesByName('quindrel-values-shown')[0].duration));
        // A Save of the Misc editor's Keys, written and downloaded.
        const download = saved.next();
        await page.$eval('[name="keys"]', (input) => { input.value = String((Number(input.value) + 1) % 10); });
        await page.click('section#misc button[name="save"]');
        await harness.within(10, 'the Save\'s download', download);
        await page.waitForFunction(() => performance.getEntriesByName('quindrel-saved').length > 0);
        times.saved.push(await page.evaluate(() => performance.getEntriesByName('quindrel-saved')[0].duration));
        await saved.remove();
        await context.close();
    }
} finally {
    await browser.close();
    await server.close();
}
const ms = (values) => `${median(values).toFixed(0).padStart(5)} ms (median of ${values.length}; `
    + `${Math.min(...values).toFixed(0)} to ${Math.max(...values).toFixed(0)})`;
console.log(`\n${path.basename(file)}, headless Chromium on this machine, the site from 127.0.0.1:`);
console.log(`  until a file can be opened (first load)  ${ms(times.ready)}`);
console.log(`  from choosing it until its values show   ${ms(times.shown)}`);
console.log(`  a Save (written, downloaded, kept)       ${ms(times.saved)}`);
