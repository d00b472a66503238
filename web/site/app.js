// The page: one file open at a time, its values in one section an editor, each editor's Save
// writing its own fields. What each value is, where it lies and what the game makes of it comes
// from the core's field table; the page only lays it out.

import { loadCore, Refusal } from './core.js';
import * as files from './files.js';

const page = {
    core: null,
    table: [],
    open: null, // {name, handle, slot, format, shown: {key: value}, backedUp}
};

const $ = (selector, within = document) => within.querySelector(selector);
const $$ = (selector, within = document) => [...within.querySelectorAll(selector)];

function say(element, text, refusal = false) {
    element.textContent = text;
    element.classList.toggle('refusal', refusal);
    element.setAttribute('role', refusal ? 'alert' : 'status');
}

// ------------------------------------------------------------------------------------------------
// The editors, made once from the field table.

function control(value) {
    const id = `field-${value.key}`;
    const row = document.createElement('div');
    row.className = `row ${value.control}`;
    row.dataset.key = value.key;
    const meaning = document.createElement('p');
    meaning.className = 'meaning';
    meaning.id = `meaning-${value.key}`;
    meaning.textContent = value.meaning;

    let input;
    if (ticks(value)) {
        const label = document.createElement('label');
        label.className = 'tick';
        input = document.createElement('input');
        input.type = 'checkbox';
        const caption = document.createElement('span');
        caption.textContent = value.caption;
        label.append(input, caption);
        row.append(label);
    } else {
        const label = document.createElement('label');
        label.htmlFor = id;
        label.textContent = value.caption;
        if (value.control === 'choice') {
            input = document.createElement('select');
            for (let choice = value.game.minimum; choice <= value.game.maximum; ++choice)
                input.add(new Option(String(choice), String(choice)));
        } else {
            input = document.createElement('input');
            input.type = 'text';
            input.autocomplete = 'off';
            input.spellcheck = false;
            if (value.control === 'name') {
                input.maxLength = 8;
                input.setAttribute('autocapitalize', 'characters');
            } else {
                input.inputMode = 'numeric';
                input.pattern = '[0-9]*';
            }
        }
        row.append(label, input);
    }
    input.id = id;
    input.name = value.key;
    input.setAttribute('aria-describedby', meaning.id);
    const mark = document.createElement('p');
    mark.className = 'mark';
    mark.id = `mark-${value.key}`;
    row.append(mark, meaning);
    return row;
}

// Each editor's section: its id (the table's editor, in lower case) and its heading, as the
// desktop's window is titled.
const editors = [
    ['stabs', 'Stab techniques'], ['items', 'Items'], ['magic', 'Magic'],
    ['statistics', 'Statistics Editor'], ['misc', 'Misc'], ['quest', 'Quest'],
];

function makeEditors() {
    const template = $('#editor');
    for (const [id, heading] of editors) {
        const section = template.content.firstElementChild.cloneNode(true);
        section.id = id;
        section.dataset.editor = id;
        section.setAttribute('aria-labelledby', `${id}-heading`);
        const title = $('h2', section);
        title.id = `${id}-heading`;
        title.textContent = heading;
        template.before(section);
    }
    for (const value of page.table) {
        const section = $(`section[data-editor="${value.editor.toLowerCase()}"]`);
        if (section)
            $('.fields', section).append(control(value));
    }
    for (const section of $$('section.editor'))
        $('button[name="save"]', section).addEventListener('click', () => saveEditor(section));
}

function inputOf(key) {
    return $(`[name="${key}"]`, $('main'));
}

// A box that is ticked or not: a whole byte (any but 0 shows ticked) or one bit of one.
function ticks(value) {
    return value.control === 'checkbox' || value.control === 'flag';
}

// The text that a Save gives --set for the value, or null while it shows what the file holds: a
// box ticked before and still ticked keeps its byte, whatever the byte is.
function changedText(value, input, shown) {
    if (ticks(value)) {
        if (input.checked === (Number(shown) !== 0))
            return null;
        if (value.control === 'flag')
            return input.checked ? 'true' : 'false';
        return input.checked ? String(value.checked) : '0';
    }
    const text = input.value.trim();
    return text === String(shown) ? null : text;
}

// Marks a value that the game never writes there.
function markRange(value, input) {
    const mark = $(`#mark-${value.key}`);
    const text = input.value.trim();
    const number = Number(text);
    const outside = value.game && value.control === 'number' && text !== ''
        && !(number >= value.game.minimum && number <= value.game.maximum);
    mark.textContent = outside ? 'Not a value the game writes here.' : '';
    input.closest('.row').classList.toggle('outside', Boolean(outside));
}

function fill(shown) {
    page.open.shown = shown.fields;
    for (const value of page.table) {
        const input = inputOf(value.key);
        if (!input)
            continue;
        const row = input.closest('.row');
        const held = Object.hasOwn(shown.fields, value.key);
        row.hidden = !held;
        if (!held)
            continue;
        const field = shown.fields[value.key];
        if (input.type === 'checkbox') {
            input.checked = Number(field) !== 0;
        } else {
            if (input.tagName === 'SELECT' && ![...input.options].some((option) => option.value === String(field)))
                input.add(new Option(String(field), String(field)));
            input.value = String(field);
        }
        markRange(value, input);
        input.oninput = () => markRange(value, input);
    }
    for (const section of $$('section.editor')) {
        section.hidden = $$('.row', section).every((row) => row.hidden);
        say($('.result', section), '');
    }
}

// ------------------------------------------------------------------------------------------------
// Opening a file.

async function openFile(file, handle = null) {
    performance.mark('quindrel-open');
    const refusal = $('#refusal');
    refusal.hidden = true;
    const bytes = new Uint8Array(await file.arrayBuffer());
    const name = file.name.replace(/[/\\]/g, '_') || 'save';
    page.core.put(name, bytes);
    let described;
    try {
        described = page.core.describe(name);
    } catch (error) {
        if (!(error instanceof Refusal))
            throw error;
        showRefusal(error.message);
        return;
    }
    page.open = { name, handle, slot: 0, format: described.format, original: bytes, backedUp: false };
    await files.keepChosen(name, bytes);
    $('#file-name').textContent = name;
    $('#file-format').textContent = described.format;
    $('#info').hidden = false;

    const slotRow = $('#slot-row');
    const chooser = $('#slot');
    chooser.replaceChildren();
    slotRow.hidden = !described.slots;
    if (described.slots) {
        for (const slot of described.slots) {
            const caption = slot.usable ? `${slot.slot}: ${slot.name}` : `${slot.slot}: (empty)`;
            const option = new Option(caption, String(slot.slot));
            option.disabled = !slot.usable;
            chooser.add(option);
        }
        const first = described.slots.find((slot) => slot.usable);
        if (!first) {
            showRefusal(`${name} holds no game in any of its three slots.`);
            return;
        }
        chooser.value = String(first.slot);
        page.open.slot = first.slot;
    }
    show();
    performance.measure('quindrel-values-shown', 'quindrel-open');
    document.title = `${name} - Quindrel`;
    say($('#status'), `${name} is open.`);
}

function showRefusal(message) {
    const refusal = $('#refusal');
    refusal.textContent = message;
    refusal.hidden = false;
    $('#note').hidden = true;
    page.open = null;
    $('#info').hidden = true;
    $('#slot-row').hidden = true;
    for (const section of $$('section.editor, #check'))
        section.hidden = true;
    document.title = 'Quindrel';
    say($('#status'), 'The file was not opened.');
}

function show() {
    try {
        fill(page.core.show(page.open.name, page.open.slot));
        const note = page.core.note(page.open.name, page.open.slot);
        $('#note').textContent = note;
        $('#note').hidden = note === '';
    } catch (error) {
        if (!(error instanceof Refusal))
            throw error;
        showRefusal(error.message);
        return;
    }
    showFindings();
}

// ------------------------------------------------------------------------------------------------
// Saving: one editor's changed fields, all or none, then the file back where it came from.

// Changes the open file through the core (change() does, or throws the core's Refusal), after
// keeping it as it was before its first change; then writes it back where it came from and says
// so in result, in the words of done ('Saved', 'Mended').
async function writeThrough(change, result, done) {
    const open = page.open;
    if (!open.backedUp) {
        await files.keepBackup(open.name, open.original);
        open.backedUp = true;
    }
    try {
        change(open);
    } catch (error) {
        if (!(error instanceof Refusal))
            throw error;
        say(result, error.message, true);
        return;
    }
    const bytes = page.core.bytes(open.name);
    const how = await files.writeBack(open.handle, open.name, bytes);
    await files.keepChosen(open.name, bytes);
    show();
    await listBackups();
    // Said last, once the page shows everything that the change did.
    say(result, how === 'in place' ? `${done} in ${open.name}.` : `${done}: the changed ${open.name} is downloaded.`);
}

async function saveEditor(section) {
    const result = $('.result', section);
    if (!page.open)
        return;
    const changes = {};
    for (const value of page.table.filter((entry) => entry.editor.toLowerCase() === section.dataset.editor)) {
        const input = inputOf(value.key);
        if (!input || input.closest('.row').hidden)
            continue;
        const text = changedText(value, input, page.open.shown[value.key]);
        if (text !== null)
            changes[value.key] = text;
    }
    if (Object.keys(changes).length === 0) {
        say(result, 'Nothing changed here since the file was read.');
        return;
    }
    performance.mark('quindrel-save');
    await writeThrough((open) => page.core.set(open.name, open.slot, changes), result, 'Saved');
    performance.measure('quindrel-saved', 'quindrel-save');
}

// ------------------------------------------------------------------------------------------------
// The check: what the core finds in the values, each finding with its mend.

function showFindings() {
    const section = $('#check');
    const findings = page.core.check(page.open.name, page.open.slot);
    section.hidden = false;
    const list = $('.findings', section);
    list.replaceChildren();
    $('.none', section).hidden = findings.length > 0;
    for (const finding of findings) {
        const item = document.createElement('li');
        item.dataset.rule = finding.rule;
        const message = document.createElement('p');
        message.textContent = finding.message;
        item.append(message);
        if (finding.mend) {
            const what = document.createElement('p');
            what.className = 'meaning';
            what.textContent = finding.mend;
            item.append(what);
        }
        if (finding.mendable) {
            const mend = document.createElement('button');
            mend.type = 'button';
            mend.name = 'mend';
            mend.textContent = 'Mend';
            mend.setAttribute('aria-label', `Mend: ${finding.mend}`);
            mend.addEventListener('click', () => mendFinding(finding.rule, finding.key));
            item.append(mend);
        }
        list.append(item);
    }
}

async function mendFinding(rule, key) {
    await writeThrough((open) => page.core.mend(open.name, open.slot, rule, key), $('#check .result'), 'Mended');
}

// ------------------------------------------------------------------------------------------------
// Backups: the copies kept before each file's first Save, to restore or download.

async function listBackups() {
    const section = $('#backups');
    const copies = await files.listBackups();
    section.hidden = copies.length === 0;
    const list = $('.copies', section);
    list.replaceChildren();
    for (const copy of copies) {
        const item = document.createElement('li');
        item.dataset.copy = copy.id;
        const what = document.createElement('p');
        what.textContent = `${copy.name}, as it was at ${copy.when.toLocaleString()} (${copy.size} bytes)`;
        const restore = document.createElement('button');
        restore.type = 'button';
        restore.name = 'restore';
        restore.textContent = 'Restore';
        restore.setAttribute('aria-label', `Restore ${copy.name} as it was at ${copy.when.toLocaleString()}`);
        restore.addEventListener('click', () => restoreBackup(copy));
        const keep = document.createElement('button');
        keep.type = 'button';
        keep.name = 'download';
        keep.textContent = 'Download';
        keep.setAttribute('aria-label', `Download ${copy.name} as it was at ${copy.when.toLocaleString()}`);
        keep.addEventListener('click', async () => files.download(copy.name, await files.readBackup(copy.id)));
        const buttons = document.createElement('div');
        buttons.className = 'buttons';
        buttons.append(restore, keep);
        item.append(what, buttons);
        list.append(item);
    }
}

// Puts the copy back: written where the open file of that name came from, else downloaded, and
// opened.
async function restoreBackup(copy) {
    const result = $('#backups .result');
    const bytes = await files.readBackup(copy.id);
    const handle = page.open && page.open.name === copy.name ? page.open.handle : null;
    const how = await files.writeBack(handle, copy.name, bytes);
    await openFile(new File([bytes], copy.name), handle);
    say(result, how === 'in place' ? `${copy.name} is restored.` : `${copy.name} is restored and downloaded.`);
}

// ------------------------------------------------------------------------------------------------

function wireFiles() {
    const chooser = $('#open');
    chooser.addEventListener('change', async () => {
        if (chooser.files.length > 0)
            await openFile(chooser.files[0]);
        chooser.value = '';
    });
    // Where the browser lets a page write a picked file in place, its picker opens instead of the
    // plain chooser, so that a Save writes the file itself.
    if (files.hasPicker()) {
        chooser.addEventListener('click', async (event) => { // from its label, or Enter or Space on it
            event.preventDefault();
            const picked = await files.pickFile();
            if (picked)
                await openFile(picked.file, picked.handle);
        });
    }
    $('#slot').addEventListener('change', () => {
        page.open.slot = Number($('#slot').value);
        show();
    });

    const cover = $('#drop');
    document.addEventListener('dragover', (event) => {
        event.preventDefault();
        cover.classList.add('shown');
    });
    document.addEventListener('dragleave', (event) => {
        if (!event.relatedTarget)
            cover.classList.remove('shown');
    });
    document.addEventListener('drop', async (event) => {
        event.preventDefault();
        cover.classList.remove('shown');
        const item = [...event.dataTransfer.items].find((entry) => entry.kind === 'file');
        if (!item)
            return;
        const handle = item.getAsFileSystemHandle ? await item.getAsFileSystemHandle() : null;
        const file = handle && handle.kind === 'file' ? await handle.getFile() : item.getAsFile();
        await openFile(file, handle && handle.kind === 'file' ? handle : null);
    });
}

async function start() {
    if ('serviceWorker' in navigator)
        navigator.serviceWorker.register('sw.js').catch(() => {});
    try {
        page.core = await loadCore();
    } catch (error) {
        say($('#status'), `The editor could not start in this browser: ${error.message}`, true);
        document.body.dataset.state = 'failed';
        return;
    }
    page.table = page.core.fieldTable();
    makeEditors();
    wireFiles();
    await listBackups();
    $('#open').disabled = false;
    say($('#status'), 'Open a save state or a battery save of Zelda 2.');
    document.body.dataset.state = 'ready';
    performance.mark('quindrel-ready');
}

start();
