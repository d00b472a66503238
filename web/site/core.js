// The core, built for WebAssembly: the same reading, writing, refusals and messages as the
// desktop program and the command line. Files live in the module's memory file system while the
// core works on them, each under its own name, so that the core's messages name it as the player
// knows it. Every call answers JSON; a refusal is {"error": message}, thrown here as a Refusal.

import createQuindrel from './quindrel.mjs';

export class Refusal extends Error {}

const folder = '/saves';

function answer(text) {
    const result = JSON.parse(text);
    if (result.error !== undefined)
        throw new Refusal(result.error);
    return result;
}

export class Core {
    constructor(module) {
        this.module = module;
        module.FS.mkdir(folder);
        module.FS.chdir(folder);
    }

    /// Every value the page edits, in the command line's order: key, caption, editor, control,
    /// the field's range, the game's range (or null), what a tick writes, and its meaning.
    fieldTable() { return answer(this.module.fieldTable()); }

    /// Puts bytes in the memory file system as the file name (only a name, no folder).
    put(name, bytes) { this.module.FS.writeFile(name, bytes); }
    /// The file's bytes as the core left them.
    bytes(name) { return this.module.FS.readFile(name); }

    /// {file, format, slot, fields: {key: value}}, as the command line's --show.
    show(name, slot) { return answer(this.module.show(name, slot)); }
    /// Writes the changes ({key: text}), all or none, as the command line's --set key=text.
    set(name, slot, changes) { return answer(this.module.set(name, slot, JSON.stringify(changes))); }
    /// What the file is: {format}, and for a battery save its slots: [{slot, name, usable}].
    describe(name) { return answer(this.module.describe(name)); }

    /// The desktop's note on a file whose values mostly lie outside the game's; '' for any other.
    note(name, slot) { return answer(this.module.note(name, slot)).note; }
    /// What the command line's --check finds: [{rule, key, value, message, mend, mendable}].
    check(name, slot) { return answer(this.module.check(name, slot)).findings; }
    /// Mends what rule found (for key alone, unless it is empty) where the mend is sure.
    mend(name, slot, rule, key = '') { return answer(this.module.mend(name, slot, rule, key)); }
}

export async function loadCore() {
    return new Core(await createQuindrel());
}
