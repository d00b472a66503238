// Runs a Qt Test suite built for WebAssembly in node, all of its cases but those named to leave
// out ("function" or "function:data tag"): QTest selects cases and rows, but leaves none out.
//   node run-suite.mjs SUITE.js [--leave-out CASE]...
import { execFileSync, spawnSync } from 'node:child_process';

const [suite, ...rest] = process.argv.slice(2);
const leftOut = new Set();
for (let i = 0; i < rest.length; i += 2) {
    if (rest[i] !== '--leave-out' || rest[i + 1] === undefined)
        throw new Error(`run-suite: expected --leave-out CASE, not ${rest[i]}`);
    leftOut.add(rest[i + 1]);
}
const node = [process.execPath, '--no-experimental-fetch', suite];
// "-datatags" prints "tst_Name function data-tag" a row, or "tst_Name function" for a case without rows.
const rows = execFileSync(node[0], [...node.slice(1), '-datatags'], { encoding: 'utf8', timeout: 30000 })
    .split('\n').filter((line) => line.startsWith('tst_')).map((line) => {
        const [, name, ...tag] = line.split(' ');
        return tag.length ? `${name}:${tag.join(' ')}` : name;
    });
const unknown = [...leftOut].filter((name) => !rows.includes(name) && !rows.some((row) => row.startsWith(`${name}:`)));
if (unknown.length)
    throw new Error(`run-suite: the suite has no case ${unknown.join(', ')}`);
const chosen = rows.filter((row) => !leftOut.has(row) && !leftOut.has(row.split(':')[0]));
const run = spawnSync(node[0], [...node.slice(1), ...chosen], { stdio: 'inherit', timeout: 110000 });
process.exit(run.status ?? 1);
