// Whether the element of selector may receive a password: a password input
// of the main frame's document, which must still be on host (a navigation
// can replace the document between two calls), and, when focused is asked
// for, the element that has the focus, so that a field covered by another
// element or a plain text field never receives the password; with kept, it
// must also have kept the focus since the last note. With pass given, the
// field is then filled with it as a user would. When the focused field is
// confirmed, what the page's other fields hold is noted, so that a key the
// page sends elsewhere can be taken back.
function passwordField(selector, host, focused, pass, kept) {
    if (location.hostname !== host) return "andere Seite";
    const el = document.querySelector(selector);
    if (!el) return "fehlt";
    if (!(el instanceof HTMLInputElement) || el.type !== "password") return "kein Passwortfeld";
    if (focused && (document.activeElement !== el || (kept && focusLeft(el)))) return "nicht fokussiert";
    if (focused) noteFieldsBeforeKey(el);
    if (typeof pass === "string") {
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(el, pass);
        el.dispatchEvent(new Event("input", { bubbles: true }));
        el.dispatchEvent(new Event("change", { bubbles: true }));
    }
    return "ok";
}
