// The fields a key can land in besides the password field: text fields,
// text areas and editable content of the document and of its frames that
// the program may reach (those of another site it cannot).
function fieldsBesides(password) {
    const found = [];
    const visit = (doc) => {
        for (const el of doc.querySelectorAll("input,textarea,[contenteditable]")) {
            if (el === password) continue;
            if (el instanceof HTMLInputElement && !/^(text|search|email|url|tel|number|password|)$/.test(el.type)) continue;
            found.push(el);
        }
        for (const frame of doc.querySelectorAll("iframe,frame")) {
            let inner = null;
            try { inner = frame.contentDocument; } catch (e) { inner = null; }
            if (inner) visit(inner);
        }
    };
    visit(document);
    return found;
}

// What a field holds, as it can be put back.
function fieldContent(el) {
    return el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement ? el.value : el.innerHTML;
}

// Notes what every other field holds before a password key goes out, so
// that a key the page sends elsewhere can be taken back.
function noteFieldsBeforeKey(password) {
    const noted = new Map();
    for (const el of fieldsBesides(password)) noted.set(el, fieldContent(el));
    Object.defineProperty(window, Symbol.for("kalvorine.fieldsBeforeKey"), { value: noted, configurable: true });
}
