// How many units the password input of selector holds, "-1" without one,
// "Fokus weg" once the focus went from it to another element since the
// fields were last noted for it, or "andere Seite" once the main frame's
// document is no longer on host.
function passwordLength(selector, host) {
    if (location.hostname !== host) return "andere Seite";
    const el = document.querySelector(selector);
    if (!(el instanceof HTMLInputElement) || el.type !== "password") return "-1";
    if (focusLeft(el)) return "Fokus weg";
    return String(el.value.length);
}
