// Files the browser's way. A file opened through the system's picker (File System Access) is
// written back in place; any other is offered as a download under its own name. Every chosen
// file, and each file as it was before its first write, is kept in the origin-private file
// system, which the Backups section lists.

const chosenFolder = 'chosen';
const backupFolder = 'backups';

async function folder(name) {
    const root = await navigator.storage.getDirectory();
    return root.getDirectoryHandle(name, { create: true });
}

async function store(folderName, fileName, bytes) {
    const file = await (await folder(folderName)).getFileHandle(fileName, { create: true });
    const writable = await file.createWritable();
    await writable.write(bytes);
    await writable.close();
}

export function privateStorage() {
    return Boolean(navigator.storage && navigator.storage.getDirectory);
}

/// Keeps the chosen file (as it is now) under its name.
export async function keepChosen(name, bytes) {
    if (privateStorage())
        await store(chosenFolder, name, bytes);
}

/// Keeps a copy of the file as it was before its first write; the copy's name starts with the
/// time, so that the list sorts by it.
export async function keepBackup(name, bytes) {
    if (!privateStorage())
        return;
    const stamp = new Date().toISOString().replace(/[:.]/g, '-');
    await store(backupFolder, `${stamp} ${name}`, bytes);
}

/// The kept copies, newest first: [{id, name, when, size}].
export async function listBackups() {
    if (!privateStorage())
        return [];
    const copies = [];
    for await (const [id, handle] of (await folder(backupFolder)).entries()) {
        if (handle.kind !== 'file')
            continue;
        const file = await handle.getFile();
        const space = id.indexOf(' ');
        copies.push({ id, name: id.slice(space + 1), when: new Date(file.lastModified), size: file.size });
    }
    return copies.sort((a, b) => (a.id < b.id ? 1 : -1));
}

export async function readBackup(id) {
    const handle = await (await folder(backupFolder)).getFileHandle(id);
    return new Uint8Array(await (await handle.getFile()).arrayBuffer());
}

/// Offers bytes as a download named name.
export function download(name, bytes) {
    const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
}

/// Writes bytes back where the file came from: in place through its handle, when the player
/// opened it through the system's picker and lets the page write it; else as a download.
/// Returns 'in place' or 'download'.
export async function writeBack(handle, name, bytes) {
    if (handle && handle.createWritable) {
        try {
            if (!handle.requestPermission || (await handle.requestPermission({ mode: 'readwrite' })) === 'granted') {
                const writable = await handle.createWritable();
                await writable.write(bytes);
                await writable.close();
                return 'in place';
            }
        } catch (error) {
            if (error.name !== 'NotAllowedError')
                throw error;
        }
    }
    download(name, bytes);
    return 'download';
}

/// The system's picker, where the browser has one: {handle, file}, or null when the player
/// cancels.
export async function pickFile() {
    try {
        const [handle] = await window.showOpenFilePicker({ id: 'quindrel-saves' });
        return { handle, file: await handle.getFile() };
    } catch (error) {
        if (error.name === 'AbortError')
            return null;
        throw error;
    }
}

export function hasPicker() {
    return typeof window.showOpenFilePicker === 'function';
}
