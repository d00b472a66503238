// What the page's tests and benchmark share: the site served from a local server, headless
// Chromium (Debian's) driven through puppeteer-core, and the downloads that a Save makes.

import { createRequire } from 'node:module';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';

const types = {
    '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.mjs': 'text/javascript',
    '.css': 'text/css', '.wasm': 'application/wasm', '.gif': 'image/gif', '.png': 'image/png',
    '.webmanifest': 'application/manifest+json',
};

/// Serves folder on 127.0.0.1 at a free port; resolves to {url, close, served} where served
/// counts the bytes sent for each path.
export function serve(folder) {
    const served = new Map();
    const server = http.createServer((request, response) => {
        const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
        const file = path.join(folder, name.endsWith('/') ? `${name}index.html` : name);
        if (!file.startsWith(folder) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
            response.writeHead(404).end();
            return;
        }
        const bytes = fs.readFileSync(file);
        served.set(name, (served.get(name) || 0) + bytes.length);
        response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                                  'Cache-Control': 'no-cache' });
        response.end(bytes);
    });
    return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({
        url: `http://127.0.0.1:${server.address().port}/`,
        served,
        close: () => new Promise((done) => { server.closeAllConnections(); server.close(done); }),
    })));
}

/// puppeteer-core from the folder that scripts/test-web installed it into.
export function puppeteer() {
    const modules = process.env.QUINDREL_WEB_NODE_MODULES;
    if (!modules)
        throw new Error('QUINDREL_WEB_NODE_MODULES names no folder with puppeteer-core');
    return createRequire(path.join(modules, 'x.js'))('puppeteer-core');
}

export async function launch() {
    return puppeteer().launch({
        executablePath: process.env.QUINDREL_CHROMIUM || '/usr/bin/chromium',
        headless: true,
        // As root there is no sandbox to drop into; the page itself runs nothing but its own files.
        args: ['--no-sandbox', '--no-first-run', '--disable-gpu', '--lang=en-GB'],
    });
}

/// Lets the downloads of the pages of context (the browser's default one, if none) land in a
/// fresh folder; next() resolves to {name, bytes} of the next completed download, name as the
/// page gave it.
export async function downloads(browser, context = null) {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'quindrel-downloads-'));
    const session = await browser.target().createCDPSession();
    await session.send('Browser.setDownloadBehavior', {
        behavior: 'allowAndName', downloadPath: folder, eventsEnabled: true,
        ...(context ? { browserContextId: context.id } : {}),
    });
    const names = new Map();
    const waiting = [];
    const done = [];
    const seen = [];
    session.on('Browser.downloadWillBegin', (event) => {
        seen.push(`${event.suggestedFilename} begins`);
        names.set(event.guid, event.suggestedFilename);
    });
    session.on('Browser.downloadProgress', (event) => {
        if (event.state !== 'inProgress')
            seen.push(`${names.get(event.guid)} ${event.state}`);
        if (event.state !== 'completed' || !names.has(event.guid))
            return;
        const finished = { name: names.get(event.guid), bytes: fs.readFileSync(path.join(folder, event.guid)) };
        if (waiting.length > 0)
            waiting.shift()(finished);
        else
            done.push(finished);
    });
    return {
        next: () => (done.length > 0 ? Promise.resolve(done.shift()) : new Promise((resolve) => waiting.push(resolve))),
        pending: () => done.length,
        seen: () => seen.join(', '),
        remove: async () => {
            await session.detach();
            fs.rmSync(folder, { recursive: true, force: true });
        },
    };
}

/// Resolves to what promise gives, or fails after seconds with what.
export function within(seconds, what, promise) {
    let timer;
    return Promise.race([promise, new Promise((_, reject) => {
        timer = setTimeout(() => reject(new Error(`${what}: nothing after ${seconds} s`)), seconds * 1000);
    })]).finally(() => clearTimeout(timer));
}
