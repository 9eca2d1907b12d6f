// Where fields can stand under root: root itself, the open shadow roots
// within it and the documents of its frames that the program may reach
// (those of another site it cannot), and theirs in turn.
function fieldRoots(root) {
    const roots = [];
    const pending = [root];
    const reach = (el) => {
        if (el.shadowRoot) pending.push(el.shadowRoot);
        if (el.tagName === "IFRAME" || el.tagName === "FRAME" || el.tagName === "OBJECT") {
            let inner = null;
            try { inner = el.contentDocument; } catch (e) { inner = null; }
            if (inner) pending.push(inner);
        }
    };
    while (pending.length) {
        const r = pending.pop();
        roots.push(r);
        if (r.nodeType === 1) reach(r);
        for (const el of r.querySelectorAll("*")) reach(el);
    }
    return roots;
}

// The fields a key can land in besides the password field, directly under
// root (an element, a document or a shadow root): text fields, text areas
// and editable content. Frames have element types of their own, so fields
// are told by their tag.
function fieldsIn(root, password) {
    const selector = "input,textarea,[contenteditable]";
    const found = [];
    const candidates = Array.from(root.querySelectorAll(selector));
    if (root.nodeType === 1 && root.matches(selector)) candidates.unshift(root);
    for (const el of candidates) {
        if (el === password) continue;
        if (el.tagName === "INPUT" && !/^(text|search|email|url|tel|number|password|)$/.test(el.type)) continue;
        found.push(el);
    }
    return found;
}

// What a field holds, as it can be put back.
function fieldContent(el) {
    return el.tagName === "INPUT" || el.tagName === "TEXTAREA" ? el.value : el.innerHTML;
}

// Notes what every other field holds before a password key goes out, so
// that a key the page sends elsewhere can be taken back. A field that comes
// after (the page's keydown can make one and move the focus there) is noted
// as it arrives, before the key reaches it; that watch ends with the next
// note, once the password field has taken a key, or with the taking back.
// Until the next note it is also written down when the focus moves from the
// password field to another element, even if it comes back: a key may have
// landed there meanwhile. And where a key went into another element as
// text (an input event): a field in a closed shadow root shows only as its
// host. Both come from the program's own listeners of each window, which
// are there before any page script (core/page_watch.cpp), so a page that
// stops those events on their way does not hide them; a document without
// them is listened to directly.
function noteFieldsBeforeKey(password) {
    const slot = Symbol.for("kalvorine.fieldsBeforeKey");
    const before = window[slot];
    if (before) before.stop();

    const noted = new Map();
    const roots = fieldRoots(document);
    for (const root of roots) for (const el of fieldsIn(root, password)) noted.set(el, fieldContent(el));
    const note = { noted: noted, password: password, left: false, landed: new Set() };
    const documents = new Set();
    const away = (e) => {
        if (e.isTrusted && e.composedPath()[0] !== password) note.left = true;
    };
    const arrived = (e) => {
        const target = e.composedPath()[0];
        if (e.isTrusted && target !== password) note.landed.add(target);
    };
    const early = (doc) => {
        let keys = null;
        try { keys = doc.defaultView && doc.defaultView[Symbol.for("kalvorine.keyWatch")]; } catch (e) { keys = null; }
        return keys && typeof keys === "object" ? keys : null;
    };
    const watchFocus = (root) => {
        if (root.nodeType !== 9 || documents.has(root)) return;
        documents.add(root);
        const keys = early(root);
        if (keys) keys.watch = (e) => (e.type === "focusin" ? away(e) : arrived(e));
        root.addEventListener("focusin", away, true);
        root.addEventListener("input", arrived, true);
    };
    const watching = { childList: true, subtree: true };
    const watch = new MutationObserver((records) => {
        for (const record of records) {
            for (const node of record.addedNodes) {
                if (node.nodeType !== 1) continue;
                for (const root of fieldRoots(node)) {
                    for (const el of fieldsIn(root, password)) if (!noted.has(el)) noted.set(el, fieldContent(el));
                    if (root !== node) watch.observe(root, watching);
                    watchFocus(root);
                }
            }
        }
    });
    for (const root of roots) {
        watch.observe(root, watching);
        watchFocus(root);
    }
    password.addEventListener("input", () => watch.disconnect(), { once: true });
    note.watch = watch;
    note.stop = () => {
        watch.disconnect();
        for (const doc of documents) {
            const keys = early(doc);
            if (keys) keys.watch = null;
            doc.removeEventListener("focusin", away, true);
            doc.removeEventListener("input", arrived, true);
        }
    };
    Object.defineProperty(window, slot, { value: note, configurable: true });
}

// Whether the focus went from the password field to another element since
// the fields were last noted for it, or a key went into another one as text.
function focusLeft(password) {
    const note = window[Symbol.for("kalvorine.fieldsBeforeKey")];
    return !!note && note.password === password && (note.left || note.landed.size > 0);
}
