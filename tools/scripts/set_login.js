// Fills the marked login fields as a user would, so the page's own scripts
// see the new values.
function setLogin(user, pass) {
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
    const fill = (key, value) => {
        const el = document.querySelector("[data-kv-login=" + key + "]");
        if (!el || !value) return;
        setter.call(el, value);
        el.dispatchEvent(new Event("input", { bubbles: true }));
        el.dispatchEvent(new Event("change", { bubbles: true }));
    };
    fill("u", user);
    fill("p", pass);
    return document.querySelector("[data-kv-login=p]") ? "ok" : "kein Passwortfeld";
}
