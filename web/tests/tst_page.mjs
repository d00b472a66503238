// The page in headless Chromium, driven through its own controls: a real FCEUX state (its RAM in
// a zlib stream) and the game's battery save are opened through #open; one value in each editor
// is changed and saved, and each downloaded file must equal, byte for byte, what the desktop
// program's `quindrel --set` writes for the same keys. Then the backup, a refusal, the check and
// its mend, the offline start; the battery save again at a phone's size, by touch.
//   node tst_page.mjs SITE_FOLDER QUINDREL_PROGRAM TEST_DATA_FOLDER

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import * as harness from './harness.mjs';

const [site, program, data] = process.argv.slice(2).map((argument) => path.resolve(argument));
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'quindrel-page-'));
// The desktop program keeps its backups in a home of this test's own.
const programEnvironment = { ...process.env, HOME: scratch, XDG_DATA_HOME: path.join(scratch, 'data'), QT_QPA_PLATFORM: 'offscreen' };

// Each editor's change: the control's key, what the player does to it, and the same as --set.
const cases = [
    {
        file: 'emulator-states/fceux-2.6.5_hotkey.fc3', format: 'FCEUX', slot: null,
        // The suite's states hold a test pattern, not a game: the desktop's note on another game's state.
        note: 'Most values of fceux-2.6.5_hotkey.fc3 lie outside what Zelda 2 uses: it may be a save state of '
            + 'another game.',
        shown: { experience: '1000', name: '????????' },
        edits: [
            { editor: 'stabs', key: 'downward_stab', tick: true, set: 'downward_stab=true' },
            { editor: 'items', key: 'candle', tick: false, set: 'candle=0' },
            { editor: 'magic', key: 'shield', tick: false, set: 'shield=0' },
            { editor: 'statistics', key: 'experience', type: '4660', set: 'experience=4660' },
            { editor: 'misc', key: 'keys', type: '5', set: 'keys=5' },
            { editor: 'quest', key: 'name', type: 'link', set: 'name=LINK' },
        ],
    },
    {
        file: 'zelda2-three-slots.sav', format: "the game's battery save", slot: 2,
        slots: ['1: LINK', '2: ZELDA 2', '3: (empty)'],
        shown: { name: 'ZELDA 2', attack_level: '32' },
        edits: [
            { editor: 'stabs', key: 'downward_stab', tick: false, set: 'downward_stab=false' },
            { editor: 'items', key: 'glove', tick: false, set: 'glove=0' },
            { editor: 'magic', key: 'fire', tick: false, set: 'fire=0' },
            { editor: 'statistics', key: 'attack_level', type: '7', set: 'attack_level=7' },
            { editor: 'misc', key: 'crystals_left', type: '3', set: 'crystals_left=3' },
            { editor: 'quest', key: 'continues', type: '9', set: 'continues=9' },
        ],
    },
];

// Files the page refuses, each made in the scratch folder from its bytes, and the desktop's words.
const refusals = [
    {
        name: 'title.gif', bytes: () => fs.readFileSync(path.join(data, '..', '..', 'resources', 'title.gif')),
        message: 'Cannot read the save state title.gif:\nIt is no file that Quindrel reads: neither its name nor its '
            + 'first bytes are those of a save state of FCEUX, Mednafen, Nestopia, RetroArch, Mesen2 or NESticle, or of '
            + "the game's battery save. Choose one of those.",
    },
    {
        name: 'cut.fc3', bytes: () => fs.readFileSync(path.join(data, 'emulator-states/fceux-2.6.5_hotkey.fc3')).subarray(0, 100),
        message: 'Cannot read the save state cut.fc3:\nIt is cut short: it holds 100 bytes, and its header announces '
            + '764. Save the state again in the emulator, then open it again.',
    },
];

function quindrelSet(file, slot, keyValue) {
    const slotArguments = slot ? ['--slot', String(slot)] : [];
    execFileSync(program, ['--set', ...slotArguments, file, keyValue], { env: programEnvironment, stdio: 'pipe', timeout: 10000 });
}

async function text(page, selector) {
    return page.$eval(selector, (element) => element.textContent);
}

async function openFixture(page, file) {
    await page.evaluate(() => {
        document.querySelector('#file-name').textContent = '';
        document.querySelector('#refusal').hidden = true;
    });
    await (await page.$('#open')).uploadFile(file);
    await page.waitForFunction(() => document.querySelector('#file-name').textContent !== ''
        || !document.querySelector('#refusal').hidden);
}

// Does to the control what the player would: a tick by a click (or a tap), text typed over.
async function change(page, edit, touch) {
    const control = await page.$(`section#${edit.editor} [name="${edit.key}"]`);
    assert.ok(control, `section#${edit.editor} has a control named ${edit.key}`);
    if (edit.tick !== undefined) {
        assert.equal(await control.evaluate((box) => box.checked), !edit.tick, `${edit.key} starts the other way`);
        await (touch ? control.tap() : control.click());
        assert.equal(await control.evaluate((box) => box.checked), edit.tick);
    } else {
        await (touch ? control.tap() : control.click());
        await control.evaluate((input) => input.select());
        await page.keyboard.type(edit.type);
    }
}

async function save(page, editor, touch) {
    const button = await page.$(`section#${editor} button[name="save"]`);
    await (touch ? button.tap() : button.click());
}

// Opens the case's file, changes and saves each editor in turn, and compares every download.
async function editEveryEditor(page, saved, item, touch) {
    const fixture = path.join(data, item.file);
    const name = path.basename(fixture);
    const reference = path.join(scratch, `${touch ? 'phone' : 'desktop'}-${name}`);
    fs.copyFileSync(fixture, reference);
    fs.chmodSync(reference, 0o600);

    await openFixture(page, fixture);
    assert.equal(await text(page, '#file-name'), name);
    assert.equal(await text(page, '#file-format'), item.format);
    assert.equal(await page.$eval('#slot-row', (row) => row.hidden), item.slot === null);
    if (item.slot !== null) {
        assert.deepEqual(await page.$$eval('#slot option', (options) => options.map((option) => option.textContent)), item.slots);
        await page.select('#slot', String(item.slot));
    }
    if (item.note)
        assert.equal(await text(page, '#note'), item.note);
    for (const [key, value] of Object.entries(item.shown))
        assert.equal(await page.$eval(`[name="${key}"]`, (input) => input.value), value, `${key} as shown`);

    let before = fs.readFileSync(reference);
    for (const edit of item.edits) {
        await change(page, edit, touch);
        const download = harness.within(10, `the download of ${edit.editor}'s Save`, saved.next());
        await save(page, edit.editor, touch);
        const got = await download.catch(async (error) => {
            throw new Error(`${error.message}; the section says: ${await text(page, `section#${edit.editor} .result`)}; `
                + `the downloads: ${saved.seen()}`);
        });
        quindrelSet(reference, item.slot, edit.set);
        const expected = fs.readFileSync(reference);
        assert.notDeepEqual(expected, before, `quindrel --set ${edit.set} changed the file`);
        assert.equal(got.name, name, 'the download has the file\'s own name');
        assert.ok(Buffer.compare(got.bytes, expected) === 0, `after ${edit.editor}'s Save the download is what quindrel --set ${edit.set} writes`);
        await page.waitForFunction((selector, said) => document.querySelector(selector).textContent === said, {},
                                   `section#${edit.editor} .result`, `Saved: the changed ${name} is downloaded.`);
        before = expected;
    }
    return { fixture, name, last: before };
}

// A tab of its own with the site ready, for each stage of the test: in headless Chromium a tab's
// eleventh download in a few seconds now and then never begins. Any error of the page fails the test.
async function openSite(context, server, errors) {
    const page = await context.newPage();
    page.setDefaultTimeout(5000);
    page.on('pageerror', (error) => errors.push(error.message));
    await page.setViewport({ width: 1280, height: 900 });
    await page.goto(server.url);
    await page.waitForSelector('body[data-state="ready"]');
    return page;
}

async function desktop(browser, server) {
    const errors = [];
    const saved = await harness.downloads(browser);

    // A refusal reads as on the desktop: the core's own message, whole.
    let page = await openSite(browser, server, errors);
    for (const refused of refusals) {
        const file = path.join(scratch, refused.name);
        fs.writeFileSync(file, refused.bytes());
        await openFixture(page, file);
        assert.equal(await text(page, '#refusal'), refused.message);
        assert.equal(await page.$eval('#items', (section) => section.hidden), true);
    }
    await page.close();

    for (const item of cases) {
        page = await openSite(browser, server, errors);
        const { fixture, name, last } = await editEveryEditor(page, saved, item, false);

        // The file as it was before its first Save is kept, and comes back whole.
        const copy = await page.waitForSelector(`#backups li[data-copy$=" ${name}"]`);
        const download = harness.within(10, 'the backup\'s download', saved.next());
        await (await copy.$('button[name="download"]')).click();
        assert.ok(Buffer.compare((await download).bytes, fs.readFileSync(fixture)) === 0, 'the backup is the file as it was');
        // The chosen file is kept as the page left it.
        const kept = await page.evaluate(async (fileName) => {
            const folder = await (await navigator.storage.getDirectory()).getDirectoryHandle('chosen');
            const file = await (await folder.getFileHandle(fileName)).getFile();
            return [...new Uint8Array(await file.arrayBuffer())];
        }, name);
        assert.ok(Buffer.compare(Buffer.from(kept), last) === 0, 'the kept file is the last one saved');
        await page.close();
    }

    // The check lists what the game never makes, and a mend writes what --set of its value does.
    page = await openSite(browser, server, errors);
    await openFixture(page, path.join(data, cases[0].file));
    const finding = await page.waitForSelector('#check li[data-rule="crystal-count"]');
    assert.match(await finding.evaluate((item) => item.textContent), /crystals_left \(Rupees\) is 159/);
    const mended = harness.within(10, 'the mend\'s download', saved.next());
    await (await finding.$('button[name="mend"]')).click();
    const reference = path.join(scratch, 'mended.fc3');
    fs.copyFileSync(path.join(data, cases[0].file), reference);
    fs.chmodSync(reference, 0o600);
    quindrelSet(reference, null, 'crystals_left=0');
    assert.ok(Buffer.compare((await mended).bytes, fs.readFileSync(reference)) === 0, 'the mend sets crystals_left to 6 less the 6 placed');
    await page.waitForFunction(() => document.querySelector('#check li[data-rule="crystal-count"]') === null);

    // Once loaded, the site starts again without the server.
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.setOfflineMode(true);
    await page.reload();
    await page.waitForSelector('body[data-state="ready"]');
    await page.setOfflineMode(false);
    await page.close();

    assert.deepEqual(errors, []);
    assert.equal(saved.pending(), 0, 'no download beyond those asked for');
    await saved.remove();
}

async function phone(browser, server) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    page.setDefaultTimeout(5000);
    await page.emulate({ viewport: { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
                         userAgent: 'Mozilla/5.0 (Linux; Android 14) Mobile' });
    const saved = await harness.downloads(browser, context);
    await page.goto(server.url);
    await page.waitForSelector('body[data-state="ready"]');
    await editEveryEditor(page, saved, cases[1], true);

    // Nothing scrolls sideways, and every control is a finger's size.
    assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth), 'nothing scrolls sideways');
    const small = await page.evaluate(() => [...document.querySelectorAll('button, .button, .tick, input[type="text"], select')]
        .filter((element) => element.offsetParent !== null)
        .map((element) => [element.name || element.textContent.trim(), element.getBoundingClientRect().height])
        .filter(([, height]) => height < 44));
    assert.deepEqual(small, [], 'every control is at least 44 px high');
    await saved.remove();
    await context.close();
}

const server = await harness.serve(site);
const browser = await harness.launch();
try {
    await desktop(browser, server);
    await phone(browser, server);
    console.log('tst_page: passed');
} finally {
    await browser.close();
    await server.close();
    fs.rmSync(scratch, { recursive: true, force: true });
}
