// Empties the field of selector once typing a password into it had to stop,
// so that no part of the password stays behind; only while the main frame's
// document is still on host.
function emptyPassword(selector, host) {
    if (location.hostname !== host) return "andere Seite";
    const el = document.querySelector(selector);
    if (!(el instanceof HTMLInputElement)) return "fehlt";
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(el, "");
    el.dispatchEvent(new Event("input", { bubbles: true }));
    el.dispatchEvent(new Event("change", { bubbles: true }));
    return "ok";
}
