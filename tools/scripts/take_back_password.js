// Takes back what a password typing that had to stop left in the page:
// empties the password field of selector and puts every other field that
// changed since the last key back as it was then, and a field made since
// as it was made; only while the main frame's document is still on host.
// Answers the state ("ok", "fehlt", "andere Seite"), the fields put back,
// by their labels, and the hosts of closed shadow roots where a key went
// into a field that no script but the page's own can reach (`closed`).
function takeBackPassword(selector, host) {
    if (location.hostname !== host) return JSON.stringify({ state: "andere Seite", restored: [], closed: [] });
    // By tag: a frame's fields have element types of their own.
    const setValue = (el, value) => {
        const proto = el.tagName === "TEXTAREA" ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
        Object.getOwnPropertyDescriptor(proto, "value").set.call(el, value);
        el.dispatchEvent(new Event("input", { bubbles: true }));
        el.dispatchEvent(new Event("change", { bubbles: true }));
    };
    const str = (v) => (typeof v === "string" ? v.trim() : "");
    const labelOf = (el) => [el.getAttribute("aria-label"), el.labels && el.labels[0] && el.labels[0].innerText,
                             el.placeholder, el.name, el.id].map(str).find((v) => v.length > 0) ||
                            el.tagName.toLowerCase();

    const restored = [];
    const password = document.querySelector(selector);
    const note = window[Symbol.for("kalvorine.fieldsBeforeKey")];
    if (note) {
        note.stop();
        for (const [el, before] of note.noted) {
            if (!el.isConnected || fieldContent(el) === before) continue;
            if (el.tagName === "INPUT" || el.tagName === "TEXTAREA") setValue(el, before);
            else el.innerHTML = before;
            restored.push(labelOf(el));
        }
        // A field that came unseen (in a shadow root the page opened on an
        // element it had) is put back as it was made.
        for (const root of fieldRoots(document)) {
            for (const el of fieldsIn(root, password)) {
                if (note.noted.has(el) || !(el.tagName === "INPUT" || el.tagName === "TEXTAREA")) continue;
                if (el.value === el.defaultValue) continue;
                setValue(el, el.defaultValue);
                restored.push(labelOf(el));
            }
        }
    }
    // A key whose input event came from an element that takes no input
    // itself went into a field of its closed shadow root: it stays there.
    const takesInput = (el) => /^(INPUT|TEXTAREA|SELECT)$/.test(el.tagName) || el.isContentEditable;
    const closed = [];
    for (const el of note ? note.landed : []) {
        if (el.nodeType !== 1 || !el.isConnected || el === password || takesInput(el)) continue;
        const label = labelOf(el);
        if (!closed.includes(label)) closed.push(label);
    }
    if (!(password instanceof HTMLInputElement))
        return JSON.stringify({ state: "fehlt", restored: restored, closed: closed });
    setValue(password, "");
    return JSON.stringify({ state: "ok", restored: restored, closed: closed });
}
