// Takes back what a password typing that had to stop left in the page:
// empties the password field of selector and puts every other field that
// changed since the last key back as it was then; only while the main
// frame's document is still on host. Answers the state ("ok", "fehlt",
// "andere Seite") and the fields put back, by their labels.
function takeBackPassword(selector, host) {
    if (location.hostname !== host) return JSON.stringify({ state: "andere Seite", restored: [] });
    const setValue = (el, value) => {
        const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
        Object.getOwnPropertyDescriptor(proto, "value").set.call(el, value);
        el.dispatchEvent(new Event("input", { bubbles: true }));
        el.dispatchEvent(new Event("change", { bubbles: true }));
    };
    const str = (v) => (typeof v === "string" ? v.trim() : "");
    const labelOf = (el) => [el.getAttribute("aria-label"), el.labels && el.labels[0] && el.labels[0].innerText,
                             el.placeholder, el.name, el.id].map(str).find((v) => v.length > 0) ||
                            el.tagName.toLowerCase();

    const restored = [];
    const noted = window[Symbol.for("kalvorine.fieldsBeforeKey")];
    if (noted) {
        for (const [el, before] of noted) {
            if (!el.isConnected || fieldContent(el) === before) continue;
            if (el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement) setValue(el, before);
            else el.innerHTML = before;
            restored.push(labelOf(el));
        }
    }
    const el = document.querySelector(selector);
    if (!(el instanceof HTMLInputElement)) return JSON.stringify({ state: "fehlt", restored: restored });
    setValue(el, "");
    return JSON.stringify({ state: "ok", restored: restored });
}
