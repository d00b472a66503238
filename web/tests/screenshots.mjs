// The page's pictures for the documentation: the battery save open, at a desktop's and a phone's
// size, light and dark.
//   node screenshots.mjs SITE_FOLDER TEST_DATA_FOLDER OUTPUT_FOLDER
import fs from 'node:fs';
import path from 'node:path';
import * as harness from './harness.mjs';

const [site, data, output] = process.argv.slice(2).map((argument) => path.resolve(argument));
const shots = [
    { name: 'desktop', viewport: { width: 1280, height: 1000, deviceScaleFactor: 1 } },
    { name: 'phone', viewport: { width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true } },
];

fs.mkdirSync(output, { recursive: true });
const server = await harness.serve(site);
const browser = await harness.launch();
try {
    for (const shot of shots) {
        for (const scheme of ['light', 'dark']) {
            const page = await browser.newPage();
            page.setDefaultTimeout(5000);
            await page.emulate({ viewport: shot.viewport, userAgent: await browser.userAgent() });
            await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
            await page.goto(server.url);
            await page.waitForSelector('body[data-state="ready"]');
            await (await page.$('#open')).uploadFile(path.join(data, 'zelda2-three-slots.sav'));
            await page.waitForFunction(() => document.querySelector('#file-name').textContent !== '');
            await page.screenshot({ path: path.join(output, `${shot.name}-${scheme}.png`) });
            // Further down: an editor's values with their meanings, and its Save.
            await page.$eval('#statistics', (section) => section.scrollIntoView());
            await page.screenshot({ path: path.join(output, `${shot.name}-${scheme}-statistics.png`) });
            await page.close();
        }
    }
} finally {
    await browser.close();
    await server.close();
}
